#include "kelbrin/webworker/server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/text.h"
#include "kelbrin/webworker/testing/ws_client.h"
#include "utils/testing/wait_until.h"

namespace gq::webworker {
namespace {
namespace sb = servicebus;
using testing::HttpGet;
using testing::WsClient;

struct Recorded {
  std::mutex mutex;
  std::vector<sb::ServiceBusRequestType> kinds;
  std::vector<sb::ServiceBusRequestType> Take() {
    std::lock_guard hold(mutex);
    return std::exchange(kinds, {});
  }
  size_t Count() {
    std::lock_guard hold(mutex);
    return kinds.size();
  }
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions o;
    o.Events.Send = [this](sb::ServiceBusRequestType kind, sb::PayloadValue) {
      std::lock_guard hold(bus_.mutex);
      bus_.kinds.push_back(kind);
    };
    o.EditorFile = [](const std::string& path) -> Result<std::string> {
      if (path == "/weblogo/index.html") return std::string("<html>editor</html>");
      return Fail("missing");
    };
    o.CardPage = [](const std::string& list, const std::string& address) {
      return list + "@" + address;
    };
    server_ = std::make_unique<EditorServer>(std::move(o));
    ASSERT_TRUE(server_->Start("127.0.0.1:0"));
    port_ = server_->Port();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    server_.reset();
    for (auto kind : SessionKinds()) sb::UnsubscribeType(0, kind);
  }
  // Waits until the current session is a new one.
  bool WaitSession(const std::shared_ptr<SessionManager>& not_this) {
    return utils::testing::WaitUntil([&] {
      auto s = server_->Session();
      return s && s != not_this;
    });
  }

  Recorded bus_;
  std::unique_ptr<EditorServer> server_;
  uint16_t port_ = 0;
};

TEST_F(ServerTest, ServesFilesOverHttp) {
  EXPECT_EQ(server_->Address(), "127.0.0.1:" + std::to_string(port_));
  auto page = HttpGet(port_, "/weblogo/");
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.ContentType, "text/html");
  EXPECT_EQ(page.Body, "<html>editor</html>");
  auto cards = HttpGet(port_, "/browse/user");
  EXPECT_EQ(cards.Body, "user@" + server_->Address());
  EXPECT_EQ(HttpGet(port_, "/nothing.js").Status, 404);
  auto moved = HttpGet(port_, "/weblogo/../x");
  EXPECT_EQ(moved.Status, 301);
  EXPECT_EQ(moved.Location, "/x");
  EXPECT_EQ(HttpGet(port_, "/screen", "POST").Status, 405);
  EXPECT_EQ(
      HttpGet(port_, "/", "GET", {{"Host", "attacker.example:" + std::to_string(port_)}}).Status,
      403);
  settings::IDEScreenShot.Set({});
  EXPECT_EQ(HttpGet(port_, "/screen").Status, 404);
  settings::IDEScreenShot.Set({'P', 'N', 'G'});
  auto screen = HttpGet(port_, "/screen?1");
  EXPECT_EQ(screen.Status, 200);
  EXPECT_EQ(screen.ContentType, "image/png");
  EXPECT_EQ(screen.Body, "PNG");
  settings::IDEScreenShot.Set({});
}

TEST_F(ServerTest, RefusesOtherSitesAndOtherHosts) {
  const std::map<std::string, std::string> handshake = {
      {"Upgrade", "websocket"},
      {"Connection", "Upgrade"},
      {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
      {"Sec-WebSocket-Version", "13"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    extra.insert(handshake.begin(), handshake.end());
    return extra;
  };
  const std::string port = std::to_string(port_);
  auto foreign = HttpGet(port_, "/ws", "GET", with({{"Origin", "http://evil.example"}}));
  EXPECT_EQ(foreign.Status, 403);
  EXPECT_EQ(foreign.Body, "");
  EXPECT_EQ(HttpGet(port_, "/ws", "GET", with({{"Origin", "http://localhost:1"}})).Status, 403);
  EXPECT_EQ(HttpGet(port_, "/ws", "GET", with({{"Host", "evil.example:" + port}})).Status, 403);
  EXPECT_FALSE(server_->SessionExists());
  EXPECT_EQ(HttpGet(port_, "/ws", "GET", with({{"Origin", "http://127.0.0.1:" + port}})).Status,
            101);
  WsClient own;
  EXPECT_EQ(own.Connect(port_, "http://localhost:" + std::to_string(port_)), 101);
  EXPECT_TRUE(WaitSession(nullptr));
}

TEST_F(ServerTest, EventsRoundTrip) {
  WsClient tab;
  ASSERT_EQ(tab.Connect(port_), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  // A message that is not an envelope is skipped and the connection stays.
  ASSERT_TRUE(tab.SendRaw("not json"));
  ASSERT_TRUE(tab.Send("pause-cont", "\"\""));
  ASSERT_TRUE(tab.Send("no-such-event", "1"));
  ASSERT_TRUE(tab.Send("run-flag", "null"));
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
  ASSERT_EQ(first.Connect(port_), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  auto firstSession = server_->Session();
  ASSERT_EQ(second.Connect(port_), 101);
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
  ASSERT_EQ(first.Connect(port_), 101);
  ASSERT_TRUE(WaitSession(nullptr));
  auto firstSession = server_->Session();
  ASSERT_EQ(second.Connect(port_), 101);
  ASSERT_TRUE(WaitSession(firstSession));
  auto told = first.ReadEvent("session-state");
  ASSERT_TRUE(told);
  EXPECT_NE(told->find("superseded"), std::string::npos) << *told;
  second.Close();
  auto back = first.ReadEvent("session-state");
  ASSERT_TRUE(back);
  EXPECT_NE(back->find("connected"), std::string::npos) << *back;
  EXPECT_EQ(server_->Session(), firstSession);
  (void)sb::SendServiceBusMessage(0, sb::GeneralError, std::string("e"));
  EXPECT_TRUE(first.ReadEvent("general-error"));
}

TEST_F(ServerTest, ATakenPortIsAnErrorAndTheProcessGoesOn) {
  EditorServer other;
  auto started = other.Start("127.0.0.1:" + std::to_string(port_));
  ASSERT_FALSE(started);
  EXPECT_FALSE(other.Running());
  EXPECT_NE(started.error().Message, "");
  // The first server still serves.
  EXPECT_EQ(HttpGet(port_, "/weblogo").Status, 200);
}

TEST(Server, ListensOnLoopbackOnly) {
  for (const char* address :
       {"0.0.0.0:0", ":0", "example.com:1967", "192.168.1.1:0", "localhost", "localhost:99999"}) {
    EditorServer s;
    EXPECT_FALSE(s.Start(address)) << address;
    EXPECT_FALSE(s.Running());
  }
  EditorServer s;
  ASSERT_TRUE(s.Start("localhost:0"));
  EXPECT_TRUE(s.Address().starts_with("localhost:"));
  s.Shutdown();
  EXPECT_FALSE(s.Running());
  // It may start again after a shutdown.
  EXPECT_TRUE(s.Start("localhost:0"));
}

TEST(Server, CertificatesThatDoNotLoadAreReturned) {
  EditorServer s;
  auto started = s.Start("127.0.0.1:0", "/nonexistent/cert.pem", "/nonexistent/key.pem");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().Message.starts_with("Failed to load certs: "))
      << started.error().Message;
  EXPECT_FALSE(s.Running());
}

TEST(Server, ServesTlsWithAPairTheTestMakes) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("gq-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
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
  ctx.set_verify_mode(net::ssl::verify_none);
  beast::ssl_stream<net::ip::tcp::socket> stream(ioc, ctx);
  stream.next_layer().connect({net::ip::make_address("127.0.0.1"), s.Port()});
  stream.handshake(net::ssl::stream_base::client);
  http::request<http::string_body> req{http::verb::get, "/", 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(s.Port()));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  EXPECT_EQ(res.result_int(), 200);
  EXPECT_EQ(res.body(), "tls page");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gq::webworker
