#include "kelbrin/webworker/envelope.h"

namespace gq::webworker {

std::string DumpEscaped(const ordered_json& value) {
  std::string text;
  try {
    text = value.dump();
  } catch (const std::exception&) {
    return {};
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EncodeEvent(std::string_view eventType, const ordered_json& data, bool typed) {
  ordered_json packet = ordered_json::object();
  if (typed) packet["type"] = 1;
  packet["data"] = data;
  const std::string inner = DumpEscaped(packet);
  if (inner.empty()) return {};
  ordered_json envelope = ordered_json::object();
  envelope["eventType"] = std::string(eventType);
  envelope["eventData"] = inner;
  envelope["eventId"] = 0;
  return DumpEscaped(envelope);
}

std::optional<SocketMessageData> DecodeEnvelope(std::string_view text) {
  ordered_json j = ordered_json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto type = j.find("eventType");
  if (type == j.end() || !type->is_string()) return std::nullopt;
  SocketMessageData m;
  m.EventType = type->get<std::string>();
  if (auto data = j.find("eventData"); data != j.end()) m.EventData = *data;
  if (auto id = j.find("eventId"); id != j.end() && id->is_number()) m.EventID = id->get<double>();
  return m;
}

}  // namespace gq::webworker
