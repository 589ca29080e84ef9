/*
 * Accepts peers, checks their identification and relays their messages to the whole list.
 * AcceptLoop gives a connection its own Serve thread, which runs Handshake and then ClientSpooler
 * until the line ends. A message no handler takes goes from that thread into in_channel_; the
 * IOHandler thread takes it out and queues it on each listed peer's Incoming, which the peer's own
 * thread writes out. A connection waits in pending_ until it is listed in clients_, while peers_
 * holds its thread; mu_ guards all three.
 */
#include "fastserv/fastserv.h"

#include <openssl/crypto.h>

#include <condition_variable>

#include "encoding/ffpak/ffpak.h"
#include "log/log.h"
#include "utils/digest.h"
#include "utils/random.h"
#include "wirelace/lines.h"

namespace gq::fastserv {
namespace {

// Steady time, so a change of the wall clock cannot make a peer look idle. Only differences
// between two values mean anything.
int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes the same time wherever the bytes differ, so timing does not tell how much of a token
// matched. CRYPTO_memcmp needs equal lengths, hence the size check, which does return early.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool NameIsClean(const std::string& name) {
  if (name.empty()) return false;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not negative and do not fall
  // under the 0x20 test.
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f || ch == ':') return false;
  }
  return true;
}

}  // namespace

Result<std::string> MakeToken() {
  auto token = utils::RandomHexToken(32);
  if (!token) return Fail("no random source for the share token");
  return token;
}

// "Fa:b:c" gives the name "a" if the token is "b:c". An empty token is refused first, since "Fa:"
// would otherwise match it.
std::optional<std::string> ReadIdentification(std::string_view line, std::string_view token) {
  if (token.empty() || line.size() < 2 || line[0] != static_cast<char>(FS_ID_CLIENT)) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  // A name holds no ':', so the first one ends it and the token may hold any byte.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!ConstantTimeEqual(std::string(line.substr(colon + 1)), std::string(token))) {
    return std::nullopt;
  }
  std::string name(line.substr(0, colon));
  if (!NameIsClean(name)) return std::nullopt;
  return name;
}

// The buffer holds what the handshake read past the identification line; without it a message that
// came in the same read would be lost. Touch starts the idle time from now instead of from zero.
Client::Client(std::string name, std::shared_ptr<net::Conn> conn, std::string buffer)
    : Name(std::move(name)), Conn(std::move(conn)), RecvBuffer(std::move(buffer)) {
  Touch();
}

Status Client::SendMessage(const Message& msg) {
  // The test is "greater than", so 9,000 waiting still lets one more in. The room from there to
  // 10,000 is left to direct pushes such as the pong.
  if (Incoming.Size() > kPeerQueueLimit) return Fail("buffer full");
  log::VerbosePrintln("msg on client queue");
  if (!Incoming.TryPush(msg)) return Fail("buffer full");
  Conn->Wake();
  return {};
}

bool Client::IsIdle() const { return NowMillis() - last_active_.load() > IDLE_TIMEOUT; }

void Client::Touch() { last_active_ = NowMillis(); }

void Client::Close() {
  // The flag goes down before the shutdown, so a peer thread whose read then fails finds it
  // already false.
  Connected = false;
  Conn->Shutdown();
}

Server::Server(std::string service, HandlerMap mappings, ServerOptions options)
    : Service(std::move(service)), mappings_(std::move(mappings)), options_(std::move(options)) {}

Server::~Server() { Stop(); }

Status Server::Run() {
  std::lock_guard running(run_mu_);
  // A second Run while running changes nothing and succeeds.
  if (running_.load()) return {};
  std::string host;
  int port = 0;
  if (!net::SplitHostPort(Service, host, port)) return Fail("bad address " + Service);
  if (options_.Token.empty()) return Fail("a share token is needed");
  auto listener = net::Listener::Listen(host, port);
  if (!listener) return std::unexpected(listener.error());
  listener_ = std::move(*listener);
  port_ = listener_->Port();
  {
    std::lock_guard lock(mu_);
    clients_.clear();
    owner_.clear();
    pending_.clear();
    // A new queue for each run, so nothing left from an earlier one is relayed.
    in_channel_ = std::make_shared<syncmanager::BoundedQueue<Message>>(kRelayQueue);
  }
  // Set before the threads start, because AcceptLoop ends as soon as it sees false.
  running_ = true;
  relay_ = std::jthread([this](std::stop_token st) { IOHandler(st); });
  accept_ = std::jthread([this](std::stop_token st) { AcceptLoop(st); });
  return {};
}

// Works in order: the accept thread is joined first, so no peer can be added while the rest are
// ended. Must not be called from a handler or callback, which runs on a peer's thread: that thread
// would be joining itself.
void Server::Stop() {
  std::lock_guard running(run_mu_);
  running_ = false;
  if (listener_) listener_->Close();
  if (accept_.joinable()) {
    accept_.request_stop();
    accept_.join();
  }
  if (relay_.joinable()) {
    relay_.request_stop();
    relay_.join();
  }
  // The threads are moved out under the lock but joined without it: an ending peer takes mu_ in
  // LeavePending and Remove, so joining with it held would deadlock.
  std::list<Peer> peers;
  {
    std::lock_guard lock(mu_);
    for (auto& [name, c] : clients_) c->Close();
    peers = std::move(peers_);
    for (auto& conn : pending_) conn->Shutdown();
    pending_.clear();
  }
  for (auto& p : peers) {
    p.Thread.request_stop();
    if (p.Thread.joinable()) p.Thread.join();
  }
  listener_.reset();
}

// Returns once the message is queued, before any peer has it; false when not running or when the
// relay queue is full.
bool Server::Broadcast(Message msg) {
  std::shared_ptr<syncmanager::BoundedQueue<Message>> q;
  {
    std::lock_guard lock(mu_);
    q = in_channel_;
  }
  return running_.load() && q && q->TryPush(std::move(msg));
}

void Server::AcceptLoop(std::stop_token stop) {
  constexpr auto kWait = std::chrono::milliseconds(200);
  while (!stop.stop_requested() && running_.load()) {
    // Nothing here may end the thread: a failed accept, a thread that cannot start or a full
    // table is the one connection's loss.
    try {
      // An Accept that waits out its 200 ms just had no caller; one that comes back empty in under
      // 100 ms failed at once.
      const auto asked = std::chrono::steady_clock::now();
      auto conn = listener_->Accept(kWait);
      if (!conn) {
        // An accept that fails at once (out of descriptors) is tried again after a pause, not
        // in a busy loop.
        if (!listener_->Closed() && std::chrono::steady_clock::now() - asked < kWait / 2) {
          // Nobody notifies this local variable: the wait is a sleep that a stop request cuts
          // short.
          std::mutex m;
          std::condition_variable_any cv;
          std::unique_lock lock(m);
          cv.wait_for(lock, stop, options_.StopPause, [] { return false; });
        }
        continue;
      }
      if (!conn->RemoteIsLoopback() && !options_.AllowRemote) {
        log::VerbosePrintln("share: refused a peer from " + conn->RemoteAddr());
        conn->Shutdown();
        continue;
      }
      std::lock_guard lock(mu_);
      // Ended threads leave the list before the count below, whose limit is 32 + 2 * 8 = 48 with
      // the defaults.
      ReapLocked();
      // Every thread is a listed peer, a pending one, or one that is ending.
      if (peers_.size() >= options_.MaxPeers + 2 * options_.MaxPending) {
        log::VerbosePrintln("share: too many connections; refused " + conn->RemoteAddr());
        conn->Shutdown();
        continue;
      }
      // With MaxPending 0 the size test holds even for an empty list, so the empty test is what
      // ends the loop.
      while (!pending_.empty() && pending_.size() >= options_.MaxPending) {
        log::VerbosePrintln("share: closed an unidentified connection to make room");
        pending_.front()->Shutdown();
        pending_.pop_front();
      }
      pending_.push_back(conn);
      auto done = std::make_shared<std::atomic<bool>>(false);
      try {
        peers_.push_back({std::jthread([this, conn, done](std::stop_token st) {
                            Serve(st, conn);
                            *done = true;
                          }),
                          done});
      } catch (...) {
        // mu_ has been held since the push, so the last entry is still this connection.
        pending_.pop_back();
        conn->Shutdown();
        throw;
      }
    } catch (const std::exception& e) {
      log::Println(std::string("share: a connection could not be taken: ") + e.what());
    } catch (...) {
      log::Println("share: a connection could not be taken");
    }
  }
}

void Server::ReapLocked() {
  // Peers that have ended are joined here, so the list does not grow with every visit.
  for (auto it = peers_.begin(); it != peers_.end();) {
    // Done is set after Serve has returned, so this join is short and cannot wait for a thread
    // that still needs mu_, which the caller holds.
    if (it->Done->load()) {
      it->Thread.join();
      it = peers_.erase(it);
    } else {
      ++it;
    }
  }
}

// Does nothing when Handshake or AcceptLoop has already taken the connection off, so Serve can
// call it on every path.
void Server::LeavePending(const std::shared_ptr<net::Conn>& conn) {
  std::lock_guard lock(mu_);
  pending_.remove(conn);
}

// Returns null for every refusal and leaves the shutdown to Serve. The buffer is kept across
// reads, so an identification that arrives in pieces still adds up to a line.
std::shared_ptr<Client> Server::Handshake(const std::shared_ptr<net::Conn>& conn) {
  std::string buffer;
  std::optional<std::string> line;
  const auto end = std::chrono::steady_clock::now() + options_.Handshake;
  do {
    auto r = wirelace::ReadLineWithTimeout(*conn, buffer, "\r\n", 4096);
    if (!r) return nullptr;
    line = *r;
  } while (!line && std::chrono::steady_clock::now() < end);
  if (!line) return nullptr;
  auto name = ReadIdentification(*line, options_.Token);
  if (!name) return nullptr;
  auto c = std::make_shared<Client>(*name, conn, buffer);
  const std::string digest = utils::MD5Raw(*name + conn->RemoteAddr() + conn->LocalAddr());
  // An MD5 digest is 16 bytes, the size of this array. The client's Token comes from its name and
  // addresses and is not the share token in options_.
  std::copy(digest.begin(), digest.begin() + 16, c->Token.begin());
  // The welcome is queued before the peer is listed, so no broadcast reaches it first.
  (void)c->Incoming.TryPush(Message(1, static_cast<char>(FS_WELCOME_CLIENT)));
  bool full = false;
  {
    std::lock_guard lock(mu_);
    // A connection closed to make room while it identified stays closed; one listed is no
    // longer pending, so it cannot be closed for room.
    if (pending_.remove(conn) == 0) return nullptr;
    // A second peer may not take a listed name, and with it the first one's rights.
    if (clients_.contains(*name)) return nullptr;
    // Only decided here; the refusal is written after the lock is released, since that write may
    // take up to a second. The welcome queued above is then dropped with c.
    full = clients_.size() >= options_.MaxPeers;
    if (!full) clients_[*name] = c;
  }
  if (full) {
    log::VerbosePrintln("share: full; refused " + *name);
    (void)conn->WriteAll(ffpak::FFPack(kServerFull) + "\r\n", std::chrono::seconds(1));
    return nullptr;
  }
  return c;
}

// Catches everything, because an exception that leaves a thread's function ends the whole program.
void Server::Serve(std::stop_token stop, std::shared_ptr<net::Conn> conn) {
  try {
    auto c = Handshake(conn);
    LeavePending(conn);
    if (!c) {
      conn->Shutdown();
      return;
    }
    ClientSpooler(stop, c);
  } catch (const std::exception& e) {
    log::Println(std::string("share: peer thread failed: ") + e.what());
    LeavePending(conn);
    conn->Shutdown();
  } catch (...) {
    log::Println("share: peer thread failed");
    LeavePending(conn);
    conn->Shutdown();
  }
}

// One thread both writes and reads the connection, taking turns, so the two need no lock between
// them. The welcome is the first message out, after OnConnect has returned.
void Server::ClientSpooler(std::stop_token stop, const std::shared_ptr<Client>& c) {
  if (OnConnect) {
    OnConnect(c->Name);
    CheckOwnership();
  }
  while (c->Connected.load() && !stop.stop_requested()) {
    // What is queued goes first, so a reply never waits for the next read to time out.
    while (auto msg = c->Incoming.TryPop()) {
      const std::string out = ffpak::FFPack(*msg) + "\r\n";
      if (!c->Conn->WriteAll(out, std::chrono::seconds(5))) {
        c->Connected = false;
        log::VerbosePrintln("Failed sending bytes to client");
      } else {
        log::VerbosePrintln("Send bytes client");
      }
    }
    if (!c->Connected.load()) break;
    auto line = wirelace::ReadLineWithTimeout(*c->Conn, c->RecvBuffer, "\r\n", options_.MaxLine);
    // An error ends the peer. A read without a whole line only goes round again, which sends what
    // was queued meanwhile.
    if (!line) {
      c->Connected = false;
      break;
    }
    if (*line) {
      c->Touch();
      HandleSingleClientMsg(*c, ffpak::FFUnpack(**line));
    }
  }
  c->Conn->Shutdown();
  // Removal comes before CheckOwnership, which would otherwise still find a leaving owner listed
  // and keep it.
  Remove(*c);
  if (OnDisconnect) {
    OnDisconnect();
    CheckOwnership();
  }
}

void Server::Remove(const Client& c) {
  std::lock_guard lock(mu_);
  auto it = clients_.find(c.Name);
  if (it != clients_.end() && it->second->Equal(c)) clients_.erase(it);
}

// Ping and bye come before the handlers, so a mapping for either is never reached. "I" queues a
// 'J' for the sender alone and 'K' closes the connection, while 'G' has no case here and, without
// a handler, is relayed like "Chello".
void Server::HandleSingleClientMsg(Client& c, const Message& msg) {
  if (msg.empty()) return;
  const auto type = static_cast<uint8_t>(msg[0]);
  if (type == FS_PING) {
    (void)c.Incoming.TryPush(Message(1, static_cast<char>(FS_PONG)));
    c.Touch();
    return;
  }
  if (type == FS_BYE) {
    c.Close();
    return;
  }
  if (auto it = mappings_.find(type); it != mappings_.end()) {
    (void)it->second(c, *this, msg);
    return;
  }
  std::shared_ptr<syncmanager::BoundedQueue<Message>> q;
  {
    std::lock_guard lock(mu_);
    q = in_channel_;
  }
  // When the relay queue is full the message is dropped and the sender is not told.
  if (q) (void)q->TryPush(msg);
}

// The queue pointer is taken once: Run replaces the queue only after Stop has joined this thread.
void Server::IOHandler(std::stop_token stop) {
  std::shared_ptr<syncmanager::BoundedQueue<Message>> q;
  {
    std::lock_guard lock(mu_);
    q = in_channel_;
  }
  while (!stop.stop_requested()) {
    try {
      auto msg = q->Pop(stop);
      if (!msg) continue;
      std::vector<std::shared_ptr<Client>> peers;
      {
        std::lock_guard lock(mu_);
        // Copies of the pointers let the sends run without mu_ and keep a peer alive if it is
        // removed meanwhile.
        for (auto& [name, c] : clients_) peers.push_back(c);
      }
      bool dropped = false;
      for (auto& c : peers) {
        if (auto st = c->SendMessage(*msg); !st) {
          log::VerbosePrintln("Dropping client due to " + st.error().Message);
          // A peer that does not keep up is closed, so it cannot hold up the others. Removing it
          // here lets ownership move on without waiting for its thread.
          c->Close();
          Remove(*c);
          dropped = true;
        }
      }
      if (dropped) CheckOwnership();
    } catch (const std::exception& e) {
      log::Println(std::string("share: relay failed: ") + e.what());
    } catch (...) {
      log::Println("share: relay failed");
    }
  }
}

std::string Server::Owner() const {
  std::lock_guard lock(mu_);
  return owner_;
}

// Keeps an owner that is still listed. Otherwise the first name in map order takes over, not the
// longest connected: of "bob" and "alice" it is "alice". A listed name is never empty, so an empty
// owner_ counts as no owner.
void Server::CheckOwnership() {
  std::lock_guard lock(mu_);
  if (clients_.contains(owner_)) return;
  owner_ = clients_.empty() ? std::string() : clients_.begin()->first;
  log::Verbosef("-> Allocated ownership to %s as there was no valid owner...\n", owner_.c_str());
}

bool Server::IsOwner(const Client& c) const {
  std::lock_guard lock(mu_);
  return !owner_.empty() && owner_ == c.Name;
}

bool Server::TransferOwnership(const Client& c, const std::string& target) {
  // One lock covers the checks and the change, so the target cannot leave the list in between.
  std::lock_guard lock(mu_);
  if (owner_.empty() || owner_ != c.Name || !clients_.contains(target)) return false;
  log::Verbosef("-> Transferred ownership from %s to %s...\n", owner_.c_str(), target.c_str());
  owner_ = target;
  return true;
}

std::vector<std::string> Server::GetUsers() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (auto& [name, c] : clients_) out.push_back(name);
  return out;
}

// The pointer keeps the client alive after it leaves the list, so a caller holding one should look
// at Connected.
std::shared_ptr<Client> Server::Find(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = clients_.find(name);
  return it == clients_.end() ? nullptr : it->second;
}

}  // namespace gq::fastserv
