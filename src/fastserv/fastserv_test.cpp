#include "fastserv/fastserv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "fastserv/testing/fake_peer.h"
#include "utils/testing/wait_until.h"

namespace gq::fastserv {
namespace {

using namespace std::chrono_literals;
using testsupport::FakePeer;
using utils::testing::WaitUntil;

class ShareServer : public ::testing::Test {
 protected:
  void Start(ServerOptions options = {}, HandlerMap map = {}) {
    if (options.Token.empty()) options.Token = kToken;
    server = std::make_unique<Server>("127.0.0.1:0", std::move(map), options);
    server->OnConnect = [this](const std::string&) { ++connects; };
    server->OnDisconnect = [this] { ++disconnects; };
    ASSERT_TRUE(server->Run());
  }
  std::unique_ptr<FakePeer> Join(const std::string& name) {
    auto p = std::make_unique<FakePeer>(server->Port());
    p->Identify("F" + name + ":" + kToken);
    EXPECT_EQ(p->Next(), "H") << name;
    return p;
  }
  bool Listed(const std::string& name) {
    auto users = server->GetUsers();
    return std::find(users.begin(), users.end(), name) != users.end();
  }
  void TearDown() override {
    if (server) server->Stop();
  }

  static constexpr const char* kToken = "s3cret";
  std::unique_ptr<Server> server;
  std::atomic<int> connects{0}, disconnects{0};
};

TEST_F(ShareServer, AnIdentifiedPeerIsListedWelcomedAndTheFirstOwns) {
  Start();
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return server->Owner() == "alice"; }));
  EXPECT_TRUE(Listed("alice"));
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return Listed("bob"); }));
  EXPECT_EQ(server->Owner(), "alice");
  EXPECT_EQ(connects.load(), 2);
}

// A peer that joins while the server broadcasts hears the welcome before any broadcast.
TEST_F(ShareServer, TheWelcomeComesBeforeEveryBroadcast) {
  Start();
  std::atomic<bool> stop{false};
  std::thread caster([&] {
    while (!stop.load()) {
      (void)server->Broadcast("B");
      std::this_thread::yield();
    }
  });
  std::vector<std::unique_ptr<FakePeer>> peers;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "peer" + std::to_string(i);
    auto p = std::make_unique<FakePeer>(server->Port());
    p->Identify("F" + name + ":" + kToken);
    EXPECT_EQ(p->Next(), "H") << name;
    // A peer that reads nothing is dropped once its queue is full; this one has had its word.
    p->Close();
  }
  stop = true;
  caster.join();
}

TEST_F(ShareServer, BadIdentificationsAreClosedAndNeverListed) {
  const char* const lines[] = {
      "Xalice:s3cret", "F",        "Fal:ice",      "Fa\x01:s3cret", "Falice", "Falice:",
      "Falice:wrong",  "F:s3cret", "Falice:s3cre", "Falice:s3cret2"};
  for (const char* line : lines) {
    Start();
    FakePeer p(server->Port());
    p.Identify(line);
    EXPECT_TRUE(p.ClosedByServer()) << line;
    EXPECT_TRUE(server->GetUsers().empty()) << line;
    server->Stop();
  }
  ServerOptions colon;
  colon.Token = "a:b";
  Start(colon);
  FakePeer good(server->Port());
  good.Identify("Falice:a:b");
  EXPECT_EQ(good.Next(), "H");
  EXPECT_TRUE(WaitUntil([&] { return Listed("alice"); }));
}

// A server without a token would run any local program's messages.
TEST_F(ShareServer, RunRefusesToStartWithoutAToken) {
  Server open("127.0.0.1:0", {});
  auto st = open.Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "a share token is needed");
  EXPECT_FALSE(open.Running());
}

TEST(ShareToken, MadeTokensAreLongHexAndDiffer) {
  auto a = MakeToken();
  auto b = MakeToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

// Silent connections hold a thread each until they identify; past the cap the oldest is closed,
// so a flood of them neither grows without end nor keeps out a peer that has the token.
TEST_F(ShareServer, SilentConnectionsPastTheCapCloseTheOldestAndLetAPeerIn) {
  ServerOptions o;
  o.Handshake = 60s;
  o.MaxPending = 4;
  Start(o);
  std::vector<std::unique_ptr<FakePeer>> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(std::make_unique<FakePeer>(server->Port()));
    ASSERT_TRUE(silent.back()->Dialled());
  }
  auto alice = Join("alice");
  EXPECT_TRUE(WaitUntil([&] { return Listed("alice"); }));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(silent[i]->ClosedByServer()) << i;
  alice->Send("I");
  EXPECT_EQ(alice->Next(), "J");
}

TEST_F(ShareServer, APeerPastTheCapIsToldAndClosed) {
  ServerOptions o;
  o.MaxPeers = 2;
  Start(o);
  auto alice = Join("alice");
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return server->GetUsers().size() == 2; }));
  FakePeer carol(server->Port());
  carol.Identify(std::string("Fcarol:") + kToken);
  EXPECT_EQ(carol.Next(), std::string(kServerFull));
  EXPECT_TRUE(carol.ClosedByServer());
  EXPECT_FALSE(Listed("carol"));
  bob->Send("I");
  EXPECT_EQ(bob->Next(), "J");
  // A place that frees is taken again.
  bob->Send("K");
  ASSERT_TRUE(WaitUntil([&] { return !Listed("bob"); }));
  auto dave = Join("dave");
  EXPECT_TRUE(WaitUntil([&] { return Listed("dave"); }));
}

TEST_F(ShareServer, PingIsAnsweredAndUnhandledTypesReachEveryPeer) {
  Start();
  auto alice = Join("alice");
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return server->GetUsers().size() == 2; }));
  alice->Send("I");
  EXPECT_EQ(alice->Next(), "J");
  const std::string raw = std::string("C\0\r\n\x1f\xff", 6);
  alice->Send(raw);
  EXPECT_EQ(alice->Next(), raw);
  EXPECT_EQ(bob->Next(), raw);
}

TEST_F(ShareServer, TwoMessagesInOneReadAreBothHandled) {
  Start();
  auto alice = Join("alice");
  (void)alice->Conn().WriteAll("I\r\nI\r\n", 1s);
  EXPECT_EQ(alice->Next(), "J");
  EXPECT_EQ(alice->Next(), "J");
}

TEST_F(ShareServer, ByeRemovesThePeerOnceAndMovesOwnership) {
  Start();
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return server->Owner() == "alice"; }));
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return Listed("bob"); }));
  alice->Send("K");
  ASSERT_TRUE(WaitUntil([&] { return !Listed("alice"); }));
  ASSERT_TRUE(WaitUntil([&] { return disconnects.load() == 1; }));
  EXPECT_EQ(server->Owner(), "bob");
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return disconnects.load() == 1; }));
}

TEST_F(ShareServer, ASecondPeerCannotTakeAListedName) {
  Start();
  auto first = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return Listed("alice"); }));
  FakePeer second(server->Port());
  second.Identify(std::string("Falice:") + kToken);
  EXPECT_TRUE(second.ClosedByServer());
  // The live peer keeps its entry and its rights.
  EXPECT_TRUE(Listed("alice"));
  EXPECT_EQ(server->Owner(), "alice");
  first->Send("I");
  EXPECT_EQ(first->Next(), "J");
}

TEST_F(ShareServer, OwnershipMovesOnlyFromTheOwnerToAListedPeer) {
  Start();
  auto alice = Join("alice");
  auto bob = Join("bob");
  ASSERT_TRUE(WaitUntil([&] { return server->GetUsers().size() == 2; }));
  auto a = server->Find("alice");
  auto b = server->Find("bob");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(WaitUntil([&] { return server->Owner() == "alice"; }));
  EXPECT_FALSE(server->TransferOwnership(*b, "bob"));
  EXPECT_FALSE(server->TransferOwnership(*a, "carol"));
  EXPECT_EQ(server->Owner(), "alice");
  EXPECT_TRUE(server->TransferOwnership(*a, "bob"));
  EXPECT_EQ(server->Owner(), "bob");
  EXPECT_EQ(server->Find("carol"), nullptr);
}

TEST_F(ShareServer, APeerPastItsQueueLimitIsDropped) {
  Start();
  auto alice = Join("alice");
  ASSERT_TRUE(WaitUntil([&] { return Listed("alice"); }));
  auto a = server->Find("alice");
  // Fill the queue past the limit without letting the peer thread drain it.
  Client probe("probe", a->Conn, "");
  for (std::size_t i = 0; i < kPeerQueueLimit; ++i) ASSERT_TRUE(probe.Incoming.TryPush("x"));
  EXPECT_TRUE(probe.SendMessage("y"));
  auto full = probe.SendMessage("z");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().Message, "buffer full");
}

TEST_F(ShareServer, ALineOverTheCapClosesTheConnection) {
  ServerOptions small;
  small.MaxLine = 1024;
  Start(small);
  auto alice = Join("alice");
  (void)alice->Conn().WriteAll(std::string(4096, 'x'), 1s);
  EXPECT_TRUE(alice->ClosedByServer());
  EXPECT_TRUE(WaitUntil([&] { return !Listed("alice"); }));
}

TEST_F(ShareServer, StopJoinsEverythingAndRunStartsAgain) {
  Start();
  auto alice = Join("alice");
  server->Stop();
  EXPECT_FALSE(server->Running());
  EXPECT_TRUE(alice->ClosedByServer());
  ASSERT_TRUE(server->Run());
  auto bob = Join("bob");
  EXPECT_TRUE(WaitUntil([&] { return Listed("bob"); }));
}

TEST_F(ShareServer, RunReportsAnAddressItCannotListenOn) {
  Start();
  ServerOptions o;
  o.Token = kToken;
  Server clash("127.0.0.1:" + std::to_string(server->Port()), {}, o);
  EXPECT_FALSE(clash.Run());
  EXPECT_FALSE(clash.Running());
}

}  // namespace
}  // namespace gq::fastserv
