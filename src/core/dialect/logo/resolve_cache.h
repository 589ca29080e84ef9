#pragma once
// The word-classification cache of a driver: word text to its classified token. Every clear
// starts a new generation, so that what was worked out from the classifications (the statement
// splits of blocks) can tell that they may have changed.

#include <cstdint>
#include <string>
#include <unordered_map>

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
  void clear() {
    map_.clear();
    ++generation_;
  }
  uint64_t Generation() const { return generation_; }

 private:
  Map map_;
  uint64_t generation_ = 0;
};

}  // namespace gq::logo
