#pragma once
// The editor server's routes as plain functions of a request: path cleaning and redirects,
// the Host and Origin checks, the route table, the file service and the confinement of /fs.
// The server feeds requests in and writes the answers out; nothing here touches a socket.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::webworker {

struct HttpRequest {
  std::string Method;  // "GET", "POST", ...
  std::string Target;  // path and query as sent
  std::optional<std::string> Host;
  std::optional<std::string> Origin;
  bool WebSocketHandshake = false;  // Upgrade: websocket with its keys
};

struct HttpAnswer {
  int Status = 200;
  std::string ContentType;  // none when empty
  std::string Body;
  std::string Location;  // for redirects
  bool UpgradeToWebSocket = false;
};

// Where the routes read from.
struct RouteSources {
  // Editor files by slash path ("/weblogo/index.html").
  std::function<Result<std::string>(const std::string& path)> EditorFile;
  // Files of the virtual file system by cleaned, lower-case slash path.
  std::function<Result<std::string>(const std::string& path)> VirtualFile;
  // The three card pages by list ("user", "examples", "templates").
  std::function<std::string(const std::string& list)> CardPage;
  // The window's latest picture; empty when there is none.
  std::function<std::string()> Screen;
};

class Router {
 public:
  // port is the port the server listens on; tls whether it speaks TLS (for the Origin check).
  // token, when not empty, is the key that the websocket and every route reading user data
  // (/ws, /browse/..., /screen, /fs/...) need as the query parameter "token"; the editor's own
  // page files need none.
  Router(RouteSources sources, uint16_t port, bool tls = false, std::string token = {});

  HttpAnswer Serve(const HttpRequest& request) const;

  bool HostAllowed(const std::optional<std::string>& host) const;
  bool OriginAllowed(const std::optional<std::string>& origin) const;
  // Whether the target's query carries the token (always, when the router has none).
  bool TokenAllowed(std::string_view target) const;

 private:
  HttpAnswer FileService(const std::string& file, bool virtualFiles) const;

  RouteSources sources_;
  std::vector<std::string> hosts_;
  std::vector<std::string> origins_;
  std::string token_;
};

// The value of the query parameter of the target, not decoded; none when it is absent.
std::optional<std::string_view> QueryParameter(std::string_view target, std::string_view name);

// The cleaned form of a path: "." and ".." segments resolved, doubled "/" merged, a final "/"
// kept.
std::string CleanPath(std::string_view path);
// The content type of an extension (with its dot, any letter case).
std::string ContentTypeFor(std::string_view extension);
// Whether a cleaned, lower-case virtual path lies inside a gyrodeck folder the server shows.
bool InsideGyrodeck(std::string_view path);
// Percent-decoding; none for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace gq::webworker
