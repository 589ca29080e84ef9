#include "net/http/http_request.h"
#include "net/http/http_transfer.h"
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
#include <vector>

namespace gq::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using Target = detail::HttpUrl;

bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= ' ' || c >= 0x7F) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) !=
        std::string_view::npos)
      return false;
  }
  return true;
}

bool IsSafeValue(const std::string& s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

Error Described(const error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) return ErrTimedOut;
  if (ec == http::error::body_limit) return ErrBodyTooLarge;
  return Error{ec.message()};
}

std::unexpected<HttpFailure> Failed(HttpStage stage, const error_code& ec) {
  return std::unexpected(HttpFailure{stage, Described(ec)});
}

// Runs the context until the operation's handler set `done`; the stream's own expiry ends it.
void RunRequestUntil(asio::io_context& io, const bool& done) {
  io.restart();
  while (!done && io.run_one() > 0) {
  }
}

template <class Stream>
std::expected<HttpResponse, HttpFailure> ExchangeRequest(
    asio::io_context& io, Stream& stream, beast::tcp_stream& tcpStream, const Target& a,
    const std::string& hostHeader, const HttpRequest& request, const HttpLimits& limits) {
  http::request<http::string_body> req;
  req.method_string(request.Method);
  req.target(a.Path);
  req.version(11);
  req.set(http::field::host, hostHeader);
  for (const auto& h : request.Headers) req.set(h.Name, h.Value);
  req.set(http::field::connection, "close");
  req.body() = request.Body;
  if (!request.Body.empty() || request.Method == "POST" || request.Method == "PUT")
    req.prepare_payload();

  // One deadline for sending and reading the whole reply.
  tcpStream.expires_after(limits.TransferTimeout);
  error_code ec;
  bool done = false;
  http::async_write(stream, req, [&](error_code e, size_t) { ec = e, done = true; });
  RunRequestUntil(io, done);
  if (!done || ec) return Failed(HttpStage::Request, done ? ec : beast::error::timeout);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(limits.MaxBody);
  parser.header_limit(64 * 1024);
  done = false;
  http::async_read_header(stream, buffer, parser,
                          [&](error_code e, size_t) { ec = e, done = true; });
  RunRequestUntil(io, done);
  // A declared length past the cap ends the header read, but the header came whole.
  const bool tooLong = done && ec == http::error::body_limit && parser.is_header_done();
  if (!tooLong && (!done || ec)) return Failed(HttpStage::Reply, done ? ec : beast::error::timeout);

  HttpResponse out;
  out.Status = static_cast<int>(parser.get().result_int());
  out.Authorization = std::string(parser.get()[http::field::authorization]);
  if (auto length = parser.content_length(); tooLong || (length && *length > limits.MaxBody)) {
    out.BodyError = ErrBodyTooLarge;
    return out;
  }
  if (!parser.is_done()) {
    done = false;
    http::async_read(stream, buffer, parser, [&](error_code e, size_t) { ec = e, done = true; });
    RunRequestUntil(io, done);
    if (!done || ec) out.BodyError = Described(done ? ec : beast::error::timeout);
  }
  out.Body = std::move(parser.get().body());
  if (out.Body.size() > limits.MaxBody) {
    out.Body.resize(limits.MaxBody);
    out.BodyError = ErrBodyTooLarge;
  }
  return out;
}

}  // namespace

namespace detail {

std::expected<HttpResponse, HttpFailure> Transfer(const HttpUrl& a, const std::string& hostHeader,
                                                  const HttpRequest& request,
                                                  const HttpLimits& limits) {
  asio::io_context io;
  const auto connectDeadline = std::chrono::steady_clock::now() + limits.ConnectTimeout;

  error_code ec;
  std::vector<tcp::endpoint> endpoints;
  // A numeric address needs no name lookup, whose thread would cost more than the request.
  if (auto ip = asio::ip::make_address(a.Host, ec); !ec) {
    endpoints.emplace_back(ip, static_cast<unsigned short>(std::stoul(a.Port)));
  } else {
    tcp::resolver resolver(io);
    bool resolved = false;
    resolver.async_resolve(a.Host, a.Port, [&](error_code e, tcp::resolver::results_type r) {
      ec = e, resolved = true;
      for (const auto& entry : r) endpoints.push_back(entry.endpoint());
    });
    io.run_until(connectDeadline);
    if (!resolved) {
      resolver.cancel();
      io.restart();
      io.run();
      return std::unexpected(HttpFailure{HttpStage::Request, ErrTimedOut});
    }
    if (ec) return Failed(HttpStage::Request, ec);
  }

  beast::tcp_stream tcpStream(io);
  tcpStream.expires_at(connectDeadline);
  bool done = false;
  tcpStream.async_connect(endpoints,
                          [&](error_code e, const tcp::endpoint&) { ec = e, done = true; });
  RunRequestUntil(io, done);
  if (!done || ec) return Failed(HttpStage::Request, done ? ec : beast::error::timeout);

  if (!a.Tls) return ExchangeRequest(io, tcpStream, tcpStream, a, hostHeader, request, limits);

  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_default_verify_paths(ec);
  if (ec) return Failed(HttpStage::Request, ec);
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream&> stream(tcpStream, tls);
  if (!SSL_set_tlsext_host_name(stream.native_handle(), a.Host.c_str())) {
    return std::unexpected(HttpFailure{HttpStage::Request, Error{"TLS set-up failed"}});
  }
  stream.set_verify_callback(asio::ssl::host_name_verification(a.Host));
  done = false;
  stream.async_handshake(asio::ssl::stream_base::client,
                         [&](error_code e) { ec = e, done = true; });
  RunRequestUntil(io, done);
  if (!done || ec) return Failed(HttpStage::Request, done ? ec : beast::error::timeout);
  return ExchangeRequest(io, stream, tcpStream, a, hostHeader, request, limits);
}

}  // namespace detail

std::expected<HttpResponse, Error> Send(const HttpRequest& request, const HttpLimits& limits) {
  if (!IsToken(request.Method)) return std::unexpected(ErrBadMethod);
  for (const auto& h : request.Headers) {
    if (!IsToken(h.Name) || !IsSafeValue(h.Value)) return std::unexpected(ErrBadHeader);
  }
  auto target = detail::ParseHttpUrl(request.Url);
  if (!target) return std::unexpected(ErrBadAddress);
  auto reply = detail::Transfer(*target, target->HostHeader, request, limits);
  if (!reply) return std::unexpected(std::move(reply.error().Err));
  return std::move(*reply);
}

}  // namespace gq::net
