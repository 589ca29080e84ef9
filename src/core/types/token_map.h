#pragma once
// TokenMap: tokens by name, the data table of the interpreter and of each call-stack entry. Keys
// are compared exactly, without case folding. No lock: the owner guards it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types/token.h"

namespace gq::types {

class TokenMap {
 public:
  std::unordered_map<std::string, TokenPtr> Content;

  bool Contains(const std::string& name) const { return Content.contains(name); }
  bool ContainsKey(const std::string& name) const { return Content.contains(name); }
  // The token, or absent when the key is missing.
  TokenPtr Get(const std::string& name) const;
  // Stores or replaces.
  void Put(const std::string& name, TokenPtr token) { Content[name] = std::move(token); }
  // Every key or every token, in no fixed order.
  std::vector<std::string> Keys() const;
  std::vector<TokenPtr> Values() const;
};

}  // namespace gq::types
