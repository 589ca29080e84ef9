#pragma once
// The JSON envelope of every websocket message of the browser editor, both ways:
// {"eventType": text, "eventData": any, "eventId": number}, keys in that order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gq::webworker {

using ordered_json = nlohmann::ordered_json;

struct SocketMessageData {
  std::string EventType;
  ordered_json EventData;  // null when absent
  double EventID = 0;
};

// Serialises JSON with <, > and & written as \u003c, \u003e and \u0026 (they occur only inside
// strings); empty when the value cannot be serialised (invalid UTF-8, say).
std::string DumpEscaped(const ordered_json& value);

// The text of an outgoing event: the packet {"type": 1 unless untyped, "data": value} serialised
// into the envelope's "eventData" string, "eventId" 0. Empty when either step fails.
std::string EncodeEvent(std::string_view eventType, const ordered_json& data, bool typed = true);

// Nesting of arrays and objects an incoming envelope may have, the envelope itself counted.
inline constexpr size_t kMaxEnvelopeDepth = 64;

// JSON from outside: none when it does not parse or nests deeper than maxDepth.
std::optional<ordered_json> ParseBoundedJson(std::string_view text, size_t maxDepth);

// An incoming message; none when it is not a JSON object with a text "eventType" or nests deeper
// than kMaxEnvelopeDepth. An absent or non-numeric "eventId" counts as 0.
std::optional<SocketMessageData> DecodeEnvelope(std::string_view text);

}  // namespace gq::webworker
