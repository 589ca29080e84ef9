/*
 * Turns raw HTTP bytes into the small request the router judges. ReadHttpRequest sets the limits
 * before it feeds the parser, then hands the finished message to RouterRequest, which copies the
 * text so that the result outlives the parser.
 */
#include "kelbrin/webworker/request_reader.h"

#include <boost/beast/websocket/rfc6455.hpp>

namespace gq::webworker {
namespace http = boost::beast::http;

void LimitRequestParser(RequestParser& parser) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  parser.body_limit(kMaxBodyBytes);
}

HttpRequest RouterRequest(const http::request<http::string_body>& request) {
  HttpRequest r;
  r.Method = std::string(request.method_string());
  r.Target = std::string(request.target());
  // Absent headers stay unset rather than empty: the router refuses a missing Host but accepts a
  // missing Origin.
  if (auto it = request.find(http::field::host); it != request.end())
    r.Host = std::string(it->value());
  if (auto it = request.find(http::field::origin); it != request.end())
    r.Origin = std::string(it->value());
  r.WebSocketHandshake = boost::beast::websocket::is_upgrade(request);
  return r;
}

std::optional<HttpRequest> ReadHttpRequest(std::string_view bytes) {
  RequestParser parser;
  LimitRequestParser(parser);
  parser.eager(true);
  boost::beast::error_code ec;
  while (!bytes.empty() && !parser.is_done()) {
    const size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == http::error::need_more) break;
    if (ec) return std::nullopt;
    // No progress without an error would otherwise loop forever.
    if (used == 0) break;
    bytes.remove_prefix(used);
  }
  if (!parser.is_done()) {
    // The end of the bytes is the end of the stream, which ends a body read to the close.
    parser.put_eof(ec);
    if (ec || !parser.is_done()) return std::nullopt;
  }
  return RouterRequest(parser.get());
}

}  // namespace gq::webworker
