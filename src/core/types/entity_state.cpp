#include "core/types/entity_state.h"

#include <array>

namespace gq::types {

std::string_view String(EntityState state) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "unknown",
      "running",
      "running interactive",
      "stopped",
      "empty",
      "running function",
      "paused",
      "input",
      "break",
      "exec 6502",
      "exec 6502 interactive",
      "remote",
      "player starting",
      "playing",
      "exec Z80",
      "exec Z80 interactive",
  };
  const auto index = static_cast<int32_t>(state);
  if (index < 0 || index >= static_cast<int32_t>(kNames.size())) return "unknown";
  return kNames[static_cast<size_t>(index)];
}

}  // namespace gq::types
