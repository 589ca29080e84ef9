/*
 * Routes file operations to one of several providers: a path and file are resolved to a provider
 * plus the path inside it, and the call is then repeated there. The table and the current path are
 * shared between callers and guarded by one non-recursive mutex, which is released before a
 * provider is called. Calls that read or write content fall back to the current path when they get
 * an empty one. Listings work on an explicit folder; at the root the table is rebuilt first and
 * the mounts are added as folders.
 */
#include "files/mapped_provider.h"

#include <cctype>

#include "core/settings/switches.h"
#include "files/overlays.h"
#include "files/provider.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;
using utils::Split;

// Strips characters of the set from both ends and keeps those inside: with " /", the text "/ a/b
// /" gives "a/b". Text made only of such characters returns early, as substr would throw on a
// start of npos.
std::string Trim(std::string_view s, std::string_view chars) {
  const auto b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(chars);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

MappedFileProvider::MappedFileProvider(Mappings mappings, MapBuilder builder)
    : mappings_(std::move(mappings)), mapbuilder_(std::move(builder)) {}

// ListAt calls shared_from_this, which throws when no shared_ptr owns the object, so a provider
// that gets listed must be created here or with make_shared. No builder is passed, so CheckMap
// leaves this table as it is.
std::shared_ptr<MappedFileProvider> NewMappedFileProvider(std::optional<Mappings> mappings) {
  return std::make_shared<MappedFileProvider>(mappings ? std::move(*mappings) : Mappings{});
}

// Copies the table so that ListAt can walk it without holding mu_.
Mappings MappedFileProvider::Snapshot() {
  std::lock_guard lock(mu_);
  return mappings_;
}

// Replaces a mount of the same name. The name is stored as given while lookups search for its
// lower-case form, so pass it in lower case. The empty name sets the root mount.
void MappedFileProvider::Add(const std::string& name, const std::string& basepath,
                             ProviderPtr provider) {
  std::lock_guard lock(mu_);
  mappings_[name] = ProviderHolder{std::move(provider), basepath};
}

void MappedFileProvider::Remove(const std::string& name) {
  std::lock_guard lock(mu_);
  mappings_.erase(name);
}

// With a builder the whole table is swapped, so a mount made with Add stays only if the builder
// returns it too. The builder runs with mu_ held and must not call back into this object, which
// would lock the mutex twice.
void MappedFileProvider::CheckMap() {
  std::lock_guard lock(mu_);
  if (mapbuilder_) mappings_ = mapbuilder_();
}

// Looks up a single mount name, without splitting a path or asking for overlays. A named mount
// comes with its base path; the root mount comes with the requested name instead, still to be
// found inside it. The provider is null when neither exists.
std::pair<ProviderPtr, std::string> MappedFileProvider::Resolve(const std::string& name) {
  // Looked up under the lock rather than in a copy of the whole table.
  std::lock_guard lock(mu_);
  if (auto it = mappings_.find(Lower(name)); it != mappings_.end())
    return {it->second.Provider, it->second.BasePath};
  if (auto it = mappings_.find(""); it != mappings_.end()) return {it->second.Provider, name};
  return {nullptr, ""};
}

// Tries an overlay, then the mount named by the first element, then the root mount. With a mount
// "disks", the path "/Disks/a/b/" and file "x" give that provider, "a/b" and "x"; without it the
// root mount gets "Disks/a/b" and "x". Even with no provider the trimmed path and file are filled
// in, and Exists and the error texts use them.
Resolved MappedFileProvider::ResolveProviderPathFile(const std::string& praw,
                                                     const std::string& fraw) {
  const std::string p = Trim(praw, " /");
  const std::string f = Trim(fraw, " /");
  log::Verbosef("Resolving path=[%s], file=[%s]\n", p.c_str(), f.c_str());
  // An overlay wins over a mount whose name starts the same path.
  if (auto over = hasOverlay(p)) {
    log::Verbosef("Over exists for path %s/%s\n", p.c_str(), f.c_str());
    return {over->Provider, over->Rest, f};
  }
  if (!p.empty()) {
    const std::string_view whole(p);
    const std::size_t slash = whole.find('/');
    // For a path without a slash the position is npos, and substr then takes the whole path as the
    // first element.
    const std::string_view first = whole.substr(0, slash);
    if (settings::Verbose) {
      std::string joined;
      for (const auto& part : Split(p, '/')) joined += (joined.empty() ? "" : ",") + part;
      log::Verbosef("parts=%s\n", joined.c_str());
    }
    const std::string key = Lower(first);
    {
      // The lock lives in its own block so that a miss releases it before the root lookup below
      // locks mu_ again.
      std::lock_guard lock(mu_);
      if (auto it = mappings_.find(key); it != mappings_.end()) {
        // The rest is the path after its first element, as its parts joined again by "/".
        std::string rest =
            slash == std::string_view::npos ? std::string() : std::string(whole.substr(slash + 1));
        return {it->second.Provider, std::move(rest), f};
      }
    }
  } else if (!f.empty()) {
    // With no path, a file that names a mount means the mount itself: "" and "disks" resolve to
    // the top of that provider, with path and file both empty.
    std::lock_guard lock(mu_);
    if (auto it = mappings_.find(Lower(f)); it != mappings_.end())
      return {it->second.Provider, "", ""};
  }
  std::lock_guard lock(mu_);
  if (auto it = mappings_.find(""); it != mappings_.end()) return {it->second.Provider, p, f};
  return {nullptr, p, f};
}

std::string MappedFileProvider::GetCurrentPath() {
  std::lock_guard lock(mu_);
  return cwd_;
}

// Stores the path as it is, without asking a provider whether it exists, so a wrong path shows up
// only in later calls that use it.
Status MappedFileProvider::ChDir(const std::string& p) {
  std::lock_guard lock(mu_);
  cwd_ = p;
  return {};
}

Status MappedFileProvider::SetCurrentPath(const std::string& p, bool) { return ChDir(p); }

// An empty path means the root here, not the current path as in GetFileContent. The same holds for
// Exists, IsPathReadOnly, Lock, Meta, MkDir, Rename and Share.
Status MappedFileProvider::Delete(const std::string& p, const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->Delete(r.Path, r.File);
}

bool MappedFileProvider::Exists(const std::string& p, const std::string& f) {
  log::Verbosef("MFP::Exists(%s, %s)\n", p.c_str(), f.c_str());
  const Resolved r = ResolveProviderPathFile(p, f);
  // Without a root mount the root itself still exists, which lets DirFromBase go on and list the
  // mounts.
  if (!r.Provider) return r.Path.empty() && r.File.empty();
  return r.Provider->Exists(r.Path, r.File);
}

Result<filerecord::FileRecord> MappedFileProvider::GetFileContent(const std::string& p,
                                                                  const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p.empty() ? GetCurrentPath() : p, f);
  if (!r.Provider) return Fail(std::string(FPNotExist));
  log::Verbosef("MappedFileProvider: fp=%s, p=%s, f=%s\n", r.Provider->TypeName().c_str(),
                r.Path.c_str(), r.File.c_str());
  return r.Provider->GetFileContent(r.Path, r.File);
}

// A path that no provider takes counts as read-only. Otherwise the answer is that of the provider
// as a whole, not of the single path.
bool MappedFileProvider::IsPathReadOnly(const std::string& p, const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p, f);
  return !r.Provider || r.Provider->IsReadOnly();
}

Status MappedFileProvider::Lock(const std::string& p, const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->Lock(r.Path, r.File);
}

Status MappedFileProvider::Meta(const std::string& p, const std::string& f,
                                const MetaTable& values) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->Meta(r.Path, r.File, values);
}

Status MappedFileProvider::MkDir(const std::string& p, const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->MkDir(r.Path, r.File);
}

// The new name is passed on unresolved, so it is read by the provider that holds the file and
// cannot select another mount.
Status MappedFileProvider::Rename(const std::string& p, const std::string& f,
                                  const std::string& newname) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->Rename(r.Path, r.File, newname);
}

Status MappedFileProvider::SetFileContent(const std::string& p, const std::string& f,
                                          std::string_view bytes) {
  const Resolved r = ResolveProviderPathFile(p.empty() ? GetCurrentPath() : p, f);
  if (!r.Provider) return Fail("No handler for path [" + r.Path + "]");
  return r.Provider->SetFileContent(r.Path, r.File, bytes);
}

Status MappedFileProvider::CreateFileContent(const std::string& p, const std::string& f,
                                             std::string_view bytes) {
  const Resolved r = ResolveProviderPathFile(p.empty() ? GetCurrentPath() : p, f);
  if (!r.Provider) return Fail("No handler for path [" + r.Path + "]");
  return r.Provider->CreateFileContent(r.Path, r.File, bytes);
}

Status MappedFileProvider::SetLoadAddress(const std::string& p, const std::string& f,
                                          int64_t address) {
  const Resolved r = ResolveProviderPathFile(p.empty() ? GetCurrentPath() : p, f);
  if (!r.Provider) return Fail(std::string(FPNotExist));
  return r.Provider->SetLoadAddress(r.Path, r.File, address);
}

Result<ShareInfo> MappedFileProvider::Share(const std::string& p, const std::string& f) {
  const Resolved r = ResolveProviderPathFile(p, f);
  if (!r.Provider) return Fail("File Not Found");
  return r.Provider->Share(r.Path, r.File);
}

// The record is rewritten before the provider sees it, so "disks/a" becomes "a" under a mount
// "disks", and it stays so even if validation fails. A second call with the same record would
// resolve the shortened path. With no provider the record is left unchanged.
Result<filerecord::FileRecord> MappedFileProvider::ValidateInPlace(filerecord::FileRecord& record) {
  const Resolved r = ResolveProviderPathFile(
      record.FilePath.empty() ? GetCurrentPath() : record.FilePath, record.FileName);
  if (!r.Provider) return Fail(std::string(FPNotExist));
  record.FileName = r.File;
  record.FilePath = r.Path;
  return r.Provider->Validate(record);
}

// A successful status means not refused. Where no provider takes the path, writing is refused but
// reading is not; the read then fails in GetFileContent as not existing.
Status MappedFileProvider::Refused(const std::string& p, const std::string& f, bool write) {
  const Resolved r = ResolveProviderPathFile(p.empty() ? GetCurrentPath() : p, f);
  if (!r.Provider) return write ? Fail(std::string(FPAccess)) : Status{};
  return r.Provider->Refused(r.Path, r.File, write);
}

// Works on a copy, so the caller's record keeps its full path, unlike with ValidateInPlace.
Result<filerecord::FileRecord> MappedFileProvider::Validate(const filerecord::FileRecord& record) {
  filerecord::FileRecord copy = record;
  return ValidateInPlace(copy);
}

Listing MappedFileProvider::Dir(const std::string& pattern) {
  return ListAt(GetCurrentPath(), pattern);
}

Listing MappedFileProvider::DirFromBase(const std::string& p, const std::string& pattern) {
  const bool exists = Exists(p, "");
  log::Verbosef("mfp.DirFromBase(%s)\n", p.c_str());
  log::VerbosePrintln(exists ? "Yes" : "No");
  if (!exists) return {};
  // Lists `p` without moving the shared current path.
  return ListAt(p, pattern);
}

std::vector<std::string> MappedFileProvider::FileNames(const std::string& p,
                                                       const std::string& pattern) {
  if (!Exists(p, "")) return {};
  const std::string cwd = p == "/" ? "" : ReplaceDoubleSlashes(p);
  // An empty path is the root, where the table is rebuilt before it is used to resolve, as in
  // ListAt.
  if (cwd.empty()) CheckMap();
  // The same folder as ListAt would list; mounts are folders and add no names.
  const Resolved r = ResolveProviderPathFile(cwd, "");
  if (!r.Provider) return {};
  std::string folder = r.Path == "/" ? "" : r.Path;
  if (folder.empty() && !r.File.empty()) folder = r.File;
  return r.Provider->FileNames(folder, pattern);
}

// Lists the provider's folder and adds what only the table knows: ".." below the root, the mounts
// at the root. A path that no provider takes gives an empty listing, except at the root, where the
// mounts alone are listed.
Listing MappedFileProvider::ListAt(const std::string& raw_cwd, const std::string& pattern) {
  std::string cwd = raw_cwd == "/" ? "" : raw_cwd;
  cwd = ReplaceDoubleSlashes(cwd);
  log::Verbosef("MappedFileProvider::Dir(%s), cwd = %s\n", pattern.c_str(), cwd.c_str());
  if (cwd.empty()) CheckMap();
  const Resolved r = ResolveProviderPathFile(cwd, "");
  const bool at_root = cwd.empty() || cwd == "/";
  const auto self = shared_from_this();
  // The owner is this table and not the mounted provider, because the paths given to these entries
  // are full paths that have to be resolved here again.
  auto entry = [&](const std::string& name, const std::string& path) {
    FileDef d;
    d.Name = name;
    d.Path = path;
    d.Kind = DIRECTORY;
    d.Owner = self;
    d.Description = "<dir>";
    return d;
  };
  auto mounts = [&](Listing& out) {
    for (const auto& [name, holder] : Snapshot()) {
      // The root mount has an empty name and is no folder of its own; its contents are already in
      // the listing.
      if (Trim(name, " ").empty()) continue;
      out.Folders.push_back(entry(name, cwd + "/" + name));
    }
  };
  Listing out;
  if (r.Provider) {
    std::string folder = r.Path == "/" ? "" : r.Path;
    if (folder.empty() && !r.File.empty()) folder = r.File;
    (void)r.Provider->SetCurrentPath(r.Path, false);
    out = r.Provider->DirFromBase(folder, pattern);
    if (!at_root) {
      out.Folders.push_back(entry("..", cwd + "/.."));
    } else {
      mounts(out);
    }
    return out;
  }
  if (cwd.empty()) mounts(out);
  return out;
}

}  // namespace gq::files
