#pragma once
// TCP over POSIX sockets. Every blocking call waits on poll with a deadline, so no call waits
// without a way out. A connection may be shut down from any thread (Shutdown), which wakes the
// reader and the writer; the descriptor itself is closed only by the destructor.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::net {

// An owned file descriptor.
class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& o) noexcept : fd_(o.release()) {}
  SocketFd& operator=(SocketFd&& o) noexcept;
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// The error text of a wait that ran out; callers test for "timeout" in it.
inline constexpr std::string_view kTimeoutText = "i/o timeout";

class Conn {
 public:
  explicit Conn(SocketFd fd);
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Waits up to the deadline for bytes and reads at most max of them. An orderly close by the
  // peer is the error "EOF"; a wait that ran out is kTimeoutText.
  Result<std::string> Read(std::size_t max, std::chrono::milliseconds deadline);
  // One write attempt within the deadline; gives the count written (possibly partial).
  struct WriteResult {
    std::size_t Written = 0;
    Status Err;
  };
  WriteResult Write(std::string_view bytes, std::chrono::milliseconds deadline);
  // Writes everything, or fails on the first error or when the deadline passes.
  Status WriteAll(std::string_view bytes, std::chrono::milliseconds deadline);

  // Ends a waiting Read early, as if its deadline had passed; a Read that starts later and finds
  // the wake pending ends at once too. Safe from any thread.
  void Wake();

  // Ends both directions; later reads and writes fail. Safe from any thread, more than once.
  void Shutdown();
  bool IsShut() const { return shut_.load(); }

  // "a.b.c.d:port" of each end.
  const std::string& RemoteAddr() const { return remote_; }
  const std::string& LocalAddr() const { return local_; }
  // Whether the peer's address is in 127.0.0.0/8.
  bool RemoteIsLoopback() const { return loopback_; }

 private:
  SocketFd fd_;
  SocketFd wake_;  // an eventfd that Wake signals
  std::atomic<bool> shut_{false};
  std::string remote_, local_;
  bool loopback_ = false;
};

// Splits "host:port" (host may be empty). False on a missing or bad port.
bool SplitHostPort(std::string_view address, std::string& host, int& port);

// Dials host:port (IPv4) within the deadline. An empty host is refused: it would reach a port of
// this machine that nobody named.
Result<std::shared_ptr<Conn>> Dial(const std::string& host, int port,
                                   std::chrono::milliseconds deadline);

class Listener {
 public:
  // Listens on host:port (IPv4; port 0 picks a free one). An empty host listens on every
  // interface.
  static Result<std::unique_ptr<Listener>> Listen(const std::string& host, int port);

  int Port() const { return port_; }
  // Waits up to the deadline for a connection; nothing when none came or the listener closed.
  std::shared_ptr<Conn> Accept(std::chrono::milliseconds deadline);
  // Wakes a waiting Accept, which then gives nothing. Safe from any thread.
  void Close();
  bool Closed() const { return closed_.load(); }

 private:
  explicit Listener(SocketFd fd, int port) : fd_(std::move(fd)), port_(port) {}
  SocketFd fd_;
  int port_;
  std::atomic<bool> closed_{false};
};

}  // namespace gq::net
