#include "core/types/loop_stack.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "core/types/name_words.h"

namespace gq::types {
namespace {

constexpr int64_t kNameBytes = 16;
constexpr size_t kNameWords = static_cast<size_t>(kNameBytes) / 4;

// Rounds to the nearest 32-bit float as IEEE arithmetic does, without the undefined conversion of
// a finite double beyond the float range.
float ToFloat32(double value) {
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    // Halfway between FLT_MAX and the next power of two; a tie rounds to even, which is infinity.
    const double halfway = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    float limit = std::fabs(value) >= halfway ? INFINITY : FLT_MAX;
    return value < 0 ? -limit : limit;
  }
  return static_cast<float>(value);
}

uint64_t FloatWord(double value) { return std::bit_cast<uint32_t>(ToFloat32(value)); }

double WordFloat(uint64_t word) {
  return std::bit_cast<float>(static_cast<uint32_t>(word & 0xFFFFFFFFu));
}

}  // namespace

std::vector<uint64_t> LoopState::MarshalBinary() const {
  std::vector<uint64_t> words(kLoopStateWords);
  const std::vector<uint64_t> name = PackName(VarName, kNameBytes);
  std::copy(name.begin(), name.end(), words.begin());
  words[4] = FloatWord(Step);
  words[5] = FloatWord(Start);
  words[6] = FloatWord(Finish);
  words[7] = static_cast<uint64_t>(Entry.Line);
  words[8] = static_cast<uint64_t>(Entry.Statement);
  return words;
}

Status LoopState::UnmarshalBinary(std::span<const uint64_t> words) {
  if (words.size() < kLoopStateWords) return Fail("Not enough data to unpack loop state");
  VarName = UnpackName(words.first(kNameWords));
  Step = WordFloat(words[4]);
  Start = WordFloat(words[5]);
  Finish = WordFloat(words[6]);
  Entry.Line = static_cast<int64_t>(words[7]);
  Entry.Statement = static_cast<int64_t>(words[8]);
  return {};
}

void LoopStack::Add(const LoopState& state) { states_.push_back(state); }

std::optional<LoopState> LoopStack::Get(int64_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= states_.size()) return std::nullopt;
  return states_[static_cast<size_t>(i)];
}

std::optional<LoopState> LoopStack::Remove(int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= states_.size()) return std::nullopt;
  auto at = states_.begin() + i;
  LoopState taken = std::move(*at);
  states_.erase(at);
  return taken;
}

std::vector<uint64_t> LoopStack::MarshalBinary() const {
  std::vector<uint64_t> words;
  words.reserve(1 + kLoopStateWords * states_.size());
  words.push_back(states_.size());
  for (const LoopState& state : states_) {
    std::vector<uint64_t> image = state.MarshalBinary();
    words.insert(words.end(), image.begin(), image.end());
  }
  return words;
}

Status LoopStack::UnmarshalBinary(std::span<const uint64_t> words) {
  // The count is compared by division so that a huge count cannot wrap the needed size around.
  if (words.empty() || words[0] > (words.size() - 1) / kLoopStateWords) {
    return Fail("not enough data");
  }
  const size_t count = static_cast<size_t>(words[0]);
  std::vector<LoopState> states(count);
  for (size_t k = 0; k < count; ++k) {
    // Cannot fail: the check above guarantees nine words for every state.
    (void)states[k].UnmarshalBinary(words.subspan(1 + k * kLoopStateWords, kLoopStateWords));
  }
  states_ = std::move(states);
  return {};
}

bool LoopStateMap::ContainsKey(std::string_view name) const {
  return states_.find(std::string(name)) != states_.end();
}

void LoopStateMap::Put(std::string_view name, const LoopState& state) {
  states_.insert_or_assign(std::string(name), state);
}

}  // namespace gq::types
