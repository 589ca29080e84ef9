#include "api/client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "utils/json_bounded.h"
#include "utils/random.h"
#include "wirelace/crypt/yogo_crypt.h"

namespace gq::api {
namespace {

std::mutex g_mu;  // guards the values below
std::shared_ptr<Client> g_conn;
std::string g_motd;
std::string g_default_host;
Timings g_timings;

bool OneOf(const std::string& id, const std::vector<std::string>& ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The fields of a JSON object, keys lower-cased.
std::vector<filerecord::BugReport> BugReportsFromJSON(std::string_view bytes) {
  std::vector<filerecord::BugReport> out;
  auto doc = utils::ParseJsonBounded(bytes);
  if (!doc.is_array()) return out;
  for (const auto& item : doc) {
    if (!item.is_object()) continue;
    filerecord::BugReport r;
    for (const auto& [key, value] : item.items()) {
      std::string k = key;
      std::transform(k.begin(), k.end(), k.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      if (value.is_string()) {
        const std::string v = value.get<std::string>();
        if (k == "id" || k == "_id") r.ID = v;
        if (k == "summary") r.Summary = v;
        if (k == "body") r.Body = v;
        if (k == "creator") r.Creator = v;
        if (k == "filepath") r.Filepath = v;
        if (k == "filename") r.Filename = v;
        if (k == "assigned") r.Assigned = v;
      } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (k == "defectid") r.DefectID = v;
        if (k == "state") r.State = static_cast<filerecord::BugState>(v);
        if (k == "type") r.Type = static_cast<filerecord::BugType>(v);
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// A dotted IPv4 literal; false for anything else.
bool ParseIPv4(const std::string& host, std::array<int, 4>& parts) {
  const char* p = host.data();
  const char* end = p + host.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    const char* start = p;
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc() || next == start || next - start > 3 || parts[i] > 255) return false;
    p = next;
  }
  return p == end;
}

}  // namespace

Timings DefaultTimings() {
  std::lock_guard lock(g_mu);
  return g_timings;
}

void SetDefaultTimings(Timings t) {
  std::lock_guard lock(g_mu);
  g_timings = std::move(t);
}

std::shared_ptr<Client> CONN() {
  std::lock_guard lock(g_mu);
  return g_conn;
}

void SetCONN(std::shared_ptr<Client> client) {
  std::shared_ptr<Client> old;
  {
    std::lock_guard lock(g_mu);
    old = std::exchange(g_conn, std::move(client));
    if (old == g_conn) old.reset();
  }
  // The replaced client's spooler ends now, not whenever its last holder lets go.
  if (old) old->Shutdown();
}

std::string GetMOTD() {
  std::lock_guard lock(g_mu);
  return g_motd;
}

void SetDefaultHost(std::string host) {
  std::lock_guard lock(g_mu);
  g_default_host = std::move(host);
}

std::string DefaultHost() {
  std::lock_guard lock(g_mu);
  return g_default_host;
}

bool IsLocalHost(const std::string& host) {
  if (host == "localhost") return true;
  std::array<int, 4> ip{};
  if (!ParseIPv4(host, ip)) return false;
  return ip[0] == 127 || ip[0] == 10 || (ip[0] == 192 && ip[1] == 168);
}

Client::Client(std::string host, std::string port, Timings timings)
    : Hostname(std::move(host)),
      Port(std::move(port)),
      timings_(std::move(timings)),
      session_(settings::APIInitialSession.Get()) {}

Client::~Client() { Shutdown(); }

std::shared_ptr<Client> New(const std::string& host, const std::string& port) {
  return std::make_shared<Client>(host, port, DefaultTimings());
}

std::string Client::Username() const {
  std::lock_guard lock(mu_);
  return username_;
}

std::string Client::Session() const {
  std::lock_guard lock(mu_);
  return session_;
}

void Client::SetSession(std::string session) {
  std::lock_guard lock(mu_);
  session_ = std::move(session);
}

std::string Client::ClientMOTD() const {
  std::lock_guard lock(mu_);
  return motd_;
}

std::shared_ptr<WirelaceClient> Client::GetDT() const {
  std::lock_guard lock(mu_);
  return c_;
}

bool Client::TransportConnected() const {
  auto c = GetDT();
  return c && c->Connected();
}

void Client::Shutdown() {
  if (logs_.joinable() && logs_.get_id() != std::this_thread::get_id()) {
    logs_.request_stop();
    logs_.join();
  }
  if (auto c = GetDT()) c->Stop();
}

void Client::StartProcessLogs() {
  if (logs_.joinable()) return;
  logs_ = std::jthread([this](std::stop_token stop) {
    try {
      ProcessLogs(stop);
    } catch (...) {
      log::Println("api: the log shipping thread failed");
    }
  });
}

Status Client::Attach(const std::string& name) {
  if (Hostname.empty()) return Fail("no server given");
  auto c = wirelace::client::NewWirelaceClient(Hostname, Port, name, "tcp", timings_.Transport);
  {
    std::lock_guard lock(mu_);
    if (c_) return {};
    c_ = c;
  }
  return c->ConnectTCP();
}

Status Client::EnsureTransport() {
  if (GetDT()) return {};
  {
    std::lock_guard lock(mu_);
    username_ = "system";
  }
  return Attach("system");
}

std::string Client::ScrambleKey() const {
  auto c = GetDT();
  return c ? c->TokenBytes() : std::string(16, '\0');
}

void Client::DropStale(WirelaceClient& c) {
  while (auto stale = c.Incoming.TryPop()) {
    log::VerbosePrintln("api: dropped a stale " + stale->ID + " before sending");
  }
}

Result<WirelaceBundle> Client::Exchange(const std::string& id, const std::string& payload,
                                        bool binary) {
  auto c = GetDT();
  if (!c) return Fail("Not connected");
  std::lock_guard exchange(exchange_);
  DropStale(*c);
  c->SendMessage(id, payload, binary);
  auto got = c->Incoming.PopFor(timings_.Reply);
  if (!got) return Fail("timeout");
  return std::move(*got);
}

Result<WirelaceBundle> Client::SessionExchange(const std::string& id, const std::string& fields) {
  if (auto st = EnsureTransport(); !st) return std::unexpected(st.error());
  std::string session;
  {
    std::lock_guard lock(mu_);
    if (session_.empty()) session_ = settings::APIPlaceholderSession.Get();
    session = session_;
  }
  return Exchange(id, session + fields, true);
}

std::pair<int, Status> Client::Login(const std::string& user, const std::string& password) {
  if (!GetDT()) {
    if (auto st = Attach(user); !st) return {500, st};
  }
  const std::string data = wirelace::crypt::YogoCrypt(user + ":" + password, ScrambleKey(), 3);
  SetSession("");
  auto reply = Exchange("LGN", data, true);
  int status = 500;
  if (reply) {
    log::VerbosePrintln("api: login reply " + reply->ID);
    if (reply->ID == "LOK" && reply->Payload.size() >= 33) {
      {
        std::lock_guard lock(mu_);
        session_ = reply->Payload.substr(0, 32);
        username_ = user;
        password_ = password;
      }
      {
        std::lock_guard lock(g_mu);
        g_motd = reply->Payload.substr(33);
      }
      settings::DONTLOG = settings::DONTLOGDEFAULT.load();
      authenticated_ = true;
      status = 200;
    } else if (reply->ID == "LOK" || reply->ID == "LFL") {
      status = 403;  // a LOK too short to hold a session counts as refused
    }
  }
  // The client that logged in is the process's client from now on.
  SetCONN(shared_from_this());
  return {status, {}};
}

Status Client::Register(const std::string& user, const std::string& password,
                        const std::string& firstName, const std::string& gender,
                        const std::string& dob, const std::string& cell,
                        const std::string& location) {
  if (!GetDT()) {
    if (auto st = Attach(user); !st) return st;
  }
  const std::string fields = user + ":" + password + ":" + firstName + ":" + gender + ":" + dob +
                             ":" + cell + ":" + location;
  const std::string data = wirelace::crypt::YogoCrypt(fields, ScrambleKey(), 3);
  SetSession("");
  auto reply = Exchange("REG", data, false);
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "LOK") {
    if (reply->Payload.size() < 33) return Fail("registration failed: invalid reply");
    std::lock_guard lock(mu_);
    session_ = reply->Payload.substr(0, 32);
    motd_ = reply->Payload.substr(33);
    return {};
  }
  if (reply->ID == "ERR") {
    log::VerbosePrintln("registration failed: " + reply->Payload);
    return Fail("registration failed: " + reply->Payload);
  }
  return {};
}

Status Client::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
  if (auto st = EnsureTransport(); !st) return st;
  std::string session;
  {
    std::lock_guard lock(mu_);
    if (session_.empty()) session_ = settings::APIPlaceholderSession.Get();
    session = session_;
  }
  const std::string data =
      wirelace::crypt::YogoCrypt(session + oldPassword + ":" + newPassword, ScrambleKey(), 3);
  auto reply = Exchange("CPR", data, true);
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "ERR") return Fail(reply->Payload);
  return {};
}

Status Client::GRCustomGroup(const std::string& id, const std::string& user,
                             const std::string& group) {
  auto reply = SessionExchange(id, user + ":" + group);
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "ERR") return Fail("i/o error");
  return {};
}

Status Client::GrantReadGroup(const std::string& u, const std::string& g) {
  return GRCustomGroup("GRG", u, g);
}
Status Client::GrantWriteGroup(const std::string& u, const std::string& g) {
  return GRCustomGroup("GWG", u, g);
}
Status Client::RevokeReadGroup(const std::string& u, const std::string& g) {
  return GRCustomGroup("RRG", u, g);
}
Status Client::RevokeWriteGroup(const std::string& u, const std::string& g) {
  return GRCustomGroup("RWG", u, g);
}

Result<std::string> Client::CustomUserQuery(const std::string& id, const std::string& user) {
  auto reply = SessionExchange(id, user);
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "UIO") return reply->Payload;
  if (reply->ID == "ERR") return Fail(reply->Payload);
  return std::string();
}

Result<std::string> Client::GetUserFirstName() { return CustomUserQuery("GFN", Username()); }
Result<std::string> Client::GetUserDOB() { return CustomUserQuery("GDB", Username()); }
Result<std::string> Client::GetUserGender() { return CustomUserQuery("GGD", Username()); }

std::pair<std::vector<filerecord::RemoteInstance>, Status> Client::GetRemoteInstances(
    const std::string& filter) {
  auto reply = SessionExchange("GRI", filter);
  if (!reply) return {{}, std::unexpected(reply.error())};
  if (reply->ID == "GRO") return {filerecord::RemoteInstancesFromJSON(reply->Payload), {}};
  if (reply->ID == "ERR") return {{}, Fail(reply->Payload)};
  return {{}, {}};
}

Status Client::CreateUpdateBug(const filerecord::BugReport& report) {
  auto reply = SessionExchange(report.DefectID < 1 ? "BGC" : "BGU", report.BSON());
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "ERR") return Fail(reply->Payload);
  return {};
}

std::pair<std::vector<filerecord::BugReport>, Status> Client::GetBugList(filerecord::BugType type) {
  auto reply =
      SessionExchange("BGL", std::string(1, static_cast<char>(static_cast<int64_t>(type) & 0xff)));
  if (!reply) return {{}, std::unexpected(reply.error())};
  if (reply->ID == "BLO") return {BugReportsFromJSON(reply->Payload), {}};
  if (reply->ID == "ERR") return {{}, Fail(reply->Payload)};
  return {{}, {}};
}

std::pair<filerecord::BugReport, Status> Client::GetBugByID(int64_t number) {
  filerecord::BugReport report;
  report.DefectID = number;
  auto reply = SessionExchange("BGF", report.BSON());
  if (!reply) return {report, std::unexpected(reply.error())};
  if (reply->ID == "ERR") return {report, Fail(reply->Payload)};
  report.UnBSON(reply->Payload);
  return {report, {}};
}

std::pair<std::string, Status> Client::GetRemoteToken(const std::string& host,
                                                      const std::string& port) {
  if (IsLocalHost(host)) {
    log::VerbosePrintln("====================== LOCAL CONNECT =====================");
    return {settings::APILocalAccessToken.Get(), {}};
  }
  auto reply = SessionExchange("RAR", host + ":" + port);
  if (!reply) return {{}, std::unexpected(reply.error())};
  if (reply->ID == "ERR") return {reply->Payload, Fail(reply->Payload)};
  return {reply->Payload, {}};
}

Status Client::AddMOTD(const std::string& text) {
  auto reply = SessionExchange("MTD", text);
  if (!reply) return std::unexpected(reply.error());
  log::Verbosef("in AddMOTD() %s, %s\n", reply->ID.c_str(), reply->Payload.c_str());
  if (reply->ID == "ERR") return Fail(reply->Payload);
  return {};
}

void Client::SubscribeChannel(const std::string& name) {
  if (auto c = GetDT()) c->SendMessage("SUB", name, true);
}

void Client::UnsubscribeChannel(const std::string& name) {
  if (auto c = GetDT()) c->SendMessage("USB", name, true);
}

std::pair<WirelaceBundle, Status> Client::SendAndWait(const std::string& id,
                                                      const std::string& payload,
                                                      const std::vector<std::string>& accepted) {
  auto reply = Exchange(id, payload, true);
  if (!reply) {
    if (reply.error().Message == "timeout") return {{}, Fail("timeout error")};
    return {{}, std::unexpected(reply.error())};
  }
  if (OneOf(reply->ID, accepted)) return {std::move(*reply), {}};
  return {std::move(*reply), Fail("Unexpected message")};
}

void Client::ProcessLogs(std::stop_token stop) {
  while (!stop.stop_requested() && TransportConnected()) {
    // A short wait, so that a lost connection or a stop ends the loop soon.
    auto entry = Messages.PopFor(std::chrono::milliseconds(100), stop);
    if (!entry) continue;
    if (auto st = EnsureTransport(); !st) {
      log::VerbosePrintln("api: cannot connect; log entry " + entry->req + " dropped");
      continue;
    }
    std::string session;
    {
      std::lock_guard lock(mu_);
      if (session_.empty()) session_ = settings::APIPlaceholderSession.Get();
      session = session_;
    }
    if (!TransportConnected()) {
      log::VerbosePrintln("api: not connected; log entry " + entry->req + " dropped");
      continue;
    }
    // Whatever comes back, or nothing, the entry is done.
    auto reply = Exchange(entry->req, session + ":" + entry->message, true);
    if (reply) {
      log::VerbosePrintln("api: log reply " + reply->ID);
    } else {
      log::VerbosePrintln("api: log " + entry->req + ": " + reply.error().Message);
    }
  }
}

void Client::Done() {
  auto c = GetDT();
  if (!c || !c->Connected()) return;
  c->SendMessage("BYE", "", false);
  std::this_thread::sleep_for(timings_.ByePause);
  c->Close();
}

Status NetworkInit(const std::string& host) {
  auto fresh = New(host, settings::ServerPort.Get());
  SetCONN(fresh);
  return fresh->Attach(utils::RandStringRunes(16));
}

bool IsConnected() {
  auto conn = CONN();
  if (!conn || !conn->TransportConnected()) {
    if (NetworkInit(DefaultHost())) settings::EBOOT = false;
    conn = CONN();
  }
  return conn && conn->TransportConnected();
}

}  // namespace gq::api
