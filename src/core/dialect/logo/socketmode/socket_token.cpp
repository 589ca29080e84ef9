#include "core/dialect/logo/socketmode/socket_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/userarea.h"
#include "log/log.h"
#include "utils/random.h"

namespace gq::logo {
namespace {

constexpr size_t kMinTokenDigits = 32;  // 128 bits
constexpr size_t kMaxTokenFile = 1024;

bool IsHexToken(std::string_view text) {
  if (text.size() < kMinTokenDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

enum class KeptToken { Good, Missing, Bad };

// Reads the kept token. A file that is not a regular file of this user, is open to others, or
// holds no token of ours is Bad: it is replaced, since anyone could have read or planted it.
KeptToken ReadKeptToken(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? KeptToken::Missing : KeptToken::Bad;
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size >= 0 &&
            static_cast<size_t>(st.st_size) <= kMaxTokenFile;
  if (ok) {
    char block[kMaxTokenFile + 1];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) < 0 && errno == EINTR) {
    }
    ok = n >= 0 && static_cast<size_t>(n) <= kMaxTokenFile;
    if (ok) text.assign(block, static_cast<size_t>(n));
  }
  ::close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!ok || !IsHexToken(text)) return KeptToken::Bad;
  out = std::move(text);
  return KeptToken::Good;
}

// Writes the token to a new file beside path and moves it into place: linked when no file was
// there (so that of two programs starting at once, one token wins), renamed over a bad one.
Status StoreToken(const std::string& path, const std::string& token, bool replace) {
  const std::string tmp = path + ".new." + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(std::strerror(errno));
  const std::string text = token + "\n";
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    ok = (replace ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str())) == 0;
    if (!ok) err = errno;
  }
  ::unlink(tmp.c_str());
  if (!ok) return Fail(std::strerror(err));
  return {};
}

}  // namespace

std::string SocketTokenPath() {
  return files::GetUserDirectory("gyroquill") + "/settings/" + std::string(kTokenFileName);
}

std::string SocketTokenLogoPath() { return "/settings/" + std::string(kTokenFileName); }

Result<std::string> MakeSocketToken() { return utils::RandomHexToken(kTokenBytes); }

Result<SocketToken> ResolveSocketToken(const std::string& setting) {
  if (!setting.empty()) return SocketToken{setting, "", ""};
  const std::string path = SocketTokenPath();
  // Two tries: a token another program linked into place first is read on the second.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string kept;
    const KeptToken state = ReadKeptToken(path, kept);
    if (state == KeptToken::Good) return SocketToken{std::move(kept), path, SocketTokenLogoPath()};
    // Without the random source there is no token: one from the clock could be guessed.
    auto made = MakeSocketToken();
    if (!made) return std::unexpected(made.error());
    const std::string dir = files::GetUserDirectory("gyroquill");
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((dir + "/settings").c_str(), 0700);
    const Status stored = StoreToken(path, *made, state == KeptToken::Bad);
    if (stored) return SocketToken{std::move(*made), path, SocketTokenLogoPath()};
    if (state == KeptToken::Missing && stored.error().Message == std::strerror(EEXIST)) continue;
    log::Printf("socket mode: could not keep the token in %s: %s\n", path.c_str(),
                stored.error().Message.c_str());
    return SocketToken{std::move(*made), "", ""};
  }
  log::Printf("socket mode: the token in %s changes under us\n", path.c_str());
  auto made = MakeSocketToken();
  if (!made) return std::unexpected(made.error());
  return SocketToken{std::move(*made), "", ""};
}

bool SameToken(std::string_view candidate, std::string_view token) {
  // Every byte of the token is looked at whatever the candidate holds.
  unsigned diff = candidate.size() == token.size() ? 0u : 1u;
  for (size_t i = 0; i < token.size(); ++i) {
    const unsigned char c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
    diff |= c ^ static_cast<unsigned char>(token[i]);
  }
  return diff == 0 && !token.empty();
}

bool LooksLikeHTTP(std::string_view line) {
  size_t i = 0;
  while (i < line.size() &&
         ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z')))
    ++i;
  if (i == 0 || i >= line.size() || line[i] != ' ') return false;
  const size_t path = ++i;
  while (i < line.size() && line[i] != ' ') ++i;
  if (i == path) return false;
  return line.substr(i).starts_with(" HTTP/");
}

}  // namespace gq::logo
