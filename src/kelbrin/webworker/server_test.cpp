/*
 * Starts real EditorServer instances on loopback port 0 and talks to them from outside, with plain
 * HTTP requests, a websocket client and raw TCP sockets. The option callbacks stand in for the
 * bus, the files and the card pages, so a test sees what a request caused through recorded kinds,
 * counters and reply bodies. The server does its work on its own threads, so shared records are
 * locked and outcomes are polled with WaitUntil. Bus subscriptions, the screenshot setting, the
 * log sink and the descriptor limit are process-wide, and the tests that touch them put them back
 * or clear them.
 */
#include "kelbrin/webworker/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/text.h"
#include "kelbrin/webworker/testing/ws_client.h"
#include "log/log.h"
#include "utils/testing/wait_until.h"

namespace gq::webworker {
namespace {
namespace sb = servicebus;
using testing::HttpGet;
using testing::WsClient;

// The Send callback appends to this list off the test thread while the test polls it, so both
// sides go through the mutex.
struct Recorded {
  std::mutex mutex;
  std::vector<sb::ServiceBusRequestType> kinds;
  // Hands over the kinds in arrival order and leaves the list empty, so a later Count starts again
  // from zero.
  std::vector<sb::ServiceBusRequestType> Take() {
    std::lock_guard hold(mutex);
    return std::exchange(kinds, {});
  }
  // Looks without consuming, which suits a WaitUntil condition that runs many times before one
  // final Take.
  size_t Count() {
    std::lock_guard hold(mutex);
    return kinds.size();
  }
};

// One server per test, with callbacks that capture the fixture. The tests that need other limits,
// TLS or a blocked worker build their own server instead.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions o;
    // Requests from the browser stop here: the kind is recorded and the payload dropped. Messages
    // in the other direction are sent by the tests through the real service bus.
    o.Events.Send = [this](sb::ServiceBusRequestType kind, sb::PayloadValue) {
      std::lock_guard hold(bus_.mutex);
      bus_.kinds.push_back(kind);
    };
    // Knows a single path, so a request for "/weblogo/" gives 200 only if the server has already
    // turned it into "/weblogo/index.html".
    o.EditorFile = [](const std::string& path) -> Result<std::string> {
      if (path == "/weblogo/index.html") return std::string("<html>editor</html>");
      return Fail("missing");
    };
    // Echoes both arguments, which lets the reply body show which list and which address the route
    // passed on.
    o.CardPage = [](const std::string& list, const std::string& address) {
      return list + "@" + address;
    };
    // The counter shows whether a request reached the file system at all, which a status code
    // alone cannot.
    o.VirtualFile = [this](const std::string& path) -> Result<std::string> {
      ++fileReads_;
      return "deck:" + path;
    };
    server_ = std::make_unique<EditorServer>(std::move(o));
    // Port 0 lets the system pick a free port, so runs side by side do not collide; the real one
    // is read back afterwards.
    ASSERT_TRUE(server_->Start("127.0.0.1:0"));
    port_ = server_->Port();
    ASSERT_NE(port_, 0);
  }
  // The server goes first, because its destructor joins the thread that may still call back into
  // this fixture. The subscriptions are dropped after that, so the next test starts without them.
  void TearDown() override {
    server_.reset();
    for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  }
  // Appends the key with the separator the path needs: "/ws" becomes "/ws?token=...", and
  // "/screen?1" becomes "/screen?1&token=...". The key is read at each call, so the server must be
  // running.
  std::string Keyed(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + server_->Token();
  }
  // Returns the HTTP status of the handshake, 101 when the websocket opened. Without an origin the
  // client sends no Origin header.
  int Open(WsClient& client, std::optional<std::string> origin = std::nullopt) {
    return client.Connect(port_, std::move(origin), {}, Keyed("/ws"));
  }
  // Waits until the current session is a new one.
  bool WaitSession(const std::shared_ptr<SessionManager>& not_this) {
    // The client can see its 101 before the server has made the session current, hence the
    // polling. Pass nullptr to accept any session. The null check on s matters when not_this is
    // set, since a missing session would also differ from it.
    return utils::testing::WaitUntil([&] {
      auto s = server_->Session();
      return s && s != not_this;
    });
  }

  // Declared before server_, so that it is destroyed after the server whose callbacks write to it.
  Recorded bus_;
  std::atomic<int> fileReads_{0};
  std::unique_ptr<EditorServer> server_;
  uint16_t port_ = 0;
};

TEST_F(ServerTest, ServesFilesOverHttp) {
  EXPECT_EQ(server_->Address(), "127.0.0.1:" + std::to_string(port_));
  auto page = HttpGet(port_, "/weblogo/");
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.ContentType, "text/html");
  EXPECT_EQ(page.Body, "<html>editor</html>");
  auto cards = HttpGet(port_, Keyed("/browse/user"));
  EXPECT_EQ(cards.Body, "user@" + server_->Address());
  EXPECT_EQ(HttpGet(port_, "/nothing.js").Status, 404);
  // The dot segments are resolved first and the client is sent to the short form: "/weblogo/../x"
  // answers with the location "/x".
  auto moved = HttpGet(port_, "/weblogo/../x");
  EXPECT_EQ(moved.Status, 301);
  EXPECT_EQ(moved.Location, "/x");
  // The key is right here, so the 405 comes from the method and not from a missing key.
  EXPECT_EQ(HttpGet(port_, Keyed("/screen"), "POST").Status, 405);
  // The page itself needs no key, yet a Host header that names another machine is refused even
  // with the right port.
  EXPECT_EQ(
      HttpGet(port_, "/", "GET", {{"Host", "attacker.example:" + std::to_string(port_)}}).Status,
      403);
  // An empty picture counts as no picture: the route answers 404, not 200 with an empty body.
  settings::IDEScreenShot.Set({});
  EXPECT_EQ(HttpGet(port_, Keyed("/screen")).Status, 404);
  settings::IDEScreenShot.Set({'P', 'N', 'G'});
  auto screen = HttpGet(port_, Keyed("/screen?1"));
  EXPECT_EQ(screen.Status, 200);
  EXPECT_EQ(screen.ContentType, "image/png");
  EXPECT_EQ(screen.Body, "PNG");
  settings::IDEScreenShot.Set({});
}

TEST_F(ServerTest, RefusesOtherSitesAndOtherHosts) {
  // A complete upgrade request sent through HttpGet, so that a refusal can only come from the
  // header each case adds and its status and body can be read.
  const std::map<std::string, std::string> handshake = {
      {"Upgrade", "websocket"},
      {"Connection", "Upgrade"},
      {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
      {"Sec-WebSocket-Version", "13"}};
  // Takes its map by value, and insert leaves existing keys alone, so a header given by the case
  // wins over one of the handshake.
  auto with = [&](std::map<std::string, std::string> extra) {
    extra.insert(handshake.begin(), handshake.end());
    return extra;
  };
  const std::string port = std::to_string(port_);
  const std::string ws = Keyed("/ws");
  auto foreign = HttpGet(port_, ws, "GET", with({{"Origin", "http://evil.example"}}));
  EXPECT_EQ(foreign.Status, 403);
  EXPECT_EQ(foreign.Body, "");
  // The port is part of an origin: localhost on port 1 is another site than localhost on port_.
  EXPECT_EQ(HttpGet(port_, ws, "GET", with({{"Origin", "http://localhost:1"}})).Status, 403);
  EXPECT_EQ(HttpGet(port_, ws, "GET", with({{"Host", "evil.example:" + port}})).Status, 403);
  EXPECT_FALSE(server_->SessionExists());
  EXPECT_EQ(HttpGet(port_, ws, "GET", with({{"Origin", "http://127.0.0.1:" + port}})).Status, 101);
  WsClient own;
  EXPECT_EQ(Open(own, "http://localhost:" + std::to_string(port_)), 101);
  EXPECT_TRUE(WaitSession(nullptr));
}

TEST_F(ServerTest, EventsRoundTrip) {
  WsClient tab;
  ASSERT_EQ(Open(tab), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  // A message that is not an envelope is skipped and the connection stays.
  ASSERT_TRUE(tab.SendRaw("not json"));
  // Of the four messages sent, this one and "run-flag" lead to a bus request. The unknown event
  // between them must neither add a request nor end the connection.
  ASSERT_TRUE(tab.Send("pause-cont", "\"\""));
  ASSERT_TRUE(tab.Send("no-such-event", "1"));
  ASSERT_TRUE(tab.Send("run-flag", "null"));
  // The result of the wait is not checked, because the comparison below fails anyway if fewer than
  // two kinds arrived.
  utils::testing::WaitUntil([&] { return bus_.Count() >= 2; });
  EXPECT_EQ(bus_.Take(), (std::vector<sb::ServiceBusRequestType>{sb::PauseCont, sb::RunFlag}));
  (void)sb::SendServiceBusMessage(0, sb::GeneralSuccess, std::string("<ok>"));
  auto m = tab.ReadEvent("general-success");
  ASSERT_TRUE(m);
  EXPECT_EQ(
      *m,
      R"({"eventType":"general-success","eventData":"{\"type\":1,\"data\":\"\\u003cok\\u003e\"}","eventId":0})");
}

TEST_F(ServerTest, TheLaterTabGetsTheEventsAndClosingTheEarlierLeavesIt) {
  WsClient first, second;
  ASSERT_EQ(Open(first), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  // Holding the shared pointer keeps the session object readable after its connection has ended,
  // which the Running checks below rely on.
  auto firstSession = server_->Session();
  ASSERT_EQ(Open(second), 101);
  // Waiting for a session other than the first fixes the order, so the second tab is certain to be
  // the later one.
  ASSERT_TRUE(WaitSession(firstSession));
  auto secondSession = server_->Session();
  first.Close();
  // Closing the earlier tab stops its session only.
  utils::testing::WaitUntil([&] { return !firstSession->Running.load(); });
  EXPECT_FALSE(firstSession->Running.load());
  EXPECT_EQ(server_->Session(), secondSession);
  EXPECT_TRUE(secondSession->Running.load());
  (void)sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  EXPECT_TRUE(second.ReadEvent("general-error"));
  second.Close();
  utils::testing::WaitUntil([&] { return !server_->SessionExists(); });
  EXPECT_FALSE(server_->SessionExists());
}

TEST_F(ServerTest, AnEarlierTabIsToldItWasSupersededAndHearsAgainWhenTheLaterCloses) {
  WsClient first, second;
  ASSERT_EQ(Open(first), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  auto firstSession = server_->Session();
  ASSERT_EQ(Open(second), 101);
  ASSERT_TRUE(WaitSession(firstSession));
  // The first tab is still connected; it has merely stopped being current. Each ReadEvent for
  // "session-state" moves on, so the next one below reads the message sent after the second tab
  // closes.
  auto told = first.ReadEvent("session-state");
  ASSERT_TRUE(told);
  EXPECT_NE(told->find("superseded"), std::string::npos) << *told;
  second.Close();
  auto back = first.ReadEvent("session-state");
  ASSERT_TRUE(back);
  EXPECT_NE(back->find("connected"), std::string::npos) << *back;
  // The earlier session object itself becomes current again; no new one is made for the tab.
  EXPECT_EQ(server_->Session(), firstSession);
  (void)sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  EXPECT_TRUE(first.ReadEvent("general-error"));
}

TEST_F(ServerTest, ATakenPortIsAnErrorAndTheProcessGoesOn) {
  EditorServer other;
  // The fixture's server holds this port, so the bind fails and the failure comes back as a Status
  // with a message.
  auto started = other.Start("127.0.0.1:" + std::to_string(port_));
  ASSERT_FALSE(started);
  EXPECT_FALSE(other.Running());
  EXPECT_NE(started.error().Message, "");
  // The first server still serves.
  EXPECT_EQ(HttpGet(port_, "/weblogo").Status, 200);
}

TEST(Server, ListensOnLoopbackOnly) {
  // The first two would listen on every interface, the next two name other hosts, "localhost" has
  // no port, and 99999 is above the largest port, 65535.
  for (const char* address :
       {"0.0.0.0:0", ":0", "example.com:1967", "192.168.1.1:0", "localhost", "localhost:99999"}) {
    EditorServer s;
    EXPECT_FALSE(s.Start(address)) << address;
    EXPECT_FALSE(s.Running());
  }
  EditorServer s;
  ASSERT_TRUE(s.Start("localhost:0"));
  // The address keeps the host name it was given, with the real port in place of 0.
  EXPECT_TRUE(s.Address().starts_with("localhost:"));
  s.Shutdown();
  EXPECT_FALSE(s.Running());
  // It may start again after a shutdown.
  EXPECT_TRUE(s.Start("localhost:0"));
}

TEST(Server, CertificatesThatDoNotLoadAreReturned) {
  EditorServer s;
  // A pair that cannot be read fails the start as a whole; the server does not fall back to plain
  // HTTP.
  auto started = s.Start("127.0.0.1:0", "/nonexistent/cert.pem", "/nonexistent/key.pem");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().Message.starts_with("Failed to load certs: "))
      << started.error().Message;
  EXPECT_FALSE(s.Running());
}

TEST(Server, ServesTlsWithAPairTheTestMakes) {
  // The process id in the name keeps test runs at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("gq-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // Makes a self-signed certificate for one day and, through -nodes, a key without a passphrase,
  // so that loading it asks for nothing. The paths are quoted for the shell.
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + key +
      "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl (package openssl) is needed";
  ServerOptions o;
  o.EditorFile = [](const std::string&) -> Result<std::string> { return std::string("tls page"); };
  EditorServer s(std::move(o));
  ASSERT_TRUE(s.Start("127.0.0.1:0", cert, key));
  namespace net = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  net::io_context ioc;
  net::ssl::context ctx(net::ssl::context::tls_client);
  // The certificate is signed by itself, so no authority could confirm it. The test is about the
  // server's side of TLS, not about the client's trust.
  ctx.set_verify_mode(net::ssl::verify_none);
  beast::ssl_stream<net::ip::tcp::socket> stream(ioc, ctx);
  stream.next_layer().connect({net::ip::make_address("127.0.0.1"), s.Port()});
  stream.handshake(net::ssl::stream_base::client);
  http::request<http::string_body> req{http::verb::get, "/", 11};
  // The Host header is checked under TLS too, so it must carry the loopback address and the real
  // port. The 11 above stands for HTTP/1.1.
  req.set(http::field::host, "127.0.0.1:" + std::to_string(s.Port()));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  EXPECT_EQ(res.result_int(), 200);
  EXPECT_EQ(res.body(), "tls page");
  std::filesystem::remove_all(dir);
}

// Without the start's key, no route that reads user data answers and no websocket opens: a
// local client with no Origin header runs nothing. The page's own files need no key.
TEST_F(ServerTest, UserDataAndTheWebsocketNeedTheKey) {
  const std::string key = server_->Token();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  settings::IDEScreenShot.Set({'P', 'N', 'G'});
  // As long as the real key and sure to differ from it: if the key starts with "a" this is all
  // "b", otherwise all "a".
  const std::string wrong = std::string(key.size(), key[0] == 'a' ? 'b' : 'a');
  struct Case {
    std::string target;
    int status;
  };
  // The refused forms are no key, an empty one, a wrong one of full length, the real one short of
  // its first digit, and the real one under another parameter name. The last four rows show that
  // the right key opens each route, also as a second parameter, and that the page needs none.
  const Case cases[] = {
      {"/fs/walk.gqp/walk.lgo", 403},
      {"/fs/walk.gqp/walk.lgo?token=", 403},
      {"/fs/walk.gqp/walk.lgo?token=" + wrong, 403},
      {"/fs/walk.gqp/walk.lgo?token=" + key.substr(1), 403},
      {"/fs/walk.gqp/walk.lgo?tokenx=" + key, 403},
      {"/browse/user", 403},
      {"/browse/examples?x=" + key, 403},
      {"/screen?123", 403},
      {"/ws", 403},
      {"/ws?token=" + wrong, 403},
      {"/fs/walk.gqp/walk.lgo?token=" + key, 200},
      {"/browse/user?token=" + key, 200},
      {"/screen?123&token=" + key, 200},
      {"/weblogo/", 200},
  };
  for (const auto& c : cases) {
    auto reply = HttpGet(port_, c.target);
    EXPECT_EQ(reply.Status, c.status) << c.target;
    if (c.status == 403) EXPECT_EQ(reply.Body, "") << c.target;
  }
  // Six rows ask for a file under /fs and one has the right key, so a single read shows that the
  // five refusals came before the file system was touched.
  EXPECT_EQ(fileReads_.load(), 1);
  // Comes after the count, since it causes a second read. The body also shows that "/fs" is cut
  // off before the path is passed on.
  EXPECT_EQ(HttpGet(port_, "/fs/walk.gqp/walk.lgo?token=" + key).Body, "deck:/walk.gqp/walk.lgo");
  settings::IDEScreenShot.Set({});

  for (const std::string& path :
       {std::string("/ws"), "/ws?token=" + wrong, std::string("/ws?token=")}) {
    WsClient stranger;
    EXPECT_NE(stranger.Connect(port_, std::nullopt, {}, path), 101) << path;
  }
  EXPECT_FALSE(server_->SessionExists());
  // The Origin check stays with the key.
  WsClient site;
  // Open sends the right key, so this refusal rests on the Origin header alone.
  EXPECT_NE(Open(site, "http://evil.example"), 101);
  EXPECT_EQ(bus_.Count(), 0u);
  WsClient tab;
  ASSERT_EQ(Open(tab), 101);
  ASSERT_TRUE(tab.Send("logo-command", R"({"command":"erall","haltAll":true})"));
  // With haltAll true this one command leads to at least two bus requests. With it false, as in
  // the full-queue test below, it leads to one.
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return bus_.Count() >= 2; }));

  // Each start makes a new key.
  server_->Shutdown();
  // The restart asks for port 0 again and may get another port, so the request below uses Port()
  // and not port_.
  ASSERT_TRUE(server_->Start("127.0.0.1:0"));
  EXPECT_NE(server_->Token(), key);
  EXPECT_EQ(HttpGet(server_->Port(), "/browse/user?token=" + key).Status, 403);
}

// A message nested 150,000 deep is no envelope: it is skipped, and the connection and the
// server go on.
TEST_F(ServerTest, ADeeplyNestedMessageIsSkipped) {
  WsClient tab;
  ASSERT_EQ(Open(tab), 101);
  // One round nests arrays and the other objects. The object text is about 150,000 × 6 = 900,000
  // bytes, far below the 32 MiB message limit, so it is refused for its shape and not for its
  // size.
  for (const char* pair : {"[]", "{}"}) {
    std::string deep = R"({"eventType":"logo-command","eventData":)";
    for (int i = 0; i < 150'000; ++i) deep += pair[0] == '[' ? "[" : R"({"a":)";
    deep += pair[0] == '[' ? "" : "1";
    deep += std::string(150'000, pair[1]) + R"(,"eventId":1})";
    ASSERT_TRUE(tab.SendRaw(deep));
  }
  ASSERT_TRUE(tab.Send("pause-cont", "\"\""));
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return bus_.Count() >= 1; }));
  // Two commands with deep data were sent before it, so a lone PauseCont shows that neither of
  // them ran.
  EXPECT_EQ(bus_.Take(), std::vector<sb::ServiceBusRequestType>{sb::PauseCont});
  EXPECT_EQ(HttpGet(port_, "/weblogo/").Status, 200);
}

// The page's events wait while the worker queue is full: a command sent after many flag events
// still runs, in its turn.
TEST(ServerEvents, ACommandBehindAFullQueueStillRuns) {
  std::mutex gate;
  // Locked before the server exists, so the first flag event to reach Send is certain to block
  // there.
  std::unique_lock closed(gate);
  std::atomic<bool> entered{false};
  Recorded bus;
  ServerOptions o;
  // One worker and eight places: with the worker held at the gate, 100 flags cannot fit, and the
  // rest have to wait outside the queue.
  o.Events.Threads = 1;
  o.Events.QueueCapacity = 8;
  o.Events.Send = [&](sb::ServiceBusRequestType kind, sb::PayloadValue) {
    // Flags alone stop at the gate. The flag is set before the wait, so the test can tell that the
    // worker is really held.
    if (kind == sb::RunFlag) {
      entered.store(true);
      std::lock_guard wait(gate);
    }
    std::lock_guard hold(bus.mutex);
    bus.kinds.push_back(kind);
  };
  EditorServer server(std::move(o));
  ASSERT_TRUE(server.Start("127.0.0.1:0"));
  // A failed ASSERT leaves the test early. This object is declared after the server, so it goes
  // first and opens the gate; otherwise the server's destructor would wait for a worker that can
  // never finish. The ownership check is needed because unlocking a lock that is not held throws.
  struct Open {
    std::unique_lock<std::mutex>& lock;
    ~Open() {
      if (lock.owns_lock()) lock.unlock();
    }
  } open{closed};
  WsClient tab;
  ASSERT_EQ(tab.Connect(server.Port(), std::nullopt, {}, "/ws?token=" + server.Token()), 101);
  constexpr int kFlags = 100;
  for (int i = 0; i < kFlags; ++i) ASSERT_TRUE(tab.Send("run-flag", "\"\""));
  ASSERT_TRUE(tab.Send("logo-command", R"({"command":"fd 1","haltAll":false})"));
  // The gate stays shut until the queue is full and a dropped event would have been told.
  ASSERT_TRUE(
      utils::testing::WaitUntil([&] { return entered.load() && !server.Events().HasRoom(); }));
  // A dropped event would be reported to the page as "general-error", so 300 ms without one shows
  // that the events are waiting, not lost.
  EXPECT_FALSE(tab.ReadEvent("general-error", std::chrono::milliseconds(300)));
  closed.unlock();
  // The 100 flags and the one command make 101 requests, because nothing was lost or sent twice.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return bus.Count() == kFlags + 1; })) << bus.Count();
  const auto kinds = bus.Take();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), sb::RunFlag), kFlags);
  // The command was sent last and must be recorded last: it may not overtake the flags that wait
  // before it.
  EXPECT_EQ(kinds.back(), sb::ExecCommandOnThread);
  for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
}

// Raw TCP clients on 127.0.0.1.
int Dial(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting succeeds as soon as the system has queued the connection, even if the server has
  // not accepted it yet. The descriptor test depends on this.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
// What the peer sends until it closes; none when it sends nothing and keeps the connection
// open for the whole wait.
std::optional<std::string> ReadToClose(int fd, std::chrono::milliseconds wait) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    // Waits in steps of 50 ms so that the deadline is looked at again while the peer is silent.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero is an orderly close and a negative value an error such as a reset; both count as
    // closed. A peer that closes without a word thus gives an empty string, which is not the same
    // as no value.
    if (n <= 0) return got;
    got.append(buf, size_t(n));
  }
  return std::nullopt;
}

class ServerConnections : public ::testing::Test {
 protected:
  // Each test picks its own cap and time-out, so this is called in the test body and not from
  // SetUp.
  void Start(size_t cap, std::chrono::milliseconds timeout) {
    ServerOptions o;
    o.MaxConnections = cap;
    o.RequestTimeout = timeout;
    o.EditorFile = [](const std::string&) -> Result<std::string> { return std::string("page"); };
    server_ = std::make_unique<EditorServer>(std::move(o));
    ASSERT_TRUE(server_->Start("127.0.0.1:0"));
  }
  void TearDown() override {
    // A test that closes its descriptors itself must also clear the list, or they would be closed
    // a second time here, when the numbers may belong to something else.
    for (int fd : fds_) ::close(fd);
    server_.reset();
    for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  }
  std::vector<int> fds_;
  std::unique_ptr<EditorServer> server_;
};

// Past the cap a connection is told 503 and closed; the page's own websocket still opens once
// the idle ones are gone.
TEST_F(ServerConnections, PastTheCapConnectionsAreRefused) {
  // With a time-out of five minutes the idle clients are not closed for silence, so the cap alone
  // decides.
  Start(4, std::chrono::minutes(5));
  for (int i = 0; i < 4; ++i) fds_.push_back(Dial(server_->Port()));
  // All four must be accepted before the fifth dials, or the fifth might take one of their places.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return server_->Connections() == 4; }));
  const int extra = Dial(server_->Port());
  ASSERT_GE(extra, 0);
  fds_.push_back(extra);
  auto answer = ReadToClose(extra, utils::testing::kPatience);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 503")) << *answer;
  // The refused connection does not take up a place.
  EXPECT_EQ(server_->Connections(), 4u);
  for (int fd : fds_) ::close(fd);
  fds_.clear();
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return server_->Connections() == 0; }));
  WsClient tab;
  EXPECT_EQ(tab.Connect(server_->Port(), std::nullopt, {}, "/ws?token=" + server_->Token()), 101);
}

// A connection that sends no whole request is closed after the request time-out, a slow
// trickle of header bytes included; an open websocket with the key stays.
TEST_F(ServerConnections, IdleConnectionsAreClosed) {
  Start(64, std::chrono::milliseconds(300));
  WsClient tab;
  ASSERT_EQ(tab.Connect(server_->Port(), std::nullopt, {}, "/ws?token=" + server_->Token()), 101);
  const int silent = Dial(server_->Port());
  const int trickle = Dial(server_->Port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickle, 0);
  fds_ = {silent, trickle};
  // The open websocket counts as well: it makes three with the silent and the trickling client.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return server_->Connections() == 3; }));
  bool trickleClosed = false;
  // One byte each 20 ms, for up to 400 × 20 ms = 8 s. The gaps are far shorter than the 300 ms
  // time-out, so a timer restarted by each byte would never run out; the limit must cover the
  // whole request.
  for (int i = 0; i < 400 && !trickleClosed; ++i) {
    // Sending fails once the server has closed. MSG_NOSIGNAL turns the broken pipe into an error
    // return instead of a signal that would end the process.
    trickleClosed = ::send(trickle, "G", 1, MSG_NOSIGNAL) < 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ReadToClose(silent, utils::testing::kPatience));
  EXPECT_TRUE(ReadToClose(trickle, utils::testing::kPatience));
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return server_->Connections() == 1; }));
  EXPECT_TRUE(server_->SessionExists());
}

// When the process runs out of descriptors the accept fails; the server logs it, goes on, and
// takes the waiting connection once descriptors are free.
TEST_F(ServerConnections, RunningOutOfDescriptorsEndsNothing) {
  // The cap is far above the descriptor limit set below, so descriptors run out first and no 503
  // gets in the way.
  Start(100'000, std::chrono::minutes(5));
  std::mutex logMutex;
  std::string logged;
  // The sink writes to locals and can be called from the server's thread, so it takes the lock and
  // has to be removed before those locals go.
  log::SetLogSink([&](std::string_view text) {
    std::lock_guard hold(logMutex);
    logged += text;
  });
  auto saw = [&](const char* text) {
    std::lock_guard hold(logMutex);
    return logged.find(text) != std::string::npos;
  };
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Undoes everything on any way out, a failed ASSERT included. It is declared after the fillers,
  // the log text and its mutex, so it runs while they still exist. It holds the fillers by
  // reference and closes those still in the list at that moment.
  struct Restore {
    rlimit limit;
    std::vector<int>& fillers;
    ~Restore() {
      for (int fd : fillers) ::close(fd);
      ::setrlimit(RLIMIT_NOFILE, &limit);
      log::SetLogSink(nullptr);
    }
  };
  std::vector<int> fillers;
  Restore restore{saved, fillers};
  rlimit low = saved;
  // Only the soft limit is lowered, which lets it be raised again later, and 256 keeps the filling
  // loop short.
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Every descriptor taken, then one given back for a client: the server has none to accept it.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  ASSERT_FALSE(fillers.empty());
  ::close(fillers.back());
  // Taken off the list because its number is about to be reused by the client socket, which the
  // fillers must not close.
  fillers.pop_back();
  const int waiting = Dial(server_->Port());
  ASSERT_GE(waiting, 0);
  fds_.push_back(waiting);
  // The client has connected, but accepting it needs a descriptor of its own, so the server logs
  // the failure while its connection count stays at 0.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return saw("editor accept: "); }));
  EXPECT_EQ(server_->Connections(), 0u);
  for (int fd : fillers) ::close(fd);
  // Cleared at once, so that Restore does not close the same numbers again after the server has
  // taken them for its connections.
  fillers.clear();
  // No one dials again: the connection that was left waiting is the one now accepted.
  EXPECT_TRUE(utils::testing::WaitUntil([&] { return server_->Connections() == 1; }));
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(server_->Running());
  EXPECT_EQ(HttpGet(server_->Port(), "/").Status, 200);
}

}  // namespace
}  // namespace gq::webworker
