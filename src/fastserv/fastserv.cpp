#include "fastserv/fastserv.h"

#include <openssl/crypto.h>

#include "encoding/ffpak/ffpak.h"
#include "log/log.h"
#include "utils/digest.h"
#include "wirelace/lines.h"

namespace gq::fastserv {
namespace {

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool NameIsClean(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f || ch == ':') return false;
  }
  return true;
}

}  // namespace

Client::Client(std::string name, std::shared_ptr<net::Conn> conn, std::string buffer)
    : Name(std::move(name)), Conn(std::move(conn)), RecvBuffer(std::move(buffer)) {
  Touch();
}

Status Client::SendMessage(const Message& msg) {
  if (Incoming.Size() > kPeerQueueLimit) return Fail("buffer full");
  log::VerbosePrintln("msg on client queue");
  if (!Incoming.TryPush(msg)) return Fail("buffer full");
  Conn->Wake();
  return {};
}

bool Client::IsIdle() const { return NowMillis() - last_active_.load() > IDLE_TIMEOUT; }

void Client::Touch() { last_active_ = NowMillis(); }

void Client::Close() {
  Connected = false;
  Conn->Shutdown();
}

Server::Server(std::string service, HandlerMap mappings, ServerOptions options)
    : Service(std::move(service)), mappings_(std::move(mappings)), options_(std::move(options)) {}

Server::~Server() { Stop(); }

Status Server::Run() {
  std::lock_guard running(run_mu_);
  if (running_.load()) return {};
  std::string host;
  int port = 0;
  if (!net::SplitHostPort(Service, host, port)) return Fail("bad address " + Service);
  auto listener = net::Listener::Listen(host, port);
  if (!listener) return std::unexpected(listener.error());
  listener_ = std::move(*listener);
  port_ = listener_->Port();
  {
    std::lock_guard lock(mu_);
    clients_.clear();
    owner_.clear();
    in_channel_ = std::make_shared<syncmanager::BoundedQueue<Message>>(kRelayQueue);
  }
  running_ = true;
  relay_ = std::jthread([this](std::stop_token st) { IOHandler(st); });
  accept_ = std::jthread([this](std::stop_token st) { AcceptLoop(st); });
  return {};
}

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
  std::list<Peer> peers;
  {
    std::lock_guard lock(mu_);
    for (auto& [name, c] : clients_) c->Close();
    peers = std::move(peers_);
  }
  for (auto& p : peers) {
    p.Thread.request_stop();
    if (p.Thread.joinable()) p.Thread.join();
  }
  listener_.reset();
}

bool Server::Broadcast(Message msg) {
  std::shared_ptr<syncmanager::BoundedQueue<Message>> q;
  {
    std::lock_guard lock(mu_);
    q = in_channel_;
  }
  return running_.load() && q && q->TryPush(std::move(msg));
}

void Server::AcceptLoop(std::stop_token stop) {
  while (!stop.stop_requested() && running_.load()) {
    auto conn = listener_->Accept(std::chrono::milliseconds(200));
    if (!conn) continue;
    if (!conn->RemoteIsLoopback() && !(options_.AllowRemote && !options_.Token.empty())) {
      log::VerbosePrintln("share: refused a peer from " + conn->RemoteAddr());
      conn->Shutdown();
      continue;
    }
    std::lock_guard lock(mu_);
    // Peers that have ended are joined here, so the list does not grow with every visit.
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (it->Done->load()) {
        it->Thread.join();
        it = peers_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    peers_.push_back({std::jthread([this, conn, done](std::stop_token st) {
                        Serve(st, conn);
                        *done = true;
                      }),
                      done});
  }
}

std::shared_ptr<Client> Server::Handshake(const std::shared_ptr<net::Conn>& conn) {
  std::string buffer;
  std::optional<std::string> line;
  const auto end = std::chrono::steady_clock::now() + options_.Handshake;
  do {
    auto r = wirelace::ReadLineWithTimeout(*conn, buffer, "\r\n", 4096);
    if (!r) return nullptr;
    line = *r;
  } while (!line && std::chrono::steady_clock::now() < end);
  if (!line || line->size() < 2 || (*line)[0] != static_cast<char>(FS_ID_CLIENT)) return nullptr;
  std::string name = line->substr(1);
  if (!options_.Token.empty()) {
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return nullptr;
    if (!ConstantTimeEqual(name.substr(colon + 1), options_.Token)) return nullptr;
    name.resize(colon);
  }
  if (!NameIsClean(name)) return nullptr;
  auto c = std::make_shared<Client>(name, conn, buffer);
  const std::string digest = utils::MD5Raw(name + conn->RemoteAddr() + conn->LocalAddr());
  std::copy(digest.begin(), digest.begin() + 16, c->Token.begin());
  // The welcome is queued before the peer is listed, so no broadcast reaches it first.
  (void)c->Incoming.TryPush(Message(1, static_cast<char>(FS_WELCOME_CLIENT)));
  {
    std::lock_guard lock(mu_);
    // A second peer may not take a listed name, and with it the first one's rights.
    if (clients_.contains(name)) return nullptr;
    clients_[name] = c;
  }
  return c;
}

void Server::Serve(std::stop_token stop, std::shared_ptr<net::Conn> conn) {
  try {
    auto c = Handshake(conn);
    if (!c) {
      conn->Shutdown();
      return;
    }
    ClientSpooler(stop, c);
  } catch (const std::exception& e) {
    log::Println(std::string("share: peer thread failed: ") + e.what());
    conn->Shutdown();
  } catch (...) {
    log::Println("share: peer thread failed");
    conn->Shutdown();
  }
}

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
  if (q) (void)q->TryPush(msg);
}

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
        for (auto& [name, c] : clients_) peers.push_back(c);
      }
      bool dropped = false;
      for (auto& c : peers) {
        if (auto st = c->SendMessage(*msg); !st) {
          log::VerbosePrintln("Dropping client due to " + st.error().Message);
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

std::shared_ptr<Client> Server::Find(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = clients_.find(name);
  return it == clients_.end() ? nullptr : it->second;
}

}  // namespace gq::fastserv
