#include "net/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http/testing/local_http_server.h"
#include "utils/testing/closed_port.h"
#include "utils/testing/wait_until.h"

namespace gq::net {
namespace {

using namespace std::chrono_literals;
using testsupport::LocalHttpServer;

TEST(HttpPost, SendsTheBodyAndReadsTheReply) {
  LocalHttpServer server;
  server.Answer(201, "made");
  auto reply = Post(server.Base() + "/api/v1/upload", "application/json", "{\"a\":1}");
  ASSERT_TRUE(reply.has_value()) << reply.error().Err.Message;
  EXPECT_EQ(reply->Status, 201);
  EXPECT_EQ(reply->Body, "made");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/api/v1/upload");
  EXPECT_EQ(requests[0].ContentType, "application/json");
  EXPECT_EQ(requests[0].Body, "{\"a\":1}");
  // The server listens on a port of its own, so the Host header names it.
  EXPECT_EQ(requests[0].Host, server.Base().substr(std::string("http://").size()));
}

TEST(HttpPost, AServerThatNeverAnswersTimesOut) {
  LocalHttpServer server;
  server.Hang();
  const auto start = std::chrono::steady_clock::now();
  auto reply = Post(server.Base() + "/", "application/json", "{}", {1000ms, 200ms, 1024});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().Stage, HttpStage::Reply);
  EXPECT_EQ(reply.error().Err.Message, ErrTimedOut.Message);
  // The server never lets go: only the reply's time-out ends the call.
  EXPECT_LT(took, utils::testing::kPatience);
}

TEST(HttpPost, ALongBodyIsCutAtTheCap) {
  LocalHttpServer server;
  server.Answer(200, std::string(10000, 'x'));
  auto reply = Post(server.Base() + "/", "application/json", "{}", {1000ms, 2000ms, 1000});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().Stage, HttpStage::Reply);
  EXPECT_EQ(reply.error().Err.Message, ErrBodyTooLarge.Message);
  auto fits = Post(server.Base() + "/", "application/json", "{}", {1000ms, 2000ms, 10000});
  ASSERT_TRUE(fits.has_value()) << fits.error().Err.Message;
  EXPECT_EQ(fits->Body.size(), 10000u);
}

TEST(HttpPost, AChunkedBodyIsCutAtTheCapToo) {
  LocalHttpServer server;
  server.Chunked();
  server.Answer(200, std::string(10000, 'x'));
  auto reply = Post(server.Base() + "/", "application/json", "{}", {1000ms, 2000ms, 1000});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().Err.Message, ErrBodyTooLarge.Message);
  auto fits = Post(server.Base() + "/", "application/json", "{}", {1000ms, 2000ms, 20000});
  ASSERT_TRUE(fits.has_value()) << fits.error().Err.Message;
  EXPECT_EQ(fits->Body, std::string(10000, 'x'));
}

TEST(HttpPost, RequestFailuresSayWhy) {
  for (const char* url :
       {"ftp://127.0.0.1/", "http://", "http://127.0.0.1:port/", "http://127.0.0.1/a b"}) {
    auto reply = Post(url, "application/json", "{}");
    ASSERT_FALSE(reply.has_value()) << url;
    EXPECT_EQ(reply.error().Err.Message, ErrBadAddress.Message) << url;
  }
  // A port nobody listens on: the connection is refused.
  utils::testsupport::ClosedPort closed;
  ASSERT_NE(closed.Port(), 0);
  auto reply = Post(closed.Base() + "/", "application/json", "{}", {500ms, 500ms, 1024});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().Stage, HttpStage::Request);
  EXPECT_FALSE(reply.error().Err.Message.empty());
}

TEST(HttpGet, ReadsTheBodyAndAnswersRedirectsAsTheyCame) {
  LocalHttpServer server;
  server.Answer(200, std::string("\x89PNG\0bytes", 10));
  auto reply = Get(server.Base() + "/pics/cat.png");
  ASSERT_TRUE(reply.has_value()) << reply.error().Err.Message;
  EXPECT_EQ(reply->Status, 200);
  EXPECT_EQ(reply->Body, std::string("\x89PNG\0bytes", 10));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "GET");
  EXPECT_EQ(requests[0].Target, "/pics/cat.png");
  EXPECT_EQ(requests[0].Body, "");

  server.Answer(302, "");
  auto moved = Get(server.Base() + "/old");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->Status, 302);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(HttpGet, KeepsToTheLimitsAndRefusesCredentials) {
  LocalHttpServer big;
  big.Answer(200, std::string(5000, 'x'));
  auto over = Get(big.Base() + "/", {1000ms, 2000ms, 1000});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Err.Message, ErrBodyTooLarge.Message);

  LocalHttpServer silent;
  silent.Hang();
  auto hung = Get(silent.Base() + "/", {1000ms, 200ms, 1024});
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().Err.Message, ErrTimedOut.Message);

  auto creds = Get("http://me:secret@127.0.0.1:1/");
  ASSERT_FALSE(creds.has_value());
  EXPECT_EQ(creds.error().Err.Message, ErrBadAddress.Message);
}

TEST(HttpAddress, RedactionDropsUserPasswordAndQuery) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://me:pw@example.org/a/b.png?token=1#x", "https://example.org/a/b.png"},
           {"http://127.0.0.1:80/p?q", "http://127.0.0.1:80/p"},
           {"http://host", "http://host"},
           {"nonsense", "(address)"}}) {
    EXPECT_EQ(RedactedAddress(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace gq::net
