#include "core/interpreter/input_event.h"

namespace gq::interpreter {

std::vector<uint8_t> InputEvent::MarshalBinary() const {
  const auto v = static_cast<uint32_t>(Value);
  return {static_cast<uint8_t>(Kind),    ID,
          static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8),  static_cast<uint8_t>(v)};
}

Status InputEvent::UnmarshalBinary(std::span<const uint8_t> data) {
  if (data.size() != 6) return Fail("Not enough data");
  Kind = static_cast<InputEventType>(data[0]);
  ID = data[1];
  Value = static_cast<int64_t>((uint32_t{data[2]} << 24) | (uint32_t{data[3]} << 16) |
                               (uint32_t{data[4]} << 8) | uint32_t{data[5]});
  return {};
}

InputEvent InputMatrix::FilterEvent(InputEventType kind, uint8_t id, int64_t value) const {
  if (const auto byKind = Data.find(kind); byKind != Data.end()) {
    if (const auto action = byKind->second.find(id); action != byKind->second.end()) {
      return {action->second.Kind, action->second.ID, value};
    }
  }
  return {kind, id, value};
}

}  // namespace gq::interpreter
