#include "core/dialect/logo/socketmode/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/socketmode/socket_token.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "encoding/ffpak/ffpak.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
SocketModeSettings& SettingsSlot() {
  static SocketModeSettings s;
  return s;
}

// The client threads of every server, stopped and joined at shutdown. A thread that has ended
// is joined when the next one is added.
class ClientSet {
 public:
  void Add(std::shared_ptr<SocketClient> client) {
    std::lock_guard lock(mu_);
    Reap();
    if (stopped_) return;
    Entry e;
    e.client = client;
    e.done = std::make_shared<std::atomic<bool>>(false);
    e.thread = std::jthread([client, done = e.done](std::stop_token stop) {
      client->Serve(stop);
      done->store(true);
    });
    entries_.push_back(std::move(e));
  }
  void HaltAll() {
    std::lock_guard lock(mu_);
    for (auto& e : entries_) e.client->Halt();
  }
  void StopAll() {
    std::vector<Entry> taken;
    {
      std::lock_guard lock(mu_);
      taken.swap(entries_);
    }
    for (auto& e : taken) e.thread.request_stop();
    taken.clear();  // joins
  }

 private:
  struct Entry {
    std::shared_ptr<SocketClient> client;
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void Reap() {
    std::erase_if(entries_, [](const Entry& e) { return e.done->load(); });
  }
  std::mutex mu_;
  std::vector<Entry> entries_;
  bool stopped_ = false;
};

ClientSet& Clients() {
  static ClientSet set;
  return set;
}

std::mutex& ServerMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<SocketServer>& ServerSlot() {
  static std::shared_ptr<SocketServer> server;
  return server;
}

std::string ErrnoText(int e) { return std::strerror(e); }

// "a.b.c.d:port" into an address; false when it is not one.
bool ParseService(const std::string& service, sockaddr_in& out) {
  const size_t colon = service.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = service.substr(0, colon);
  const std::string port = service.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long p = std::stoul(port);
  if (p > 65535) return false;
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(p));
  return inet_pton(AF_INET, host.empty() ? "0.0.0.0" : host.c_str(), &out.sin_addr) == 1;
}

std::string PeerName(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

bool Loopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

}  // namespace

SocketModeSettings GetSocketModeSettings() {
  std::lock_guard lock(SettingsMutex());
  return SettingsSlot();
}

void SetSocketModeSettings(SocketModeSettings settings) {
  std::lock_guard lock(SettingsMutex());
  SettingsSlot() = std::move(settings);
}

// ---- client ----

std::string OutputCutNotice(size_t dropped) {
  return "output cut: " + std::to_string(dropped) +
         (dropped == 1 ? " message was" : " messages were") + " not sent";
}

SocketClient::SocketClient(SocketFd conn, std::string name, SocketModeSettings settings,
                           std::shared_ptr<std::atomic<int>> waiting)
    : Name(std::move(name)),
      conn_(std::move(conn)),
      settings_(std::move(settings)),
      waiting_(std::move(waiting)) {
  if (waiting_) waiting_->fetch_add(1);
}

SocketClient::~SocketClient() { LeaveWaiting(); }

void SocketClient::LeaveWaiting() {
  waiting_now_ = false;
  if (waiting_) waiting_->fetch_sub(1);
  waiting_.reset();
}

Status SocketClient::SendMessage(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(out_mu_);
  // Only the client's own thread empties the queue, after the line: waiting here would never
  // end. Sending the message elsewhere would hide the loss from the peer, so it is counted.
  if (incoming_.size() > settings_.QueueLimit) {
    ++dropped_;
    return {};
  }
  if (settings::Verbose) std::printf("msg on client queue\n");
  incoming_.push_back(bytes);
  return {};
}

Status SocketClient::Offer(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(out_mu_);
  if (incoming_.size() > settings_.QueueLimit) return Fail(std::string(kBufferFull));
  incoming_.push_back(bytes);
  return {};
}

bool SocketClient::ReadSome(std::chrono::milliseconds wait) {
  pollfd p{conn_.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char block[2048];
  const ssize_t n = ::recv(conn_.get(), block, sizeof block, 0);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (n == 0) return false;
  recv_.append(block, static_cast<size_t>(n));
  return true;
}

Result<uint8_t> SocketClient::RecvByte() {
  if (recv_.empty()) {
    if (!ReadSome(settings_.ReadDeadline)) {
      connected_ = false;
      return Fail("EOF");
    }
    if (recv_.empty()) return uint8_t{0};
  }
  const auto byte = static_cast<uint8_t>(recv_.front());
  recv_.erase(0, 1);
  return byte;
}

SocketClient::Read SocketClient::ReadLine(std::string& line, std::stop_token stop, size_t maxLine) {
  size_t end = recv_.find("\r\n");
  if (end == std::string::npos) {
    if (stop.stop_requested() || gone_) return Read::Gone;
    if (!ReadSome(settings_.ReadDeadline)) return Read::Gone;
    end = recv_.find("\r\n");
  }
  if (end == std::string::npos) {
    if (recv_.size() > maxLine) {
      log::Printf("socket client %s: line longer than %zu bytes\n", Name.c_str(), maxLine);
      return Read::Gone;
    }
    return Read::Nothing;
  }
  if (end > maxLine) return Read::Gone;
  line = ffpak::FFUnpack(std::string_view(recv_).substr(0, end));
  recv_.erase(0, end + 2);
  return Read::Line;
}

bool SocketClient::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(conn_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void SocketClient::QueueCutNoticeLocked() {
  if (dropped_ == 0) return;
  const std::string notice = OutputCutNotice(dropped_);
  incoming_.emplace_back(notice.begin(), notice.end());
  dropped_ = 0;
}

void SocketClient::SendPending() {
  std::deque<std::vector<uint8_t>> taken;
  {
    std::lock_guard lock(out_mu_);
    QueueCutNoticeLocked();  // a halted line has no reply to put it before
    taken.swap(incoming_);
  }
  if (taken.empty()) return;
  std::string wire;
  for (const auto& m : taken) {
    wire += ffpak::FFPack(std::string_view(reinterpret_cast<const char*>(m.data()), m.size()));
    wire += "\r\n";
  }
  if (!WriteAll(wire)) {
    if (settings::Verbose) std::printf("Failed sending bytes to client\n");
    connected_ = false;
  } else if (settings::Verbose) {
    std::printf("Send bytes client\n");
  }
}

void SocketClient::Reply(std::string_view text) {
  std::lock_guard lock(out_mu_);
  QueueCutNoticeLocked();
  incoming_.emplace_back(text.begin(), text.end());
}

void SocketClient::SetExecuting(bool on) {
  {
    std::lock_guard lock(watch_mu_);
    Executing = on;
  }
  watch_cv_.notify_all();
}

void SocketClient::Watch(std::stop_token stop) {
  std::unique_lock lock(watch_mu_);
  while (!stop.stop_requested()) {
    if (!watch_cv_.wait(lock, stop, [this] { return Executing.load(); })) break;
    lock.unlock();
    // Only looks: the line's own reads from the "api" reader take the bytes.
    pollfd p{conn_.get(), POLLRDHUP, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(settings_.ReadDeadline.count()));
    lock.lock();
    if (ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
      if (!gone_.exchange(true))
        log::Printf("socket client %s: gone while its line ran; halted\n", Name.c_str());
      connected_ = false;
      if (Driver) HaltImmediateOf(*Driver) = true;
      break;
    }
  }
}

namespace {

// Whether the line, blanks aside, is the word end in any letter case.
bool IsEndLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return types::EqualsFold(line, "end");
}

}  // namespace

void SocketClient::HandleLine(const std::string& line) {
  if (line.empty()) return;
  const auto queue = [this](std::string_view text) { Reply(text); };
  log::Verbosef("Got message: %s\n", line.c_str());
  LogoDriver& d = *Driver;
  Reset(d);
  SetExecuting(true);
  struct Clear {
    SocketClient& c;
    ~Clear() { c.SetExecuting(false); }
  } clear{*this};
  // A halt raised before the flag was set would have been cleared by the reset.
  if (gone_) return;

  // While a definition is open its lines are checked and filed, as at the console; the
  // definition is answered once "end" has filed it.
  if (!OpenOf(d).PendingProcName.empty() || !OpenOf(d).PendingTriggerName.empty()) {
    if (!IsEndLine(line)) {
      if (auto tokens = Parse(d, line); !tokens) {
        queue(tokens.error().Message);
        return;
      }
      if (!OpenOf(d).PendingProcName.empty()) OpenOf(d).PendingProcStatements.push_back(line);
      if (!OpenOf(d).PendingTriggerName.empty()) OpenOf(d).PendingTriggerStatements.push_back(line);
      return;
    }
  }

  if (auto built = CreateCommandScope(d, std::vector<std::string>{line}); !built) {
    queue(built.error().Message);
    return;
  }
  auto ran = ExecTillStackLevelReached(d, 0);
  if (!ran) {
    if (ran.error().Message != ErrHalt.Message) queue(ran.error().Message);
    return;
  }
  // A line that opened a definition is answered with the definition.
  if (!OpenOf(d).PendingProcName.empty() || !OpenOf(d).PendingTriggerName.empty()) return;
  queue("OK.");
}

bool SocketClient::Admit(std::stop_token stop) {
  const auto until = std::chrono::steady_clock::now() + settings_.TokenDeadline;
  std::string first;
  for (;;) {
    const Read r = ReadLine(first, stop, settings_.MaxTokenLine);
    if (r == Read::Gone) return false;
    if (r == Read::Line) {
      waiting_now_ = false;  // a line has come: no longer one to close for room
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      log::Printf("socket client %s: no token in time; closed\n", Name.c_str());
      return false;
    }
  }
  if (LooksLikeHTTP(first)) {
    log::Printf("socket client %s: an HTTP request; closed\n", Name.c_str());
    return false;
  }
  if (!SameToken(first, settings_.Token)) {
    log::Printf("socket client %s: wrong token; closed\n", Name.c_str());
    Reply(kTokenRefused);
    SendPending();
    return false;
  }
  return true;
}

void SocketClient::Serve(std::stop_token stop) {
  std::stop_callback onStop(stop, [this] { Halt(); });
  try {
    const bool admitted = Admit(stop);
    LeaveWaiting();
    if (admitted) {
      watcher_ = std::jthread([this](std::stop_token s) {
        try {
          Watch(s);
        } catch (...) {
          log::Printf("socket client %s: fault in its watcher\n", Name.c_str());
        }
      });
      Reply(kSocketWelcome);
      SendPending();
      while (connected_ && !gone_ && !stop.stop_requested()) {
        std::string line;
        const Read r = ReadLine(line, stop, settings_.MaxLine);
        if (r == Read::Gone) break;
        if (r == Read::Line) {
          try {
            HandleLine(line);
          } catch (const std::exception& e) {
            log::Printf("socket client %s: %s\n", Name.c_str(), e.what());
            Reply(e.what());
          } catch (...) {
            log::Printf("socket client %s: unknown fault\n", Name.c_str());
          }
        }
        SendPending();
      }
    }
  } catch (...) {
    log::Printf("socket client %s: fault in its thread\n", Name.c_str());
  }
  Finish();
}

void SocketClient::Halt() {
  gone_ = true;
  if (Driver) HaltImmediateOf(*Driver) = true;
  Disconnect();
}

void SocketClient::Disconnect() {
  connected_ = false;
  std::lock_guard lock(fd_mu_);
  // Ends the client thread's reads and writes and the watcher's wait; the thread closes it.
  if (!fd_closed_ && conn_.get() >= 0) ::shutdown(conn_.get(), SHUT_RDWR);
}

void SocketClient::Finish() {
  connected_ = false;
  watcher_.request_stop();
  watch_cv_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  {
    std::lock_guard lock(fd_mu_);
    fd_closed_ = true;
    conn_.reset();
  }
  if (Driver) APIClientOf(*Driver).reset();
}

// ---- server ----

Result<std::shared_ptr<SocketServer>> SocketServer::Start(LogoDriverPtr driver,
                                                          SocketModeSettings settings) {
  std::shared_ptr<SocketServer> s(new SocketServer());
  s->driver_ = std::move(driver);
  s->service_ = settings.Address;
  sockaddr_in addr{};
  if (!ParseService(settings.Address, addr)) return Fail("invalid address");
  // Never without a token: an empty one is the setting's, or the kept one.
  if (settings.Token.empty()) {
    auto token = ResolveSocketToken(settings::SocketModeToken.Get());
    if (!token) return Fail("no token: " + token.error().Message);
    settings.Token = std::move(token->Value);
    s->token_path_ = std::move(token->Path);
    s->token_logo_path_ = std::move(token->LogoPath);
  }
  s->settings_ = settings;
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Fail(ErrnoText(errno));
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    return Fail(ErrnoText(errno));
  if (::listen(fd.get(), 64) < 0) return Fail(ErrnoText(errno));
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  s->port_ = ntohs(addr.sin_port);
  s->listen_ = std::move(fd);
  s->wake_ = SocketFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (s->wake_.get() < 0) return Fail(ErrnoText(errno));
  s->running_ = true;
  SocketServer* raw = s.get();
  s->broadcast_ = std::jthread([raw](std::stop_token stop) { raw->Broadcaster(stop); });
  s->accept_ = std::jthread([raw](std::stop_token stop) { raw->Accept(stop); });
  return s;
}

SocketServer::~SocketServer() { Stop(); }

void SocketServer::Stop() {
  running_ = false;
  accept_.request_stop();
  broadcast_.request_stop();
  if (wake_.get() >= 0) {
    const uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }
  if (accept_.joinable()) accept_.join();
  if (broadcast_.joinable()) broadcast_.join();
  listen_.reset();  // the port is free again when Stop returns
}

void SocketServer::Accept(std::stop_token stop) {
  while (!stop.stop_requested() && running_) {
    pollfd p[2] = {{listen_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(settings_.AcceptDeadline.count()));
    if (ready <= 0 || (p[1].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    SocketFd conn(::accept4(listen_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      const int e = errno;
      if (e != EINTR && e != EAGAIN && e != ECONNABORTED) {
        log::Printf("Client error: %s\n", ErrnoText(e).c_str());
        // Out of descriptors or memory: the pending connection stays, so wait before trying
        // again instead of turning in a busy loop.
        pollfd w{wake_.get(), POLLIN, 0};
        (void)::poll(&w, 1, 100);
      }
      continue;
    }
    if (!settings_.AllowRemote && !Loopback(peer)) {
      log::Printf("socket mode: refused %s\n", PeerName(peer).c_str());
      continue;
    }
    // Every evicted connection still costs a thread until it has seen its end.
    if (waiting_->load() >= 4 * settings_.MaxWaiting) {
      log::Printf("socket mode: %d connections wait for their token; refused %s\n",
                  waiting_->load(), PeerName(peer).c_str());
      continue;
    }
    try {
      Handle(std::move(conn), PeerName(peer));
    } catch (...) {
      log::Printf("socket mode: a connection could not be set up\n");
    }
  }
}

bool SocketServer::MakeRoomLocked(const std::string& peer) {
  std::erase_if(clients_, [](const auto& entry) {
    auto c = entry.second.lock();
    return !c || !c->Connected();
  });
  std::erase_if(waiting_list_, [](const std::weak_ptr<SocketClient>& w) {
    auto c = w.lock();
    return !c || !c->Waiting() || !c->Connected();
  });
  if (clients_.size() >= static_cast<size_t>(settings_.MaxClients)) {
    log::Printf("socket mode: %zu connections; refused %s\n", clients_.size(), peer.c_str());
    return false;
  }
  while (!waiting_list_.empty() &&
         waiting_list_.size() >= static_cast<size_t>(settings_.MaxWaiting)) {
    if (auto oldest = waiting_list_.front().lock()) {
      log::Printf("socket mode: %s sent no token while others waited; closed\n",
                  oldest->Name.c_str());
      oldest->Disconnect();
    }
    waiting_list_.pop_front();
  }
  return true;
}

void SocketServer::Handle(SocketFd conn, const std::string& peer) {
  // Only this thread adds connections, so the room made here is still there below.
  bool room;
  {
    std::lock_guard lock(mu_);
    room = MakeRoomLocked(peer);
  }
  if (!room) {
    const std::string full = ffpak::FFPack(kServerFull) + "\r\n";
    (void)!::send(conn.get(), full.data(), full.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return;
  }
  const int one = 1;
  ::setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const timeval sendWait{5, 0};  // a peer that never reads is dropped, not waited on for ever
  ::setsockopt(conn.get(), SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait);
  const int32_t id = clientIdNum_.fetch_add(1) + 1;
  auto client = std::make_shared<SocketClient>(std::move(conn), peer, settings_, waiting_);
  // Made on this thread from a seed: nothing of the main driver's running state is read.
  CoroutineSeed seed;
  seed.Ent = EntOf(*driver_);
  auto d = NewLogoDriverFromSeed(*driver_, seed, nullptr);
  CoroutineIdOf(*d) = "api" + std::to_string(id);
  EntOf(*d) = EntOf(*driver_);
  SetTurtle(*d, "verire");
  APIClientOf(*d) = client;
  client->Driver = d;
  client->Parent = driver_;
  {
    std::lock_guard lock(mu_);
    clients_[peer] = client;
    waiting_list_.push_back(client);
  }
  Clients().Add(std::move(client));
}

void SocketServer::Broadcast(std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mu_);
    if (outbox_.size() >= (size_t{1} << 20)) return;
    outbox_.push_back(std::move(bytes));
  }
  outbox_cv_.notify_one();
}

void SocketServer::Broadcaster(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (!outbox_cv_.wait(lock, stop, [this] { return !outbox_.empty(); })) break;
    auto message = std::move(outbox_.front());
    outbox_.pop_front();
    for (auto it = clients_.begin(); it != clients_.end();) {
      auto client = it->second.lock();
      if (!client || !client->Offer(message)) {
        if (client && settings::Verbose)
          std::printf("Dropping client due to %s\n", std::string(kBufferFull).c_str());
        if (client) client->Disconnect();
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::shared_ptr<SocketClient> SocketServer::Find(const std::string& name) {
  std::lock_guard lock(mu_);
  const auto it = clients_.find(name);
  return it == clients_.end() ? nullptr : it->second.lock();
}

int32_t SocketServer::ClientCount() { return clientIdNum_.load(); }

// ---- the process-wide server ----

Result<std::shared_ptr<SocketServer>> GetTelnetServer(bool force, const LogoDriverPtr& driver) {
  if (force) StopTelnetServer();
  std::lock_guard lock(ServerMutex());
  auto& slot = ServerSlot();
  if (slot && slot->Running()) return slot;
  auto started = SocketServer::Start(driver, GetSocketModeSettings());
  if (!started) return std::unexpected(started.error());
  slot = *started;
  return slot;
}

void StopTelnetServer() {
  std::shared_ptr<SocketServer> server;
  {
    std::lock_guard lock(ServerMutex());
    server.swap(ServerSlot());
  }
  if (server) server->Stop();
}

void StopSocketMode() {
  StopTelnetServer();
  Clients().HaltAll();
}

void StopSocketClients() {
  StopTelnetServer();
  Clients().StopAll();
}

namespace {

Result<types::TokenPtr> APIHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                   const types::TokenList&, const types::TokenList&) {
  if (name == "noapi") {
    StopSocketMode();
    return types::TokenPtr{};
  }
  if (name != "api") return Fail("unimplemented call: " + name);
  // A client's driver starts the server of the driver it was inherited from.
  LogoDriverPtr root = SharedOf(d);
  if (auto* client = dynamic_cast<SocketClient*>(APIClientOf(d).get()); client && client->Parent)
    root = client->Parent;
  auto started = GetTelnetServer(true, root);
  if (!started) {
    PutStr(d, "Could not start service [" + GetSocketModeSettings().Address +
                  "]: " + started.error().Message + "\r\n");
    return types::TokenPtr{};
  }
  // Straight to the screen: neither a chosen writer nor the transcript gets the token.
  if (EntOf(d)) {
    const SocketServer& server = **started;
    // The port bound, which differs from the one asked for when that was 0.
    const std::string service = server.Service();
    const std::string host = service.substr(0, service.rfind(':'));
    std::string shown = "Socket mode on " + host + ":" + std::to_string(server.Port()) +
                        ", token " + server.Token();
    if (!server.TokenLogoPath().empty()) shown += " (kept in " + server.TokenLogoPath() + ")";
    EntOf(d)->PutStr(shown + "\r\n");
  }
  return types::TokenPtr{};
}

}  // namespace

void BindSocketModePrimitives(PrimitiveBindings& bindings) { bindings.Plain("api", APIHandler); }

}  // namespace gq::logo
