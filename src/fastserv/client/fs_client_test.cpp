#include "fastserv/client/fs_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "utils/testing/wait_until.h"

namespace gq::fastserv::client {
namespace {

using namespace std::chrono_literals;

ClientTimings Quick() {
  ClientTimings t;
  t.WaitRetry = 1ms;
  t.Dial = 1s;
  return t;
}

TEST(FSClient, StateTexts) {
  EXPECT_EQ(String(CS_NEW), "New Connection");
  EXPECT_EQ(String(CS_CONNECTED), "Connected");
  EXPECT_EQ(String(CS_PROTOCOL_ERROR), "Protocol error");
  EXPECT_EQ(String(11), "Unknown");
  EXPECT_EQ(String(-1), "Unknown");
}

TEST(FSClient, TenFailedDialsEndInDisconnected) {
  int port = 0;
  {
    auto l = net::Listener::Listen("127.0.0.1", 0);
    ASSERT_TRUE(l);
    port = (*l)->Port();
  }
  FSClient c("127.0.0.1", ":" + std::to_string(port), "alice", Quick());
  auto st = c.Connect();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Connection failed");
  EXPECT_EQ(c.State(), CS_DISCONNECTED);
  EXPECT_FALSE(c.Do());
}

TEST(FSClient, AWelcomeOtherThanHIsAProtocolError) {
  auto l = net::Listener::Listen("127.0.0.1", 0);
  ASSERT_TRUE(l);
  std::jthread server([&] {
    auto conn = (*l)->Accept(10s);
    if (!conn) return;
    (void)conn->Read(64, 10s);
    (void)conn->WriteAll("Z\r\n", 1s);
    (void)conn->Read(64, 2s);
  });
  FSClient c("127.0.0.1", ":" + std::to_string((*l)->Port()), "alice", Quick());
  std::vector<ClientState> seen;
  while (c.Do()) {
    if (seen.empty() || seen.back() != c.State()) seen.push_back(c.State());
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], CS_PROTOCOL_ERROR);
  EXPECT_EQ(seen.back(), CS_DISCONNECTED);
}

TEST(FSClient, TalksToTheServer) {
  Server server("127.0.0.1:0", {});
  ASSERT_TRUE(server.Run());
  FSClient c("127.0.0.1", ":" + std::to_string(server.Port()), "alice", Quick());
  std::atomic<int> connects{0};
  c.OnConnect = [&] { ++connects; };
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(c.State(), CS_CONNECTED);
  EXPECT_EQ(connects.load(), 1);
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return server.Find("alice") != nullptr; }));
  c.SendMessage(FS_CLIENT, "hello");
  std::optional<Message> got;
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    c.Do();
    got = c.Incoming()->TryPop();
    return got.has_value();
  }));
  EXPECT_EQ(*got, "Chello");
  c.Close();
  while (c.Do()) {
  }
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return server.Find("alice") == nullptr; }));
  // Not connected: nothing is queued.
  c.SendMessage(FS_CLIENT, "late");
  server.Stop();
}

}  // namespace
}  // namespace gq::fastserv::client
