// The socket-mode protocol against clients the tests start on 127.0.0.1, with a server of their
// own on port 0.

#include "core/dialect/logo/socketmode/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/socketmode/socket_token.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/text.h"
#include "encoding/ffpak/ffpak.h"
#include "utils/testing/scoped_home.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace socket_server_test {

using namespace std::chrono_literals;

constexpr std::string_view kToken = "5f0c1e2d3b4a59687766554433221100";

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
  ~Peer() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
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
  void Send(std::string_view bytes) {
    (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The next message unpacked, or "<none>" when none arrives in time, "<closed>" at the end.
  std::string Line(std::chrono::milliseconds wait = 2000ms) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const size_t end = buf_.find("\r\n"); end != std::string::npos) {
        std::string line = ffpak::FFUnpack(buf_.substr(0, end));
        buf_.erase(0, end + 2);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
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
  utils::testsupport::ScopedHome home;

  void SetUp() override {
    t->ent = &console;
    settings.Address = "127.0.0.1:0";
    settings.AcceptDeadline = 100ms;
    settings.Token = kToken;
  }
  void TearDown() override {
    StopSocketClients();
    SetSocketModeSettings({});
    settings::SocketModeToken.Set("");
  }
  // Sends the token and takes the welcome.
  static void Admit(Peer& p) {
    ASSERT_TRUE(p.Connected());
    p.Send(std::string(kToken) + "\r\n");
    ASSERT_EQ(p.Line(), kSocketWelcome);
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
  Admit(p);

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
  Admit(p);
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
  Admit(p);
  // "setwrite "api", LF, "print 5": two lines joined by a raw LF run as one text.
  p.Send("setwrite \"api\xFF\x8Aprint 5\r\n");
  EXPECT_EQ(p.Line(), "5\r\n");
  EXPECT_EQ(p.Line(), "OK.");
}

TEST_F(SocketMode, AHaltedLineGetsNoReply) {
  auto server = Start();
  Peer p(server->Port());
  Admit(p);
  auto client = server->Find(p.LocalName());
  ASSERT_TRUE(client);
  p.Send("forever [make \"q 1]\r\n");
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return client->Executing.load(); }));
  client->Driver->HaltImmediate = true;
  p.Send("make \"w 1\r\n");
  EXPECT_EQ(p.Line(), "OK.") << "the reply is the second line's";
}

TEST_F(SocketMode, ApiTwiceKeepsTheFirstServersClientsAndNumbersAfresh) {
  auto first = Start();
  Peer a(first->Port());
  Admit(a);
  EXPECT_EQ(first->Find(a.LocalName())->Driver->CoroutineId, "api1");
  auto second = Start();
  EXPECT_FALSE(first->Running());
  Peer b(second->Port());
  Admit(b);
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
  EXPECT_EQ(console.out,
            "Could not start service [" + settings.Address + "]: Address already in use\r\n");
  ASSERT_TRUE(t->RunCommandLines({"noapi"}));
}

TEST_F(SocketMode, ALineWithoutEndIsCapped) {
  settings.MaxLine = 64;
  auto server = Start();
  Peer p(server->Port());
  Admit(p);
  p.Send(std::string(200, 'a'));
  EXPECT_EQ(p.Line(), "<closed>");
}

TEST_F(SocketMode, AFullQueueAnswersBufferFull) {
  settings.QueueLimit = 5;
  auto server = Start();
  Peer p(server->Port());
  Admit(p);
  p.Send("setwrite \"api\r\n");
  ASSERT_EQ(p.Line(), "OK.");
  p.Send("repeat 20 [print \"x]\r\n");
  // The queue takes its limit and one more; the peer is told how many more there were.
  int sent = 0;
  std::string line;
  while ((line = p.Line()) == "x\r\n") ++sent;
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(line, OutputCutNotice(14));
  EXPECT_EQ(p.Line(), "OK.");
  EXPECT_EQ(console.out, "") << "nothing of the peer's output goes to the screen";
  // The count starts again with each line.
  p.Send("repeat 7 [print \"y]\r\n");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.Line(), "y\r\n");
  EXPECT_EQ(p.Line(), OutputCutNotice(1));
  EXPECT_EQ(p.Line(), "OK.");
}

// What a peer that is not admitted sees; nothing it sent may run (the line sets "ran).
TEST_F(SocketMode, OnlyAPeerWithTheTokenRunsLines) {
  settings.TokenDeadline = 300ms;
  auto server = Start();
  const std::string web =
      "open \"http.txt setwrite \"http.txt print [from a web page] make \"ran 1 setwrite \"\r\n";
  struct Case {
    const char* name;
    std::string sent;
    std::vector<std::string> replies;  // then the connection closes
  };
  const Case cases[] = {
      {"no token", "make \"ran 1\r\n", {std::string(kTokenRefused)}},
      {"wrong token",
       "5f0c1e2d3b4a59687766554433221101\r\nmake \"ran 1\r\n",
       {std::string(kTokenRefused)}},
      {"the token's prefix",
       std::string(kToken.substr(0, 31)) + "\r\nmake \"ran 1\r\n",
       {std::string(kTokenRefused)}},
      {"the token and more",
       std::string(kToken) + "0\r\nmake \"ran 1\r\n",
       {std::string(kTokenRefused)}},
      {"an HTTP POST from a web page",
       "POST / HTTP/1.1\r\nHost: 127.0.0.1:1967\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
       "Content-Type: text/plain\r\nContent-Length: " +
           std::to_string(web.size()) + "\r\n\r\n" + web,
       {}},
      {"an HTTP GET", "GET /?x=1 HTTP/1.0\r\n\r\n", {}},
      {"nothing in time", "", {}},
      {"no line end in time", std::string(kToken), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer p(server->Port());
    ASSERT_TRUE(p.Connected());
    p.Send(c.sent);
    for (const auto& reply : c.replies) EXPECT_EQ(p.Line(), reply);
    EXPECT_EQ(p.Line(), "<closed>");
  }
  ASSERT_TRUE(t->RunCommandLines({"print namep \"ran"}));
  EXPECT_EQ(console.out, "FALSE\r\n");

  Peer good(server->Port());
  good.Send(std::string(kToken) + "\r\nmake \"ran 1\r\n");
  EXPECT_EQ(good.Line(), kSocketWelcome) << "the welcome follows the token";
  EXPECT_EQ(good.Line(), "OK.");
}

TEST_F(SocketMode, ATokenSentByteByByteIsTaken) {
  auto server = Start();
  Peer p(server->Port());
  ASSERT_TRUE(p.Connected());
  for (const char c : std::string(kToken) + "\r\n") {
    p.Send(std::string(1, c));
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(p.Line(), kSocketWelcome);
  p.Send("make \"z 1\r\n");
  EXPECT_EQ(p.Line(), "OK.");
}

TEST(SocketToken, ComparesAndTellsHTTPApart) {
  struct Same {
    std::string_view candidate, token;
    bool same;
  };
  for (const Same& c : std::initializer_list<Same>{{"abc", "abc", true},
                                                   {"abd", "abc", false},
                                                   {"ab", "abc", false},
                                                   {"abcd", "abc", false},
                                                   {"", "abc", false},
                                                   {"", "", false}}) {
    EXPECT_EQ(SameToken(c.candidate, c.token), c.same) << c.candidate << " / " << c.token;
  }
  struct Http {
    std::string_view line;
    bool http;
  };
  for (const Http& c : std::initializer_list<Http>{{"POST / HTTP/1.1", true},
                                                   {"GET /index.html?a=b HTTP/1.0", true},
                                                   {"OPTIONS * HTTP/1.1", true},
                                                   {"PRI * HTTP/2.0", true},
                                                   {"print [GET / HTTP/1.1]", false},
                                                   {"GET  HTTP/1.1", false},
                                                   {"POST /", false},
                                                   {"fd 10", false}}) {
    EXPECT_EQ(LooksLikeHTTP(c.line), c.http) << c.line;
  }
}

// Without a token of the settings one is made, kept with mode 0600 and shown at the console.
TEST_F(SocketMode, TheTokenIsMadeKeptAndShown) {
  namespace fs = std::filesystem;
  settings.Token.clear();
  SetSocketModeSettings(settings);
  ASSERT_TRUE(t->RunCommandLines({"api"}));
  const std::string path = SocketTokenPath();
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string kept;
  std::getline(std::ifstream(path), kept);
  ASSERT_EQ(kept.size(), 2 * kTokenBytes);
  EXPECT_EQ(kept.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The file as Logo names it; the host's folders are not shown.
  EXPECT_NE(console.out.find("token " + kept + " (kept in /settings/api.token)"), std::string::npos)
      << console.out;
  EXPECT_EQ(console.out.find(path), std::string::npos) << console.out;

  auto server = GetTelnetServer(false, t.d);
  ASSERT_TRUE(server);
  EXPECT_EQ((*server)->Token(), kept);
  Peer p((*server)->Port());
  p.Send(kept + "\r\n");
  EXPECT_EQ(p.Line(), kSocketWelcome);

  // A later start takes the kept token; one that others could read is replaced.
  auto again = ResolveSocketToken("");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Value, kept);
  fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  auto fresh = ResolveSocketToken("");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->Value, kept);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(path, std::ios::trunc) << "short\n";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  auto replaced = ResolveSocketToken("");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->Value.size(), 2 * kTokenBytes)
      << "a file without a token of ours is replaced";

  // The setting wins and leaves the file alone.
  settings::SocketModeToken.Set("from the setting");
  auto set = GetTelnetServer(true, t.d);
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)->Token(), "from the setting");
  EXPECT_EQ((*set)->TokenPath(), "");
  std::string still;
  std::getline(std::ifstream(path), still);
  EXPECT_EQ(still, replaced->Value);
}

TEST_F(SocketMode, ADefinitionOverSeveralLinesIsFiledAndAnsweredOnce) {
  auto server = Start();
  Peer p(server->Port());
  Admit(p);
  p.Send("to square :n\r\n");
  p.Send("make \"body 1\r\n");
  p.Send("output :n * :n\r\n");
  EXPECT_EQ(p.Line(150ms), "<none>") << "no answer until the definition is filed";
  p.Send("END\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  p.Send("setwrite \"api\r\n");
  EXPECT_EQ(p.Line(), "OK.");
  p.Send("print namep \"body print square 5\r\n");
  EXPECT_EQ(p.Line(), "FALSE\r\n") << "the body did not run while it was typed";
  EXPECT_EQ(p.Line(), "25\r\n");
  EXPECT_EQ(p.Line(), "OK.");
}

TEST_F(SocketMode, APeerThatGoesHaltsItsLine) {
  auto server = Start();
  Peer p(server->Port());
  Admit(p);
  auto client = server->Find(p.LocalName());
  ASSERT_TRUE(client);
  p.Send("forever [make \"q 1]\r\n");
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return client->Executing.load(); }));
  p.Close();
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return !client->Executing.load(); }))
      << "the line still runs";
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return !client->Connected(); }));
}

TEST_F(SocketMode, NoapiHaltsEveryLineAndClosesEveryConnection) {
  auto first = Start();
  Peer old(first->Port());
  Admit(old);
  auto server = Start();  // the first server's peer stays connected
  Peer busy(server->Port());
  Admit(busy);
  Peer idle(server->Port());
  Admit(idle);
  auto client = server->Find(busy.LocalName());
  ASSERT_TRUE(client);
  busy.Send("forever [make \"q 1]\r\n");
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return client->Executing.load(); }));
  ASSERT_TRUE(t->RunCommandLines({"noapi"}));
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return !client->Executing.load(); }))
      << "the line still runs";
  EXPECT_EQ(busy.Line(), "<closed>");
  EXPECT_EQ(idle.Line(), "<closed>");
  EXPECT_EQ(old.Line(), "<closed>");
  Peer late(server->Port());
  EXPECT_FALSE(late.Connected()) << "nothing listens";
}

// Past the cap the oldest waiting connection is closed, not the newest: a peer that sends its
// token at once always gets in, however many silent connections came before it.
TEST_F(SocketMode, ConnectionsWaitingForTheirTokenAreCappedByClosingTheOldest) {
  settings.MaxWaiting = 2;
  auto server = Start();
  Peer a(server->Port());
  Peer b(server->Port());
  Peer c(server->Port());
  EXPECT_EQ(a.Line(), "<closed>") << "the oldest waiting connection makes room";
  Admit(c);
  Peer d(server->Port());
  Admit(d);  // c no longer waits, so there is room again
  b.Send("wrong\r\n");
  EXPECT_EQ(b.Line(), kTokenRefused);
}

TEST_F(SocketMode, TheOwnersTokenGetsPastTwentyIdleConnections) {
  settings = SocketModeSettings{};
  settings.Address = "127.0.0.1:0";
  settings.AcceptDeadline = 100ms;
  settings.Token = kToken;
  auto server = Start();
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < 20; ++i) {
    idle.push_back(std::make_unique<Peer>(server->Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  for (int round = 0; round < 3; ++round) {
    Peer owner(server->Port());
    Admit(owner);
    owner.Send("print 1\r\n");
    EXPECT_EQ(owner.Line(), "OK.");
    // The idle ones come back at once; the owner still gets in.
    for (auto& p : idle) p = std::make_unique<Peer>(server->Port());
  }
  EXPECT_EQ(idle.front()->Line(), "<closed>");
}

TEST_F(SocketMode, APeerPastTheCapIsToldAndClosed) {
  settings.MaxClients = 2;
  auto server = Start();
  Peer a(server->Port());
  Admit(a);
  Peer b(server->Port());
  Admit(b);
  Peer c(server->Port());
  EXPECT_EQ(c.Line(), kServerFull);
  EXPECT_EQ(c.Line(), "<closed>");
  a.Close();
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    Peer d(server->Port());
    d.Send(std::string(kToken) + "\r\n");
    return d.Line() == kSocketWelcome;
  })) << "a place that frees is taken again";
}

}  // namespace socket_server_test
}  // namespace gq::logo
