#pragma once
// The socket-mode server: outside programs connect over TCP, send Logo lines and get "OK." or
// the error's text back. Each connection is served by a thread of its own on a driver inherited
// from the server's driver; a line's program reaches the peer through the reader and writer
// "api". Messages in both directions are byte-escaped and end with CR LF.
//
// The server owns its accept and broadcast threads and joins them when it stops. Client threads
// belong to the process-wide client set: they outlive a stopped server (their peers stay served)
// and are stopped and joined by StopSocketClients at the program's shutdown.
//
// The listener binds the address of the settings, loopback by default; a peer that is not on
// the loopback network is refused unless the settings allow it, and with a token set the first
// line must equal it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stop_token>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/errors/error.h"

namespace gq::logo {

inline constexpr std::string_view kSocketWelcome = "Welcome to Gyroquill socketmode";
inline constexpr std::string_view kBufferFull = "buffer full";

struct SocketModeSettings {
  std::string Address = "127.0.0.1:1967";  // IPv4 address and port; port 0 takes a free one
  bool AllowRemote = false;                 // serve peers outside the loopback network
  std::string Token;                        // when set, the first line must equal it
  size_t MaxLine = size_t{1} << 20;         // a longer line closes the connection
  size_t QueueLimit = 9000;                 // messages waiting for one peer
  std::chrono::milliseconds ReadDeadline{50};
  std::chrono::milliseconds AcceptDeadline{1000};
};
SocketModeSettings GetSocketModeSettings();
void SetSocketModeSettings(SocketModeSettings settings);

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

class SocketServer;

class SocketClient : public APIConnection, public std::enable_shared_from_this<SocketClient> {
 public:
  SocketClient(SocketFd conn, std::string name, SocketModeSettings settings);
  ~SocketClient() override;

  bool Connected() const override { return connected_.load(); }
  Status SendMessage(const std::vector<uint8_t>& bytes) override;
  Result<uint8_t> RecvByte() override;

  const std::string Name;
  LogoDriverPtr Driver;
  LogoDriverPtr Parent;  // the server's driver, which the client's inherits from
  std::atomic<bool> Executing{false};

  // The client thread: greets, then reads, runs and answers lines until the peer goes or stop.
  void Serve(std::stop_token stop);
  void Close();

 private:
  enum class Read { Line, Nothing, Gone };
  Read ReadLine(std::string& line, std::stop_token stop);
  bool ReadSome(std::chrono::milliseconds wait);  // false when the peer is gone
  void HandleLine(const std::string& line);
  // Queues a reply of the server's own; replies are never refused, so every line gets its own.
  void Reply(std::string_view text);
  void SendPending();
  bool WriteAll(std::string_view bytes);

  SocketFd conn_;
  SocketModeSettings settings_;
  std::atomic<bool> connected_{true};
  std::string recv_;  // touched only by the client thread
  std::mutex out_mu_;
  std::deque<std::vector<uint8_t>> incoming_;
};

class SocketServer {
 public:
  // Opens the listener at once, so that its failure is the caller's answer.
  static Result<std::shared_ptr<SocketServer>> Start(LogoDriverPtr driver, SocketModeSettings settings);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // The bound port, once listening.
  uint16_t Port() const { return port_; }
  std::string Service() const { return service_; }
  bool Running() const { return running_.load(); }
  // Closes the listener and joins the server's threads; connected clients stay.
  void Stop();
  // Queues one message for every connected client of this server.
  void Broadcast(std::vector<uint8_t> bytes);
  std::shared_ptr<SocketClient> Find(const std::string& name);
  int32_t ClientCount();

 private:
  SocketServer() = default;
  void Accept(std::stop_token stop);
  void Broadcaster(std::stop_token stop);
  void Handle(SocketFd conn, const std::string& peer);

  LogoDriverPtr driver_;
  SocketModeSettings settings_;
  SocketFd listen_;
  SocketFd wake_;  // an event descriptor that ends the accept wait at once
  uint16_t port_ = 0;
  std::string service_;
  std::atomic<bool> running_{false};
  std::atomic<int32_t> clientIdNum_{0};
  std::mutex mu_;  // guards clients_ and outbox_
  std::condition_variable_any outbox_cv_;
  std::deque<std::vector<uint8_t>> outbox_;
  std::unordered_map<std::string, std::weak_ptr<SocketClient>> clients_;
  std::jthread accept_, broadcast_;
};

// The process-wide server of the "api" and "noapi" primitives. With force any running server is
// stopped first; a running server is kept otherwise.
Result<std::shared_ptr<SocketServer>> GetTelnetServer(bool force, const LogoDriverPtr& driver);
void StopTelnetServer();
// Stops the server and every client thread and joins them: the program's shutdown.
void StopSocketClients();

class PrimitiveBindings;
void BindSocketModePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
