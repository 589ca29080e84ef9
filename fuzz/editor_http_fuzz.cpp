// The editor server's HTTP request reader: bytes read as one request with the server's limits,
// then routed with a key and stand-in file sources.
#include "fuzz/fuzz_support.h"
#include "kelbrin/webworker/request_reader.h"
#include "kelbrin/webworker/router.h"

using namespace gq::webworker;

namespace {
// The router is given this key and the seeds repeat it in their token parameter; the two must stay
// the same for the seeds to carry a matching token.
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

// One router serves all inputs. Its sources only put a prefix before the path or list they are
// asked for, so a request touches no disk and the body shows which source answered.
const Router& TheRouter() {
  static const Router router(
      RouteSources{
          [](const std::string& path) -> gq::Result<std::string> { return "page:" + path; },
          [](const std::string& path) -> gq::Result<std::string> { return "deck:" + path; },
          [](const std::string& list) { return "cards:" + list; },
          [] { return std::string("PNG"); }},
      1967, false, kKey);
  return router;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = gq::fuzz::Text(data, size);
  // Bytes that do not read as a request are an ordinary outcome and end the run with 0; only the
  // trap below reports a failure.
  if (auto request = ReadHttpRequest(bytes)) {
    const HttpAnswer answer = TheRouter().Serve(*request);
    (void)QueryParameter(request->Target, "token");
    // No refusal reads a file: a 403 carries nothing.
    if (answer.Status == 403 && !answer.Body.empty()) __builtin_trap();
  }
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  // The port is the one the router is built with.
  const std::string host = "Host: localhost:1967\r\n";
  PutSeed(dir, "page", "GET /weblogo/ HTTP/1.1\r\n" + host + "\r\n");
  PutSeed(dir, "deck",
          "GET /fs/walk.gqp/walk.lgo?token=" + std::string(kKey) + " HTTP/1.1\r\n" + host + "\r\n");
  PutSeed(dir, "cards",
          "GET /browse/user?x=1&token=" + std::string(kKey) + " HTTP/1.1\r\n" + host +
              "Connection: keep-alive\r\n\r\n");
  PutSeed(dir, "upgrade",
          "GET /ws?token=" + std::string(kKey) + " HTTP/1.1\r\n" + host +
              "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
              "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: "
              "http://localhost:1967\r\n\r\n");
  // Content-Length counts the five bytes of "hello"; change both together.
  PutSeed(dir, "post", "POST /screen HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello");
  // The same five bytes as one chunk, ended by the chunk of length zero.
  PutSeed(
      dir, "chunked",
      "POST /ws HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  // Parent steps in both spellings, percent-encoded and plain, in an HTTP/1.0 request with no Host
  // line.
  PutSeed(dir, "dots", "GET /fs/%2e%2e/walk.gqp/../x HTTP/1.0\r\n\r\n");
}
