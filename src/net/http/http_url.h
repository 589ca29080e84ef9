#pragma once
// The parts of an http:// or https:// address that the request functions connect to and send.
// Private to the package.

#include <optional>
#include <string>

namespace gq::net::detail {

struct HttpUrl {
  bool Tls = false;
  std::string Host, Port, Path;
  std::string HostHeader;  // the port named when it is not the scheme's own
};

// None for another scheme, credentials in the address, a bad port or a path with blanks or
// control characters.
std::optional<HttpUrl> ParseHttpUrl(const std::string& url);

}  // namespace gq::net::detail
