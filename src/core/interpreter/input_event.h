#pragma once
// The small input-event record, its six-byte form and the table that remaps events.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/errors/error.h"

namespace gq::interpreter {

enum InputEventType : uint8_t {
  ET_NONE = 0,
  ET_KEYPRESS = 1,
  ET_PADDLE_BUTTON_DOWN = 2,
  ET_PADDLE_BUTTON_UP = 3,
  ET_PADDLE_VALUE_CHANGE = 4,
};

struct InputEvent {
  InputEventType Kind = ET_NONE;
  uint8_t ID = 0;
  int64_t Value = 0;

  // Kind, ID, then the low 32 bits of Value, most significant byte first.
  std::vector<uint8_t> MarshalBinary() const;
  // Exactly six bytes; Value is read as an unsigned 32-bit number. Any other length fails with
  // "Not enough data" and leaves the event unchanged.
  Status UnmarshalBinary(std::span<const uint8_t> data);
};

struct InputAction {
  InputEventType Kind = ET_NONE;
  uint8_t ID = 0;
};

class InputMatrix {
 public:
  std::map<InputEventType, std::map<uint8_t, InputAction>> Data;

  // The mapped kind and id with the event's value, or the event unchanged.
  InputEvent FilterEvent(InputEventType kind, uint8_t id, int64_t value) const;
};

}  // namespace gq::interpreter
