#pragma once
// Small records and enumerations that travel through the framework interfaces.

#include <cstdint>
#include <functional>
#include <string>

#include "core/interfaces/forward.h"

namespace gq::interfaces {

// A message between interpreters.
struct InfernalMessage {
  std::string Kind;
  std::string Content;
  std::string Sender;
};

// An event handed to Interpretable::HandleEvent.
struct Event {
  std::string Desc;
  std::string Name;
  std::string Target;
  int64_t IntParam = 0;
};

// How a recording player's playback ended.
enum PlayerExitMode : int32_t {
  PEM_NONE = 0,
  PEM_RESUME_CPU = 1,
  PEM_RESET_SLOT = 2,
};

// Inspects one message of the remote link; the value type of the table AnalyzeRecording takes.
using AnalyzerFunc = std::function<bool(network::WirelaceBundle&)>;

}  // namespace gq::interfaces
