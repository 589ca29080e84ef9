#include "net/tcp/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace gq::net {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<Error> Errno(std::string_view what) {
  return Fail(std::string(what) + ": " + std::strerror(errno));
}

std::string AddrText(const sockaddr_in& a) {
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
  return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

// Waits for the events, in slices, so that a closed flag is seen even where shutdown does not
// wake poll. 1: ready, 0: the deadline passed or the wake descriptor fired, -1: error or closed.
int WaitFor(int fd, short events, Clock::time_point end, const std::atomic<bool>& closed,
            int wake = -1) {
  for (;;) {
    if (closed.load()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(p, wake >= 0 ? 2 : 1, slice);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n > 0 && wake >= 0 && (p[1].revents & POLLIN)) {
      uint64_t count = 0;
      [[maybe_unused]] auto r = ::read(wake, &count, sizeof count);
      if (!(p[0].revents & events)) return 0;
    }
    if (n > 0) return 1;
    if (Clock::now() >= end) return 0;
  }
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

Result<sockaddr_in> Resolve(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (host.empty()) {
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return a;
  }
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) == 1) return a;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res); rc != 0 || !res) {
    return Fail("lookup " + host + ": " + ::gai_strerror(rc));
  }
  a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return a;
}

}  // namespace

SocketFd& SocketFd::operator=(SocketFd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

void SocketFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Conn::Conn(SocketFd fd) : fd_(std::move(fd)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  SetNonBlocking(fd_.get());
  int one = 1;
  ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    remote_ = AddrText(a);
    loopback_ = (ntohl(a.sin_addr.s_addr) >> 24) == 127;
  }
  len = sizeof a;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) == 0) local_ = AddrText(a);
}

Result<std::string> Conn::Read(std::size_t max, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    const int w = WaitFor(fd_.get(), POLLIN, end, shut_, wake_.get());
    if (w < 0) return Fail("use of closed network connection");
    if (w == 0) return Fail(std::string(kTimeoutText));
    std::string buf(max, '\0');
    const ssize_t n = ::recv(fd_.get(), buf.data(), max, 0);
    if (n > 0) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    if (n == 0) return Fail("EOF");
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    return Errno("read");
  }
}

Conn::WriteResult Conn::Write(std::string_view bytes, std::chrono::milliseconds deadline) {
  WriteResult r;
  if (bytes.empty()) return r;
  const int w = WaitFor(fd_.get(), POLLOUT, Clock::now() + deadline, shut_);
  if (w < 0) {
    r.Err = Fail("use of closed network connection");
    return r;
  }
  if (w == 0) {
    r.Err = Fail(std::string(kTimeoutText));
    return r;
  }
  const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n >= 0) {
    r.Written = static_cast<std::size_t>(n);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    r.Err = Errno("write");
  }
  return r;
}

Status Conn::WriteAll(std::string_view bytes, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!bytes.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return Fail(std::string(kTimeoutText));
    auto r = Write(bytes, left);
    if (!r.Err) return r.Err;
    bytes.remove_prefix(r.Written);
  }
  return {};
}

void Conn::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto r = ::write(wake_.get(), &one, sizeof one);
}

void Conn::Shutdown() {
  if (!shut_.exchange(true)) ::shutdown(fd_.get(), SHUT_RDWR);
}

bool SplitHostPort(std::string_view address, std::string& host, int& port) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view p = address.substr(colon + 1);
  int value = -1;
  auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  if (ec != std::errc() || ptr != p.data() + p.size() || value < 0 || value > 65535) return false;
  host = std::string(address.substr(0, colon));
  port = value;
  return true;
}

Result<std::shared_ptr<Conn>> Dial(const std::string& host, int port,
                                   std::chrono::milliseconds deadline) {
  if (host.empty()) return Fail("dial: no host given");
  if (port <= 0 || port > 65535) return Fail("dial: bad port");
  auto addr = Resolve(host, port);
  if (!addr) return std::unexpected(addr.error());
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Errno("socket");
  SetNonBlocking(fd.get());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    if (errno != EINPROGRESS) return Errno("dial tcp " + host + ":" + std::to_string(port));
    std::atomic<bool> never{false};
    const int w = WaitFor(fd.get(), POLLOUT, Clock::now() + deadline, never);
    if (w == 0) return Fail("dial tcp " + host + ":" + std::to_string(port) + ": i/o timeout");
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (w < 0 || err != 0) {
      errno = err;
      return Errno("dial tcp " + host + ":" + std::to_string(port));
    }
  }
  return std::make_shared<Conn>(std::move(fd));
}

Result<std::unique_ptr<Listener>> Listener::Listen(const std::string& host, int port) {
  auto addr = Resolve(host, port);
  if (!addr) return std::unexpected(addr.error());
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Errno("socket");
  int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    return Errno("listen tcp " + host + ":" + std::to_string(port));
  }
  if (::listen(fd.get(), 64) != 0) return Errno("listen");
  SetNonBlocking(fd.get());
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len);
  return std::unique_ptr<Listener>(new Listener(std::move(fd), ntohs(bound.sin_port)));
}

std::shared_ptr<Conn> Listener::Accept(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (WaitFor(fd_.get(), POLLIN, end, closed_) != 1) return nullptr;
    const int c = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return std::make_shared<Conn>(SocketFd(c));
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
      return nullptr;
    }
  }
}

void Listener::Close() {
  if (!closed_.exchange(true)) ::shutdown(fd_.get(), SHUT_RDWR);
}

}  // namespace gq::net
