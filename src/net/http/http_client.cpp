#include "net/http/http_client.h"
#include "net/http/http_url.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

namespace gq::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using Address = detail::HttpUrl;

HttpFailure Failed(HttpStage stage, const error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted)
    return {stage, ErrTimedOut};
  if (ec == http::error::body_limit) return {stage, ErrBodyTooLarge};
  return {stage, Error{ec.message()}};
}

// Runs the context until the operation's handler set `done`; the stream's own expiry ends it.
void RunUntil(asio::io_context& io, const bool& done) {
  io.restart();
  while (!done && io.run_one() > 0) {
  }
}

template <class Stream>
std::expected<HttpReply, HttpFailure> Exchange(asio::io_context& io, Stream& stream,
                                               beast::tcp_stream& tcpStream, const Address& a,
                                               http::verb verb, const std::string& contentType,
                                               const std::string& body, const HttpLimits& limits) {
  http::request<http::string_body> req{verb, a.Path, 11};
  req.set(http::field::host, a.Host);
  if (verb == http::verb::post) req.set(http::field::content_type, contentType);
  req.set(http::field::connection, "close");
  req.body() = body;
  if (verb == http::verb::post) req.prepare_payload();

  // One deadline for sending and reading the whole reply.
  tcpStream.expires_after(limits.TransferTimeout);
  error_code ec;
  bool done = false;
  http::async_write(stream, req, [&](error_code e, size_t) { ec = e, done = true; });
  RunUntil(io, done);
  if (!done || ec)
    return std::unexpected(Failed(HttpStage::Request, done ? ec : beast::error::timeout));

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(limits.MaxBody);
  parser.header_limit(64 * 1024);
  done = false;
  http::async_read_header(stream, buffer, parser,
                          [&](error_code e, size_t) { ec = e, done = true; });
  RunUntil(io, done);
  if (!done || ec)
    return std::unexpected(Failed(HttpStage::Reply, done ? ec : beast::error::timeout));
  // The parser's own limit is not checked against a declared length when it reads eagerly.
  if (auto length = parser.content_length(); length && *length > limits.MaxBody) {
    return std::unexpected(HttpFailure{HttpStage::Reply, ErrBodyTooLarge});
  }
  if (!parser.is_done()) {
    done = false;
    http::async_read(stream, buffer, parser, [&](error_code e, size_t) { ec = e, done = true; });
    RunUntil(io, done);
    if (!done || ec)
      return std::unexpected(Failed(HttpStage::Reply, done ? ec : beast::error::timeout));
  }
  auto res = parser.release();
  if (res.body().size() > limits.MaxBody)
    return std::unexpected(HttpFailure{HttpStage::Reply, ErrBodyTooLarge});
  return HttpReply{static_cast<int>(res.result_int()), std::move(res.body())};
}

std::expected<HttpReply, HttpFailure> Send(http::verb verb, const std::string& url,
                                           const std::string& contentType, const std::string& body,
                                           const HttpLimits& limits) {
  auto address = detail::ParseHttpUrl(url);
  if (!address) return std::unexpected(HttpFailure{HttpStage::Request, ErrBadAddress});
  const Address& a = *address;
  asio::io_context io;
  const auto connectDeadline = std::chrono::steady_clock::now() + limits.ConnectTimeout;

  tcp::resolver resolver(io);
  error_code ec;
  tcp::resolver::results_type endpoints;
  bool done = false;
  resolver.async_resolve(a.Host, a.Port, [&](error_code e, tcp::resolver::results_type r) {
    ec = e, endpoints = std::move(r), done = true;
  });
  io.run_until(connectDeadline);
  if (!done) {
    resolver.cancel();
    io.restart();
    io.run();
    return std::unexpected(HttpFailure{HttpStage::Request, ErrTimedOut});
  }
  if (ec) return std::unexpected(Failed(HttpStage::Request, ec));

  beast::tcp_stream tcpStream(io);
  tcpStream.expires_at(connectDeadline);
  done = false;
  tcpStream.async_connect(endpoints,
                          [&](error_code e, const tcp::endpoint&) { ec = e, done = true; });
  RunUntil(io, done);
  if (!done || ec)
    return std::unexpected(Failed(HttpStage::Request, done ? ec : beast::error::timeout));

  if (!a.Tls) return Exchange(io, tcpStream, tcpStream, a, verb, contentType, body, limits);

  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_default_verify_paths(ec);
  if (ec) return std::unexpected(Failed(HttpStage::Request, ec));
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream&> stream(tcpStream, tls);
  if (!SSL_set_tlsext_host_name(stream.native_handle(), a.Host.c_str())) {
    return std::unexpected(HttpFailure{HttpStage::Request, Error{"TLS set-up failed"}});
  }
  stream.set_verify_callback(asio::ssl::host_name_verification(a.Host));
  done = false;
  stream.async_handshake(asio::ssl::stream_base::client,
                         [&](error_code e) { ec = e, done = true; });
  RunUntil(io, done);
  if (!done || ec)
    return std::unexpected(Failed(HttpStage::Request, done ? ec : beast::error::timeout));
  return Exchange(io, stream, tcpStream, a, verb, contentType, body, limits);
}

}  // namespace

std::expected<HttpReply, HttpFailure> Post(const std::string& url, const std::string& contentType,
                                           const std::string& body, const HttpLimits& limits) {
  return Send(http::verb::post, url, contentType, body, limits);
}

std::expected<HttpReply, HttpFailure> Get(const std::string& url, const HttpLimits& limits) {
  return Send(http::verb::get, url, "", "", limits);
}

std::string RedactedAddress(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "(address)";
  std::string rest = url.substr(scheme + 3);
  const size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  std::string path = end == std::string::npos ? "" : rest.substr(end);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  if (const size_t cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  return url.substr(0, scheme + 3) + authority + path;
}

}  // namespace gq::net
