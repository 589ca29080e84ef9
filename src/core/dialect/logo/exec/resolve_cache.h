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
  // A clear of a cache with nothing in it costs no walk over the memo or the map's buckets.
  void clear() {
    if (remembered_) {
      for (Slot& s : memo_) {
        if (s.key) s = Slot{};
      }
      remembered_ = false;
    }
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
    remembered_ = true;
    Slot* set = &memo_[Index(t.get())];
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
  bool remembered_ = false;  // whether a slot of memo_ may be set since the last clear
  uint64_t generation_ = 0;
};

}  // namespace gq::logo
