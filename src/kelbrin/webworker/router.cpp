/*
 * Decides the answer to an HTTP request of the editor without touching a socket. Serve checks the
 * host, then the path's form, then the token for user data, and only then the rules of the single
 * route. Paths without a route of their own go to FileService, which turns them into a file name
 * and asks a reader from the sources given to the constructor. Serving changes none of the
 * router's members.
 */
#include "kelbrin/webworker/router.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "log/log.h"

namespace gq::webworker {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // Through unsigned char, because tolower is undefined for negative values.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

HttpAnswer StatusOnly(int status) {
  HttpAnswer a;
  a.Status = status;
  return a;
}

// Empty pieces are dropped: "/a//b/" gives "a" and "b".
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= path.size()) {
    size_t at = path.find('/', from);
    if (at == std::string_view::npos) at = path.size();
    if (at > from) out.emplace_back(path.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

}  // namespace

// Resolves dots by text alone: "/a/./b/../c/" becomes "/a/c/", and ".." at the root is ignored.
// The final slash is kept so that Serve does not redirect a clean directory path.
std::string CleanPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string> kept;
  for (auto& seg : Segments(path)) {
    if (seg == ".") continue;
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(seg);
  }
  std::string out;
  for (const auto& seg : kept) out += "/" + seg;
  if (out.empty()) return "/";
  if (path.back() == '/') out += "/";
  return out;
}

// Decodes once, so "%2541" gives "%41", and leaves "+" as it is. A cut or non-hex escape such as
// "%4" or "%zz" fails the whole text.
std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string ContentTypeFor(std::string_view extension) {
  const std::string ext = Lower(extension);
  if (ext == ".js") return "application/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".otf") return "application/x-font-opentype";
  if (ext == ".ttf") return "application/x-font-ttf";
  if (ext == ".woff") return "application/x-font-woff";
  if (ext == ".html") return "text/html";
  if (ext == ".json") return "application/json";
  if (ext == ".wasm") return "application/wasm";
  // Also the type for an empty extension, which FileService passes when it falls back to an index
  // page.
  return "text/html";
}

// Case matters here, so the caller lowers the path first. "/walk.gqp/a.png" and
// "/boot/examples/walk.gqp/a.png" pass; the deck alone does not, nor does a bare ".gqp" as its
// name.
bool InsideGyrodeck(std::string_view path) {
  const auto seg = Segments(path);
  auto deck = [](const std::string& s) { return s.size() > 4 && s.ends_with(".gqp"); };
  // A file in a gyrodeck of the user's folder, or of the examples or the templates.
  if (seg.size() >= 2 && deck(seg[0])) return true;
  return seg.size() >= 4 && seg[0] == "boot" &&
         (seg[1] == "examples" || seg[1] == "environments") && deck(seg[2]);
}

// The first match wins, and its value is a view into target, still percent-encoded. "token=" gives
// an empty value, while "token" without the equals sign is passed over.
std::optional<std::string_view> QueryParameter(std::string_view target, std::string_view name) {
  const size_t mark = target.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  while (true) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

Router::Router(RouteSources sources, uint16_t port, bool tls, std::string token)
    : sources_(std::move(sources)), token_(std::move(token)) {
  const std::string p = std::to_string(port);
  for (const char* host : {"localhost", "127.0.0.1", "[::1]"}) {
    hosts_.push_back(std::string(host) + ":" + p);
    origins_.push_back(std::string(tls ? "https://" : "http://") + host + ":" + p);
  }
}

bool Router::HostAllowed(const std::optional<std::string>& host) const {
  return host && std::find(hosts_.begin(), hosts_.end(), Lower(*host)) != hosts_.end();
}

bool Router::OriginAllowed(const std::optional<std::string>& origin) const {
  return !origin || std::find(origins_.begin(), origins_.end(), *origin) != origins_.end();
}

bool Router::TokenAllowed(std::string_view target) const {
  // An empty token turns the check off. Below, the sizes must match first, since the comparison
  // reads token_.size() bytes from both sides.
  if (token_.empty()) return true;
  const auto given = QueryParameter(target, "token");
  // Compared in constant time, so that the answer's timing tells nothing of the token.
  return given && given->size() == token_.size() &&
         CRYPTO_memcmp(given->data(), token_.data(), token_.size()) == 0;
}

HttpAnswer Router::Serve(const HttpRequest& r) const {
  // Only pages of this server, named by a loopback host, get an answer (no DNS rebinding).
  if (!HostAllowed(r.Host)) return StatusOnly(403);
  std::string_view target = r.Target;
  const std::string path(target.substr(0, target.find('?')));
  if (path.empty() || path[0] != '/') return StatusOnly(400);
  // The route tests below compare plain text, so they must see only clean paths. "/x/../ws?a=1" is
  // sent to "/ws?a=1", with its query kept.
  if (const std::string clean = CleanPath(path); clean != path) {
    HttpAnswer a = StatusOnly(301);
    a.Location = clean + std::string(target.substr(path.size()));
    return a;
  }
  const bool userData = path == "/ws" || path.starts_with("/browse/") || path == "/screen" ||
                        path.starts_with("/fs/");
  if (userData && !TokenAllowed(target)) {
    log::Printf("refused %s: no editor token", path.c_str());
    return StatusOnly(403);
  }
  if (path == "/ws") {
    // POST gets as far as the origin check, so a foreign origin is told 403 and others 405, each
    // with its own log line.
    if (r.Method != "GET" && r.Method != "POST") return StatusOnly(405);
    if (!OriginAllowed(r.Origin)) {
      log::Println("upgrade:websocket: request origin not allowed");
      return StatusOnly(403);
    }
    if (r.Method != "GET") {
      log::Println("upgrade:websocket: the client is not using the websocket protocol");
      return StatusOnly(405);
    }
    if (!r.WebSocketHandshake) {
      log::Println("upgrade:websocket: the client is not using the websocket protocol");
      return StatusOnly(400);
    }
    HttpAnswer a;
    a.Status = 101;
    a.UpgradeToWebSocket = true;
    return a;
  }
  if (r.Method != "GET") return StatusOnly(405);
  if (path == "/browse/user" || path == "/browse/examples" || path == "/browse/templates") {
    HttpAnswer a;
    a.ContentType = "text/html";
    // Eight characters are "/browse/", which leaves "user", "examples" or "templates".
    a.Body = sources_.CardPage ? sources_.CardPage(path.substr(8)) : std::string();
    return a;
  }
  if (path == "/screen") {
    std::string picture = sources_.Screen ? sources_.Screen() : std::string();
    if (picture.empty()) {
      log::Println("not sending screenshot");
      return StatusOnly(404);
    }
    HttpAnswer a;
    a.ContentType = "image/png";
    a.Body = std::move(picture);
    return a;
  }
  if (path.starts_with("/fs/")) return FileService(path.substr(4), true);
  return FileService(path.substr(1), false);
}

HttpAnswer Router::FileService(const std::string& file, bool virtualFiles) const {
  std::string path = "/" + file;
  if (virtualFiles) {
    // Serve cleaned the path while it was still encoded, so "%2e%2e" can turn into ".." only here.
    // Hence the order: decode, clean again, lower, and then test for the deck.
    // "/fs/Walk.gqp/A%20b.PNG" becomes "/walk.gqp/a b.png".
    auto decoded = PercentDecode(path);
    if (!decoded || decoded->find('\0') != std::string::npos ||
        decoded->find('\\') != std::string::npos)
      return StatusOnly(404);
    path = Lower(CleanPath(*decoded));
    if (!InsideGyrodeck(path)) return StatusOnly(404);
  }
  if (path == "/") path = "/index.html";
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts only after the last slash, so "/v1.2/docs" has no extension and becomes
  // "/v1.2/docs/index.html".
  std::string ext = dot != std::string::npos && dot > slash ? path.substr(dot) : std::string();
  if (ext.empty()) {
    const size_t first = path.find_first_not_of('/');
    const size_t last = path.find_last_not_of('/');
    const std::string inner =
        first == std::string::npos ? "" : path.substr(first, last - first + 1);
    path = inner.empty() ? "/index.html" : "/" + inner + "/index.html";
  }
  log::Printf("Request for file: %s", path.c_str());
  log::Printf("*** file read request: %s", path.c_str());
  const auto& reader = virtualFiles ? sources_.VirtualFile : sources_.EditorFile;
  // A source that was not set counts as a failed read and ends in 404.
  auto bytes = reader ? reader(path) : Fail("no reader");
  if (!bytes) return StatusOnly(404);
  log::Printf("ext = %s", ext.c_str());
  HttpAnswer a;
  a.ContentType = ContentTypeFor(ext);
  a.Body = std::move(*bytes);
  return a;
}

}  // namespace gq::webworker
