// The application database (connect, query, pushed rows, result reading), the key-value store
// and the log entry of the client.

#include <re2/re2.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "api/client.h"
#include "core/settings/network.h"
#include "log/log.h"

namespace gq::api {
namespace {

using json = nlohmann::json;

// The statement tables, guarded by stm. It is held only while a table or counter is touched.
struct Tables {
  std::mutex stm;
  std::map<int64_t, std::string> handlemap;
  std::map<int64_t, std::deque<json>> stmtmap;
  std::map<std::string, int64_t> appnametostmtid;
  std::set<int64_t> capped;  // statements whose dropped rows were logged
  int64_t dbhandle = 0;
  int64_t stmthandle = 0;
};

Tables& T() {
  static Tables t;
  return t;
}

constexpr std::size_t kMaxDepth = 64;

// Builds JSON values from parser events without recursion. In array mode every complete
// element of the top-level array is kept as it finishes, so what decoded before an error stays.
class RowBuilder : public nlohmann::json_sax<json> {
 public:
  explicit RowBuilder(bool arrayMode) : array_(arrayMode) {}

  std::vector<json> Rows;
  std::string Error;

  bool null() override { return Value(nullptr); }
  bool boolean(bool v) override { return Value(v); }
  bool number_integer(number_integer_t v) override { return Value(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Value(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Value(v); }
  bool string(string_t& v) override { return Value(v); }
  bool binary(binary_t&) override { return Fault("binary value"); }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& k) override {
    keys_.back() = k;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override {
    if (array_ && !top_) {
      top_ = true;  // the list of records itself
      return true;
    }
    return Open(json::array());
  }
  bool end_array() override {
    if (array_ && stack_.empty()) return true;
    return Close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return Fault(e.what());
  }

 private:
  bool Fault(std::string why) {
    if (Error.empty()) Error = std::move(why);
    return false;
  }
  bool Open(json container) {
    if (array_ && !top_) return Fault("not a list of records");
    if (stack_.size() >= kMaxDepth) return Fault("nested too deeply");
    if (stack_.empty() && !container.is_object()) return Fault("a record is not an object");
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    json done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    if (stack_.empty()) {
      Rows.push_back(std::move(done));
      return true;
    }
    return Put(std::move(done));
  }
  bool Value(json v) {
    if (stack_.empty()) return Fault("a record is not an object");
    return Put(std::move(v));
  }
  bool Put(json v) {
    json& into = stack_.back();
    if (into.is_object()) {
      into[keys_.back()] = std::move(v);
    } else {
      into.push_back(std::move(v));
    }
    return true;
  }

  const bool array_;
  bool top_ = false;
  std::vector<json> stack_;
  std::vector<std::string> keys_;
};

// Appends rows to a statement's list, up to the row cap; the rest are dropped with one log line.
void Append(Tables& t, int64_t stmt, std::vector<json> rows) {
  auto& list = t.stmtmap[stmt];
  const auto cap = static_cast<std::size_t>(std::max<int64_t>(0, settings::DBMaxStatementRows));
  for (auto& row : rows) {
    if (list.size() >= cap) {
      if (t.capped.insert(stmt).second) {
        log::Printf("api: statement %lld holds %zu rows; further rows are dropped",
                    static_cast<long long>(stmt), cap);
      }
      return;
    }
    list.push_back(std::move(row));
  }
}

const RE2& ReTable() {
  static const RE2 re("(?i)(FROM|INTO) ([a-z][a-z0-9]+)");
  return re;
}

}  // namespace

namespace testsupport {
void ResetDatabaseTables() {
  Tables& t = T();
  std::lock_guard lock(t.stm);
  t.handlemap.clear();
  t.stmtmap.clear();
  t.appnametostmtid.clear();
  t.capped.clear();
  t.dbhandle = 0;
  t.stmthandle = 0;
}
}  // namespace testsupport

std::pair<int64_t, Status> Client::AppDatabaseConnect(const std::string& id, const std::string& app,
                                                      const std::string& signature) {
  Tables& t = T();
  auto current = [&] {
    std::lock_guard lock(t.stm);
    return t.dbhandle;
  };
  if (auto st = EnsureTransport(); !st) return {-1, st};
  auto reply = SessionExchange(id, ":" + app + ":" + signature);
  if (!reply) return {current(), std::unexpected(reply.error())};
  log::Verbosef("AppDatabaseConnect reply %s %s\n", reply->ID.c_str(), reply->Payload.c_str());
  if (reply->ID == "DCO") {
    std::lock_guard lock(t.stm);
    const int64_t handle = ++t.dbhandle;
    t.handlemap[handle] = app;
    return {handle, {}};
  }
  if (reply->ID == "ERR") return {current(), Fail("i/o error")};
  return {current(), {}};
}

std::pair<int64_t, Status> Client::AppDatabaseQuery(const std::string& id, int64_t handle,
                                                    const std::string& signature,
                                                    const std::string& query) {
  if (auto c = GetDT()) c->SetCustomHandler("STI", &Client::HandleSTI);
  std::string table;
  (void)RE2::PartialMatch(query, ReTable(), static_cast<void*>(nullptr), &table);
  Tables& t = T();
  int64_t stmt = 0;
  std::string app;
  {
    std::lock_guard lock(t.stm);
    stmt = ++t.stmthandle;
    auto it = t.handlemap.find(handle);
    if (it == t.handlemap.end()) return {-1, Fail("Invalid DB handle")};
    app = it->second;
    t.appnametostmtid[app + "." + table] = stmt;
  }
  if (auto st = EnsureTransport(); !st) return {-1, st};
  if (auto c = GetDT()) c->SetCustomHandler("STI", &Client::HandleSTI);
  auto reply = SessionExchange(id, ":" + app + ":" + signature + ":" + query);
  if (!reply) return {-1, std::unexpected(reply.error())};
  log::Verbosef("AppDatabaseQuery reply %s %s\n", reply->ID.c_str(), reply->Payload.c_str());
  if (reply->ID == "DQO") {
    RowBuilder rows(true);
    const bool ok = json::sax_parse(reply->Payload, &rows);
    {
      std::lock_guard lock(t.stm);
      Append(t, stmt, std::move(rows.Rows));
    }
    if (!ok) return {stmt, Fail(rows.Error.empty() ? "invalid JSON" : rows.Error)};
    return {stmt, {}};
  }
  if (reply->ID == "ERR") return {-1, Fail(reply->Payload)};
  return {-1, {}};
}

void Client::HandleSTI(WirelaceClient&, const WirelaceBundle& bundle) {
  log::VerbosePrintln("Got a table update");
  const std::string& p = bundle.Payload;
  const std::size_t a = p.find(':');
  if (a == std::string::npos) return;
  const std::size_t b = p.find(':', a + 1);
  if (b == std::string::npos) return;
  const std::string name = p.substr(0, a) + "." + p.substr(a + 1, b - a - 1);
  RowBuilder row(false);
  if (!json::sax_parse(std::string_view(p).substr(b + 1), &row) || row.Rows.size() != 1) {
    log::VerbosePrintln(row.Error.empty() ? "not one record" : row.Error);
    return;
  }
  log::VerbosePrintln("Check for update to " + name);
  Tables& t = T();
  std::lock_guard lock(t.stm);
  auto it = t.appnametostmtid.find(name);
  if (it == t.appnametostmtid.end()) return;
  log::Verbosef("Added record to stmt handle %lld\n", static_cast<long long>(it->second));
  Append(t, it->second, std::move(row.Rows));
}

std::pair<int64_t, Status> Client::DBResultCount(int64_t stmt) {
  Tables& t = T();
  std::lock_guard lock(t.stm);
  auto it = t.stmtmap.find(stmt);
  if (it == t.stmtmap.end()) return {0, Fail("No such statement handle")};
  return {static_cast<int64_t>(it->second.size()), {}};
}

Result<DBRecord> Client::DBResultFetch(int64_t stmt) {
  log::Verbosef("Fetching records for stmtid = %lld\n", static_cast<long long>(stmt));
  Tables& t = T();
  std::lock_guard lock(t.stm);
  auto it = t.stmtmap.find(stmt);
  if (it == t.stmtmap.end()) {
    log::VerbosePrintln("no handle");
    return Fail("No such statement handle");
  }
  if (it->second.empty()) {
    log::VerbosePrintln("no results for handle");
    return Fail("No more results");
  }
  json row = std::move(it->second.front());
  it->second.pop_front();
  return row;
}

void Client::DBResultDone(int64_t stmt) {
  Tables& t = T();
  std::lock_guard lock(t.stm);
  t.stmtmap.erase(stmt);
  t.capped.erase(stmt);
}

void Client::DBUnsubscribeALL() {
  Tables& t = T();
  std::vector<std::string> names;
  {
    std::lock_guard lock(t.stm);
    for (const auto& [name, stmt] : t.appnametostmtid) names.push_back(name);
    t.appnametostmtid.clear();
  }
  if (auto c = GetDT()) {
    for (const std::string& name : names) {
      if (c->HasSubscription("#" + name)) (void)c->UnsubscribeChannel("#" + name);
    }
  }
}

std::pair<std::string, Status> Client::GetKeyValue(const std::string& id, const std::string& key) {
  if (auto st = EnsureTransport(); !st) return {"", st};
  const std::string session = FilledSession();
  if (!TransportConnected()) return {"", {}};
  auto reply = Exchange(id, session + ":" + key, true);
  if (!reply) {
    log::VerbosePrintln("timeout");
    return {"", std::unexpected(reply.error())};
  }
  log::Verbosef("GetKeyValue reply %s %s\n", reply->ID.c_str(), reply->Payload.c_str());
  if (reply->ID == "GKO") return {reply->Payload, {}};
  if (reply->ID == "ERR") return {"", Fail(reply->Payload)};
  return {"", {}};
}

Status Client::SetKeyValue(const std::string& id, const std::string& key,
                           const std::string& value) {
  if (auto st = EnsureTransport(); !st) return st;
  const std::string session = FilledSession();
  if (!TransportConnected()) return {};
  log::Verbosef("SetKeyValue %s %s %s\n", id.c_str(), key.c_str(), value.c_str());
  auto reply = Exchange(id, session + ":" + key + ":" + value, true);
  if (!reply) return std::unexpected(reply.error());
  log::Verbosef("SetKeyValue reply %s %s\n", reply->ID.c_str(), reply->Payload.c_str());
  if (reply->ID == "ERR") return Fail(reply->Payload);
  return {};
}

Status Client::LogMessage(const std::string&, const std::string&) { return {}; }

}  // namespace gq::api
