#pragma once
// The run state of an interpreter and the sub-state of a state-based command.

#include <cstdint>
#include <string_view>

namespace gq::types {

enum class EntityState : int32_t {
  INITIALIZE = 0,
  RUNNING = 1,
  DIRECTRUNNING = 2,
  STOPPED = 3,
  EMPTY = 4,
  FUNCTIONRUNNING = 5,
  PAUSED = 6,
  INPUT = 7,
  BREAK = 8,
  EXEC6502 = 9,
  DIRECTEXEC6502 = 10,
  REMOTE = 11,
  PLAYERSTART = 12,
  PLAYING = 13,
  EXECZ80 = 14,
  DIRECTEXECZ80 = 15,
};

// The state's text ("running interactive"); "unknown" for INITIALIZE and for any value outside
// the table.
std::string_view String(EntityState state);

enum EntitySubState : int32_t {
  ESS_INIT = 0,
  ESS_SLEEP = 1,
  ESS_EXEC = 2,
  ESS_DONE = 3,
  ESS_BREAK = 4,
};

}  // namespace gq::types
