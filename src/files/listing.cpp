/*
 * Carries out listings, copies and file operations on the virtual path space by passing them to
 * providers. Paths are brought to one lower-case form, and where overlays are considered,
 * hasOverlay is asked before the providers from UDProvider. Tree walks and copies are built on the
 * listing of a single folder, which also feeds a cache guarded by a mutex. Walks are bounded in
 * depth and do not follow host links, so they end even on a tree that loops.
 */
#include "files/listing.h"

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/settings/switches.h"
#include "files/local_provider.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

// Gives one spelling for each folder, so paths can be compared as text: "Games" becomes "/games",
// and an empty path becomes "/".
std::string VirtualPath(std::string_view p) { return "/" + TrimSlashes(Lower(p)); }

// Joins two path parts with exactly one "/" between them.
std::string Join(std::string_view a, std::string_view b) {
  // "/a/" and "/b" give "/a/b". The root loses its only slash here and gets it back from the join,
  // so "/" and "b" give "/b".
  std::string left(a);
  while (!left.empty() && left.back() == '/') left.pop_back();
  std::size_t skip = 0;
  while (skip < b.size() && b[skip] == '/') ++skip;
  return left + "/" + std::string(b.substr(skip));
}

std::vector<std::string> Elements(std::string_view p) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty parts are dropped: "/a//b/" gives "a" and "b". Start may equal the size after a slash at
  // the end, and that last round finds an empty part and stops.
  while (start <= p.size()) {
    const std::size_t at = p.find('/', start);
    const std::string_view e =
        p.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!e.empty()) out.emplace_back(e);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// The folder an overlay operation works in: the rest, or the provider's current path.
std::string OverlayFolder(const OverlayMatch& over) {
  // An empty rest means that the path named the overlay's own top.
  return over.Rest.empty() ? over.Provider->GetCurrentPath() : over.Rest;
}

struct DirCacheTable {
  std::mutex Mu;
  std::unordered_map<std::string, DirCacheEntry> Entries;
};

DirCacheTable& TheDirCache() {
  // Built at the first call, which the language makes safe between threads.
  static DirCacheTable table;
  return table;
}

std::string CacheKey(const std::string& p, const std::string& filespec) {
  // Both parts are lower-cased so that spellings differing in case share an entry: "Games" with
  // "*.DSK" gives "games:*.dsk".
  return TrimSlashes(Lower(p)) + ":" + Lower(filespec);
}

// Folders keyed by name, files by their full name, so "ab.c" and "a.bc" stay apart.
struct Merged {
  std::map<std::string, FileDef> Folders;
  std::map<std::string, FileDef> Files;

  void Add(Listing listing) {
    // try_emplace leaves an existing entry alone, so the provider added first wins when two list
    // the same name. The maps also put the result in name order.
    for (auto& d : listing.Folders) Folders.try_emplace(d.Name, std::move(d));
    for (auto& f : listing.Files) {
      const std::string key = f.NameExt();
      Files.try_emplace(key, std::move(f));
    }
  }
};

// Tree walks stop this many folders down: deeper trees are not what a user builds.
constexpr int kMaxTreeDepth = 64;

// A folder entry that is a symbolic link on the host: a tree walk does not follow it, so it
// neither leaves the tree nor goes round in it.
bool IsHostLink(const FileDef& d) {
  // Only entries of the local provider have a path on the host that can be tested.
  if (!dynamic_cast<const LocalFileProvider*>(d.Owner.get())) return false;
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. An entry that cannot be examined
  // counts as no link.
  return ::lstat(d.Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True when `inner` is `outer` or lies below it, as lower-cased virtual paths.
bool Within(std::string_view inner, std::string_view outer) {
  const std::string a = VirtualPath(inner), b = VirtualPath(outer);
  // The added slash keeps "/ab" from counting as inside "/a". The root holds everything but needs
  // its own test, because "//" starts no virtual path.
  return a == b || b == "/" || a.starts_with(b + "/");
}

Listing RecursiveDir(const std::string& p, const std::string& filespec, int depth);
Status RCopy(const std::string& srcdir, const std::string& destdir, int depth);

FileDef ParentEntry() {
  FileDef up;
  up.Name = "..";
  up.Kind = DIRECTORY;
  up.Description = "<dir>";
  return up;
}

}  // namespace

void CacheDir(const std::string& p, const std::string& filespec, std::vector<FileDef> dirs,
              std::vector<FileDef> files, Status err) {
  // Built before the lock is taken, so the lock covers only the exchange in the table. An earlier
  // entry under the same key is replaced whole.
  DirCacheEntry entry{std::chrono::system_clock::now(), std::move(dirs), std::move(files),
                      std::move(err)};
  auto& cache = TheDirCache();
  std::lock_guard lock(cache.Mu);
  cache.Entries.insert_or_assign(CacheKey(p, filespec), std::move(entry));
}

std::optional<DirCacheEntry> CachedDir(const std::string& p, const std::string& filespec) {
  auto& cache = TheDirCache();
  std::lock_guard lock(cache.Mu);
  const auto it = cache.Entries.find(CacheKey(p, filespec));
  if (it == cache.Entries.end()) return std::nullopt;
  // A copy, so the caller holds nothing inside the table once the lock is gone. The entry is
  // returned however old it is.
  return it->second;
}

Listing ReadDirViaProvider(const std::string& praw, const std::string& filespecraw) {
  LedOn light;
  const std::string path = VirtualPath(praw);
  const std::string filespec = Lower(filespecraw);
  Merged merged;
  // An overlay answers alone: the other providers are not asked, even for names it lacks.
  if (auto over = hasOverlay(path)) {
    log::Verbosef("ReadDir: p=%s, exists=%s, rp=%s\n", path.c_str(), "true", over->Rest.c_str());
    merged.Add(over->Provider->DirFromBase(OverlayFolder(*over), filespec));
  } else {
    for (const auto& provider : UDProvider()) {
      log::Verbosef("Call fp.DirFromBase(%s, %s)\n", path.c_str(), filespec.c_str());
      // A failing provider still contributes what it listed.
      merged.Add(provider->DirFromBase(path, filespec));
    }
  }
  Listing out;
  for (auto& [key, d] : merged.Folders) out.Folders.push_back(std::move(d));
  for (auto& [key, f] : merged.Files) out.Files.push_back(std::move(f));
  // The root gets no parent entry. Elsewhere one is added unless the sorted folders already begin
  // with it, so a folder unknown to the providers still lists "..".
  if (path != "/" && (out.Folders.empty() || out.Folders.front().Name != ".."))
    out.Folders.push_back(ParentEntry());
  CacheDir(path, filespec, out.Folders, out.Files, {});
  return out;
}

std::vector<std::string> ReadFileNamesViaProvider(const std::string& praw,
                                                  const std::string& filespecraw) {
  LedOn light;
  const std::string path = VirtualPath(praw);
  const std::string filespec = Lower(filespecraw);
  // The overlay's names are returned as they come, without merging.
  if (auto over = hasOverlay(path))
    return over->Provider->FileNames(OverlayFolder(*over), filespec);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // filled only once a second provider gives names
  for (const auto& provider : UDProvider()) {
    std::vector<std::string> names = provider->FileNames(path, filespec);
    // The first names found are taken over without hashing, which spares the usual case of one
    // provider that answers.
    if (out.empty()) {
      out = std::move(names);
      continue;
    }
    // From {a, b} and then {b, c} comes a, b, c: the order of the providers is kept, not sorted as
    // in ReadDirViaProvider.
    if (seen.empty()) seen.insert(out.begin(), out.end());
    for (auto& name : names) {
      if (seen.insert(name).second) out.push_back(std::move(name));
    }
  }
  return out;
}

Listing RecursiveDirViaProvider(const std::string& p, const std::string& filespec) {
  return RecursiveDir(p, filespec, 0);
}

namespace {

Listing RecursiveDir(const std::string& p, const std::string& filespec, int depth) {
  log::Verbosef("RDir: %s/%s\n", p.c_str(), filespec.c_str());
  Listing listing = ReadDirViaProvider(p, filespec);
  if (!listing.Err) return Listing{{}, {}, listing.Err};
  Listing out;
  for (auto& f : listing.Files) {
    // The provider's own path is replaced by the folder as the walk reached it, spelling included.
    // RecursiveCopyViaProvider reads the files back by this path and cuts its prefix by length.
    f.Path = p;
    out.Files.push_back(std::move(f));
  }
  // At the limit the files of the folder are still returned but its subfolders are left out
  // without an error, unlike in RCopy.
  if (depth >= kMaxTreeDepth) return out;
  for (const auto& d : listing.Folders) {
    // Names starting with a dot are skipped, which includes the ".." that would lead back up.
    // Folders with an extension are not entered either.
    if (d.Name.starts_with(".") || !d.Extension.empty() || IsHostLink(d)) continue;
    Listing sub = RecursiveDir(p + "/" + d.Name, filespec, depth + 1);
    // A subfolder that fails is left out; only a failure of the starting folder reaches the
    // caller.
    if (!sub.Err) continue;
    for (auto& f : sub.Files) out.Files.push_back(std::move(f));
  }
  return out;
}

}  // namespace

Status DeleteViaProvider(const std::string& praw) {
  LedOn light;
  // Checked on the path as given, before it is lower-cased and trimmed.
  if (!SafePath(praw, "")) return Fail(std::string(FPAccess));
  const std::string path = VirtualPath(praw);
  if (auto over = hasOverlay(path)) {
    log::Verbosef("Using overlay with rp = %s\n", over->Rest.c_str());
    const std::string rest = OverlayFolder(*over);
    const std::string folder = GetPath(rest), file = GetFilename(rest);
    // The overlay deletes only what it holds. Otherwise the request goes on to the providers
    // below.
    if (over->Provider->Exists(folder, file)) {
      log::Verbosef("Path=%s, f=%s\n", folder.c_str(), file.c_str());
      return over->Provider->Delete(folder, file);
    }
  }
  for (const auto& provider : UDProvider()) {
    // The first writable provider decides: its answer is returned even if it fails, and no later
    // one is tried. With none writable, access is refused.
    if (provider->IsReadOnly()) continue;
    return provider->Delete(GetPath(path), GetFilename(path));
  }
  return Fail(std::string(FPAccess));
}

Status RenameViaProvider(const std::string& praw, const std::string& fraw, const std::string& nf) {
  LedOn light;
  // Both names are checked, since the new one could lead out of the folder just as the old one
  // could.
  if (!SafePath(praw, fraw) || !SafePath(praw, nf)) return Fail(std::string(FPAccess));
  const std::string path = VirtualPath(praw);
  const std::string f = Lower(fraw);
  const auto providers = UDProvider();
  if (providers.empty()) return Fail("Failed");
  // Only the first provider is asked. The new name keeps its case, while the folder and the old
  // name are lower-cased.
  return providers.front()->Rename(path, f, nf);
}

Status LockViaProvider(const std::string& praw, const std::string& fraw) {
  LedOn light;
  const std::string path = VirtualPath(praw);
  const std::string f = Lower(fraw);
  for (const auto& provider : UDProvider()) {
    // The first success ends the search. Errors of single providers are dropped, and the caller
    // sees one common failure.
    if (provider->Lock(path, f)) return {};
  }
  return Fail("Failed");
}

// Providers have no unlock of their own: a lock that succeeds again means the file is free.
Status UnlockViaProvider(const std::string& p, const std::string& f) {
  return LockViaProvider(p, f);
}

Status SetLoadAddressViaProvider(const std::string& praw, const std::string& fraw,
                                 int64_t address) {
  LedOn light;
  const std::string path = VirtualPath(praw);
  const std::string f = Lower(fraw);
  log::Verbosef("SetLoadAddressViaProvider() path = %s, file = %s, address = %lld\n", path.c_str(),
                f.c_str(), static_cast<long long>(address));
  if (auto over = hasOverlay(path)) {
    log::Verbosef("Using overlay with rp = %s\n", over->Rest.c_str());
    const std::string rest = OverlayFolder(*over);
    // The file name comes separately here, so the rest is used whole as the folder, whereas
    // DeleteViaProvider has to split it.
    if (over->Provider->Exists(rest, f)) {
      log::Verbosef("Path=%s, f=%s\n", rest.c_str(), f.c_str());
      return over->Provider->SetLoadAddress(rest, f, address);
    }
  }
  for (const auto& provider : UDProvider()) {
    // Only the first provider that has the file is asked, and its answer is final.
    if (!provider->Exists(path, f)) continue;
    log::Verbosef("Path=%s, f=%s\n", path.c_str(), f.c_str());
    return provider->SetLoadAddress(path, f, address);
  }
  return {};
}

bool ReadOnlyPathViaProvider(const std::string& praw, const std::string& fraw) {
  const std::string f = Lower(fraw);
  ResolveBrowseable(VirtualPath(praw));
  const std::string path = TrimSlashes(Lower(praw));
  for (const auto& provider : UDProvider()) {
    if (provider->Exists(path, f)) return provider->IsPathReadOnly(path, f);
  }
  // A file that no provider has counts as read-only.
  return true;
}

Status CopyFileViaProviders(const std::string& p, const std::string& dp) {
  LedOn light;
  const std::string source = VirtualPath(p);
  const std::string dest = VirtualPath(dp);
  // The whole file is held in memory, and a failed read returns before the destination is touched.
  // Only the content is passed on to the write.
  auto record = ReadBytesViaProvider(GetPath(source), GetFilename(source));
  if (!record) return std::unexpected(record.error());
  return WriteBytesViaProvider(GetPath(dest), GetFilename(dest), record->Content);
}

Status RCopyViaProvider(const std::string& srcdir, const std::string& destdir) {
  // A copy into the folder itself would find its own copies and never end.
  if (Within(destdir, srcdir)) return Fail(std::string(ErrCopyIntoItself));
  return RCopy(srcdir, destdir, 0);
}

namespace {

Status RCopy(const std::string& srcdir, const std::string& destdir, int depth) {
  // The starting folder has depth 0, so folders 64 levels below it are still copied and the next
  // level ends the copy with an error. What was copied by then stays.
  if (depth > kMaxTreeDepth) return Fail(std::string(ErrTreeTooDeep));
  (void)MkdirViaProvider(destdir);
  Listing listing = ReadDirViaProvider(srcdir, "*.*");
  if (!listing.Err) return listing.Err;
  for (const auto& file : listing.Files) {
    const std::string name = file.NameExt();
    // The macOS Finder keeps its folder view settings in this file.
    if (name == ".DS_Store") continue;
    if (auto st = CopyFileViaProviders(srcdir + "/" + name, destdir + "/" + name); !st) return st;
  }
  for (const auto& folder : listing.Folders) {
    // Only the parent entry and host links are left out, so folders with a dot or an extension in
    // their name are copied here, though RecursiveDir skips them.
    if (folder.Name == ".." || IsHostLink(folder)) continue;
    if (auto st = RCopy(srcdir + "/" + folder.Name, destdir + "/" + folder.Name, depth + 1); !st)
      return st;
  }
  return {};
}

}  // namespace

Status RecursiveCopyViaProvider(const std::string& srcdir, const std::string& destdir,
                                CopyProgress progress) {
  const std::string source = "/" + TrimSlashes(srcdir);
  // The base is the parent of the source, so the source's own name is kept in the copy: for "/a/b"
  // the base is "/a", and a file in "/a/b/c" has the relative folder "/b/c".
  const std::string base = "/" + TrimSlashes(GetPath(source));
  if (Within(destdir, source)) return Fail(std::string(ErrCopyIntoItself));
  Listing files = RecursiveDirViaProvider(source, "*.*");
  if (!files.Err) return files.Err;

  // The set names each folder once, however many files it has. Folders come from the files found,
  // so an empty source folder leaves no trace in the copy.
  std::set<std::string> folders;
  for (const auto& f : files.Files)
    folders.insert(f.Path.size() >= base.size() ? f.Path.substr(base.size()) : "");
  if (settings::Verbose) {
    std::string line;
    for (const auto& folder : folders) line += (line.empty() ? "" : " ") + folder;
    log::VerbosePrintln(line);
  }

  const std::string target = "/" + TrimSlashes(destdir);
  for (const auto& folder : folders) {
    std::string current = target;
    // Folders are made from the top down, as each needs its parent: "/b/c" under "/t" makes "/t/b"
    // and then "/t/b/c". Those already there are passed over.
    for (const auto& element : Elements(folder)) {
      if (!ExistsViaProvider(current, element)) {
        if (auto st = MkdirViaProvider(Join(current, element)); !st) return st;
      }
      current = Join(current, element);
    }
  }

  const std::size_t n = files.Files.size();
  for (std::size_t i = 0; i < n; ++i) {
    const FileDef& file = files.Files[i];
    // Reports the share finished before this file: four files give 0, 0.25, 0.5 and 0.75, and 1 is
    // not reported. With no files the loop does not run, so there is no division by zero.
    if (progress) progress(static_cast<double>(i) / static_cast<double>(n));
    const std::string name = file.NameExt();
    // Files are read and written one by one, so one file's content is held at a time. The first
    // failure ends the copy and leaves the earlier files in place.
    auto record = ReadBytesViaProvider(file.Path, name);
    if (!record) return std::unexpected(record.error());
    const std::string relative =
        file.Path.size() >= base.size() ? file.Path.substr(base.size()) : "";
    // With target "/t" the relative folder "/b/c" gives "/t/b/c". An empty one means the target
    // itself.
    const std::string folder = TrimSlashes(relative).empty() ? target : Join(target, relative);
    if (auto st = WriteBytesViaProvider(folder, name, record->Content); !st) return st;
    log::Verbosef("Copied %s/%s to %s\n", file.Path.c_str(), name.c_str(), folder.c_str());
  }
  return {};
}

}  // namespace gq::files
