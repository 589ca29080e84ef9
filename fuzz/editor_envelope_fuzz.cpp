// The editor's envelope decoder and the incoming events: a websocket message decoded, written
// again, and handed to the dispatcher, whose messages go nowhere.
#include "fuzz/fuzz_support.h"
#include "kelbrin/webworker/dispatcher.h"
#include "kelbrin/webworker/envelope.h"

using namespace gq::webworker;

namespace {
// Built on the first call and reached through a pointer that is never deleted, so no Dispatcher
// destructor runs at exit. Every input in the process goes to this one instance, and whatever
// state a message leaves in it is there for the next.
Dispatcher& TheDispatcher() {
  static Dispatcher* d = [] {
    DispatcherDeps deps;
    deps.Send = [](gq::servicebus::ServiceBusRequestType, gq::servicebus::PayloadValue) {};
    // Whoever asks for the web client gets a null pointer.
    deps.WebClient = [] { return std::shared_ptr<gq::logo::GQWebClient>(); };
    deps.Threads = 1;
    deps.ServiceThreads = 1;
    return new Dispatcher(deps);
  }();
  return *d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = gq::fuzz::Text(data, size);
  auto m = DecodeEnvelope(text);
  // Text that does not decode stops here, so the encoder and the dispatcher see only decoded
  // envelopes.
  if (!m) return 0;
  (void)EncodeEvent(m->EventType, m->EventData);
  (void)dataAsInt(m->EventData);
  (void)TheDispatcher().ReceiveMessage(m->EventType, m->EventData, 0);
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  // The data is pasted in as raw JSON, so a string value must bring its own quotes, as "0x41" does
  // below.
  auto envelope = [](const std::string& type, const std::string& data) {
    return R"({"eventType":")" + type + R"(","eventData":)" + data + R"(,"eventId":1})";
  };
  PutSeed(dir, "command", envelope("logo-command", R"({"command":"fd 10","haltAll":true})"));
  PutSeed(dir, "proc",
          envelope("logo-edit-proc", R"({"context":"verire:walk","code":"to walk\nend"})"));
  PutSeed(dir, "paddle", envelope("logo-paddle", R"({"x":1,"y":2,"w":3,"h":4})"));
  PutSeed(dir, "key", envelope("logo-keyevent", R"("0x41")"));
  PutSeed(dir, "camera", envelope("camera-command", R"({"olr":5,"pi":1e308})"));
  PutSeed(
      dir, "image",
      envelope(
          "load-image-resource",
          R"({"name":"a","data":"data:image/png;base64,iVBORw0KGgo=","mime":"image/png","inline":false})"));
  PutSeed(dir, "form", envelope("form-response", R"({"requestId":"r","value":"[a]"})"));
  // Seventy arrays one inside another, closed in balance, so the depth is the only unusual thing
  // about it.
  PutSeed(dir, "deep", envelope("run-flag", std::string(70, '[') + std::string(70, ']')));
  PutSeed(dir, "outgoing", EncodeEvent("general-error", "<a & b>"));
}
