/*
 * Exercises FSClient against three kinds of far end on the loopback: a port with nothing
 * listening, a hand-written service on a raw listener, and a real Server. The first tests step the
 * client on the test's own thread with Connect and Do; the FSClientThreads ones connect first,
 * then leave the line to the reader and sender threads. What other threads bring about is polled
 * with WaitUntil, not read once. Listeners bind port 0 and the client is told the port the system
 * chose, so no fixed port has to be free.
 */
#include "fastserv/client/fs_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "encoding/ffpak/ffpak.h"
#include "wirelace/lines.h"

#include "utils/testing/wait_until.h"

namespace gq::fastserv::client {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Run refuses an empty token, so default options would not start a server.
ServerOptions Tokened() {
  ServerOptions o;
  o.Token = kToken;
  return o;
}

// The default pause between dials is 500 ms; at 1 ms a test that goes through all the retries
// waits milliseconds, not seconds.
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
  // 11 is one past the last state and -1 one before the first, so both ends of the range are
  // tried.
  EXPECT_EQ(String(11), "Unknown");
  EXPECT_EQ(String(-1), "Unknown");
}

TEST(FSClient, TenFailedDialsEndInDisconnected) {
  int port = 0;
  {
    // The listener lives only in this block: it finds a free port and closes on leaving, so the
    // dials below meet a port nobody serves.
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
  // Answers the identification with a type byte other than 'H'. The last Read keeps the connection
  // open until the client closes it or 2 s pass, so the client ends on the bad welcome and not on
  // a lost line.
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
    // Several steps may stay in one state, so only changes are kept; that makes the last but one
    // entry the state just before the end.
    if (seen.empty() || seen.back() != c.State()) seen.push_back(c.State());
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], CS_PROTOCOL_ERROR);
  EXPECT_EQ(seen.back(), CS_DISCONNECTED);
}

TEST(FSClient, TalksToTheServer) {
  Server server("127.0.0.1:0", {}, Tokened());
  ASSERT_TRUE(server.Run());
  FSClient c("127.0.0.1", ":" + std::to_string(server.Port()), "alice", Quick(), kToken);
  std::atomic<int> connects{0};
  c.OnConnect = [&] { ++connects; };
  ASSERT_TRUE(c.Connect());
  EXPECT_EQ(c.State(), CS_CONNECTED);
  EXPECT_EQ(connects.load(), 1);
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return server.Find("alice") != nullptr; }));
  c.SendMessage(FS_CLIENT, "hello");
  std::optional<Message> got;
  // Without threads only Do moves data, so it is stepped inside the wait. The relay sends to the
  // sender too, so one client is enough to see "hello" come back as "Chello".
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    c.Do();
    got = c.Incoming()->TryPop();
    return got.has_value();
  }));
  EXPECT_EQ(*got, "Chello");
  c.Close();
  // Close only asks; these steps carry it out.
  while (c.Do()) {
  }
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return server.Find("alice") == nullptr; }));
  // Not connected: nothing is queued.
  c.SendMessage(FS_CLIENT, "late");
  server.Stop();
}

// With its reader and sender threads the client talks without being stepped; stopping them
// says goodbye ('G'), which the server relays to the other peers.
TEST(FSClientThreads, TalkWithoutSteppingAndSayGoodbyeOnStop) {
  Server server("127.0.0.1:0", {}, Tokened());
  ASSERT_TRUE(server.Run());
  const std::string service = ":" + std::to_string(server.Port());
  FSClient alice("127.0.0.1", service, "alice", Quick(), kToken);
  FSClient bob("127.0.0.1", service, "bob", Quick(), kToken);
  EXPECT_FALSE(alice.StartThreads()) << "not connected yet";
  ASSERT_TRUE(alice.Connect());
  ASSERT_TRUE(bob.Connect());
  ASSERT_TRUE(alice.StartThreads());
  ASSERT_TRUE(bob.StartThreads());
  EXPECT_FALSE(alice.StartThreads()) << "already started";
  EXPECT_TRUE(alice.ReceiveOK());
  EXPECT_TRUE(alice.SendOK());
  // The relay sends to the peers listed when it takes a message, so bob has to be listed before
  // alice speaks.
  ASSERT_TRUE(utils::testing::WaitUntil(
      [&] { return server.Find("alice") != nullptr && server.Find("bob") != nullptr; }));

  alice.SendMessage(FS_CLIENT, "hello");
  std::optional<Message> got;
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    got = bob.Incoming()->TryPop();
    return got.has_value();
  }));
  EXPECT_EQ(*got, "Chello");

  alice.StopThreads();
  EXPECT_FALSE(alice.ReceiveOK());
  EXPECT_FALSE(alice.SendOK());
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    got = bob.Incoming()->TryPop();
    return got && (*got)[0] == static_cast<char>(FS_BYE_CLIENT);
  }));
  // The length is given because a plain "G\0" literal would end at its NUL and compare as one
  // byte.
  EXPECT_EQ(*got, std::string("G\0", 2));
  bob.StopThreads();
  server.Stop();
}

// A raw service that welcomes one client and keeps every line it then receives.
class LineRecorder {
 public:
  // A constructor cannot use ASSERT, so a failed listen leaves listener_ null and Port returns 0,
  // which the tests check. The thread starts last because Serve uses listener_.
  LineRecorder() {
    auto l = net::Listener::Listen("127.0.0.1", 0);
    if (!l) return;
    listener_ = std::move(*l);
    thread_ = std::jthread([this](std::stop_token st) { Serve(st); });
  }
  int Port() const { return listener_ ? listener_->Port() : 0; }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  void Hangup() { hangup_ = true; }

 private:
  void Serve(std::stop_token st) {
    auto conn = listener_->Accept(10s);
    if (!conn) return;
    std::string buffer;
    bool welcomed = false;
    while (!st.stop_requested() && !hangup_.load()) {
      auto line = wirelace::ReadLineWithTimeout(*conn, buffer, "\r\n", 1 << 20);
      if (!line) return;
      // No whole line yet: go round and look at the stop token and the flag again.
      if (!*line) continue;
      // The first line is the client's identification; it is answered and not recorded.
      if (!welcomed) {
        welcomed = true;
        (void)conn->WriteAll("H\r\n", 1s);
        continue;
      }
      std::lock_guard lock(mu_);
      lines_.push_back(ffpak::FFUnpack(**line));
    }
    conn->Shutdown();
  }

  std::unique_ptr<net::Listener> listener_;
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::atomic<bool> hangup_{false};
  // Declared last so that it is destroyed first: its destructor asks for a stop and joins while
  // the members Serve uses still exist.
  std::jthread thread_;
};

// A silent line gets one ping per quiet period, not one per reader cycle.
TEST(FSClientThreads, PingsOncePerQuietPeriod) {
  LineRecorder service;
  ASSERT_NE(service.Port(), 0);
  ClientTimings t = Quick();
  t.PingAfter = 120ms;  // longer than a reader cycle (a 50 ms poll)
  FSClient c("127.0.0.1", ":" + std::to_string(service.Port()), "alice", t);
  ASSERT_TRUE(c.Connect());
  const auto from = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.StartThreads());
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return service.Lines().size() >= 3; }));
  c.StopThreads();
  // Measured after the threads are joined, so no ping can come later. The bound at the end is a
  // whole-number division: 400 ms of quiet allows 400 / 120 = 3 pings, and a fourth would fail.
  const auto quiet = std::chrono::steady_clock::now() - from;
  auto lines = service.Lines();
  // The goodbye comes last; every line before it is a ping.
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    lines = service.Lines();
    return !lines.empty() && lines.back() == std::string("G\0", 2);
  }));
  lines.pop_back();
  for (const std::string& line : lines) EXPECT_EQ(line, "I");
  // Each ping needs a full quiet period after the one before.
  EXPECT_LE(static_cast<int64_t>(lines.size()), quiet / t.PingAfter);
}

// A line that fails ends both threads; a quit does too, through the closed connection.
TEST(FSClientThreads, EndWhenTheLineGoes) {
  // One pass breaks the line from the service's side, the other from the client's own; both must
  // leave all three flags down.
  for (bool byQuit : {false, true}) {
    LineRecorder service;
    ASSERT_NE(service.Port(), 0);
    FSClient c("127.0.0.1", ":" + std::to_string(service.Port()), "alice", Quick());
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.StartThreads());
    if (byQuit) {
      c.Quit();
    } else {
      service.Hangup();
      c.SendMessage(FS_CLIENT, "wake");  // the service looks at its flag after a line
    }
    EXPECT_TRUE(utils::testing::WaitUntil([&] { return !c.ReceiveOK() && !c.SendOK(); })) << byQuit;
    EXPECT_FALSE(c.OK()) << byQuit;
    c.StopThreads();
  }
}

}  // namespace
}  // namespace gq::fastserv::client
