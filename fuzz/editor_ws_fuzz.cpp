// The editor server's websocket frame reader: the page's upgrade request and then the bytes as
// frames, read message by message with the server's settings, each message decoded as an
// envelope.
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "fuzz/fuzz_support.h"
#include "kelbrin/webworker/envelope.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
constexpr char kUpgrade[] =
    "GET /ws HTTP/1.1\r\nHost: localhost:1967\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
// Smaller than the server's, so that a run spends its time on frames rather than on copies.
constexpr size_t kMaxMessage = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::io_context ioc;
  beast::test::stream local(ioc), remote(ioc);
  local.connect(remote);
  local.append(kUpgrade);
  local.append(beast::string_view(reinterpret_cast<const char*>(data), size));
  // The peer's end of the stream comes after the bytes.
  remote.close();
  websocket::stream<beast::test::stream&> ws(local);
  ws.read_message_max(kMaxMessage);
  beast::error_code ec;
  ws.accept(ec);
  if (ec) return 0;
  for (int i = 0; i < 64; ++i) {
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    if (ec) break;
    (void)gq::webworker::DecodeEnvelope(beast::buffers_to_string(buffer.data()));
  }
  return 0;
}

namespace {
// One client frame: masked, with the opcode and the payload given.
std::string Frame(uint8_t first, const std::string& payload, bool masked = true) {
  std::string out(1, static_cast<char>(first));
  const uint8_t mask = masked ? 0x80 : 0;
  if (payload.size() < 126) {
    out += static_cast<char>(mask | payload.size());
  } else {
    out += static_cast<char>(mask | 126);
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size() & 0xff);
  }
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  if (masked) out.append(key, 4);
  for (size_t i = 0; i < payload.size(); ++i)
    out += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
  return out;
}
}  // namespace

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  const std::string message = R"({"eventType":"pause-cont","eventData":"","eventId":0})";
  PutSeed(dir, "text", Frame(0x81, message));
  PutSeed(
      dir, "fragments",
      Frame(0x01, message.substr(0, 10)) + Frame(0x89, "ping") + Frame(0x80, message.substr(10)));
  PutSeed(dir, "binary", Frame(0x82, message) + Frame(0x88, std::string("\x03\xe8", 2)));
  PutSeed(dir, "long", Frame(0x81, std::string(300, 'x')));
  PutSeed(dir, "unmasked", Frame(0x81, message, false));
}
