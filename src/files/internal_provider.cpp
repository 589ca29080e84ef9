/*
 * Serves listings, file contents and a current folder from an AssetSource by turning each virtual
 * path into a store name. StorePath puts basedir_ in front of the path, and the result goes to the
 * store through Asset, AssetDir or HasAsset. The current path in cwd_ is kept as a virtual path,
 * without basedir_, and is the one thing the methods here change. The store is asked without mu_
 * held, so a slow read does not block a thread that only wants the current path.
 */
#include "files/internal_provider.h"

#include <re2/re2.h>

#include "files/pattern.h"
#include "kelbrin/assets/assets.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

std::vector<std::string> SplitSlash(std::string_view s) {
  if (s.empty()) return {};
  return utils::Split(s, '/');
}

std::string DropOneTrailingSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

namespace {

class Embedded : public AssetSource {
 public:
  Result<std::string> Asset(const std::string& name) const override { return assets::Asset(name); }
  Result<std::vector<std::string>> AssetDir(const std::string& name) const override {
    return assets::AssetDir(name);
  }
  // Every embedded entry unpacks (its store test reads them all), so presence is the answer.
  bool HasAsset(const std::string& name) const override { return assets::HasFile(name); }
};

}  // namespace

// The static is built once, on the first call, even when several threads arrive together; later
// callers share that instance.
std::shared_ptr<const AssetSource> EmbeddedAssets() {
  static const auto source = std::make_shared<const Embedded>();
  return source;
}

// A null store is replaced here, so the other methods call through store_ without checking it.
InternalFileProvider::InternalFileProvider(std::string basedir, int priority,
                                           std::shared_ptr<const AssetSource> store)
    : basedir_(std::move(basedir)),
      priority_(priority),
      store_(store ? std::move(store) : EmbeddedAssets()) {}

std::shared_ptr<InternalFileProvider> NewInternalFileProvider(
    std::string basedir, int priority, std::shared_ptr<const AssetSource> store) {
  return std::make_shared<InternalFileProvider>(std::move(basedir), priority, std::move(store));
}

Result<std::string> InternalFileProvider::Asset(const std::string& name) const {
  return store_->Asset(name);
}

Result<std::vector<std::string>> InternalFileProvider::AssetDir(const std::string& name) const {
  return store_->AssetDir(name);
}

std::string InternalFileProvider::StorePath(const std::string& p, const std::string& f) const {
  // GetRelativePath(basedir_, p's elements then f) without splitting p: its elements joined by
  // "/" are p itself.
  std::string joined;
  joined.reserve(basedir_.size() + p.size() + f.size() + 2);
  joined.append(basedir_).append(1, '/').append(p);
  if (!f.empty()) {
    // With p empty the text already ends in the slash after basedir_: "boot", "" and "x" give
    // "boot/x", while "boot", "a" and "x" give "boot/a/x".
    if (!p.empty()) joined += '/';
    joined += f;
  }
  return TidySlashes(joined);
}

std::string InternalFileProvider::GetCurrentPath() {
  std::lock_guard lock(mu_);
  return cwd_;
}

bool InternalFileProvider::Exists(const std::string& p, const std::string& f) {
  std::string path = StorePath(p, f);
  if (f.empty()) {
    while (!path.empty() && path.back() == '/') path.pop_back();
  }
  log::Verbosef("Internal asset? [%s]\n", path.c_str());
  // HasAsset goes first because a source may answer it without unpacking anything; the folder
  // lookup runs only when no file has the name.
  const bool found = store_->HasAsset(path) || AssetDir(path).has_value();
  log::VerbosePrintln(found ? "true" : "false");
  return found;
}

Result<filerecord::FileRecord> InternalFileProvider::GetFileContent(const std::string& p,
                                                                    const std::string& f) {
  // An empty p means the current folder. GetCurrentPath returns a copy, so the lock is released
  // before the store reads the file.
  auto bytes = Asset(StorePath(p.empty() ? GetCurrentPath() : p, f));
  if (!bytes) return std::unexpected(bytes.error());
  filerecord::FileRecord record;
  record.Content = std::move(*bytes);
  return record;
}

Status InternalFileProvider::SetCurrentPath(const std::string& p, bool /*create*/) {
  // The folder is checked before cwd_ changes, so a failed call leaves the old path in place.
  if (!AssetDir(DropOneTrailingSlash(StorePath(p, ""))).has_value())
    return Fail(std::string(FPNotExist));
  std::lock_guard lock(mu_);
  cwd_ = p;
  return {};
}

Status InternalFileProvider::ChDir(const std::string& p) {
  if (p == "..") {
    std::lock_guard lock(mu_);
    if (cwd_.empty() || cwd_ == "/" || cwd_ == "\\") return Fail(std::string(FPAccess));
    const auto pieces = SplitSlash(cwd_);
    std::string out;
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) out += (i ? "/" : "") + pieces[i];
    cwd_ = pieces.size() == 1 ? "" : out;
    return {};
  }
  // SetCurrentPath locks mu_ itself, and a std::mutex must not be locked twice by one thread, so
  // this call has to stay outside the locked block above.
  if (p.starts_with("/")) return SetCurrentPath(p, false);
  return {};
}

Listing InternalFileProvider::Dir(const std::string& pattern) {
  return List(GetCurrentPath(), pattern);
}

Listing InternalFileProvider::DirFromBase(const std::string& p, const std::string& pattern) {
  // A missing folder gives an empty listing with no error here, whereas Dir reports FPIOError when
  // the store cannot list the current folder.
  if (!Exists(p, "")) return {};
  return List(p, pattern);
}

Listing InternalFileProvider::List(const std::string& relative, const std::string& pattern) {
  // Without a multi-line flag "^" matches only at the start of the file, so just a first line can
  // supply the remark: "10 REM HELLO\n" gives "HELLO". REM must be in capitals.
  static const RE2 rem("^[0-9]+[ ]+REM[ ]+(.*)[\r\n]");
  const auto self = shared_from_this();
  const auto accept = CompileListingPattern(pattern, false);
  const std::string folder = DropOneTrailingSlash(StorePath(relative, ""));
  Listing out;
  // Added before the store is asked, so the parent entry heads Folders and is there even when the
  // listing ends in FPIOError.
  if (!(relative.empty() || relative == "/" || relative == "\\")) {
    out.Folders.push_back(ParentFolderEntry(relative, self));
  }
  auto names = AssetDir(folder);
  if (!names) {
    out.Err = Fail(std::string(FPIOError));
    return out;
  }
  for (const auto& name : *names) {
    const std::string path = DropOneTrailingSlash(folder + "/" + name);
    FileDef d;
    d.Path = path;
    d.Owner = self;
    // The read also tells files from folders: a name without bytes is listed as a folder, before
    // the pattern is tried, so the pattern filters files only.
    auto bytes = Asset(path);
    if (!bytes) {
      d.Name = name;
      d.Kind = DIRECTORY;
      out.Folders.push_back(std::move(d));
      continue;
    }
    if (!accept || !RE2::PartialMatch(path, *accept)) continue;
    d.Kind = FILE;
    d.Size = static_cast<int64_t>(bytes->size());
    d.Extension = GetExt(name);
    // Drops the extension and the one character before it: "hello.a" with extension "a" keeps 7 -
    // 1 - 1 = 5 characters, "hello".
    d.Name = d.Extension.empty() ? name : name.substr(0, name.size() - d.Extension.size() - 1);
    if (d.Extension == "a" || d.Extension == "i") {
      std::string remark;
      if (RE2::PartialMatch(*bytes, rem, &remark)) d.Description = remark;
    }
    out.Files.push_back(std::move(d));
  }
  return out;
}

}  // namespace gq::files
