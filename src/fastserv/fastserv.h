#pragma once
// The memory-share server. Each line is one message packed with FFPack and ended by CR LF; a
// message is a type byte and its payload. A peer's first line is 'F', its name, ":" and the
// server's token; the server answers 'H'. There is never no token: Run refuses to start without.
// One thread per peer reads and writes its connection and runs the handlers of the types it sends;
// what no handler takes is relayed to every peer, the sender too. The first peer listed owns the
// share.
//
// Locks: mu_ guards the peer list, Owner and the peer threads; a peer's own state needs none
// beyond its atomics and queue. Handlers and callbacks run with no lock held.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"
#include "net/tcp/tcp.h"

namespace gq::fastserv {

enum FSPayloadType : uint8_t {
  FS_MEMSYNC_REQUEST = 64,
  FS_MEMSYNC_RESPONSE = 65,
  FS_BULKMEM = 66,
  FS_CLIENT = 67,
  FS_CLIENTMEM = 68,
  FS_CLIENTAUDIO = 69,
  FS_ID_CLIENT = 70,
  FS_BYE_CLIENT = 71,
  FS_WELCOME_CLIENT = 72,
  FS_PING = 73,
  FS_PONG = 74,
  FS_BYE = 75,
  FS_ZZZ = 76,
  FS_REQUEST_TRANSFER_OWNERSHIP = 77,
  FS_TRANSFER_OWNERSHIP_OK = 78,
  FS_ALLOCATE_CONTROL = 79,
  FS_ALLOCATE_CONTROL_OK = 80,
  FS_REMOTE_PARSE = 81,
  FS_REMOTE_PARSE_OK = 82,
  FS_REMOTE_EXEC = 83,
  FS_REMOTE_EXEC_OK = 84,
  FS_SONNETIDE_COMMAND = 85,
};

inline constexpr int64_t IDLE_TIMEOUT = 60000;  // milliseconds
inline constexpr int MAX_TRIES = 10;
inline constexpr std::size_t kPeerQueue = 10'000;
inline constexpr std::size_t kPeerQueueLimit = 9'000;
inline constexpr std::size_t kRelayQueue = 1'048'576;

using Message = std::string;

struct ServerOptions {
  std::size_t MaxLine = std::size_t{1} << 20;  // a longer line closes the connection
  std::chrono::milliseconds Handshake{50};     // for the identification line
  std::chrono::milliseconds StopPause{50};
  std::string Token;          // peers identify as "F" name ":" token; Run refuses an empty one
  bool AllowRemote = false;   // peers off this machine
  std::size_t MaxPeers = 32;  // identified peers; one more is told kServerFull and closed
  // Connections that have not yet identified. One more closes the oldest of them, so a flood of
  // silent connections can neither hold threads nor keep a peer with the token out.
  std::size_t MaxPending = 8;
};

// Sent (packed, as one line) to a peer refused for want of room, before the connection closes.
inline constexpr std::string_view kServerFull = std::string_view("\0share full", 11);

// A fresh token of 32 random bytes from OpenSSL's generator, as 64 hex digits.
Result<std::string> MakeToken();

// The name in an identification line ("F" name ":" token), when the token is the one given and
// the name is clean (no control character, no ':'); nothing otherwise.
std::optional<std::string> ReadIdentification(std::string_view line, std::string_view token);

class Server;

class Client {
 public:
  Client(std::string name, std::shared_ptr<net::Conn> conn, std::string buffer);

  const std::string Name;
  const std::shared_ptr<net::Conn> Conn;
  std::atomic<bool> Connected{true};
  std::string RecvBuffer;  // the peer thread's own
  syncmanager::BoundedQueue<Message> Incoming{kPeerQueue};
  std::array<uint8_t, 16> Token{};

  // Queues a message for the peer: "buffer full" past 9,000 waiting.
  Status SendMessage(const Message& msg);
  bool IsIdle() const;
  void Touch();
  // Ends the connection; the peer's thread then leaves the list.
  void Close();
  bool Equal(const Client& other) const { return Name == other.Name && Conn == other.Conn; }

 private:
  std::atomic<int64_t> last_active_{0};
};

using Handler = std::function<Status(Client&, Server&, const Message&)>;
using HandlerMap = std::map<uint8_t, Handler>;

class Server {
 public:
  // service is "host:port"; an empty host listens on every interface.
  Server(std::string service, HandlerMap mappings, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string Service;

  // Opens the listener, then starts the relay and accept threads. The listener's error, when it
  // cannot open; then nothing runs.
  Status Run();
  // Ends the accept loop, the relay and every peer, and joins their threads.
  void Stop();
  bool Running() const { return running_.load(); }
  int Port() const { return port_.load(); }

  // Queues a message for every peer.
  bool Broadcast(Message msg);

  std::function<void(const std::string&)> OnConnect;
  std::function<void()> OnDisconnect;

  std::string Owner() const;
  void CheckOwnership();
  bool IsOwner(const Client& c) const;
  bool TransferOwnership(const Client& c, const std::string& target);
  std::vector<std::string> GetUsers() const;
  std::shared_ptr<Client> Find(const std::string& name) const;

  // Dispatches one message of the peer.
  void HandleSingleClientMsg(Client& c, const Message& msg);

 private:
  void AcceptLoop(std::stop_token stop);
  void IOHandler(std::stop_token stop);
  void Serve(std::stop_token stop, std::shared_ptr<net::Conn> conn);
  std::shared_ptr<Client> Handshake(const std::shared_ptr<net::Conn>& conn);
  void ClientSpooler(std::stop_token stop, const std::shared_ptr<Client>& c);
  // Removes the peer's own entry; a later peer of the same name keeps its entry.
  void Remove(const Client& c);
  // Joins the peer threads that have ended; mu_ held.
  void ReapLocked();
  void LeavePending(const std::shared_ptr<net::Conn>& conn);

  const HandlerMap mappings_;
  const ServerOptions options_;
  std::atomic<bool> running_{false};
  std::atomic<int> port_{0};
  std::unique_ptr<net::Listener> listener_;
  std::shared_ptr<syncmanager::BoundedQueue<Message>> in_channel_;

  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Client>> clients_;
  std::string owner_;
  struct Peer {
    std::jthread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::list<Peer> peers_;
  std::list<std::shared_ptr<net::Conn>> pending_;  // not yet identified, oldest first

  std::mutex run_mu_;  // Run and Stop one at a time
  std::jthread relay_;
  std::jthread accept_;
};

}  // namespace gq::fastserv
