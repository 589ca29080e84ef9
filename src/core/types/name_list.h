#pragma once
// NameList: a set of names, each present name mapped to 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gq::types {

class NameList {
 public:
  bool ContainsKey(std::string_view name) const { return names_.contains(std::string(name)); }
  void Push(std::string_view name) { names_.insert_or_assign(std::string(name), 1); }
  void Clear() { names_.clear(); }

 private:
  std::unordered_map<std::string, int64_t> names_;
};

}  // namespace gq::types
