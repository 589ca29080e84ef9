#include "wirelace/client/wirelace_client.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "log/log.h"
#include "wirelace/lines.h"

namespace gq::wirelace::client {
namespace {

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

std::size_t MaxLine() {
  const int64_t cap = settings::WirelaceMaxLine.load();
  return cap > 0 ? static_cast<std::size_t>(cap) : std::size_t{64} << 20;
}

}  // namespace

WirelaceClient::WirelaceClient(std::string host, std::string service, std::string name,
                               std::string proto, Timings timings)
    : Host(std::move(host)),
      Service(std::move(service)),
      Name(std::move(name)),
      Proto(std::move(proto)),
      timings_(std::move(timings)) {}

WirelaceClient::~WirelaceClient() { StopSpooler(); }

std::shared_ptr<WirelaceClient> NewWirelaceClient(std::string host, std::string service,
                                                  std::string name, std::string proto,
                                                  Timings timings) {
  return std::make_shared<WirelaceClient>(std::move(host), std::move(service), std::move(name),
                                          std::move(proto), std::move(timings));
}

std::shared_ptr<net::Conn> WirelaceClient::CurrentConn() const {
  std::lock_guard lock(conn_mu_);
  return conn_;
}

void WirelaceClient::StopSpooler() {
  std::jthread spooler, sender, reader;
  std::shared_ptr<net::Conn> conn;
  {
    std::lock_guard lock(conn_mu_);
    spooler = std::move(spooler_);
    sender = std::move(sender_);
    reader = std::move(reader_);
    conn = conn_;
  }
  ok_ = false;
  single_ = false;
  if (conn) conn->Shutdown();
  for (std::jthread* t : {&spooler, &sender, &reader}) {
    if (!t->joinable()) continue;
    t->request_stop();
    t->join();
  }
}

Result<std::shared_ptr<net::Conn>> WirelaceClient::Dial() {
  std::string host;
  int port = 0;
  if (!net::SplitHostPort(Host + Service, host, port)) {
    ok_ = true;
    return Fail("dial tcp " + Host + Service + ": missing port in address");
  }
  auto dialled = net::Dial(host, port, timings_.Dial);
  ok_ = true;
  if (dialled) {
    last_mesg_ = timings_.Now().time_since_epoch().count();
    ping_queued_ = false;
    quit_ = false;
  }
  return dialled;
}

Status WirelaceClient::AwaitWelcome() {
  Enqueue({"QCK", Name, false});
  std::unique_lock lock(welcome_mu_);
  if (welcome_cv_.wait_for(lock, timings_.Welcome, [this] { return connected_.load(); })) {
    return {};
  }
  return Fail("Timeout");
}

Result<std::shared_ptr<net::Conn>> WirelaceClient::Redial() {
  // The threads of an earlier connection have ended or are told to end now.
  StopSpooler();
  connected_ = false;
  return Dial();
}

Status WirelaceClient::ConnectTCP() {
  std::lock_guard connecting(connect_mu_);
  auto dialled = Redial();
  if (!dialled) return std::unexpected(dialled.error());
  {
    std::lock_guard lock(conn_mu_);
    conn_ = *dialled;
    spooling_ = true;
    spooler_ = std::jthread([this, conn = *dialled](std::stop_token st) { Spool(st, conn); });
  }
  return AwaitWelcome();
}

Status WirelaceClient::ConnectTwoThreads() {
  std::lock_guard connecting(connect_mu_);
  auto dialled = Redial();
  if (!dialled) return std::unexpected(dialled.error());
  {
    std::lock_guard lock(conn_mu_);
    conn_ = *dialled;
    // Both flags are up before either thread runs, so that neither sees the other gone.
    send_ok_ = true;
    recv_ok_ = true;
    sender_ = std::jthread([this, conn = *dialled](std::stop_token st) { ClientSender(st, conn); });
    reader_ = std::jthread([this, conn = *dialled](std::stop_token st) { ClientReader(st, conn); });
  }
  return AwaitWelcome();
}

Status WirelaceClient::ConnectSingle() {
  need_reconnect_ = false;
  return ConnectTCPSingle();
}

Status WirelaceClient::ConnectTCPSingle() {
  std::lock_guard connecting(connect_mu_);
  auto dialled = Redial();
  if (!dialled) return std::unexpected(dialled.error());
  auto conn = *dialled;
  {
    std::lock_guard lock(conn_mu_);
    conn_ = conn;
  }
  single_buffer_.clear();
  single_ = true;
  Enqueue({"QCK", Name, false});
  // The wait for the welcome is bounded like the other modes' wait.
  const auto end = timings_.Now() + timings_.Welcome;
  while (!connected_.load()) {
    SenderStep(*conn);
    if (ok_.load()) ReaderStep(*conn, single_buffer_);
    if (connected_.load()) break;
    if (!ok_.load()) return Fail("connection closed before the welcome");
    if (timings_.Now() >= end) return Fail("Timeout");
    std::this_thread::sleep_for(timings_.SingleStep);
  }
  return {};
}

bool WirelaceClient::ClientSenderSingle() {
  auto conn = CurrentConn();
  if (!conn || !single_.load() || !ok_.load()) return false;
  return SenderStep(*conn);
}

bool WirelaceClient::ClientReaderSingle() {
  auto conn = CurrentConn();
  if (!conn || !single_.load() || !ok_.load()) return false;
  return ReaderStep(*conn, single_buffer_);
}

Status WirelaceClient::Reconnect() {
  const auto end = timings_.Now() + timings_.Welcome;
  while ((recv_ok_.load() || send_ok_.load()) && timings_.Now() < end) {
    std::this_thread::sleep_for(timings_.ReconnectStep);
  }
  if (auto st = ConnectTCP(); !st) return st;
  SendMessage("SND", SendChannel(), false);
  return {};
}

void WirelaceClient::SetSendChannel(std::string channel) {
  std::lock_guard lock(pending_mu_);
  send_channel_ = std::move(channel);
}

std::string WirelaceClient::SendChannel() const {
  std::lock_guard lock(pending_mu_);
  return send_channel_;
}

std::string WirelaceClient::Pending() const {
  std::lock_guard lock(pending_mu_);
  return pending_;
}

void WirelaceClient::WriteFailed(std::string remainder) {
  ok_ = false;
  send_ok_ = false;
  connected_ = false;
  need_reconnect_ = true;
  std::lock_guard lock(pending_mu_);
  pending_ = std::move(remainder);
}

void WirelaceClient::Enqueue(WirelaceBundle b) {
  if (!Outgoing.PushFor(std::move(b), timings_.QueueRoom)) {
    log::VerbosePrintln("wirelace: outgoing queue full; bundle dropped");
    return;
  }
  if (auto c = CurrentConn()) c->Wake();
}

void WirelaceClient::SendMessage(std::string id, std::string payload, bool binary) {
  if (!ok_.load()) {
    if (!ConnectTCP()) {
      log::VerbosePrintln("wirelace: cannot connect; " + id + " dropped");
      return;
    }
    std::this_thread::sleep_for(timings_.AfterConnect);
  }
  if (!spooling_.load() && !single_.load() && !send_ok_.load()) {
    // Nothing would ever write it: a failed dial leaves no writer behind.
    log::VerbosePrintln("wirelace: not connected; " + id + " dropped");
    return;
  }
  Enqueue({std::move(id), std::move(payload), binary});
}

Result<WirelaceBundle> WirelaceClient::SendMessageAndCatchResponses(
    std::string id, std::string payload, bool binary, const std::string& valid,
    const std::string& err, std::chrono::milliseconds timeout) {
  auto handoff = std::make_shared<Handoff>();
  {
    std::lock_guard lock(handoff_mu_);
    distributor_[valid] = handoff;
    distributor_[err] = handoff;
  }
  struct Unregister {
    WirelaceClient& c;
    const std::string &a, &b;
    std::shared_ptr<Handoff> h;
    ~Unregister() {
      {
        std::lock_guard lock(h->mu);
        h->open = false;
      }
      std::lock_guard lock(c.handoff_mu_);
      for (const std::string* key : {&a, &b}) {
        auto it = c.distributor_.find(*key);
        if (it != c.distributor_.end() && it->second == h) c.distributor_.erase(it);
      }
    }
  } unregister{*this, valid, err, handoff};
  const bool verbose = settings::Verbose.load();
  if (verbose) log::VerbosePrintln("before send " + id);
  SendMessage(id, std::move(payload), binary);
  if (verbose) log::VerbosePrintln("after send " + id);
  std::unique_lock lock(handoff->mu);
  if (!handoff->cv.wait_for(lock, timeout, [&] { return handoff->got.has_value(); })) {
    log::VerbosePrintln("timeout for " + id);
    return Fail("timeout");
  }
  WirelaceBundle got = std::move(*handoff->got);
  if (got.ID == valid) {
    log::VerbosePrintln("get valid response " + valid);
    return got;
  }
  log::VerbosePrintln("got invalid response " + err);
  return Fail(got.Payload);
}

void WirelaceClient::Close() {
  connected_ = false;
  std::this_thread::sleep_for(timings_.ClosePause);
  if (auto c = CurrentConn()) c->Shutdown();
}

bool WirelaceClient::HasSubscription(const std::string& channel) const {
  std::lock_guard lock(subs_mu_);
  return subscription_.contains(channel);
}

Status WirelaceClient::SubscribeChannel(const std::string& channel) {
  std::lock_guard lock(subs_mu_);
  if (!subscription_.emplace(channel, 0).second) return Fail("Already subscribed");
  return {};
}

Status WirelaceClient::UnsubscribeChannel(const std::string& channel) {
  std::lock_guard lock(subs_mu_);
  if (subscription_.erase(channel) == 0) return Fail("Not subscribed");
  return {};
}

std::vector<std::string> WirelaceClient::Subscriptions() const {
  std::lock_guard lock(subs_mu_);
  std::vector<std::string> out;
  for (const auto& [name, value] : subscription_) out.push_back(name);
  return out;
}

void WirelaceClient::SetCustomHandler(const std::string& id, Handler handler) {
  std::lock_guard lock(handlers_mu_);
  if (handler) {
    handlers_[id] = std::move(handler);
  } else {
    handlers_.erase(id);
  }
}

std::array<uint8_t, 16> WirelaceClient::Token() const {
  std::lock_guard lock(token_mu_);
  return token_;
}

std::string WirelaceClient::TokenBytes() const {
  auto t = Token();
  return std::string(reinterpret_cast<const char*>(t.data()), t.size());
}

void WirelaceClient::PutIncoming(WirelaceBundle b) {
  while (!Incoming.TryPush(b)) {
    // The spooler never waits on a reader: the oldest entry makes room.
    if (auto old = Incoming.TryPop()) {
      log::VerbosePrintln("wirelace: incoming queue full; dropped " + old->ID);
    }
  }
}

void WirelaceClient::HandleMsg(const WirelaceBundle& msg) {
  const std::string& id = msg.ID;
  if (id == "WCM" || id == "POG") {
    if (id == "WCM" && msg.Payload.size() == 16) {
      std::lock_guard lock(token_mu_);
      std::memcpy(token_.data(), msg.Payload.data(), 16);
    }
    {
      std::lock_guard lock(welcome_mu_);
      connected_ = true;
    }
    welcome_cv_.notify_all();
    return;
  }
  if (id == "ZZZ") {
    Enqueue({"PIG", ".", false});
    return;
  }
  if (id == "CLS") {
    Close();
    return;
  }
  if (id == "RCV" || id == "IGN") {
    std::lock_guard lock(subs_mu_);
    for (const std::string& name : SplitNames(msg.Payload)) {
      if (id == "RCV") {
        subscription_.emplace(name, 0);
      } else {
        subscription_.erase(name);
      }
    }
    return;
  }
  std::shared_ptr<Handoff> handoff;
  {
    std::lock_guard lock(handoff_mu_);
    if (auto it = distributor_.find(id); it != distributor_.end()) handoff = it->second;
  }
  if (handoff) {
    {
      std::lock_guard lock(handoff->mu);
      // A requester that has stopped waiting, or already has its answer, gets nothing more.
      if (!handoff->open || handoff->got) return;
      handoff->got = msg;
    }
    handoff->cv.notify_all();
    return;
  }
  Handler handler;
  {
    std::lock_guard lock(handlers_mu_);
    if (auto it = handlers_.find(id); it != handlers_.end()) handler = it->second;
  }
  if (handler) {
    handler(*this, msg);
    return;
  }
  PutIncoming(msg);
}

bool WirelaceClient::SenderStep(net::Conn& conn) {
  if (quit_.exchange(false)) conn.Shutdown();
  bool did = false;
  while (auto b = Outgoing.TryPop()) {
    did = true;
    auto line = b->MarshalBinary();
    if (!line) {
      log::VerbosePrintln(line.error().Message);
      continue;
    }
    auto out = WriteLineWithTimeout(conn, timings_.WriteAttempt, timings_.WriteTries, *line);
    if (!out.Err || !out.Remainder.empty()) {
      WriteFailed(std::move(out.Remainder));
      return false;
    }
    last_mesg_ = timings_.Now().time_since_epoch().count();
    if (b->ID == "PIG") ping_queued_ = false;
  }
  return did;
}

bool WirelaceClient::ReaderStep(net::Conn& conn, std::string& buffer) {
  auto line = ReadLineWithTimeout(conn, buffer, "\r\n", MaxLine());
  if (!line) {
    ok_ = false;
    connected_ = false;
    need_reconnect_ = true;
    return false;
  }
  if (*line) {
    WirelaceBundle b;
    if (b.UnmarshalBinary(**line)) {
      last_mesg_ = timings_.Now().time_since_epoch().count();
      HandleMsg(b);
    }
  }
  const auto last = SteadyClock::time_point(SteadyClock::duration(last_mesg_.load()));
  if (timings_.Now() - last > timings_.PingAfter && !ping_queued_.exchange(true)) {
    Enqueue({"PIG", ".", false});
  }
  return true;
}

void WirelaceClient::Spool(std::stop_token stop, std::shared_ptr<net::Conn> conn) {
  std::string buffer;
  try {
    while (ok_.load() && !stop.stop_requested()) {
      const bool sent = SenderStep(*conn);
      if (!ok_.load()) break;
      const bool read = ReaderStep(*conn, buffer);
      if (!sent && !read && ok_.load()) {
        std::this_thread::sleep_for(timings_.IdlePause);
      }
    }
  } catch (const std::exception& e) {
    log::Println(std::string("wirelace: spooler failed: ") + e.what());
  } catch (...) {
    log::Println("wirelace: spooler failed");
  }
  ok_ = false;
  connected_ = false;
  conn->Shutdown();
  spooling_ = false;
}

void WirelaceClient::ClientSender(std::stop_token stop, std::shared_ptr<net::Conn> conn) {
  try {
    while (ok_.load() && !stop.stop_requested()) {
      if (quit_.exchange(false)) {
        ok_ = false;
        conn->Shutdown();
        break;
      }
      auto b = Outgoing.PopFor(timings_.ThreadIdle, stop);
      if (!b) continue;
      auto line = b->MarshalBinary();
      if (!line) {
        log::VerbosePrintln(line.error().Message);
        continue;
      }
      auto out = WriteLineWithTimeout(*conn, timings_.ThreadWrite, 1, *line);
      if (!out.Err || !out.Remainder.empty()) {
        WriteFailed(std::move(out.Remainder));
        break;
      }
      last_mesg_ = timings_.Now().time_since_epoch().count();
      if (b->ID == "PIG") ping_queued_ = false;
    }
  } catch (const std::exception& e) {
    log::Println(std::string("wirelace: sender failed: ") + e.what());
    ok_ = false;
  } catch (...) {
    log::Println("wirelace: sender failed");
    ok_ = false;
  }
  send_ok_ = false;
}

void WirelaceClient::ClientReader(std::stop_token stop, std::shared_ptr<net::Conn> conn) {
  std::string buffer;
  try {
    last_mesg_ = timings_.Now().time_since_epoch().count();
    while (ok_.load() && !stop.stop_requested()) {
      auto line = ReadLineWithTimeout(*conn, buffer, "\r\n", MaxLine());
      if (!line) break;
      if (*line) {
        WirelaceBundle b;
        if (b.UnmarshalBinary(**line)) {
          last_mesg_ = timings_.Now().time_since_epoch().count();
          HandleMsg(b);
        }
        continue;
      }
      const auto last = SteadyClock::time_point(SteadyClock::duration(last_mesg_.load()));
      if (timings_.Now() - last > timings_.PingAfter && !ping_queued_.exchange(true)) {
        last_mesg_ = timings_.Now().time_since_epoch().count();
        Enqueue({"PIG", ".", false});
      }
      std::this_thread::sleep_for(timings_.ReaderIdle);
    }
  } catch (const std::exception& e) {
    log::Println(std::string("wirelace: reader failed: ") + e.what());
  } catch (...) {
    log::Println("wirelace: reader failed");
  }
  ok_ = false;
  connected_ = false;
  need_reconnect_ = true;
  conn->Shutdown();
  recv_ok_ = false;
}

}  // namespace gq::wirelace::client
