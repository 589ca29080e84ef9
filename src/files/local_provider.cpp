/*
 * Serves one host folder as a file provider. A request's path is joined to the base folder by
 * HostPath, looked up on disk by CheckPathCI regardless of letter case, and the result is tested
 * with UnderBase before its content is read or changed. Changes to the disk also need writeable_.
 * Host errors go through Shown, so that messages name the mount and not the host folder. Load
 * addresses live in file names: filt takes them off on reading and SetLoadAddress puts them on.
 * The current folder, cwd_, is shared between calls and is guarded by mu_.
 */
#include "files/local_provider.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>

#include "files/hostfs.h"
#include "files/pattern.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

namespace fs = std::filesystem;

// Splits at "/" and drops empty elements, so "a//b/" gives "a" and "b", and an empty string gives
// nothing. "." and ".." are kept as they are; keeping a path inside the base is left to UnderBase.
std::vector<std::string> SplitNonEmpty(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t at = s.find('/', start);
    if (at == std::string_view::npos) at = s.size();
    if (at > start) out.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
  return out;
}

// The inverse of SplitNonEmpty for absolute paths: one leading slash, none at the end, and "/"
// when there are no parts.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// True when `path` names an entry (a dangling link included) that is not `self`.
bool OtherEntryAt(const std::string& path, const std::string& self) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as an entry.
  const fs::file_status status = fs::symlink_status(fs::path(path), ec);
  if (ec || !fs::exists(status)) return false;
  // Two names of one file are not "other", which lets a rename change letter case on a host that
  // ignores it. If the two cannot be compared, as with a dangling link, the entry counts as
  // another, so callers refuse instead of replacing it.
  return !fs::equivalent(fs::path(path), fs::path(self), ec) || ec;
}

}  // namespace

// Takes a load address out of a stored name. "game#0x0800.bin" becomes "game.bin" with Address
// 2048 and the stored name as Description; a name without an address comes back unchanged.
filerecord::FileRecord filt(filerecord::FileRecord record) {
  const auto name = ParseLoadAddressName(record.FileName, AddressExt::kLetters);
  if (!name) return record;
  int64_t value = 0;
  for (char c : name->Hex) {
    const int digit =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    value = value * 16 + digit;
    // Stopping at the first value above INT32_MAX keeps a long run of digits from overflowing: the
    // value is at most INT32_MAX before each multiplication, which fits easily in 64 bits.
    if (value > INT32_MAX) {
      value = INT32_MAX;
      break;
    }
  }
  record.Description = record.FileName;
  // An address the record already carries wins over the one in the name.
  if (record.Address == 0) record.Address = value;
  record.FileName = name->Base + "." + name->Ext;
  return record;
}

LocalFileProvider::LocalFileProvider(std::string basedir, bool writeable, int priority,
                                     std::string shown)
    : writeable_(writeable),
      basedir_(std::move(basedir)),
      priority_(priority),
      shown_(TrimSlashes(shown)) {}

// Providers have to be held by a shared_ptr, because List calls shared_from_this, which throws for
// an object that no shared_ptr owns.
std::shared_ptr<LocalFileProvider> NewLocalFileProvider(std::string basedir, bool writeable,
                                                        int priority, std::string shown) {
  return std::make_shared<LocalFileProvider>(std::move(basedir), writeable, priority,
                                             std::move(shown));
}

// Replaces the base folder in an error text by the mount's virtual path. With base "/home/u/files"
// shown as "boot", "open /home/u/files/x: ..." reads "open /boot/x: ...".
Error LocalFileProvider::Shown(const Error& error) const {
  const std::string base = Join(SplitNonEmpty(basedir_));
  // With the host's root as base every slash would match, so the text is left alone.
  if (base == "/") return error;
  const std::string mount = shown_.empty() ? "" : "/" + shown_;
  std::string text = error.Message;
  for (std::size_t at = text.find(base); at != std::string::npos; at = text.find(base, at)) {
    const std::size_t end = at + base.size();
    // The base must end at an element boundary: "/home/u/files2" is another folder and stays as it
    // is.
    const bool whole =
        end == text.size() || text[end] == '/' || text[end] == ':' || text[end] == ' ';
    if (!whole) {
      at = end;
      continue;
    }
    // With an empty mount, "/home/u/files/x" becomes "/x" because the rest brings its own slash;
    // the base alone would become nothing, so it is written as "/".
    const bool bare = end == text.size() || text[end] != '/';
    const std::string with = bare && mount.empty() ? "/" : mount;
    text.replace(at, base.size(), with);
    // Going on behind the inserted text keeps the loop from matching inside its own replacement.
    at += with.size();
  }
  Error out = error;
  out.Message = std::move(text);
  return out;
}

Status LocalFileProvider::Shown(Status st) const {
  if (st) return st;
  return std::unexpected(Shown(st.error()));
}

// Builds the host path from the base, the folder and the name. It only joins: letter case is not
// resolved and ".." stays in, so the result has to pass CheckPathCI or UnderBase before use.
std::string LocalFileProvider::HostPath(const std::string& p, const std::string& f) const {
  std::vector<std::string> parts = SplitNonEmpty(basedir_);
  for (auto& e : SplitNonEmpty(p)) parts.push_back(std::move(e));
  for (auto& e : SplitNonEmpty(f)) parts.push_back(std::move(e));
  return Join(parts);
}

// `allow_base` says whether the base folder itself is acceptable. Reading, listing and making
// folders pass true; writing, deleting and renaming pass false, so the mount's own folder can't be
// replaced or removed.
bool LocalFileProvider::UnderBase(const std::string& target, bool allow_base) const {
  return files::UnderBase(basedir_, target, allow_base);
}

std::string LocalFileProvider::GetCurrentPath() {
  std::lock_guard lock(mu_);
  return cwd_;
}

// An entry that is found but lies outside the base, for example through a link, is reported as
// absent.
bool LocalFileProvider::Exists(const std::string& p, const std::string& f) {
  const std::string path = HostPath(p, f);
  log::Verbosef("lfp check existence for %s\n", path.c_str());
  const PathLookup found = CheckPathCI(path);
  log::Verbosef("LFP::Exists() -> %s (as %s)\n", found.Found ? "true" : "false",
                found.Path.c_str());
  return found.Found && UnderBase(found.Path, true);
}

// Tells beforehand whether a read or write would be refused, without touching the file. The write
// branch uses the same WriteTarget as SetFileContent, so both judge the same host path.
Status LocalFileProvider::Refused(const std::string& p, const std::string& f, bool write) {
  if (write) {
    const std::string target = WriteTarget(p, f);
    if (!writeable_ || f.empty() || !UnderBase(target, false)) return Fail(std::string(FPAccess));
    // A file has nowhere to go without its folder: the write would fail as this does.
    const std::string folder = target.substr(0, target.rfind('/'));
    struct stat st;
    // Reduces the three outcomes to one error number: errno when stat fails, 0 for a folder, and
    // ENOTDIR when something else stands in the folder's place.
    const int err = ::stat(folder.empty() ? "/" : folder.c_str(), &st) != 0 ? errno
                    : S_ISDIR(st.st_mode) ? 0
                                          : ENOTDIR;
    if (err != 0) return Shown(Fail(fmt::format("open {}: {}", target, std::strerror(err))));
    return {};
  }
  // A missing file is no refusal to read; GetFileContent reports it as not existing.
  const PathLookup found = CheckPathCI(HostPath(p, f));
  if (found.Found && !UnderBase(found.Path, true)) return Fail(std::string(FPAccess));
  return {};
}

// Picks the host path a write goes to, keeping spellings already on disk. With "mine/Zeta.lgo"
// stored, "/MINE" and "zeta.lgo" give that file, so it is overwritten and no second one appears
// beside it. A new name goes into the folder as spelled on disk, "mine/new.lgo". If the folder is
// missing too, the request's own spelling is used.
std::string LocalFileProvider::WriteTarget(const std::string& p, const std::string& f) const {
  const std::string folder_path = HostPath(p, "");
  const PathLookup file = CheckPathCI(folder_path + "/" + f);
  if (file.Found) return file.Path;
  if (const PathLookup dir = CheckPathCI(folder_path); dir.Found)
    return (dir.Path == "/" ? "" : dir.Path) + "/" + f;
  return folder_path + "/" + f;
}

Result<filerecord::FileRecord> LocalFileProvider::GetFileContent(const std::string& p,
                                                                 const std::string& f) {
  log::Verbosef("LocalFileProvider::GetFileContent() -> p=%s, f=%s\n", p.c_str(), f.c_str());
  const PathLookup found = CheckPathCI(HostPath(p, f));
  log::Verbosef("ok=%s, nfqpn=%s\n", found.Found ? "true" : "false", found.Path.c_str());
  if (!found.Found) return Fail(std::string(FPNotExist));
  if (!UnderBase(found.Path, true)) return Fail(std::string(FPAccess));
  log::Verbosef("local read of %s\n", found.Path.c_str());
  auto bytes = ReadBytes(found.Path);
  if (!bytes) return std::unexpected(Shown(bytes.error()));
  filerecord::FileRecord record;
  record.Content = std::move(*bytes);
  // The name is taken from disk, not from the request, so it has the stored letter case and any
  // load address, which filt then removes. FilePath stays the caller's virtual folder.
  record.FileName = GetFilename(found.Path);
  record.FilePath = p;
  record.UserCanWrite = true;
  return filt(std::move(record));
}

// Reads the file again by the record's path and name; the record's other fields play no part.
Result<filerecord::FileRecord> LocalFileProvider::Validate(const filerecord::FileRecord& record) {
  return GetFileContent(record.FilePath, record.FileName);
}

Status LocalFileProvider::SetFileContent(const std::string& p, const std::string& f,
                                         std::string_view bytes) {
  log::Verbosef("LFP.SetFileContent(%s, %s, %zu)\n", p.c_str(), f.c_str(), bytes.size());
  if (!writeable_) return Fail(std::string(FPAccess));
  const std::string target = WriteTarget(p, f);
  if (!UnderBase(target, false)) return Fail(std::string(FPAccess));
  log::Verbosef("############### WRITEL [%s]\n", target.c_str());
  return Shown(WriteBytes(target, bytes, false));
}

Status LocalFileProvider::CreateFileContent(const std::string& p, const std::string& f,
                                            std::string_view bytes) {
  if (!writeable_) return Fail(std::string(FPAccess));
  const std::string folder_path = HostPath(p, "");
  // A name taken in another letter case counts as taken.
  if (CheckPathCI(folder_path + "/" + f).Found) return Fail(std::string(ErrFileExists));
  const PathLookup dir = CheckPathCI(folder_path);
  // The name is known to be free here, so only the folder's spelling on disk matters. A folder of
  // "/" is written as empty to avoid a double slash.
  const std::string target =
      dir.Found ? (dir.Path == "/" ? "" : dir.Path) + "/" + f : folder_path + "/" + f;
  if (!UnderBase(target, false)) return Fail(std::string(FPAccess));
  return Shown(WriteNewBytes(target, bytes));
}

// Removes one file or one empty folder; it never works through a tree.
Status LocalFileProvider::Delete(const std::string& p, const std::string& f) {
  if (!writeable_) return Fail(std::string(FPAccess));
  const PathLookup found = CheckPathCI(HostPath(p, f));
  if (!found.Found) return Fail("File not found");
  if (!UnderBase(found.Path, false)) return Fail(std::string(FPAccess));
  struct stat st;
  if (::stat(found.Path.c_str(), &st) != 0) {
    return Shown(Fail(fmt::format("stat {}: {}", found.Path, std::strerror(errno))));
  }
  if (S_ISDIR(st.st_mode)) {
    auto names = getFilenames(found.Path);
    if (!names) return std::unexpected(Shown(names.error()));
    // Checked first to give a clear message. Should an entry appear after this, rmdir still fails,
    // as it removes empty folders only.
    if (!names->empty()) return Fail("dir not empty");
    if (::rmdir(found.Path.c_str()) != 0) {
      return Shown(Fail(fmt::format("remove {}: {}", found.Path, std::strerror(errno))));
    }
    return {};
  }
  if (::unlink(found.Path.c_str()) != 0) {
    return Shown(Fail(fmt::format("remove {}: {}", found.Path, std::strerror(errno))));
  }
  return {};
}

Status LocalFileProvider::Rename(const std::string& p, const std::string& f,
                                 const std::string& nf) {
  if (!writeable_) return Fail(std::string(FPAccess));
  // The new name must be a single element, so that a rename can't move the entry to another
  // folder. A NUL would end the name early in the host call.
  if (nf.empty() || nf == "." || nf == ".." || nf.find_first_of("/\\") != std::string::npos ||
      nf.find('\0') != std::string::npos) {
    return Fail(std::string(FPAccess));
  }
  const PathLookup found = CheckPathCI(HostPath(p, f));
  if (!found.Found) return Fail("file not found");
  std::string newpath = GetPath(found.Path) + "/" + nf;
  if (!newpath.starts_with("/")) newpath = "/" + newpath;
  // Both ends are checked: neither the entry moved nor its new place may be the base folder or lie
  // outside it.
  if (!UnderBase(found.Path, false) || !UnderBase(newpath, false))
    return Fail(std::string(FPAccess));
  // Never replace another file. A change of letter case alone names the same entry only where
  // the host itself ignores letter case; elsewhere "A.txt" beside "a.txt" is another file.
  if (OtherEntryAt(newpath, found.Path)) return Fail("file exists");
  return Shown(RenameHost(found.Path, newpath));
}

Status LocalFileProvider::MkDir(const std::string& p, const std::string& f) {
  // With no name there is nothing to make, which is a success even on a provider that can't be
  // written.
  if (f.empty()) return {};
  if (!writeable_) return Fail(std::string(FPAccess));
  const std::vector<std::string> wanted = SplitNonEmpty(HostPath(p, f));
  const PathLookup found = CheckPathCI(Join(wanted));
  std::vector<std::string> parts = SplitNonEmpty(found.Path);
  // Leading elements come from the lookup with their spelling on disk, and those beyond its length
  // from the request. If the lookup for "Mine/New" gets as far as "mine", the target is "mine/New"
  // and no second folder "Mine" is made.
  for (std::size_t i = parts.size(); i < wanted.size(); ++i) parts.push_back(wanted[i]);
  const std::string target = Join(parts);
  if (!UnderBase(target, true)) return Fail(std::string(FPAccess));
  return Shown(MkdirAll(target, 0755));
}

// Sets the current folder, making it first if `create` is set and the provider is writeable. The
// lookup runs without the lock; mu_ covers only the assignment.
Status LocalFileProvider::SetCurrentPath(const std::string& p, bool create) {
  const std::string path = HostPath(p, "");
  const PathLookup found = CheckPathCI(path);
  if (found.Found && !UnderBase(found.Path, true)) return Fail(std::string(FPAccess));
  if (!found.Found) {
    if (create && writeable_ && UnderBase(path, true)) {
      (void)MkdirAll(path, 0755);
    } else {
      return Fail(std::string(FPNotExist));
    }
  }
  std::lock_guard lock(mu_);
  // Stored as the virtual path given, not the host path, since List joins it to the base again.
  cwd_ = p;
  return {};
}

Status LocalFileProvider::ChDir(const std::string& p) {
  if (p == "..") {
    std::lock_guard lock(mu_);
    // At the top there is no parent to go to.
    if (cwd_.empty() || cwd_ == "/") return Fail(std::string(FPAccess));
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
      const std::size_t at = cwd_.find('/', start);
      pieces.push_back(
          cwd_.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    if (pieces.size() == 1) {
      cwd_.clear();
    } else {
      std::string out;
      for (std::size_t i = 0; i + 2 < pieces.size(); ++i) out += (i ? "/" : "") + pieces[i];
      cwd_ = out;
    }
    return {};
  }
  // SetCurrentPath takes mu_ itself, so it is called where the lock is not held.
  if (p.starts_with("/")) return SetCurrentPath(p, false);
  return {};
}

// Stores the address by writing the content under a new name and removing the old file: "game.bin"
// with 0x300 becomes "game#0x0300.bin". A file without an extension is refused.
Status LocalFileProvider::SetLoadAddress(const std::string& p, const std::string& f,
                                         int64_t address) {
  if (!writeable_) return Fail(std::string(FPAccess));
  const PathLookup found = CheckPathCI(HostPath(p, f));
  if (!found.Found) return Fail("file not found");
  // The record's name has already lost any earlier address, so a second call replaces it and does
  // not add another.
  auto record = GetFileContent(p, f);
  if (!record) return Fail(std::string(FPNotExist));
  const std::string ext = GetExt(record->FileName);
  // The rule reads an address back only from a name with an extension.
  if (ext.empty()) return Fail("file has no extension");
  // Cuts the extension and its dot: for "game.bin", 8 - 3 - 1 leaves the four letters of "game".
  const std::string base = record->FileName.substr(0, record->FileName.size() - ext.size() - 1);
  const std::string newname = FormatLoadAddressName(base, address, ext);
  const std::string folder = "/" + GetPath(found.Path);
  const std::string newpath = (folder == "/" ? "" : folder) + "/" + newname;
  // Must come before the write: with an unchanged name, the write and the unlink below would hit
  // the same file and delete it.
  if (newname == GetFilename(found.Path)) return {};
  if (!UnderBase(found.Path, false) || !UnderBase(newpath, false))
    return Fail(std::string(FPAccess));
  // Another file already under the new name is never overwritten.
  if (OtherEntryAt(newpath, found.Path)) return Fail("file exists");
  // The new file is written before the old one goes, so a failed write leaves the old content in
  // place. If the unlink fails, both files remain.
  if (auto st = WriteBytes(newpath, record->Content, false); !st) return Shown(st);
  if (::unlink(found.Path.c_str()) != 0) {
    return Shown(Fail(fmt::format("remove {}: {}", found.Path, std::strerror(errno))));
  }
  return {};
}

Status LocalFileProvider::Meta(const std::string&, const std::string&, const MetaTable&) {
  return Fail("metadata not supported");
}

Result<ShareInfo> LocalFileProvider::Share(const std::string&, const std::string&) {
  return Fail("sharing not supported");
}

Listing LocalFileProvider::Dir(const std::string& pattern) {
  return List(GetCurrentPath(), pattern);
}

Listing LocalFileProvider::DirFromBase(const std::string& p, const std::string& pattern) {
  // List adds a ".." entry before it reads the folder, so a folder that isn't there is answered
  // here with a wholly empty listing.
  if (!Exists(p, "")) return {};
  log::VerbosePrintln("OK");
  return List(p, pattern);
}

// Gives the names List would give, but takes the kind from the directory entry where the host
// supplies it, which saves a stat per file. A bad pattern or unreadable folder gives an empty
// result.
std::vector<std::string> LocalFileProvider::FileNames(const std::string& p,
                                                      const std::string& pattern) {
  if (!Exists(p, "")) return {};
  const ListingMatcher accept(pattern);
  if (!accept.Valid()) return {};
  const std::string folder = CheckPathCI(HostPath(p, "")).Path;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return {};
  std::vector<std::string> out;
  bool renamed = false;
  while (const dirent* e = ::readdir(dir.get())) {
    // The entry may be reused by the next readdir, so this view is good for one round only and
    // `out` gets copies.
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || e->d_type == DT_DIR) continue;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // As List sees it: through the link, and an entry that cannot be looked at is left out.
      struct stat st;
      if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!UnderBase(folder + "/" + std::string(name), false)) continue;
    }
    // The pattern is matched against the stored name, address included, as List does.
    if (!accept.Matches(name)) continue;
    if (name.find('#') == std::string_view::npos) {
      out.emplace_back(name);
      continue;
    }
    // A stored load address is no part of the name ("game#0x0800.bin" is "game.bin").
    const std::size_t dot = name.rfind('.');
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // A name without a dot, or with nothing after its last one, is kept whole, so "a#b." doesn't
    // lose its dot.
    const std::string base(ext.empty() ? name : name.substr(0, dot));
    const std::string plain = WithoutLoadAddress(base);
    renamed = renamed || plain != base;
    out.push_back(ext.empty() ? plain : plain + "." + std::string(ext));
  }
  // "game#0x0800.bin" beside "game.bin" names one file.
  if (renamed) {
    // unique drops only neighbours, hence the sort. Without a shortened name the folder's entries
    // already differ and both steps are skipped.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return out;
}

// Lists one folder, `relative` being a virtual path below the base. The pattern filters files
// only; folders are listed whatever it says.
Listing LocalFileProvider::List(const std::string& relative, const std::string& pattern) {
  static const RE2 rem("^[0-9]+[ ]+REM[ ]+(.*)");
  // Each entry made below holds this pointer as its owner, so the provider lives at least as long
  // as the listing.
  const auto self = shared_from_this();
  const std::unique_ptr<RE2> accept = CompileListingPattern(pattern);
  const std::string folder = CheckPathCI(HostPath(relative, "")).Path;
  log::Verbosef("LocalFileProvider: %s for %s\n", folder.c_str(), pattern.c_str());

  Listing out;
  if (!UnderBase(folder, true)) {
    out.Err = Fail(std::string(FPAccess));
    return out;
  }
  // Added before the folder is read, so the parent entry is there even when reading fails. The
  // base folder itself gets none.
  if (!(relative.empty() || relative == "/" || relative == "\\")) {
    out.Folders.push_back(ParentFolderEntry(relative, self));
  }
  auto names = getFilenames(folder);
  if (!names) {
    out.Err = Fail(std::string(FPIOError));
    return out;
  }
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (const auto& name : *names) {
    const std::string host = prefix + name;
    struct stat st;
    // An entry that has vanished since the names were read is left out. For a link the stat below
    // fills `st` again, so kind and size are those of the target.
    if (::lstat(host.c_str(), &st) != 0) continue;
    // A link shows only when what it names lies inside the base folder.
    if (S_ISLNK(st.st_mode) && (::stat(host.c_str(), &st) != 0 || !UnderBase(host, false)))
      continue;
    FileDef d;
    d.Path = host;
    d.Owner = self;
    if (S_ISDIR(st.st_mode)) {
      d.Name = name;
      d.Kind = DIRECTORY;
      d.Description = "<dir>";
      out.Folders.push_back(std::move(d));
      continue;
    }
    // If the pattern gave no expression, no file is listed, though folders still are.
    if (!accept || !RE2::PartialMatch(name, *accept)) continue;
    d.Kind = FILE;
    d.Size = static_cast<int64_t>(st.st_size);
    d.Extension = GetExt(name);
    d.Name = d.Extension.empty() ? name : name.substr(0, name.size() - d.Extension.size() - 1);
    if (d.Extension == "a" || d.Extension == "i") {
      if (auto text = ReadBytes(host)) {
        // Only the first line counts: "10 REM Hello" gives the description "Hello". The cut at
        // either CR or LF handles both kinds of line end.
        std::string first = text->substr(0, text->find_first_of("\r\n"));
        std::string remark;
        if (RE2::PartialMatch(first, rem, &remark)) d.Description = remark;
      }
    }
    // Only the name shown loses its load address; Path keeps the name as stored on the host.
    d.Name = WithoutLoadAddress(d.Name);
    out.Files.push_back(std::move(d));
  }
  return out;
}

}  // namespace gq::files
