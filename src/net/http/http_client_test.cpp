#include "net/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http/testing/local_http_server.h"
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
  std::string closed;
  {
    LocalHttpServer gone;
    closed = gone.Base();
  }
  auto reply = Post(closed + "/", "application/json", "{}", {500ms, 500ms, 1024});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().Stage, HttpStage::Request);
  EXPECT_FALSE(reply.error().Err.Message.empty());
}

}  // namespace
}  // namespace gq::net
