/*
 * HttpGet makes one blocking exchange on a socket of its own, while WsClient keeps a connection
 * across calls: Connect first, then sends and reads, then Close. Connecting and sending block
 * without a time limit set here; reads run asynchronously on the client's own io_context so that
 * they can time out. A successful handshake sets open_, and a failed read or Close clears it.
 */
#pragma once
// A small blocking HTTP and websocket client for the editor server's tests and benchmarks; it
// talks only to servers on 127.0.0.1.

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "utils/testing/wait_until.h"

namespace gq::webworker::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct HttpReply {
  int Status = 0;
  std::string ContentType;
  std::string Location;
  std::string Body;
};

// One request on a fresh connection; Status 0 when the connection failed.
inline HttpReply HttpGet(uint16_t port, const std::string& target,
                         const std::string& method = "GET",
                         const std::map<std::string, std::string>& headers = {}) {
  HttpReply out;
  try {
    net::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    // The 11 stands for HTTP/1.1, which requires the Host header set next.
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    // These come after the default Host, so a caller's own "Host" entry replaces it.
    for (const auto& [k, v] : headers) req.set(k, v);
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    // The fields are filled only once the whole response has been read; an exception before that
    // leaves Status at 0.
    out.Status = res.result_int();
    out.ContentType = std::string(res[http::field::content_type]);
    out.Location = std::string(res[http::field::location]);
    out.Body = res.body();
  } catch (const std::exception&) {
  }
  return out;
}

// A websocket connection to /ws. Connect gives the handshake's status: 101 when it opened.
class WsClient {
 public:
  int Connect(uint16_t port, std::optional<std::string> origin = std::nullopt,
              std::string host = {}, const std::string& path = "/ws") {
    try {
      socket_.connect({net::ip::make_address("127.0.0.1"), port});
      // A caller can name another host for the handshake header; the connection still goes to
      // 127.0.0.1.
      if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
      ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
        // Without an origin the header is left out altogether, not sent empty.
        if (origin) req.set(http::field::origin, *origin);
      }));
      websocket::response_type res;
      beast::error_code ec;
      ws_.read_message_max(64 * 1024 * 1024);
      ws_.handshake(res, host, path, ec);
      // A server that refuses the upgrade answers with a plain HTTP status, such as 403, and the
      // caller gets that number.
      if (ec) return res.result_int() ? res.result_int() : -1;
      open_ = true;
      return 101;
    } catch (const std::exception&) {
      return -1;
    }
  }
  // The data is pasted in as it stands, so it must be valid JSON already; a string needs its own
  // quotes.
  bool Send(const std::string& eventType, const std::string& eventDataJson) {
    beast::error_code ec;
    ws_.text(true);
    ws_.write(net::buffer("{\"eventType\":\"" + eventType + "\",\"eventData\":" + eventDataJson +
                          ",\"eventId\":0}"),
              ec);
    return !ec;
  }
  // Sends the text without an envelope, so a test can send something that isn't one.
  bool SendRaw(const std::string& text) {
    beast::error_code ec;
    ws_.write(net::buffer(text), ec);
    return !ec;
  }
  // The next message, or none when none came within the timeout (or the connection ended). A
  // read that timed out leaves the connection unusable.
  std::optional<std::string> Read(std::chrono::milliseconds timeout = utils::testing::kPatience) {
    if (!open_) return std::nullopt;
    beast::flat_buffer buffer;
    // Set by the completion handler; still empty after run_for means that the time ran out.
    std::optional<beast::error_code> result;
    ws_.async_read(buffer, [&](beast::error_code ec, size_t) { result = ec; });
    // An io_context that has run out of work stays stopped, and without the restart the next
    // run_for would return at once.
    ioc_.restart();
    ioc_.run_for(timeout);
    if (!result) {
      beast::error_code ignored;
      // The pending read refers to the local buffer and result, so it is cancelled and its handler
      // run to the end before they go out of scope.
      socket_.cancel(ignored);
      ioc_.restart();
      ioc_.run();
      open_ = false;
      return std::nullopt;
    }
    if (*result) {
      open_ = false;
      return std::nullopt;
    }
    return beast::buffers_to_string(buffer.data());
  }
  // Reads until a message of the event type comes; none after the timeout.
  std::optional<std::string> ReadEvent(
      const std::string& eventType, std::chrono::milliseconds timeout = utils::testing::kPatience) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      // One deadline covers all the messages read. The added millisecond keeps a remainder of,
      // say, 0.4 ms from being cut to a timeout of zero.
      auto m = Read(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
      if (!m) return std::nullopt;
      // A plain search of the raw text, which needs the key and value written without blanks.
      // Messages of other types are discarded.
      if (m->find("\"eventType\":\"" + eventType + "\"") != std::string::npos) return m;
    }
    return std::nullopt;
  }
  void Close() {
    if (!open_) return;
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
    open_ = false;
  }

 private:
  net::io_context ioc_;
  // The order of these members matters: the socket needs ioc_, and ws_ holds only a reference to
  // the socket, which Read also uses to cancel.
  tcp::socket socket_{ioc_};
  websocket::stream<tcp::socket&> ws_{socket_};
  bool open_ = false;
};

}  // namespace gq::webworker::testing
