/*
 * Turns word and list tokens into plain strings and looks a term up among such strings. The two
 * converters differ in depth: one walks nested lists down to their words, the other renders each
 * top-level item as a single string. Neither changes the token it reads.
 */
#include "core/dialect/logo/prims/words/list_texts.h"

#include <utility>

#include "core/dialect/logo/exec/object_views.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"

namespace gq::logo {

std::vector<std::string> StringsFromToken(const types::TokenPtr& token) {
  // A null token gives one empty text, so only a list can produce an empty result.
  if (!token) return {std::string()};
  if (!token->List) return {token->Content};
  std::vector<std::string> out;
  // Depth first without recursion: each frame is a list and the next position in it.
  std::vector<std::pair<const types::TokenList*, size_t>> frames{{token->List.get(), 0}};
  while (!frames.empty()) {
    auto& [list, pos] = frames.back();
    if (pos >= list->Content.size()) {
      frames.pop_back();
      continue;
    }
    // The position advances first because emplace_back below may reallocate frames and leave pos
    // dangling.
    const types::TokenPtr& item = list->Content[pos++];
    if (!item) continue;
    if (item->List) {
      frames.emplace_back(item->List.get(), 0);
    } else {
      out.push_back(item->Content);
    }
  }
  return out;
}

std::vector<std::string> LogoStringsFromToken(LogoDriver&, const types::TokenPtr& token) {
  if (!token || token->Type != types::TokenType::LIST) return {DumpObjectStruct(token, false)};
  std::vector<std::string> out;
  for (const auto& item : token->List ? token->List->Content : std::vector<types::TokenPtr>{}) {
    out.push_back(DumpObjectStruct(item, false));
  }
  return out;
}

bool searchListContains(const std::vector<std::string>& texts, const std::string& term) {
  for (const auto& text : texts) {
    if (types::EqualsFold(text, term)) return true;
  }
  return false;
}

}  // namespace gq::logo
