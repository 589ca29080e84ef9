#include "net/http/http_url.h"

namespace gq::net::detail {

std::optional<HttpUrl> ParseHttpUrl(const std::string& url) {
  HttpUrl a;
  std::string rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    a.Tls = true;
    rest = url.substr(8);
  } else {
    return std::nullopt;
  }
  const size_t slash = rest.find('/');
  std::string hostPort = rest.substr(0, slash);
  a.Path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos && hostPort.find(']') == std::string::npos) {
    a.Port = hostPort.substr(colon + 1);
    hostPort.resize(colon);
  } else {
    a.Port = a.Tls ? "443" : "80";
  }
  a.Host = hostPort;
  a.HostHeader = a.Port == (a.Tls ? "443" : "80") ? a.Host : a.Host + ":" + a.Port;
  // Credentials in the address are never sent.
  if (a.Host.find('@') != std::string::npos) return std::nullopt;
  if (a.Host.empty() || a.Port.empty() || a.Port.size() > 5 ||
      a.Port.find_first_not_of("0123456789") != std::string::npos || std::stoul(a.Port) > 65535) {
    return std::nullopt;
  }
  for (char c : a.Path) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
  }
  return a;
}

}  // namespace gq::net::detail
