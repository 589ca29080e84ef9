#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "utils/testing/wait_until.h"

namespace gq::api {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeService;
using utils::testing::WaitUntil;

const std::string kDBSession(32, 'D');

class AppDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    Timings t;
    t.Reply = 5s;
    t.Transport.ClosePause = 10ms;
    t.Transport.AfterConnect = 1ms;
    SetDefaultTimings(t);
    settings::APIInitialSession.Set(kDBSession);
    testsupport::ResetDatabaseTables();
    client = New("127.0.0.1", service.PortText());
    ASSERT_TRUE(client->Attach("tester"));
  }
  void TearDown() override {
    client.reset();
    SetDefaultTimings({});
    settings::APIInitialSession.Set("");
    settings::DBMaxStatementRows = 100'000;
    testsupport::ResetDatabaseTables();
  }
  int64_t Connect() {
    service.Reply("DBC", {"DCO", "", true});
    auto [h, st] = client->AppDatabaseConnect("DBC", "game", "sig");
    EXPECT_TRUE(st);
    return h;
  }
  std::vector<nlohmann::json> Drain(int64_t stmt) {
    std::vector<nlohmann::json> out;
    while (auto r = client->DBResultFetch(stmt)) out.push_back(*r);
    return out;
  }

  FakeService service;
  std::shared_ptr<Client> client;
};

TEST_F(AppDatabase, ConnectsGiveHandlesInTurn) {
  EXPECT_EQ(Connect(), 1);
  EXPECT_EQ(Connect(), 2);
  EXPECT_EQ(service.ReceivedWithID("DBC").back().Payload, kDBSession + ":game:sig");
  service.Reply("DBC", {"ERR", "refused", true});
  auto [h, st] = client->AppDatabaseConnect("DBC", "game", "sig");
  EXPECT_EQ(h, 2);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "i/o error");
  // A query on the refused connect's would-be handle is refused too.
  EXPECT_EQ(client->AppDatabaseQuery("DBQ", 3, "sig", "select").second.error().Message,
            "Invalid DB handle");
}

TEST_F(AppDatabase, QueriesRegisterTheirTableAndFileTheirRows) {
  const int64_t db = Connect();
  // An unknown handle still uses up a statement number.
  auto [bad, badSt] = client->AppDatabaseQuery("DBQ", 99, "sig", "select * from Scores");
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(badSt.error().Message, "Invalid DB handle");

  service.Reply("DBQ", {"DQO", R"([{"n":1,"who":"a:b"},{"n":2,"deep":[{"x":null}]}])", true});
  auto [stmt, st] = client->AppDatabaseQuery("DBQ", db, "sig", "select * from Scores");
  ASSERT_TRUE(st) << st.error().Message;
  EXPECT_EQ(stmt, 2);
  EXPECT_EQ(service.ReceivedWithID("DBQ").back().Payload,
            kDBSession + ":game:sig:select * from Scores");
  EXPECT_EQ(client->DBResultCount(stmt).first, 2);
  auto rows = Drain(stmt);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["who"], "a:b");
  EXPECT_EQ(rows[1]["deep"][0]["x"], nullptr);
  EXPECT_EQ(client->DBResultFetch(stmt).error().Message, "No more results");

  // The table a query names is where pushed rows go.
  struct Case {
    std::string query, table;
  };
  const Case cases[] = {{"INSERT into t2 values (1)", "t2"},
                        {"select 1", ""},
                        {"select * FROM high_scores", "high"},
                        {"select * from x", ""}};
  service.Reply("DBQ", {"DQO", "[]", true});
  for (const Case& c : cases) {
    auto [s, qs] = client->AppDatabaseQuery("DBQ", db, "sig", c.query);
    ASSERT_TRUE(qs);
    EXPECT_EQ(client->DBResultCount(s).first, 0);
    service.Push({"STI", "game:" + c.table + ":{\"t\":\"" + c.table + "\"}", true});
    EXPECT_TRUE(WaitUntil([&] { return client->DBResultCount(s).first == 1; })) << c.query;
    EXPECT_EQ((*client->DBResultFetch(s))["t"], c.table);
  }
}

TEST_F(AppDatabase, PushedRowsAppendAndMalformedOnesAreDropped) {
  const int64_t db = Connect();
  service.Reply("DBQ", {"DQO", R"([{"a":1}])", true});
  auto [stmt, st] = client->AppDatabaseQuery("DBQ", db, "sig", "select * from Scores");
  ASSERT_TRUE(st);
  const std::string pushes[] = {
      "game:Scores",                  // one ":" only
      "game:Scores:not json",         // does not decode
      "game:Scores:[1]",              // not a record
      "game:Other:{\"x\":1}",         // not registered
      "game:Scores:{\"b\":\"x:y\"}",  // the one that counts
  };
  for (const auto& p : pushes) service.Push({"STI", p, true});
  ASSERT_TRUE(WaitUntil([&] { return client->DBResultCount(stmt).first == 2; }));
  auto rows = Drain(stmt);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["a"], 1);
  EXPECT_EQ(rows[1]["b"], "x:y");

  client->DBResultDone(stmt);
  EXPECT_EQ(client->DBResultCount(stmt).second.error().Message, "No such statement handle");
  EXPECT_EQ(client->DBResultFetch(stmt).error().Message, "No such statement handle");
  service.Push({"STI", "game:Scores:{\"c\":3}", true});
  EXPECT_TRUE(WaitUntil([&] { return client->DBResultCount(stmt).first == 1; }));

  client->DBUnsubscribeALL();
  EXPECT_EQ(client->DBResultCount(stmt).first, 1);  // held rows stay readable
  service.Push({"STI", "game:Scores:{\"d\":4}", true});
  service.Push({"STI", "game:Scores", true});
  // A later bundle shows the pushes were read; the dropped row never arrives.
  service.Reply("KVR", {"GKO", "v", true});
  EXPECT_EQ(client->GetKeyValue("KVR", "k").first, "v");
  EXPECT_EQ(client->DBResultCount(stmt).first, 1);
}

TEST_F(AppDatabase, RowsPushedDuringTheWaitAreFiledBeforeTheAnswer) {
  const int64_t db = Connect();
  service.Replies("DBQ", {{"STI", "game:Scores:{\"pushed\":true}", true},
                          {"DQO", R"([{"answer":1},{"answer":2},)", true}});
  auto [stmt, st] = client->AppDatabaseQuery("DBQ", db, "sig", "select * from Scores");
  EXPECT_EQ(stmt, 1);
  ASSERT_FALSE(st);  // the answer is cut short: what decoded stays
  auto rows = Drain(stmt);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["pushed"], true);
  EXPECT_EQ(rows[1]["answer"], 1);
  EXPECT_EQ(rows[2]["answer"], 2);
}

TEST_F(AppDatabase, PushedRowsStopAtTheCap) {
  settings::DBMaxStatementRows = 3;
  const int64_t db = Connect();
  service.Reply("DBQ", {"DQO", R"([{"a":1},{"a":2}])", true});
  auto [stmt, st] = client->AppDatabaseQuery("DBQ", db, "sig", "select * from Scores");
  ASSERT_TRUE(st);
  for (int i = 0; i < 5; ++i)
    service.Push({"STI", "game:Scores:{\"p\":" + std::to_string(i) + "}", true});
  service.Reply("KVR", {"GKO", "v", true});
  EXPECT_EQ(client->GetKeyValue("KVR", "k").first, "v");
  EXPECT_EQ(client->DBResultCount(stmt).first, 3);
}

TEST_F(AppDatabase, KeyValuesAndLogs) {
  service.Reply("KVR", {"GKO", "42", true});
  service.Reply("KVW", {"KVO", "", true});
  EXPECT_EQ(client->GetKeyValue("KVR", "score").first, "42");
  EXPECT_EQ(service.ReceivedWithID("KVR").back().Payload, kDBSession + ":score");
  EXPECT_TRUE(client->SetKeyValue("KVW", "score", "43"));
  EXPECT_EQ(service.ReceivedWithID("KVW").back().Payload, kDBSession + ":score:43");
  service.Reply("KVR", {"ERR", "no such key", true});
  auto [v, st] = client->GetKeyValue("KVR", "x");
  EXPECT_EQ(v, "");
  EXPECT_EQ(st.error().Message, "no such key");

  EXPECT_TRUE(client->LogMessage("LOG", "hello"));
  EXPECT_TRUE(client->Messages.Size() == 0);

  // A transport that is there but not connected: nothing is sent.
  client->GetDT()->Close();
  const std::size_t before = service.Received().size();
  auto [none, noneSt] = client->GetKeyValue("KVR", "score");
  EXPECT_EQ(none, "");
  EXPECT_TRUE(noneSt);
  EXPECT_TRUE(client->SetKeyValue("KVW", "a", "b"));
  EXPECT_EQ(service.Received().size(), before);
}

TEST_F(AppDatabase, TheLogThreadEndsOnDisconnectAndOnStop) {
  service.Reply("LOG", {"LOK", "", true});
  client->StartProcessLogs();
  ASSERT_TRUE(client->Messages.TryPush(LogMessage{"LOG", "one"}));
  ASSERT_TRUE(WaitUntil([&] { return service.ReceivedWithID("LOG").size() == 1; }));
  EXPECT_EQ(service.ReceivedWithID("LOG")[0].Payload, kDBSession + ":one");
  // The owner stops and joins it while it waits on an empty queue.
  client->Shutdown();

  auto other = New("127.0.0.1", service.PortText());
  ASSERT_TRUE(other->Attach("tester"));
  std::jthread loop([&] { other->ProcessLogs(); });
  other->GetDT()->Close();
  loop.join();  // ends on its own once the transport is gone
}

}  // namespace
}  // namespace gq::api
