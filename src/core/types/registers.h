#pragma once
// BRegisters: the register bank the interpreter copies into each call and trigger.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/compare_flags.h"
#include "core/types/token.h"

namespace gq::types {

inline constexpr size_t kRegisterCount = 16;

struct BRegisters {
  TokenListPtr Buffer;
  std::vector<Token> TREG;
  std::vector<std::string> SREG;
  std::vector<int64_t> IREG;
  std::vector<double> EREG;
  CompareFlags COMP;
};

// A new bank holding entries 0 to 15 of each of the given bank's four register lists, a new open
// buffer with the given buffer's token references (empty when it has none) and clear comparison
// flags. Aborts when a register list of the given bank holds fewer than 16 entries.
std::shared_ptr<BRegisters> NewBRegisters(const BRegisters& bank);

}  // namespace gq::types
