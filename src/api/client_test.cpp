#include "api/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "api/sync_adapter.h"
#include "api/testing/fake_service.h"
#include "core/settings/network.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "utils/testing/wait_until.h"
#include "wirelace/crypt/yogo_crypt.h"

namespace gq::api {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeService;
using utils::testing::WaitUntil;

const std::string kSession(32, 'S');
const std::string kPlaceholder(32, 'P');
const std::string kToken = "0123456789abcdef";

class ApiClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Timings t;
    t.Reply = 5s;
    t.ByePause = 10ms;
    t.Transport.ClosePause = 10ms;
    t.Transport.AfterConnect = 1ms;
    SetDefaultTimings(t);
    settings::APIInitialSession.Set(kSession);
    settings::APIPlaceholderSession.Set(kPlaceholder);
    settings::APILocalAccessToken.Set("feedfacefeedface");
    settings::ServerPort.Set(service.PortText());
  }
  void TearDown() override {
    SetCONN(nullptr);
    SetDefaultTimings({});
    settings::APIInitialSession.Set("");
    settings::APIPlaceholderSession.Set("");
    settings::APILocalAccessToken.Set("");
    settings::ServerPort.Set(":6581");
  }
  std::shared_ptr<Client> Connected() {
    auto c = New("127.0.0.1", service.PortText());
    EXPECT_TRUE(c->Attach("tester"));
    return c;
  }
  void ShortReplies() {
    Timings t = DefaultTimings();
    t.Reply = 50ms;
    SetDefaultTimings(t);
  }

  FakeService service;
};

TEST_F(ApiClient, LoginRepliesGiveStatusSessionAndMessageOfTheDay) {
  struct Case {
    std::string id, payload;
    int status;
    std::string session, motd;
  };
  const std::string s32 = std::string(16, 'a') + std::string(16, 'b');
  const Case cases[] = {
      {"LOK", s32 + "#hello", 200, s32, "hello"},
      {"LOK", s32 + "#", 200, s32, ""},
      {"LOK", s32, 403, "", ""},  // too short to carry a session and its separator
      {"LFL", "", 403, "", ""},
      {"ERR", "nope", 500, "", ""},
  };
  for (const Case& c : cases) {
    service.Reply("LGN", {c.id, c.payload, true});
    auto client = New("127.0.0.1", service.PortText());
    auto [status, st] = client->Login("alice", "pw");
    EXPECT_TRUE(st) << c.id;
    EXPECT_EQ(status, c.status) << c.id << " " << c.payload.size();
    EXPECT_EQ(client->Session(), c.session);
    EXPECT_EQ(client->IsAuthenticated(), c.status == 200);
    EXPECT_EQ(CONN(), client);
    if (c.status == 200) {
      EXPECT_EQ(GetMOTD(), c.motd);
      EXPECT_EQ(client->Username(), "alice");
    }
  }
  // The login scrambles exactly "user:password" with the connection token, period 3.
  auto sent = service.ReceivedWithID("LGN");
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0].Binary);
  EXPECT_EQ(wirelace::crypt::YogoCrypt(sent[0].Payload, kToken, 3), "alice:pw");
}

TEST_F(ApiClient, AFailedLoginEmptiesTheSessionAndTheNextRequestCarriesThePlaceholder) {
  service.Reply("LGN", {"LFL", "", true});
  service.Reply("GFN", {"UIO", "Alice", true});
  auto client = New("127.0.0.1", service.PortText());
  EXPECT_EQ(client->Login("alice", "pw").first, 403);
  auto name = client->GetUserFirstName();
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "Alice");
  auto sent = service.ReceivedWithID("GFN");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Payload, kPlaceholder + "system");
}

TEST_F(ApiClient, RegisterIsTextAndEveryOtherRequestBinary) {
  service.Reply("REG", {"ERR", "taken", true});
  service.Reply("GRG", {"ERR", "x", true});
  auto client = Connected();
  auto reg = client->Register("bob", "pw", "Bob", "m", "2000", "1", "here");
  ASSERT_FALSE(reg);
  EXPECT_EQ(reg.error().Message, "registration failed: taken");
  auto grp = client->GrantReadGroup("bob", "staff");
  ASSERT_FALSE(grp);
  EXPECT_EQ(grp.error().Message, "i/o error");
  client->Done();
  for (const auto& b : service.Received()) {
    const bool text = b.ID == "REG" || b.ID == "BYE" || b.ID == "QCK";
    EXPECT_EQ(b.Binary, !text) << b.ID;
  }
  // Register's first reply is the invalid LOK: treated as refused.
  service.Reply("REG", {"LOK", "short", true});
  auto again = Connected()->Register("bob", "pw", "", "", "", "", "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "registration failed: invalid reply");
}

TEST_F(ApiClient, BugRequestsPickTheirIdsAndPayloads) {
  service.Reply("BGL", {"BLO", R"([{"DefectID": 7, "Summary": "s"}])", true});
  service.Reply("BGC", {"BOK", "", true});
  service.Reply("BGU", {"ERR", "locked", true});
  auto client = Connected();
  for (int64_t id : {-1, 0, 1, 5}) {
    filerecord::BugReport r;
    r.DefectID = id;
    EXPECT_EQ(client->CreateUpdateBug(r).has_value(), id < 1) << id;
  }
  EXPECT_EQ(service.ReceivedWithID("BGC").size(), 2u);
  EXPECT_EQ(service.ReceivedWithID("BGU").size(), 2u);
  auto [list, st] = client->GetBugList(filerecord::BT_FEATURE);
  EXPECT_TRUE(st);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DefectID, 7);
  EXPECT_EQ(list[0].Summary, "s");
  EXPECT_EQ(service.ReceivedWithID("BGL")[0].Payload, kSession + std::string(1, '\1'));
}

TEST_F(ApiClient, LocalTokensNeedAnIPv4LiteralOrLocalhost) {
  struct Case {
    const char* host;
    bool local;
  };
  const Case cases[] = {{"10.0.0.5", true},          {"192.168.1.2", true},
                        {"127.0.0.1", true},         {"localhost", true},
                        {"172.16.0.1", false},       {"localhost2", false},
                        {"10.evil.example", false},  {"192.168.1.256", false},
                        {"192.168.evil.com", false}, {"1.2.3.4", false}};
  for (const Case& c : cases) EXPECT_EQ(IsLocalHost(c.host), c.local) << c.host;

  ShortReplies();
  auto client = Connected();
  auto [token, st] = client->GetRemoteToken("10.0.0.5", "80");
  EXPECT_TRUE(st);
  EXPECT_EQ(token, "feedfacefeedface");
  EXPECT_TRUE(service.ReceivedWithID("RAR").empty());
  (void)client->GetRemoteToken("10.evil.example", "80");
  EXPECT_EQ(service.ReceivedWithID("RAR").size(), 1u);
}

TEST_F(ApiClient, SendAndWaitErrors) {
  auto offline = New("127.0.0.1", service.PortText());
  auto [none, notConnected] = offline->SendAndWait("VUP", "x", {"VUO"});
  ASSERT_FALSE(notConnected);
  EXPECT_EQ(notConnected.error().Message, "Not connected");
  EXPECT_TRUE(service.Received().empty());

  ShortReplies();
  service.Reply("VUP", {"ERR", "denied", true});
  auto client = Connected();
  auto [reply, unexpected] = client->SendAndWait("VUP", "x", {"VUO"});
  ASSERT_FALSE(unexpected);
  EXPECT_EQ(unexpected.error().Message, "Unexpected message");
  EXPECT_EQ(reply.ID, "ERR");
  auto [empty, timeout] = client->SendAndWait("VPU", "x", {"VPO"});
  ASSERT_FALSE(timeout);
  EXPECT_EQ(timeout.error().Message, "timeout error");
  EXPECT_TRUE(empty.ID.empty());
}

TEST_F(ApiClient, NoExchangeTakesAnotherOnesReply) {
  auto client = Connected();
  // An unasked bundle waits on Incoming: the next exchange drops it rather than take it.
  service.Push({"XYZ", "unasked", true});
  ASSERT_TRUE(WaitUntil([&] { return client->GetDT()->Incoming.Size() == 1; }));
  service.Reply("VUP", {"VUO", "mine", true});
  auto [reply, st] = client->SendAndWait("VUP", "x", {"VUO"});
  EXPECT_TRUE(st);
  EXPECT_EQ(reply.Payload, "mine");

  // Exchanges from many threads each get the answer to their own request.
  service.ReplyWith("ECH", [](const wirelace::WirelaceBundle& b) {
    std::this_thread::sleep_for(2ms);
    return std::optional<wirelace::WirelaceBundle>({"ECO", b.Payload, true});
  });
  std::atomic<int> right{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        auto [r, s] = client->SendAndWait("ECH", std::to_string(i), {"ECO"});
        if (s && r.Payload == std::to_string(i)) ++right;
      });
    }
  }
  EXPECT_EQ(right.load(), 8);
}

TEST_F(ApiClient, DoneSaysGoodbyeThenClosesAndNeverDials) {
  auto client = Connected();
  client->Done();
  auto bye = service.ReceivedWithID("BYE");
  ASSERT_EQ(bye.size(), 1u);
  EXPECT_FALSE(bye[0].Binary);
  EXPECT_TRUE(bye[0].Payload.empty());
  EXPECT_TRUE(WaitUntil([&] { return service.OpenConnections() == 0; }));

  const int before = service.Connections();
  New("127.0.0.1", service.PortText())->Done();
  client->Done();
  EXPECT_EQ(service.Connections(), before);
  EXPECT_EQ(service.ReceivedWithID("BYE").size(), 1u);
}

TEST_F(ApiClient, NetworkInitReplacesAndClosesTheOldClientAndNeverDialsAnEmptyHost) {
  ASSERT_TRUE(NetworkInit("127.0.0.1"));
  auto first = CONN();
  ASSERT_TRUE(first->TransportConnected());
  EXPECT_EQ(first->Username(), "system");
  EXPECT_EQ(service.ReceivedWithID("QCK")[0].Payload.size(), 16u);
  ASSERT_TRUE(NetworkInit("127.0.0.1"));
  EXPECT_NE(CONN(), first);
  EXPECT_FALSE(first->GetDT()->SpoolerRunning());

  auto offline = NetworkInit("");
  ASSERT_FALSE(offline);
  EXPECT_EQ(service.Connections(), 2);
  SetDefaultHost("");
  EXPECT_FALSE(IsConnected());
  EXPECT_EQ(service.Connections(), 2);
}

TEST_F(ApiClient, TheSynchroniserPublishesThroughCONN) {
  service.Reply("VUP", {"VUO", "", true});
  ASSERT_TRUE(NetworkInit("127.0.0.1"));
  auto adapter = NewSyncAdapter();
  EXPECT_EQ(adapter->Session(), kSession);
  const std::string payload = kSession + ":key:x:42";
  auto reply =
      adapter->SendAndWait("VUP", syncmanager::Bytes(payload.begin(), payload.end()), {"VUO"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->ID, "VUO");
  EXPECT_EQ(service.ReceivedWithID("VUP")[0].Payload, payload);
}

// Log entries go out one exchange each, under the session; a log waiting for its reply holds
// the exchange, so another caller's request never loses its answer to it. The loop ends with
// the connection.
TEST_F(ApiClient, ProcessLogsShipsEntriesOneExchangeAtATime) {
  Timings t = DefaultTimings();
  t.Reply = 300ms;
  SetDefaultTimings(t);
  service.Reply("LGA", {"LGK", "", true});
  service.Reply("ASK", {"ANS", "yours", true});
  auto c = Connected();
  c->Messages.TryPush(LogMessage{"LGA", "first"});
  c->Messages.TryPush(LogMessage{"LGS", "slow"});  // never answered
  std::jthread logs([c](std::stop_token st) { c->ProcessLogs(st); });
  ASSERT_TRUE(WaitUntil([&] { return !service.ReceivedWithID("LGS").empty(); }));
  auto first = service.ReceivedWithID("LGA");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Payload, kSession + ":first");
  EXPECT_TRUE(first[0].Binary);

  auto [reply, st] = c->SendAndWait("ASK", "", {"ANS"});
  ASSERT_TRUE(st) << st.error().Message;
  EXPECT_EQ(reply.Payload, "yours");

  service.Hangup();
  ASSERT_TRUE(WaitUntil([&] { return !c->TransportConnected(); }));
  logs.join();  // ends by itself once the connection is gone
  c->Messages.TryPush(LogMessage{"LGA", "late"});
  c->ProcessLogs();
  EXPECT_EQ(c->Messages.Size(), 1u) << "nothing is taken while not connected";
}

}  // namespace
}  // namespace gq::api
