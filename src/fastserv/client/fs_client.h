#pragma once
// FSClient, the other end of the memory-share protocol: its owner steps the connection state
// machine with Do (or calls Connect, which steps it until the welcome). Messages that no
// built-in or custom handler takes wait on Incoming; SendMessage queues only while connected.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
};

class FSClient;
using CustomHandler = std::function<void(FSClient&, const Message&)>;

class FSClient {
 public:
  FSClient(std::string host, std::string service, std::string name, ClientTimings t = {});
  ~FSClient();
  FSClient(const FSClient&) = delete;
  FSClient& operator=(const FSClient&) = delete;

  const std::string Host, Service, Name;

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

  ClientState State() const { return state_.load(); }
  bool Connected() const { return connected_.load(); }
  int Tries() const { return tries_.load(); }
  std::function<void()> OnConnect;

  std::shared_ptr<syncmanager::BoundedQueue<Message>> Incoming() const;

 private:
  Status WriteMessage(const Message& msg);

  const ClientTimings timings_;
  std::atomic<ClientState> state_{CS_NEW};
  std::atomic<bool> connected_{false};
  std::atomic<int> tries_{0};
  std::atomic<int64_t> last_mesg_{0};

  mutable std::mutex mu_;  // guards the connection, the queues and the handlers
  std::shared_ptr<net::Conn> conn_;
  std::string recv_;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> incoming_;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> outgoing_;
  std::map<uint8_t, CustomHandler> handlers_;
};

}  // namespace gq::fastserv::client
