#include "files/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <re2/re2.h>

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

// The names in `folder` that read as prefix + anything + suffix, letter case significant.
std::vector<std::string> MatchVariants(const std::string& folder, const std::string& prefix,
                                       const std::string& suffix) {
  std::vector<std::string> out;
  auto names = getFilenames(folder);
  if (!names) return out;
  for (const auto& name : *names) {
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && EndsWith(name, suffix)) {
      out.push_back((folder == "/" ? "/" : folder + "/") + name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool Exists(const std::string& path) {
  struct stat st;
  const bool ok = ::stat(path.c_str(), &st) == 0;
  if (!ok) log::Verbosef("Checking existence of path: %s %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

Result<std::string> ReadBytes(const std::string& path) {
  if (!Exists(path)) return Fail("FILE NOT FOUND");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(HostError("open", path, errno));
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Fail(HostError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status WriteBytes(const std::string& path, std::string_view data, bool app) {
  const int flags = app ? (O_WRONLY | O_APPEND) : (O_RDWR | O_CREAT | O_TRUNC);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(HostError("open", path, errno));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Fail(HostError("write", path, err));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

Status MkdirAll(const std::string& path, unsigned mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(HostError("mkdir", path, ENOTDIR));
  }
  std::string sofar = path.starts_with("/") ? "/" : "";
  for (const auto& element : Split(path, '/')) {
    if (element.empty()) continue;
    if (!sofar.empty() && sofar.back() != '/') sofar += "/";
    sofar += element;
    if (::mkdir(sofar.c_str(), mode) != 0 && errno != EEXIST) return Fail(HostError("mkdir", sofar, errno));
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(HostError("mkdir", path, ENOTDIR));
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

bool IsLoadAddressName(std::string_view name) {
  static const RE2 re("(?i)^(.+)#(0x|[$])([a-z0-9]+)[.]([a-z0-9]+)$");
  return RE2::FullMatch(name, re);
}

std::string WithoutLoadAddress(const std::string& name) {
  static const RE2 suffix("(?i)^(.+)#(0x|[$])([a-f0-9]+)$");
  std::string plain;
  return RE2::FullMatch(name, suffix, &plain) ? plain : name;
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

  for (std::size_t i = 0; i < elements.size(); ++i) {
    const bool last = i + 1 == elements.size();
    auto names = getFilenames(resolved);
    if (!names) return {false, resolved};
    const std::string want = Lower(elements[i]);
    bool matched = false;
    bool variants_known = false;
    PathVariants variants;
    for (const auto& name : *names) {
      if (Lower(name) == want) {
        resolved += name;
        if (!last) resolved += "/";
        matched = true;
        break;
      }
      if (last) {
        if (!variants_known) {
          variants = ExistsCP(resolved + elements[i]);
          variants_known = true;
        }
        if (variants.Found && !variants.Paths.empty() && variants.Paths.front() == resolved + name) {
          return {true, resolved + name};
        }
      }
    }
    if (!matched) return {false, resolved};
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
