#include "net/http/http_client.h"

#include <utility>

#include "net/http/http_transfer.h"
#include "net/http/http_url.h"

namespace gq::net {
namespace {

// The Host header carries the port when it is not the scheme's own, as HTTP/1.1 asks.
std::expected<HttpReply, HttpFailure> Request(std::string method, const std::string& url,
                                              const std::string& contentType,
                                              const std::string& body, const HttpLimits& limits) {
  auto address = detail::ParseHttpUrl(url);
  if (!address) return std::unexpected(HttpFailure{HttpStage::Request, ErrBadAddress});
  HttpRequest request;
  request.Method = std::move(method);
  request.Url = url;
  if (request.Method == "POST") request.Headers.push_back({"Content-Type", contentType});
  request.Body = body;
  auto reply = detail::Transfer(*address, address->HostHeader, request, limits);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->BodyError) return std::unexpected(HttpFailure{HttpStage::Reply, *reply->BodyError});
  return HttpReply{reply->Status, std::move(reply->Body)};
}

}  // namespace

std::expected<HttpReply, HttpFailure> Post(const std::string& url, const std::string& contentType,
                                           const std::string& body, const HttpLimits& limits) {
  return Request("POST", url, contentType, body, limits);
}

std::expected<HttpReply, HttpFailure> Get(const std::string& url, const HttpLimits& limits) {
  return Request("GET", url, "", "", limits);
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
