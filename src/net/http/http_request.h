#pragma once
// One HTTP request of any method with headers of the caller's, under the same bounds and the same
// certificate check as Post: the connection within the connect time-out, the request sent and the
// whole reply read within the transfer time-out, the body cut at the cap. The answer is either a
// failure before any reply came, or a reply: its status, its "Authorization" header and as much of
// its body as was read, with the error that ended the body early.

#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "net/http/http_client.h"

namespace gq::net {

struct HttpHeader {
  std::string Name, Value;
};

struct HttpRequest {
  std::string Method = "GET";
  std::string Url;
  // Sent after Host; Connection is always "close". A POST or PUT always declares its length.
  std::vector<HttpHeader> Headers;
  std::string Body;
};

struct HttpResponse {
  int Status = 0;
  // The reply's "Authorization" header; empty when it has none.
  std::string Authorization;
  std::string Body;
  // Set when the body could not be read whole (time-out, cap, a broken connection).
  std::optional<Error> BodyError;
};

inline const Error ErrBadHeader{"bad request header"};
inline const Error ErrBadMethod{"bad request method"};

// Sends the request; a header name that is not a token, a header value holding CR, LF or NUL,
// or a method that is not a token is refused before anything is sent.
std::expected<HttpResponse, Error> Send(const HttpRequest& request, const HttpLimits& limits = {});

}  // namespace gq::net
