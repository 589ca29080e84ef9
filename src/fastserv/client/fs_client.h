#pragma once
// FSClient, the other end of the memory-share protocol: its owner steps the connection state
// machine with Do (or calls Connect, which steps it until the welcome). Messages that no
// built-in or custom handler takes wait on Incoming; SendMessage queues only while connected.
//
// Once connected, the owner may instead start a reader and a sender thread (StartThreads) and
// stop stepping Do; the client owns both and StopThreads (or the destructor) joins them. The
// reader says goodbye ('G') on a stop while connected, and the sender writes it before it ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"
#include "fastserv/fastserv.h"
#include "net/tcp/tcp.h"

namespace gq::fastserv::client {

enum ClientState : int {
  CS_NEW = 0,
  CS_CREATE_SOCKET = 1,
  CS_WAIT_RETRY = 2,
  CS_SOCKET_FAILURE = 3,
  CS_HANDSHAKE_SEND = 4,
  CS_HANDSHAKE_WELCOME = 5,
  CS_CONNECTED = 6,
  CS_ERROR = 7,
  CS_SHUTDOWN = 8,
  CS_DISCONNECTED = 9,
  CS_PROTOCOL_ERROR = 10,
};

std::string String(int state);

struct ClientTimings {
  std::chrono::milliseconds Dial{5'000};
  std::chrono::milliseconds WaitRetry{500};
  std::chrono::milliseconds Write{5'000};
  std::size_t MaxLine = std::size_t{1} << 20;
  std::chrono::milliseconds PingAfter{60'000};  // the reader's ping after this much silence
  std::chrono::milliseconds ReaderIdle{1};
  std::chrono::milliseconds SenderPoll{50};  // how often an idle sender looks at Quit and OK
};

class FSClient;
using CustomHandler = std::function<void(FSClient&, const Message&)>;

class FSClient {
 public:
  // The token is the server's; it goes after the name in the identification line.
  FSClient(std::string host, std::string service, std::string name, ClientTimings t = {},
           std::string token = {});
  ~FSClient();
  FSClient(const FSClient&) = delete;
  FSClient& operator=(const FSClient&) = delete;

  const std::string Host, Service, Name, Token;

  // Steps until the welcome or the end; "Connection failed" when no welcome came.
  Status Connect();
  // One step of the state machine; false once disconnected.
  bool Do();
  void HandleMsg(const Message& msg);
  // Queues the type byte and payload while connected; otherwise the message is dropped.
  void SendMessage(uint8_t type, const std::string& payload);
  // Asks for shutdown; the next Do closes the connection.
  void Close();
  void SetCustomHandler(uint8_t type, CustomHandler h);

  // Starts the reader and the sender on the current connection; false when not connected or
  // already started.
  bool StartThreads();
  // Stops the reader (which queues the goodbye while connected), lets the sender write what is
  // queued, and joins both.
  void StopThreads();
  // Makes the sender close the connection; the threads then end.
  void Quit();
  bool OK() const { return ok_.load(); }
  bool ReceiveOK() const { return recv_ok_.load(); }
  bool SendOK() const { return send_ok_.load(); }
  // The packed line whose write failed on the sender thread.
  std::string Pending() const;

  ClientState State() const { return state_.load(); }
  bool Connected() const { return connected_.load(); }
  int Tries() const { return tries_.load(); }
  std::function<void()> OnConnect;

  std::shared_ptr<syncmanager::BoundedQueue<Message>> Incoming() const;

 private:
  Status WriteMessage(const Message& msg);
  void ClientReader(std::stop_token stop);
  void ClientSender(std::stop_token stop);

  const ClientTimings timings_;
  std::atomic<ClientState> state_{CS_NEW};
  std::atomic<bool> connected_{false};
  std::atomic<int> tries_{0};
  std::atomic<int64_t> last_mesg_{0};
  std::atomic<bool> ok_{false};
  std::atomic<bool> recv_ok_{false};
  std::atomic<bool> send_ok_{false};
  std::atomic<bool> quit_{false};

  mutable std::mutex mu_;  // guards the connection, the queues and the handlers
  std::shared_ptr<net::Conn> conn_;
  std::string recv_;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> incoming_;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> outgoing_;
  std::map<uint8_t, CustomHandler> handlers_;
  std::string pending_;

  // Started and joined by the owner's calls, one at a time; the reader stops before the sender.
  std::mutex threads_mu_;
  std::jthread reader_;
  std::jthread sender_;
};

}  // namespace gq::fastserv::client
