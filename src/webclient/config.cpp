/*
 * Turns a settings file on disk into a checked base address and a salt, or into a short reason for
 * refusing it. ReadServiceFile opens the file, tests the open descriptor, reads it under a size
 * cap, parses the JSON and hands the address to CheckBase. CheckBase splits off the scheme,
 * validates port and host, and puts the accepted pieces together again. Failures travel back as
 * error values, while a file that does not exist counts as success without settings.
 */
#include "webclient/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "utils/json_bounded.h"

namespace gq::webclient {
namespace {

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  // A dotted quad whose first part is 127.
  int parts = 0;
  size_t i = 0;
  // The bound includes host.size() so that a trailing dot yields one more, empty part:
  // "127.0.0.1." is refused there instead of leaving the loop with four good parts.
  while (i <= host.size()) {
    const size_t end = host.find('.', i);
    const std::string part = host.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const int v = std::stoi(part);
    if (v > 255 || (parts == 0 && v != 127)) return false;
    ++parts;
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return parts == 4;
}

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  }
  return host.front() != '.' && host.front() != '-';
}

}  // namespace

Result<std::string> CheckBase(const std::string& base) {
  std::string rest;
  bool tls = false;
  if (base.starts_with("https://")) {
    tls = true;
    rest = base.substr(8);
  } else if (base.starts_with("http://")) {
    rest = base.substr(7);
  } else {
    return Fail("the base address is neither http:// nor https://");
  }
  if (rest.ends_with("/")) rest.pop_back();
  if (rest.find_first_of("/?#@") != std::string::npos)
    return Fail("the base address has a path, query or user part");
  std::string host = rest;
  if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 ||
        std::stoi(port) > 65535)
      return Fail("the base address has a bad port");
  }
  if (!IsHostName(host)) return Fail("the base address has a bad host");
  if (!tls && !IsLoopback(host))
    return Fail("plain http:// is refused for a host other than this machine");
  return (tls ? "https://" : "http://") + rest;
}

Result<std::optional<ServiceFile>> ReadServiceFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
  // keeps it from waiting for a writer on a FIFO, which the S_ISREG test then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<ServiceFile>();
    return Fail(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The descriptor is examined, not the path, so the checks hold for the very file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return Fail(std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
  if (st.st_uid != ::geteuid()) return Fail("not the user's own file");
  if (st.st_mode & 077) return Fail("readable or writable by others (the mode must be 0600)");
  if (st.st_size > static_cast<off_t>(kMaxServiceFileBytes)) return Fail("larger than 64 KiB");
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Counted again here because the file can grow after fstat reported its size.
    if (text.size() > kMaxServiceFileBytes) return Fail("larger than 64 KiB");
  }
  const auto j = utils::ParseJsonBounded(text);
  if (j.is_discarded() || !j.is_object()) return Fail("not a JSON object");
  auto base = j.find("base");
  auto salt = j.find("salt");
  if (base == j.end() || !base->is_string()) return Fail("\"base\" is missing or not a text");
  if (salt == j.end() || !salt->is_string()) return Fail("\"salt\" is missing or not a text");
  auto checked = CheckBase(base->get<std::string>());
  if (!checked) return std::unexpected(checked.error());
  return std::optional<ServiceFile>(ServiceFile{*checked, salt->get<std::string>()});
}

}  // namespace gq::webclient
