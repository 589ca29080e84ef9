#pragma once
// The word-classification cache of a driver: word text to its classified token. Every clear
// starts a new generation, so that what was worked out from the classifications (the statement
// splits of blocks) can tell that they may have changed.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/types/token.h"

namespace gq::logo {

class ResolveCache {
 public:
  using Map = std::unordered_map<std::string, types::TokenPtr>;

  Map::iterator find(const std::string& text) { return map_.find(text); }
  Map::const_iterator find(const std::string& text) const { return map_.find(text); }
  Map::iterator end() { return map_.end(); }
  Map::const_iterator end() const { return map_.end(); }
  types::TokenPtr& operator[](const std::string& text) { return map_[text]; }
  bool contains(const std::string& text) const { return map_.contains(text); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // A clear empties only the memo's sets used since the last one, and costs no walk over the
  // map's buckets when the map is empty.
  void clear() {
    for (size_t i = 0; i < used_; ++i) {
      Slot* set = &memo_[usedSets_[i]];
      set[0] = Slot{};
      set[1] = Slot{};
    }
    used_ = 0;
    if (!map_.empty()) map_.clear();
    ++generation_;
  }

  // The entry the token's text found when the token was remembered, or none.
  const types::TokenPtr* Remembered(const types::Token* t) const {
    const Slot* set = &memo_[Index(t)];
    if (set[0].key.get() == t) return set[0].entry;
    return set[1].key.get() == t ? set[1].entry : nullptr;
  }
  // Remembers the entry of the map that the token's text finds. Each set holds two tokens, the
  // one remembered last first, so that two words of one loop that share a set keep both.
  void Remember(const types::TokenPtr& t, const types::TokenPtr& entry) {
    if (!t) return;
    const size_t at = Index(t.get());
    Slot* set = &memo_[at];
    // A set's first slot is filled first and emptied only by a clear: an empty one is a set not
    // used since the last clear.
    if (!set[0].key) usedSets_[used_++] = static_cast<uint16_t>(at);
    if (set[0].key != t) {
      if (set[1].key == t) {
        std::swap(set[0], set[1]);
      } else {
        set[1] = std::move(set[0]);
        set[0].key = t;
      }
    }
    set[0].entry = &entry;
  }
  uint64_t Generation() const { return generation_; }

 private:
  struct Slot {
    types::TokenPtr key;
    const types::TokenPtr* entry = nullptr;  // a value of map_: nodes stay put until cleared
  };
  static constexpr size_t kMemoSets = 128;
  // The first slot of the token's set.
  static size_t Index(const types::Token* t) {
    const auto bits = reinterpret_cast<uintptr_t>(t);
    return ((bits >> 4 ^ bits >> 12) & (kMemoSets - 1)) * 2;
  }

  Map map_;
  std::array<Slot, kMemoSets * 2> memo_{};
  // The first slots of the sets used since the last clear, each once.
  std::array<uint16_t, kMemoSets> usedSets_{};
  size_t used_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace gq::logo
