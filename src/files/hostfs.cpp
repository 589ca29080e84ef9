#include "files/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>

#include "files/limits.h"
#include "files/provider.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;
using utils::Split;

std::string HostError(std::string_view op, const std::string& path, int err) {
  return fmt::format("{} {}: {}", op, path, std::strerror(err));
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Whether `name` lower-cased (ASCII letters only, as Lower) is `lower`.
bool SameLower(std::string_view name, std::string_view lower) {
  return std::equal(name.begin(), name.end(), lower.begin(), lower.end(), [](char c, char l) {
    return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
  });
}

// One element of CheckPathCI's walk from one pass over `folder` (ending in "/"): the name written
// so wins; otherwise the first name listed that is equal without regard to letter case or, for
// the last element, is ExistsCP's first load-address variant. Listed is false when the folder
// cannot be read.
struct StepMatch {
  bool Listed = false;
  std::optional<std::string> Name;
};

StepMatch MatchInFolder(const std::string& folder, const std::string& element, bool last) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return {};
  const std::string want = Lower(element);
  // As ExistsCP: variants only of a name that is none itself and is not there as written.
  std::string prefix, suffix;
  const bool variants =
      last && !IsLoadAddressName(element) && !Exists(ReplaceDoubleSlashes(folder + element));
  if (variants) {
    const std::string ext = GetExt(element);
    prefix = (ext.empty() ? element : element.substr(0, element.size() - ext.size() - 1)) + "#";
    if (!ext.empty()) suffix = "." + ext;
  }
  std::optional<std::string> folded, variant;
  std::size_t foldedAt = 0, variantAt = 0, at = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name == element) return {true, element};
    if (!folded && SameLower(name, want)) {
      folded = std::string(name);
      foldedAt = at;
    }
    if (variants && name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
        EndsWith(name, suffix) && (!variant || name < *variant)) {
      variant = std::string(name);
      variantAt = at;
    }
    ++at;
  }
  // ExistsCP's paths have "\\" turned to "/", so such a variant never equals a listed path.
  if (variant && (folder + *variant).find('\\') != std::string::npos) variant.reset();
  if (folded && (!variant || foldedAt < variantAt)) return {true, std::move(folded)};
  return {true, std::move(variant)};
}

// The names in `folder` that read as prefix + anything + suffix, letter case significant.
std::vector<std::string> MatchVariants(const std::string& folder, const std::string& prefix,
                                       const std::string& suffix) {
  std::vector<std::string> out;
  auto names = getFilenames(folder);
  if (!names) return out;
  for (const auto& name : *names) {
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
        EndsWith(name, suffix)) {
      out.push_back((folder == "/" ? "/" : folder + "/") + name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::atomic<bool> faultHookSet{false};
std::mutex faultHookMu;
HostFaultHook& FaultHook() {
  static HostFaultHook hook;
  return hook;
}

// The errno the installed hook injects for this step, or 0.
int Injected(HostStep step, const std::string& path) {
  if (!faultHookSet.load(std::memory_order_relaxed)) return 0;
  HostFaultHook hook;
  {
    std::lock_guard lock(faultHookMu);
    hook = FaultHook();
  }
  return hook ? hook(step, path) : 0;
}

}  // namespace

void SetHostFaultHook(HostFaultHook hook) {
  std::lock_guard lock(faultHookMu);
  faultHookSet = static_cast<bool>(hook);
  FaultHook() = std::move(hook);
}

Status RenameHost(const std::string& from, const std::string& to) {
  int err = Injected(HostStep::kRename, to);
  if (err == 0 && ::rename(from.c_str(), to.c_str()) != 0) err = errno;
  if (err != 0) return Fail(fmt::format("rename {} {}: {}", from, to, std::strerror(err)));
  return {};
}

bool Exists(const std::string& path) {
  struct stat st;
  const bool ok = ::stat(path.c_str(), &st) == 0;
  if (!ok) log::Verbosef("Checking existence of path: %s %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

Result<std::string> ReadBytes(const std::string& path) {
  if (!Exists(path)) return Fail("FILE NOT FOUND");
  // Not blocking on open, so a FIFO is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(HostError("open", path, errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(HostError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(fmt::format("read {}: not a regular file", path));
  const int64_t cap = MaxReadSize();
  if (st.st_size > cap) return Fail(std::string(ErrFileTooLarge));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(HostError("read", path, errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<int64_t>(out.size()) + n > cap) {
      return Fail(std::string(ErrFileTooLarge));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

Status WriteAll(int fd, const std::string& path, std::string_view data) {
  if (const int err = Injected(HostStep::kWrite, path)) return Fail(HostError("write", path, err));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(HostError("write", path, errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status WriteInPlace(const std::string& path, std::string_view data, bool app) {
  const int flags = app ? (O_WRONLY | O_APPEND) : (O_RDWR | O_CREAT | O_TRUNC);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(HostError("open", path, errno));
  Status written = WriteAll(fd, path, data);
  if (::close(fd) != 0 && written) written = Fail(HostError("write", path, errno));
  return written;
}

// A name beside `path` that no other writer picks.
std::string TemporaryBeside(const std::string& path) {
  static std::atomic<uint64_t> counter{0};
  const std::string folder = GetPath(path);
  const std::string prefix = path.starts_with("/") ? "/" : "";
  return (folder.empty() ? prefix : prefix + folder + "/") + "." + GetFilename(path) +
         fmt::format(".tmp{}-{}", static_cast<long>(::getpid()), counter.fetch_add(1));
}

// fsync of a file, or the error the fault hook injects.
bool SyncFile(int fd, const std::string& path) {
  if (const int err = Injected(HostStep::kSync, path)) {
    errno = err;
    return false;
  }
  return ::fsync(fd) == 0;
}

// Makes the folder's entry for `path` durable: without it a power loss after the rename may bring
// back the old entry.
Status SyncFolderOf(const std::string& path) {
  std::string folder = GetPath(path);
  if (folder.empty())
    folder = path.starts_with("/") ? "/" : ".";
  else if (path.starts_with("/") && !folder.starts_with("/"))
    folder = "/" + folder;
  if (const int err = Injected(HostStep::kSync, folder))
    return Fail(HostError("sync", folder, err));
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Fail(HostError("open", folder, errno));
  const bool ok = ::fsync(dfd) == 0;
  const int err = errno;
  ::close(dfd);
  // Some file systems take no fsync of a folder; the rename itself stands.
  if (!ok && err != EINVAL && err != EROFS) return Fail(HostError("sync", folder, err));
  return {};
}

}  // namespace

Status WriteBytes(const std::string& path, std::string_view data, bool app) {
  if (app) return WriteInPlace(path, data, app);
  // A link is written through to the file it names, so the link itself stays.
  // A link whose target does not exist yet creates that target, where UnderBase looked.
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const std::optional<std::string> resolved = FollowLinks(path);
    if (!resolved) return Fail(HostError("open", path, ELOOP));
    target = *resolved;
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // Devices and pipes are written as they are; only a regular file can be replaced whole.
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, data, app);

  // The bytes go to a new file that is renamed over the old one, so a failure or a crash midway
  // leaves the old content whole.
  const std::string temporary = TemporaryBeside(target);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A folder that takes no new file may still hold a writable file.
  if (fd < 0 && exists && (errno == EACCES || errno == EPERM))
    return WriteInPlace(target, data, app);
  if (fd < 0) return Fail(HostError("open", target, errno));
  Status written = WriteAll(fd, target, data);
  if (written && exists && ::fchmod(fd, st.st_mode & 07777) != 0)
    written = Fail(HostError("chmod", target, errno));
  if (written && !SyncFile(fd, target)) written = Fail(HostError("write", target, errno));
  if (::close(fd) != 0 && written) written = Fail(HostError("write", target, errno));
  if (written) {
    if (const int err = Injected(HostStep::kRename, target)) {
      written = Fail(HostError("rename", target, err));
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
      written = Fail(HostError("rename", target, errno));
    }
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  return SyncFolderOf(target);
}

Status WriteNewBytes(const std::string& path, std::string_view data) {
  const std::string temporary = TemporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(HostError("open", path, errno));
  Status written = WriteAll(fd, path, data);
  if (written && !SyncFile(fd, path)) written = Fail(HostError("write", path, errno));
  if (::close(fd) != 0 && written) written = Fail(HostError("write", path, errno));
  if (written) {
    if (const int err = Injected(HostStep::kRename, path)) {
      written = Fail(HostError("rename", path, err));
    } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) !=
               0) {
      written = errno == EEXIST ? Fail(std::string(ErrFileExists))
                                : Fail(HostError("rename", path, errno));
    }
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // A new name whose entry could not be made durable is taken back: the caller sees a failure
  // and must not find the file listed.
  if (Status synced = SyncFolderOf(path); !synced) {
    ::unlink(path.c_str());
    return synced;
  }
  return {};
}

Status MkdirAll(const std::string& path, unsigned mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(HostError("mkdir", path, ENOTDIR));
  }
  // The folder is made at once where its parent stands. Otherwise the walk goes up to the
  // nearest folder that stands and makes the missing ones from there down.
  std::vector<size_t> missing;  // lengths of the prefixes still to make, the deepest first
  size_t length = path.size();
  int err = 0;
  for (;;) {
    if (::mkdir(path.substr(0, length).c_str(), mode) == 0) break;
    err = errno;
    const size_t slash = length > 0 ? path.rfind('/', length - 1) : std::string::npos;
    if (err != ENOENT || slash == std::string::npos || slash == 0) break;
    missing.push_back(length);
    length = slash;
    while (length > 1 && path[length - 1] == '/') --length;
    err = 0;
  }
  if (err != 0 && err != EEXIST) return Fail(HostError("mkdir", path.substr(0, length), err));
  bool madeLast = missing.empty() && err == 0;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::string prefix = path.substr(0, *it);
    madeLast = ::mkdir(prefix.c_str(), mode) == 0;
    if (!madeLast && errno != EEXIST) return Fail(HostError("mkdir", prefix, errno));
  }
  if (madeLast) return {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(HostError("mkdir", path, ENOTDIR));
  return {};
}

Result<std::vector<std::string>> getFilenames(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return Fail(HostError("open", folder, errno));
  std::vector<std::string> out;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

std::optional<LoadAddressName> ParseLoadAddressName(std::string_view name, AddressExt kind) {
  static const RE2 letters("(?i)^(.+)#(0x|[$])([a-f0-9]+)[.]([a-z]+)$");
  static const RE2 digits("(?i)^(.+)#(0x|[$])([a-f0-9]+)[.]([a-z0-9]+)$");
  LoadAddressName out;
  const RE2& re = kind == AddressExt::kLetters ? letters : digits;
  if (!RE2::FullMatch(name, re, &out.Base, &out.Marker, &out.Hex, &out.Ext)) return std::nullopt;
  return out;
}

std::string FormatLoadAddressName(std::string_view base, int64_t address, std::string_view ext) {
  return ext.empty() ? fmt::sprintf("%s#0x%.4x", base, address)
                     : fmt::sprintf("%s#0x%.4x.%s", base, address, ext);
}

bool IsLoadAddressName(std::string_view name) {
  // Most names hold no '#': they are told apart without the expression, which is built only when
  // one is first needed.
  if (name.find('#') == std::string_view::npos) return false;
  static const RE2 re("(?i)^(.+)#(0x|[$])([a-z0-9]+)[.]([a-z0-9]+)$");
  return RE2::FullMatch(name, re);
}

std::string WithoutLoadAddress(const std::string& name) {
  if (name.find('#') == std::string::npos) return name;
  static const RE2 suffix("(?i)^(.+)#(0x|[$])([a-f0-9]+)$");
  std::string plain;
  return RE2::FullMatch(name, suffix, &plain) ? plain : name;
}

std::optional<std::string> FollowLinks(const std::string& path) {
  namespace fs = std::filesystem;
  // The host's own bound on links in one lookup.
  constexpr int kMaxLinks = 40;
  fs::path p(path);
  for (int hop = 0;; ++hop) {
    std::error_code ec;
    fs::path q = fs::weakly_canonical(p, ec);
    if (ec) q = p.lexically_normal();
    std::string s = q.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    struct stat st;
    if (::stat(s.c_str(), &st) == 0) return s;
    // The leading part that resolves is free of links now; the first element past it names
    // nothing, or a link whose target does not exist yet, which a write would create.
    fs::path prefix;
    auto it = q.begin();
    for (; it != q.end(); ++it) {
      const fs::path next = prefix / *it;
      if (::stat(next.c_str(), &st) != 0) break;
      prefix = next;
    }
    if (it == q.end()) return s;
    const fs::path entry = prefix / *it;
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return s;
    if (hop == kMaxLinks) return std::nullopt;
    std::error_code read;
    const fs::path link = fs::read_symlink(entry, read);
    if (read) return std::nullopt;
    fs::path rest = link.is_absolute() ? link : prefix / link;
    for (++it; it != q.end(); ++it) rest /= *it;
    p = rest;
  }
}

bool UnderBase(const std::string& base, const std::string& target, bool allow_base) {
  const std::optional<std::string> b = FollowLinks(base);
  const std::optional<std::string> t = FollowLinks(target);
  if (!b || !t) return false;
  if (*t == *b) return allow_base;
  if (*b == "/") return t->starts_with("/");
  return t->starts_with(*b + "/");
}

PathLookup CheckPathCI(const std::string& path) {
  const std::vector<std::string> all = Split(ReplaceDoubleSlashes(path), '/');
  std::vector<std::string> elements;
  std::string resolved;
  std::size_t first = 0;
  if (!all.empty() && all[0].empty()) {
    resolved = "/";
    first = 1;
  }
  // Empty elements (left by doubled slashes) carry no name.
  for (std::size_t i = first; i < all.size(); ++i) {
    if (!all[i].empty()) elements.push_back(all[i]);
  }
  if (elements.empty()) return {resolved == "/", resolved};

  // An absolute path that exists as written is its own match (the walk below prefers the name
  // written so at every step), found without listing each folder on the way; so is the deepest
  // of its folders that exists as written, and the walk lists only the folders past it.
  std::size_t start = 0;
  if (resolved == "/" && std::none_of(elements.begin(), elements.end(),
                                      [](const std::string& e) { return e == "." || e == ".."; })) {
    std::string joined = resolved;
    // ends[i]: the length of the folder holding elements[i], its last slash included.
    std::vector<std::size_t> ends(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) joined += '/';
      ends[i] = joined.size();
      joined += elements[i];
    }
    struct stat st {};
    if (::lstat(joined.c_str(), &st) == 0) return {true, std::move(joined)};
    for (std::size_t i = elements.size() - 1; i > 0; --i) {
      const std::string folder = joined.substr(0, ends[i]);
      if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        resolved = folder;
        start = i;
        break;
      }
    }
  }

  for (std::size_t i = start; i < elements.size(); ++i) {
    const bool last = i + 1 == elements.size();
    const StepMatch match = MatchInFolder(resolved, elements[i], last);
    if (!match.Listed || !match.Name) return {false, resolved};
    resolved += *match.Name;
    if (!last) resolved += "/";
  }
  return {true, resolved};
}

PathVariants ExistsCP(const std::string& raw) {
  LedOn light;
  const std::string path = ReplaceDoubleSlashes(raw);
  const std::string name = GetFilename(path);
  if (IsLoadAddressName(name)) {
    if (Exists(path)) return {true, {path}};
    return {};
  }
  if (name.empty()) return {Exists(path), {path}};
  if (Exists(path)) return {true, {path}};

  std::string folder = GetPath(path);
  if (!folder.starts_with("/")) folder = "/" + folder;
  const std::string ext = GetExt(name);
  std::string prefix, suffix;
  if (!ext.empty()) {
    prefix = name.substr(0, name.size() - ext.size() - 1) + "#";
    suffix = "." + ext;
  } else {
    prefix = name + "#";
  }
  log::Verbosef("ExistsCP looking for %s\n", (folder + "/" + prefix + "*" + suffix).c_str());
  PathVariants out;
  out.Paths = MatchVariants(folder, prefix, suffix);
  for (auto& p : out.Paths) std::replace(p.begin(), p.end(), '\\', '/');
  out.Found = !out.Paths.empty();
  return out;
}

}  // namespace gq::files
