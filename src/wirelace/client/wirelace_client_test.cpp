#include "wirelace/client/wirelace_client.h"

#include <gtest/gtest.h>

#include "api/testing/fake_service.h"
#include "utils/testing/wait_until.h"

namespace gq::wirelace::client {
namespace {

using namespace std::chrono_literals;
using api::testsupport::FakeService;
using utils::testing::HoldsFor;
using utils::testing::WaitUntil;

Timings Quick() {
  Timings t;
  t.Welcome = 5s;
  t.ClosePause = 10ms;
  t.AfterConnect = 1ms;
  return t;
}

std::shared_ptr<WirelaceClient> Make(FakeService& s, Timings t = Quick()) {
  return NewWirelaceClient("127.0.0.1", s.PortText(), "tester", "tcp", std::move(t));
}

TEST(WirelaceClient, HelloAndWelcomeSetConnectedAndOnlyA16ByteWCMSetsToken) {
  struct Case {
    std::string id, payload;
    bool token;
  };
  for (const Case& c : {Case{"WCM", "0123456789abcdef", true}, Case{"WCM", "short", false},
                        Case{"POG", "0123456789abcdef", false}}) {
    FakeService s;
    s.SetWelcome(c.id, c.payload);
    auto client = Make(s);
    ASSERT_TRUE(client->ConnectTCP()) << c.id;
    EXPECT_TRUE(client->Connected());
    auto hello = s.ReceivedWithID("QCK");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0].Payload, "tester");
    EXPECT_FALSE(hello[0].Binary);
    EXPECT_EQ(client->TokenBytes(), c.token ? c.payload : std::string(16, '\0')) << c.payload;
  }
}

TEST(WirelaceClient, NoWelcomeIsTimeoutAndAFailedDialLeavesNothingQueued) {
  FakeService s;
  s.SetWelcome("", "");
  Timings t = Quick();
  t.Welcome = 50ms;
  auto client = Make(s, t);
  auto st = client->ConnectTCP();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Timeout");

  // A port nobody listens on: the dial fails, no spooler runs, and sending drops the bundle
  // instead of filling a queue that nothing writes.
  int port = s.Port();
  auto dead = NewWirelaceClient("127.0.0.1", ":1", "x", "tcp", Quick());
  EXPECT_FALSE(dead->ConnectTCP());
  EXPECT_TRUE(dead->OK());
  EXPECT_FALSE(dead->SpoolerRunning());
  dead->SendMessage("VUP", "x", true);
  EXPECT_EQ(dead->Outgoing.Size(), 0u);
  auto wait = dead->SendMessageAndCatchResponses("VUP", "x", true, "VUO", "ERR", 20ms);
  ASSERT_FALSE(wait);
  EXPECT_EQ(wait.error().Message, "timeout");
  (void)port;
}

TEST(WirelaceClient, ControlMessagesChangeTheTableAnswerZZZAndCloseOnCLS) {
  FakeService s;
  auto client = Make(s);
  ASSERT_TRUE(client->ConnectTCP());
  s.Push({"RCV", "news,chat", false});
  ASSERT_TRUE(WaitUntil([&] { return client->HasSubscription("chat"); }));
  EXPECT_TRUE(client->HasSubscription("news"));
  s.Push({"IGN", "chat,unknown", false});
  ASSERT_TRUE(WaitUntil([&] { return !client->HasSubscription("chat"); }));
  EXPECT_EQ(client->Subscriptions(), std::vector<std::string>{"news"});

  s.Push({"ZZZ", "", false});
  ASSERT_TRUE(WaitUntil([&] { return !s.ReceivedWithID("PIG").empty(); }));
  EXPECT_EQ(s.ReceivedWithID("PIG")[0].Payload, ".");
  EXPECT_EQ(client->Incoming.Size(), 0u);

  s.Push({"CLS", "", false});
  ASSERT_TRUE(WaitUntil([&] { return !client->SpoolerRunning(); }));
  EXPECT_FALSE(client->Connected());
  EXPECT_TRUE(WaitUntil([&] { return s.OpenConnections() == 0; }));
}

TEST(WirelaceClient, FifteenSecondsOfSilenceSendOnePing) {
  FakeService s;
  std::atomic<int64_t> offset{0};
  Timings t = Quick();
  t.Now = [&] { return SteadyClock::now() + std::chrono::seconds(offset.load()); };
  auto client = Make(s, t);
  ASSERT_TRUE(client->ConnectTCP());
  EXPECT_TRUE(HoldsFor([&] { return s.ReceivedWithID("PIG").empty(); }));
  offset = 16;
  ASSERT_TRUE(WaitUntil([&] { return s.ReceivedWithID("PIG").size() == 1; }));
  EXPECT_TRUE(HoldsFor([&] { return s.ReceivedWithID("PIG").size() == 1; }, 200ms));
}

TEST(WirelaceClient, DispatchGoesToRequesterThenHandlerThenIncoming) {
  FakeService s;
  s.Reply("ASK", {"ANS", "for the requester", true});
  auto client = Make(s);
  ASSERT_TRUE(client->ConnectTCP());
  std::atomic<int> handled{0};
  client->SetCustomHandler("STI", [&](WirelaceClient&, const WirelaceBundle& b) {
    if (b.Payload == "row") ++handled;
  });
  client->SetCustomHandler("ANS", [&](WirelaceClient&, const WirelaceBundle&) { handled += 100; });

  auto got = client->SendMessageAndCatchResponses("ASK", "", true, "ANS", "ERR", 5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Payload, "for the requester");
  s.Push({"STI", "row", true});
  s.Push({"OTH", "left", true});
  ASSERT_TRUE(WaitUntil([&] { return client->Incoming.Size() == 1; }));
  EXPECT_EQ(handled.load(), 1);
  EXPECT_EQ(client->Incoming.TryPop()->ID, "OTH");

  // A control id never reaches a requester.
  auto control = client->SendMessageAndCatchResponses("NOP", "", true, "RCV", "ERR", 10ms);
  s.Push({"RCV", "x", false});
  ASSERT_FALSE(control);
  EXPECT_TRUE(WaitUntil([&] { return client->HasSubscription("x"); }));
}

TEST(WirelaceClient, ACaughtWaitEndsInTimeoutOrTheErrorText) {
  FakeService s;
  s.Reply("BAD", {"ERR", "no such thing", false});
  auto client = Make(s);
  ASSERT_TRUE(client->ConnectTCP());
  auto err = client->SendMessageAndCatchResponses("BAD", "", true, "OKK", "ERR", 5s);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message, "no such thing");
  auto silent = client->SendMessageAndCatchResponses("NON", "", true, "OKK", "ERR", 20ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().Message, "timeout");
}

TEST(WirelaceClient, SubscriptionTableErrors) {
  auto client = NewWirelaceClient("127.0.0.1", ":1", "x", "tcp");
  EXPECT_TRUE(client->SubscribeChannel("a"));
  auto again = client->SubscribeChannel("a");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "Already subscribed");
  EXPECT_TRUE(client->UnsubscribeChannel("a"));
  auto gone = client->UnsubscribeChannel("a");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message, "Not subscribed");
}

TEST(WirelaceClient, AFullIncomingQueueDropsItsOldestEntry) {
  auto client = NewWirelaceClient("127.0.0.1", ":1", "x", "tcp");
  for (std::size_t i = 0; i < kQueueCapacity + 2; ++i) {
    client->HandleMsg({"N" + std::to_string(i % 10) + "x", std::to_string(i), true});
  }
  EXPECT_EQ(client->Incoming.Size(), kQueueCapacity);
  EXPECT_EQ(client->Incoming.TryPop()->Payload, "2");
}

// The single-thread mode: the owner's calls do all the talking; a lost line asks for a
// reconnect, and connecting again greets anew.
TEST(WirelaceModes, SingleThreadOwnerDrivesTheStepsAndSeesALostLine) {
  FakeService s;
  s.Reply("ASK", {"ANS", "answer", true});
  auto client = Make(s);
  EXPECT_FALSE(client->ClientSenderSingle()) << "no connection yet";
  ASSERT_TRUE(client->ConnectSingle());
  EXPECT_TRUE(client->Connected());
  EXPECT_FALSE(client->SpoolerRunning());
  client->SendMessage("ASK", "", true);
  EXPECT_EQ(client->Outgoing.Size(), 1u) << "queued for the owner, not dropped";
  EXPECT_TRUE(client->ClientSenderSingle());
  ASSERT_TRUE(WaitUntil([&] {
    client->ClientReaderSingle();
    return client->Incoming.Size() == 1;
  }));
  EXPECT_EQ(client->Incoming.TryPop()->Payload, "answer");

  s.Hangup();
  ASSERT_TRUE(WaitUntil([&] { return !client->ClientReaderSingle(); }));
  EXPECT_TRUE(client->NeedReconnect());
  EXPECT_FALSE(client->Connected());
  ASSERT_TRUE(client->ConnectSingle());
  EXPECT_FALSE(client->NeedReconnect());
  EXPECT_EQ(s.ReceivedWithID("QCK").size(), 2u);

  // Without a welcome the wait is bounded.
  FakeService mute;
  mute.SetWelcome("", "");
  Timings t = Quick();
  t.Welcome = 50ms;
  auto waiting = Make(mute, t);
  auto st = waiting->ConnectSingle();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Timeout");
}

// The two-thread mode: a sender and a reader thread answer requests, ZZZ and silence; a lost
// line or a quit ends both threads.
TEST(WirelaceModes, TwoThreadsTalkPingAndEndWithTheLine) {
  for (bool byQuit : {false, true}) {
    FakeService s;
    s.Reply("ASK", {"ANS", "answer", true});
    std::atomic<int64_t> offset{0};
    Timings t = Quick();
    t.Now = [&] { return SteadyClock::now() + std::chrono::seconds(offset.load()); };
    auto client = Make(s, t);
    ASSERT_TRUE(client->ConnectTwoThreads());
    EXPECT_TRUE(client->SendOK());
    EXPECT_TRUE(client->RecvOK());
    auto got = client->SendMessageAndCatchResponses("ASK", "", true, "ANS", "ERR", 5s);
    ASSERT_TRUE(got) << got.error().Message;
    EXPECT_EQ(got->Payload, "answer");
    s.Push({"ZZZ", "", false});
    ASSERT_TRUE(WaitUntil([&] { return s.ReceivedWithID("PIG").size() == 1; }));
    offset = 16;
    ASSERT_TRUE(WaitUntil([&] { return s.ReceivedWithID("PIG").size() == 2; }));
    EXPECT_TRUE(HoldsFor([&] { return s.ReceivedWithID("PIG").size() == 2; }, 100ms));

    if (byQuit) {
      client->Quit();
    } else {
      s.Hangup();
    }
    ASSERT_TRUE(WaitUntil([&] { return !client->SendOK() && !client->RecvOK(); })) << byQuit;
    EXPECT_FALSE(client->OK());
    EXPECT_FALSE(client->Connected());
  }
}

// After a lost line Reconnect waits for the old threads to end, dials again, greets, and
// announces the send channel.
TEST(WirelaceModes, ReconnectGreetsAgainAndSendsTheChannel) {
  FakeService s;
  auto client = Make(s);
  client->SetSendChannel("news");
  ASSERT_TRUE(client->ConnectTwoThreads());
  s.Hangup();
  ASSERT_TRUE(client->Reconnect());
  EXPECT_TRUE(client->RecvOK() == false && client->SendOK() == false)
      << "the spooler carries the new connection";
  EXPECT_TRUE(client->Connected());
  ASSERT_TRUE(WaitUntil([&] { return !s.ReceivedWithID("SND").empty(); }));
  EXPECT_EQ(s.Connections(), 2);
  const auto all = s.Received();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[all.size() - 2].ID, "QCK");
  EXPECT_EQ(all.back().ID, "SND");
  EXPECT_EQ(all.back().Payload, "news");
  EXPECT_FALSE(all.back().Binary);
  EXPECT_TRUE(client->SpoolerRunning());

  // With nothing listening the dial error comes back and nothing is announced.
  auto dead = NewWirelaceClient("127.0.0.1", ":1", "x", "tcp", Quick());
  EXPECT_FALSE(dead->Reconnect());
}

// A "udp" client holds no datagram socket, so Close ends its stream connection too.
TEST(WirelaceModes, CloseOfAUdpClientEndsItsConnection) {
  FakeService s;
  auto client = NewWirelaceClient("127.0.0.1", s.PortText(), "tester", "udp", Quick());
  ASSERT_TRUE(client->ConnectTCP());
  client->Close();
  EXPECT_FALSE(client->Connected());
  EXPECT_TRUE(WaitUntil([&] { return !client->SpoolerRunning(); }));
  EXPECT_TRUE(WaitUntil([&] { return s.OpenConnections() == 0; }));
}

}  // namespace
}  // namespace gq::wirelace::client
