#pragma once
// CommandState: the scratch state of one running state-based command, kept by the interpreter.

#include <any>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/interfaces/forward.h"
#include "core/types/code_ref.h"
#include "core/types/entity_state.h"
#include "core/types/token_list_array.h"
#include "runestring/runestring.h"

namespace gq::interfaces {

// The length of the scratch arrays.
inline constexpr int REGCOUNT = 8;

// Each array is a bank of scratch registers for the command's phases.
struct CommandState {
  CommanderPtr CurrentCommand;
  std::unordered_map<std::string, std::any> Data;
  TokenListPtr Params;
  AlgorithmPtr Scope;
  types::CodeRef PC;
  int64_t SleepCounter = 0;
  int64_t Step = 0;
  std::array<int64_t, REGCOUNT> I{};
  std::array<float, REGCOUNT> F{};
  std::array<int32_t, REGCOUNT> R{};
  std::array<runestring::RuneString, REGCOUNT> S{};
  std::array<bool, REGCOUNT> B{};
  std::array<TokenListPtr, REGCOUNT> T{};
  std::array<types::TokenListArray, REGCOUNT> L{};
  types::EntitySubState PostSleepState = types::ESS_INIT;
};

}  // namespace gq::interfaces
