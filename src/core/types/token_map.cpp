/*
 * Looks up single tokens and copies keys or values into new vectors, which stay usable when the
 * map later changes.
 */
#include "core/types/token_map.h"

namespace gq::types {

TokenPtr TokenMap::Get(const std::string& name) const {
  auto it = Content.find(name);
  // A key stored with a null token also answers nullptr; Contains tells the two cases apart.
  return it == Content.end() ? nullptr : it->second;
}

std::vector<std::string> TokenMap::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(Content.size());
  for (const auto& [key, token] : Content) keys.push_back(key);
  return keys;
}

std::vector<TokenPtr> TokenMap::Values() const {
  std::vector<TokenPtr> values;
  values.reserve(Content.size());
  for (const auto& [key, token] : Content) values.push_back(token);
  return values;
}

}  // namespace gq::types
