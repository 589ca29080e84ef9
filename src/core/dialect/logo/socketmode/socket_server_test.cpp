// The socket-mode protocol against clients the tests start on 127.0.0.1, with a server of their
// own on port 0.

#include "core/dialect/logo/socketmode/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "encoding/ffpak/ffpak.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

struct FileHost : WorkspaceHost {
  bool WriteOutput(LogoDriver& d, const std::string& text) override { return RouteOutput(d, text); }
};

// A TCP client of the test: sends raw bytes, reads whole CR LF lines with a deadline.
class Peer {
 public:
  explicit Peer(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Peer() { ::close(fd_); }
  bool Connected() const { return connected_; }
  // The name the server knows this peer by.
  std::string LocalName() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
  }
  void Send(std::string_view bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The next message unpacked, or "<none>" when none arrives in time, "<closed>" at the end.
  std::string Line(std::chrono::milliseconds wait = 2000ms) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const size_t end = buf_.find("\r\n"); end != std::string::npos) {
        std::string line = ffpak::FFUnpack(buf_.substr(0, end));
        buf_.erase(0, end + 2);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "<none>";
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char block[4096];
      const ssize_t n = ::recv(fd_, block, sizeof block, 0);
      if (n <= 0) return "<closed>";
      buf_.append(block, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string buf_;
};

class SocketMode : public ::testing::Test {
 protected:
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<FileHost>();
    return s;
  }()};
  testsupport::CapturingConsole console;
  SocketModeSettings settings;

  void SetUp() override {
    t->ent = &console;
    settings.Address = "127.0.0.1:0";
    settings.AcceptDeadline = 100ms;
  }
  void TearDown() override {
    StopSocketClients();
    SetSocketModeSettings({});
  }
  std::shared_ptr<SocketServer> Start() {
    SetSocketModeSettings(settings);
    auto server = GetTelnetServer(true, t.d);
    EXPECT_TRUE(server.has_value());
    return server ? *server : nullptr;
  }
};

TEST_F(SocketMode, WelcomeRepliesAndFraming) {
  auto server = Start();
  Peer p(server->Port());
  ASSERT_TRUE(p.Connected());
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(p.Line(), kSocketWelcome);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);

  p.Send("make \"x 1\r\nmake \"x :x + 1\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  EXPECT_EQ(p.Line(), "OK.");
  p.Send("\r\n");  // an empty line gets no reply
  p.Send("frobnicate\r\n");
  EXPECT_EQ(p.Line(), "i don't know how to frobnicate");

  // Split over packets, and a bare LF inside does not end the line.
  p.Send("pr");
  EXPECT_EQ(p.Line(150ms), "<none>");
  p.Send("int 7\n");
  EXPECT_EQ(p.Line(150ms), "<none>");
  p.Send("\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  EXPECT_EQ(console.out, "7\r\n") << "printed on the slot's screen while no writer is chosen";
}

TEST_F(SocketMode, TheApiWriterSendsMessagesBeforeTheReply) {
  auto server = Start();
  Peer p(server->Port());
  ASSERT_EQ(p.Line(), kSocketWelcome);
  p.Send("print \"screen\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  EXPECT_EQ(console.out, "screen\r\n");
  p.Send("setwrite \"api\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  p.Send("print \"one print \"two\r\n");
  EXPECT_EQ(p.Line(), "one\r\n") << "escaped line ends arrive raw";
  EXPECT_EQ(p.Line(), "two\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  EXPECT_EQ(console.out, "screen\r\n");
}

TEST_F(SocketMode, EscapedLineEndsReachTheParserRaw) {
  auto server = Start();
  Peer p(server->Port());
  ASSERT_EQ(p.Line(), kSocketWelcome);
  // "setwrite "api", LF, "print 5": two lines joined by a raw LF run as one text.
  p.Send("setwrite \"api\xFF\x8Aprint 5\r\n");
  EXPECT_EQ(p.Line(), "5\r\n");
  EXPECT_EQ(p.Line(), "OK.");
}

TEST_F(SocketMode, AHaltedLineGetsNoReply) {
  auto server = Start();
  Peer p(server->Port());
  ASSERT_EQ(p.Line(), kSocketWelcome);
  auto client = server->Find(p.LocalName());
  ASSERT_TRUE(client);
  p.Send("forever [make \"q 1]\r\n");
  while (!client->Executing.load()) std::this_thread::sleep_for(1ms);
  client->Driver->HaltImmediate = true;
  p.Send("make \"w 1\r\n");
  EXPECT_EQ(p.Line(), "OK.") << "the reply is the second line's";
}

TEST_F(SocketMode, ApiTwiceKeepsTheFirstServersClientsAndNumbersAfresh) {
  auto first = Start();
  Peer a(first->Port());
  ASSERT_EQ(a.Line(), kSocketWelcome);
  EXPECT_EQ(first->Find(a.LocalName())->Driver->CoroutineId, "api1");
  auto second = Start();
  EXPECT_FALSE(first->Running());
  Peer b(second->Port());
  ASSERT_EQ(b.Line(), kSocketWelcome);
  a.Send("make \"y 2\r\n");
  EXPECT_EQ(a.Line(), "OK.") << "a client of the stopped server is still served";
  auto fresh = second->Find(b.LocalName());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Driver->CoroutineId, "api1");
}

TEST_F(SocketMode, StopFreesThePortAndNoapiWithoutServerDoesNothing) {
  StopTelnetServer();
  StopTelnetServer();
  settings.Address = "127.0.0.1:0";
  auto server = Start();
  const uint16_t port = server->Port();
  StopTelnetServer();
  settings.Address = "127.0.0.1:" + std::to_string(port);
  EXPECT_TRUE(Start() != nullptr) << "the port is free again at once";
}

TEST_F(SocketMode, ATakenPortIsReportedAndTheProgramGoesOn) {
  auto server = Start();
  settings.Address = "127.0.0.1:" + std::to_string(server->Port());
  auto second = SocketServer::Start(t.d, settings);
  ASSERT_FALSE(second.has_value());
  // Through the primitive: "api" restarts the server, so hold the port from outside it.
  const uint16_t held = server->Port();
  StopTelnetServer();
  SocketFd blocker(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(held);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(blocker.get(), 1), 0);
  SetSocketModeSettings(settings);
  ASSERT_TRUE(t->RunCommandLines({"api"}));
  EXPECT_EQ(console.out, "Could not start service [" + settings.Address + "]: Address already in use\r\n");
  ASSERT_TRUE(t->RunCommandLines({"noapi"}));
}

TEST_F(SocketMode, TokenGuardsTheConnection) {
  settings.Token = "secret";
  auto server = Start();
  Peer bad(server->Port());
  EXPECT_EQ(bad.Line(), kSocketWelcome);
  bad.Send("print 1\r\n");
  EXPECT_EQ(bad.Line(), "<closed>");
  Peer good(server->Port());
  EXPECT_EQ(good.Line(), kSocketWelcome);
  good.Send("secret\r\nmake \"z 1\r\n");
  EXPECT_EQ(good.Line(), "OK.");
}

TEST_F(SocketMode, ALineWithoutEndIsCapped) {
  settings.MaxLine = 64;
  auto server = Start();
  Peer p(server->Port());
  ASSERT_EQ(p.Line(), kSocketWelcome);
  p.Send(std::string(200, 'a'));
  EXPECT_EQ(p.Line(), "<closed>");
}

TEST_F(SocketMode, AFullQueueAnswersBufferFull) {
  settings.QueueLimit = 5;
  auto server = Start();
  Peer p(server->Port());
  ASSERT_EQ(p.Line(), kSocketWelcome);
  p.Send("setwrite \"api\r\n");
  ASSERT_EQ(p.Line(), "OK.");
  p.Send("repeat 20 [print \"x]\r\n");
  // The queue takes its limit and one more; the rest is refused at once and shown on the screen.
  int sent = 0;
  std::string line;
  while ((line = p.Line()) == "x\r\n") ++sent;
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(line, "OK.");
  std::string rest;
  for (int i = 0; i < 14; ++i) rest += "x\r\n";
  EXPECT_EQ(console.out, rest);
}

}  // namespace
}  // namespace gq::logo
