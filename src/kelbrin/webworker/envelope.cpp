#include "kelbrin/webworker/envelope.h"

namespace gq::webworker {
namespace {

// Thrown by the parser callback to end a parse whose nesting is too deep.
struct TooDeep {};

}  // namespace

std::optional<ordered_json> ParseBoundedJson(std::string_view text, size_t maxDepth) {
  // The callback sees every value with its depth; ending the parse there keeps every later copy,
  // dump and comparison of the tree within a bounded native stack.
  const ordered_json::parser_callback_t bound =
      [maxDepth](int depth, ordered_json::parse_event_t event, ordered_json&) {
        // depth counts the arrays and objects around the one that starts.
        const bool opens = event == ordered_json::parse_event_t::object_start ||
                           event == ordered_json::parse_event_t::array_start;
        if (opens && (depth < 0 || static_cast<size_t>(depth) >= maxDepth)) throw TooDeep{};
        return true;
      };
  try {
    ordered_json j = ordered_json::parse(text, bound, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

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
  auto parsed = ParseBoundedJson(text, kMaxEnvelopeDepth);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ordered_json& j = *parsed;
  auto type = j.find("eventType");
  if (type == j.end() || !type->is_string()) return std::nullopt;
  SocketMessageData m;
  m.EventType = type->get<std::string>();
  if (auto data = j.find("eventData"); data != j.end()) m.EventData = std::move(*data);
  if (auto id = j.find("eventId"); id != j.end() && id->is_number()) m.EventID = id->get<double>();
  return m;
}

}  // namespace gq::webworker
