#pragma once
// The one exchange under Post, Get and Send: connect to a parsed address, send the request and
// read the reply under the limits. Private to the package.

#include <expected>
#include <string>

#include "net/http/http_client.h"
#include "net/http/http_request.h"
#include "net/http/http_url.h"

namespace gq::net::detail {

// Sends the request to the address with the given Host header. The request is sent as given:
// callers check its method and headers first. A failure before the reply's header came whole
// carries its stage; a body that could not be read whole is the reply's BodyError.
std::expected<HttpResponse, HttpFailure> Transfer(const HttpUrl& a, const std::string& hostHeader,
                                                  const HttpRequest& request,
                                                  const HttpLimits& limits);

}  // namespace gq::net::detail
