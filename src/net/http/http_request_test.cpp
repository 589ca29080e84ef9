#include "net/http/http_request.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace gq::net {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// Serves each connection with a fixed raw answer after the request's head (and the body its
// Content-Length declares), keeping the raw bytes it read.
class RawServer {
 public:
  explicit RawServer(std::string answer)
      : answer_(std::move(answer)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        boost::system::error_code ec;
        asio::ip::tcp::socket socket(io_);
        acceptor_.accept(socket, ec);
        if (ec || stop.stop_requested()) return;
        asio::streambuf buffer;
        asio::read_until(socket, buffer, "\r\n\r\n", ec);
        std::string got(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
        const size_t head = got.find("\r\n\r\n");
        size_t length = 0;
        if (const size_t at = got.find("Content-Length: "); at != std::string::npos)
          length = std::stoul(got.substr(at + 16));
        while (!ec && head != std::string::npos && got.size() < head + 4 + length) {
          char more[4096];
          const size_t n = socket.read_some(asio::buffer(more), ec);
          got.append(more, n);
        }
        {
          std::lock_guard lock(mu_);
          raw_.push_back(got);
        }
        asio::write(socket, asio::buffer(answer_), ec);
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      }
    });
  }
  ~RawServer() {
    thread_.request_stop();
    boost::system::error_code ec;
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    wake.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string Base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::vector<std::string> Raw() {
    std::lock_guard lock(mu_);
    return raw_;
  }

 private:
  std::string answer_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::mutex mu_;
  std::vector<std::string> raw_;
  std::jthread thread_;
};

TEST(HttpSend, SendsMethodHeadersAndBodyAndReadsStatusAuthorizationAndBody) {
  RawServer server("HTTP/1.1 201 Created\r\nAuthorization: fresh\r\nContent-Length: 4\r\n\r\nmade");
  HttpRequest req;
  req.Method = "PUT";
  req.Url = server.Base() + "/api/v1/x?y=1";
  req.Headers = {{"Authorization", "tok"}, {"Content-Type", "text/plain"}};
  req.Body = "body";
  auto reply = Send(req);
  ASSERT_TRUE(reply) << reply.error().Message;
  EXPECT_EQ(reply->Status, 201);
  EXPECT_EQ(reply->Authorization, "fresh");
  EXPECT_EQ(reply->Body, "made");
  EXPECT_FALSE(reply->BodyError);
  auto raw = server.Raw();
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_TRUE(raw[0].starts_with("PUT /api/v1/x?y=1 HTTP/1.1\r\n")) << raw[0];
  const std::string port = server.Base().substr(server.Base().rfind(':') + 1);
  EXPECT_NE(raw[0].find("Host: 127.0.0.1:" + port + "\r\n"), std::string::npos);
  EXPECT_NE(raw[0].find("Authorization: tok\r\n"), std::string::npos);
  EXPECT_NE(raw[0].find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(raw[0].find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(raw[0].ends_with("\r\n\r\nbody"));

  // A GET without a body declares none and has no Authorization header of its own.
  RawServer plain("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  auto got = Send({"GET", plain.Base() + "/", {}, ""});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Authorization, "");
  EXPECT_EQ(plain.Raw()[0].find("Content-Length"), std::string::npos);
  EXPECT_EQ(plain.Raw()[0].find("Authorization"), std::string::npos);
}

TEST(HttpSend, HeaderValuesThatCouldSplitTheRequestAreRefusedUnsent) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const std::vector<HttpHeader> bad = {
      {"Authorization", "tok\r\nX-Evil: 1"},
      {"Authorization", "tok\nX"},
      {"Authorization", std::string("tok\0x", 5)},
      {"Bad Name", "v"},
      {"Bad:Name", "v"},
      {"", "v"},
  };
  for (const auto& h : bad) {
    auto r = Send({"GET", server.Base() + "/", {h}, ""});
    ASSERT_FALSE(r) << h.Name;
    EXPECT_EQ(r.error().Message, ErrBadHeader.Message);
  }
  auto method = Send({"GET /x HTTP/1.1\r\n", server.Base() + "/", {}, ""});
  ASSERT_FALSE(method);
  EXPECT_EQ(method.error().Message, ErrBadMethod.Message);
  EXPECT_FALSE(Send({"GET", server.Base() + "/a b", {}, ""}));
  EXPECT_TRUE(server.Raw().empty());
}

TEST(HttpSend, ABodyThatFailsStillGivesTheReply) {
  // A body past the cap, declared and chunked, and one cut short by the server.
  struct Case {
    const char* name;
    std::string answer;
    std::string error;
  };
  const Case cases[] = {
      {"declared",
       "HTTP/1.1 200 OK\r\nAuthorization: t\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'),
       ErrBodyTooLarge.Message},
      {"chunked",
       "HTTP/1.1 200 OK\r\nAuthorization: t\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" +
           std::string(100, 'x') + "\r\n0\r\n\r\n",
       ErrBodyTooLarge.Message},
      {"short", "HTTP/1.1 200 OK\r\nAuthorization: t\r\nContent-Length: 10\r\n\r\nabc", ""},
  };
  for (const auto& c : cases) {
    RawServer server(c.answer);
    auto r = Send({"GET", server.Base() + "/", {}, ""}, {1000ms, 2000ms, 16});
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message;
    EXPECT_EQ(r->Status, 200) << c.name;
    EXPECT_EQ(r->Authorization, "t") << c.name;
    ASSERT_TRUE(r->BodyError) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(r->BodyError->Message, c.error) << c.name;
    }
    EXPECT_LE(r->Body.size(), 16u) << c.name;
  }
}

}  // namespace
}  // namespace gq::net
