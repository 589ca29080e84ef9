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
// the loopback network is refused unless the settings allow it. Every peer's first line must be
// the token (socket_token.h): a wrong one is answered kTokenRefused, an HTTP request line gets
// nothing, and either closes the connection before anything runs. The welcome follows the token.
//
// A peer that goes while its line runs halts that line; Halt does the same from outside and
// closes the connection ("noapi", shutdown).
//
// SocketClient's locks: out_mu_ (its send queue), watch_mu_ (the watcher's wait) and fd_mu_
// (the descriptor's end) are never held together.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/errors/error.h"
#include "net/tcp/tcp.h"

namespace gq::logo {

inline constexpr std::string_view kSocketWelcome = "Welcome to Gyroquill socketmode";
inline constexpr std::string_view kBufferFull = "buffer full";
inline constexpr std::string_view kTokenRefused = "token refused";
inline constexpr std::string_view kServerFull = "too many connections";
// Sent to the peer, before the line's reply, when its line wrote more than the queue holds.
std::string OutputCutNotice(size_t dropped);

struct SocketModeSettings {
  std::string Address = "127.0.0.1:1967";  // IPv4 address and port; port 0 takes a free one
  bool AllowRemote = false;                // serve peers outside the loopback network
  std::string Token;                 // the first line must equal it; empty: ResolveSocketToken
  size_t MaxLine = size_t{1} << 20;  // a longer line closes the connection
  size_t QueueLimit = 9000;          // messages waiting for one peer
  std::chrono::milliseconds ReadDeadline{50};
  std::chrono::milliseconds AcceptDeadline{1000};
  std::chrono::milliseconds TokenDeadline{3000};  // to send the first line
  size_t MaxTokenLine = 4096;                     // a longer first line closes the connection
  // Connections waiting for their token. One more closes the oldest waiting one: silent
  // connections cannot hold threads without end, nor keep out a peer that sends its token.
  int MaxWaiting = 16;
  int MaxClients = 128;  // connections in all; one more is told kServerFull and closed
};
SocketModeSettings GetSocketModeSettings();
void SetSocketModeSettings(SocketModeSettings settings);

// An owned file descriptor.
using SocketFd = net::SocketFd;

class SocketServer;

class SocketClient : public APIConnection, public std::enable_shared_from_this<SocketClient> {
 public:
  // waiting counts the server's connections that have not yet sent their token; the client
  // leaves it once its first line has been judged.
  SocketClient(SocketFd conn, std::string name, SocketModeSettings settings,
               std::shared_ptr<std::atomic<int>> waiting = nullptr);
  ~SocketClient() override;

  bool Connected() const override { return connected_.load(); }
  // The line's own output for the peer. Past the queue's limit a message is dropped and counted,
  // and the peer is told how many went before the line's reply.
  Status SendMessage(const std::vector<uint8_t>& bytes) override;
  Result<uint8_t> RecvByte() override;
  // A broadcast message: refused with kBufferFull past the queue's limit.
  Status Offer(const std::vector<uint8_t>& bytes);

  const std::string Name;
  LogoDriverPtr Driver;
  LogoDriverPtr Parent;  // the server's driver, which the client's inherits from
  std::atomic<bool> Executing{false};

  // The client thread: takes the token, greets, then reads, runs and answers lines until the
  // peer goes or stop (which halts the running line).
  void Serve(std::stop_token stop);
  // Halts the running line and ends the connection; the client thread then ends. Any thread.
  void Halt();
  // Ends the connection without halting; the client thread ends after its line. Any thread.
  void Disconnect();
  // Whether the client still waits for its first line to be judged.
  bool Waiting() const { return waiting_now_.load(); }

 private:
  enum class Read { Line, Nothing, Gone };
  Read ReadLine(std::string& line, std::stop_token stop, size_t maxLine);
  bool ReadSome(std::chrono::milliseconds wait);  // false when the peer is gone
  // Reads the first line and checks it; false when the connection is to be closed.
  bool Admit(std::stop_token stop);
  void HandleLine(const std::string& line);
  void SetExecuting(bool on);
  // Watches the connection while a line runs and halts the line when the peer goes.
  void Watch(std::stop_token stop);
  // Queues a reply of the server's own; replies are never refused, so every line gets its own.
  void Reply(std::string_view text);
  void QueueCutNoticeLocked();
  void SendPending();
  bool WriteAll(std::string_view bytes);
  void Finish();
  void LeaveWaiting();

  SocketFd conn_;  // closed only by the client thread, after the watcher has ended
  SocketModeSettings settings_;
  std::atomic<bool> connected_{true};
  std::atomic<bool> gone_{false};  // the peer went or Halt was called: run nothing more
  std::string recv_;               // touched only by the client thread
  std::mutex out_mu_;
  std::deque<std::vector<uint8_t>> incoming_;
  size_t dropped_ = 0;  // messages of the running line past the limit; guarded by out_mu_
  std::mutex watch_mu_;
  std::condition_variable_any watch_cv_;
  std::mutex fd_mu_;
  bool fd_closed_ = false;                     // guarded by fd_mu_
  std::shared_ptr<std::atomic<int>> waiting_;  // touched only by the client thread
  std::atomic<bool> waiting_now_{true};
  std::jthread watcher_;
};

class SocketServer {
 public:
  // Opens the listener at once, so that its failure is the caller's answer.
  static Result<std::shared_ptr<SocketServer>> Start(LogoDriverPtr driver,
                                                     SocketModeSettings settings);
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // The bound port, once listening.
  uint16_t Port() const { return port_; }
  // The token peers must send, and the file it is kept in, on the host and as Logo names it
  // (both empty when it came from a setting).
  const std::string& Token() const { return settings_.Token; }
  const std::string& TokenPath() const { return token_path_; }
  const std::string& TokenLogoPath() const { return token_logo_path_; }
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
  // Whether there is room for one more connection; closes the oldest waiting one when the
  // waiting are at their cap. mu_ held.
  bool MakeRoomLocked(const std::string& peer);

  LogoDriverPtr driver_;
  SocketModeSettings settings_;
  SocketFd listen_;
  SocketFd wake_;  // an event descriptor that ends the accept wait at once
  uint16_t port_ = 0;
  std::string service_;
  std::string token_path_;
  std::string token_logo_path_;
  std::atomic<bool> running_{false};
  std::atomic<int32_t> clientIdNum_{0};
  std::shared_ptr<std::atomic<int>> waiting_ = std::make_shared<std::atomic<int>>(0);
  std::mutex mu_;  // guards clients_, waiting_list_ and outbox_; taken before a client's fd_mu_
  std::condition_variable_any outbox_cv_;
  std::deque<std::vector<uint8_t>> outbox_;
  std::unordered_map<std::string, std::weak_ptr<SocketClient>> clients_;
  std::deque<std::weak_ptr<SocketClient>> waiting_list_;  // oldest first
  std::jthread accept_, broadcast_;
};

// The process-wide server of the "api" and "noapi" primitives. With force any running server is
// stopped first; a running server is kept otherwise.
Result<std::shared_ptr<SocketServer>> GetTelnetServer(bool force, const LogoDriverPtr& driver);
void StopTelnetServer();
// "noapi": stops the server, halts every client's running line and closes every connection.
void StopSocketMode();
// Stops the server and every client thread and joins them: the program's shutdown.
void StopSocketClients();

class PrimitiveBindings;
void BindSocketModePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
