#pragma once
// Test support: an HTTP server on 127.0.0.1 with a port of its own choosing that serves the
// connections it accepts one after another with a fixed answer, keeps the requests it read, and
// can hold a connection without answering until it is stopped.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gq::net::testsupport {

class LocalHttpServer {
 public:
  struct Request {
    std::string Method, Target, ContentType, Body, Host;
  };

  LocalHttpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  // A blocking accept does not end when the acceptor closes: a connection of our own wakes it.
  ~LocalHttpServer() {
    thread_.request_stop();
    boost::system::error_code ec;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket wake(io);
    wake.connect(acceptor_.local_endpoint(), ec);
    if (thread_.joinable()) thread_.join();
    acceptor_.close(ec);
  }

  std::string Base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }

  void Answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  // Reads the request and then sends nothing until the server ends.
  void Hang() { hang_ = true; }
  // Sends the body in chunks, without a declared length.
  void Chunked() { chunked_ = true; }

  std::vector<Request> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void Serve(std::stop_token stop) {
    namespace http = boost::beast::http;
    while (!stop.stop_requested()) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec || stop.stop_requested()) return;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req, ec);
      if (ec) continue;
      int status;
      std::string body;
      {
        std::lock_guard lock(mu_);
        requests_.push_back({std::string(req.method_string()), std::string(req.target()),
                             std::string(req[http::field::content_type]), req.body(),
                             std::string(req[http::field::host])});
        status = status_;
        body = body_;
      }
      if (hang_) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      http::response<http::string_body> res{static_cast<http::status>(status), 11};
      res.body() = body;
      if (chunked_) {
        res.chunked(true);
      } else {
        res.prepare_payload();
      }
      http::write(socket, res, ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::mutex mu_;
  int status_ = 200;
  std::string body_ = "{}";
  std::atomic<bool> hang_{false};
  std::atomic<bool> chunked_{false};
  std::vector<Request> requests_;
  std::jthread thread_;
};

}  // namespace gq::net::testsupport
