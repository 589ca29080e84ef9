#pragma once
// The interpreter's stack of active counted loops and its image in 64-bit memory words.
//
// Image of one LoopState, 9 words: words 0-3 the variable name (16 bytes, four per word, the first
// in bits 24-31, upper 32 bits zero), words 4-6 Step, Start and Finish as 32-bit float bit
// patterns, words 7 and 8 Entry.Line and Entry.Statement. Image of a stack: word 0 the count n,
// then n state images, outermost first (1 + 9n words). Code, Entry.Token and Entry.SubIndex are not
// kept in the image.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors/error.h"
#include "core/types/code_ref.h"

namespace gq::types {

class Algorithm;

inline constexpr size_t kLoopStateWords = 9;

struct LoopState {
  double Step = 0;
  double Start = 0;
  double Finish = 0;
  std::string VarName;
  // The loop body's line store, shared between copies of the record.
  std::shared_ptr<Algorithm> Code;
  CodeRef Entry;

  std::vector<uint64_t> MarshalBinary() const;
  // Needs at least 9 words; fields the image does not hold keep their values.
  Status UnmarshalBinary(std::span<const uint64_t> words);
};

// Innermost loop last. Records are held by value; Get and Remove hand out copies.
class LoopStack {
 public:
  void Add(const LoopState& state);
  std::optional<LoopState> Get(int64_t i) const;
  std::optional<LoopState> Remove(int64_t i);
  size_t Size() const { return states_.size(); }
  void Clear() { states_.clear(); }

  std::vector<uint64_t> MarshalBinary() const;
  // Replaces the stack with the states of the image. An image whose count does not fit the words
  // given fails with "not enough data" and leaves the stack unchanged; words after the last state
  // are ignored.
  Status UnmarshalBinary(std::span<const uint64_t> words);

 private:
  std::vector<LoopState> states_;
};

// Loop states by loop variable name.
class LoopStateMap {
 public:
  bool ContainsKey(std::string_view name) const;
  void Put(std::string_view name, const LoopState& state);

 private:
  std::unordered_map<std::string, LoopState> states_;
};

}  // namespace gq::types
