#pragma once
// CallStack: the interpreter's stack of subroutine and function calls. Each call pushes a
// StackEntry remembering where to come back to and the context to restore; each return pops it.
//
// The stack also has a compact image in 64-bit words: word 0 holds the number of entries n, then
// each entry, oldest first, takes 8 words (loop variable, loop step, loop-stack depth, return
// line and statement). No other field is in the image. No lock: the interpreter's thread owns it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"
#include "core/types/entity_state.h"
#include "core/types/registers.h"

namespace gq::interfaces {

struct StackEntry {
  CodeRefPtr PC;      // the position to return to
  AlgorithmPtr Code;  // the program that position belongs to
  types::EntityState State{};
  VarManagerPtr Locals;
  bool IsolateVars = false;
  std::string VarPrefix;
  TokenListPtr TokenStack;
  CodeRefPtr ErrorTrap;
  DialecterPtr CurrentDialect;
  std::shared_ptr<types::TokenMap> DataMap;
  TokenListPtr CreatedTokens;
  std::string LoopVariable;
  float LoopStep = 0;
  int64_t LoopStackSize = 0;  // the loop base is this less one
  types::BRegisters Registers;
  std::string CurrentSub;

  // The entry's 8 image words.
  std::vector<uint64_t> MarshalBinary() const;
  // Decodes an entry image: a new zero PC, new empty open token stack and created-token buffer,
  // a new empty data map, and the imaged fields; the other fields are kept. "not enough data"
  // with fewer than 8 words, leaving the entry unchanged.
  Status UnmarshalBinary(std::span<const uint64_t> words);
};

using StackEntryPtr = std::shared_ptr<StackEntry>;

class CallStack {
 public:
  std::vector<StackEntryPtr> Content;  // oldest first

  void Push(StackEntryPtr entry) { Content.push_back(std::move(entry)); }
  // The newest entry, removed; "Nothing on stack" when empty.
  Result<StackEntryPtr> Pop();
  void Clear() { Content.clear(); }
  int64_t Size() const { return static_cast<int64_t>(Content.size()); }
  // The entry at index, counted from the oldest (0); an index outside the stack aborts.
  StackEntryPtr Get(int64_t index) const;

  // The image of 1 + 8n words.
  std::vector<uint64_t> MarshalBinary() const;
  // Rebuilds the stack from an image; "not enough data" when the words cannot hold the count
  // they announce, leaving the stack unchanged.
  Status UnmarshalBinary(std::span<const uint64_t> words);
};

}  // namespace gq::interfaces
