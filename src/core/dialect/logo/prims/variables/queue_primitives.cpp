// queue, push, dequeue and pop use a variable's list or word as a queue or a stack, each as one
// change under the lock of the variable's table; rotate and exchange output a rearranged copy.

#include <algorithm>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/types/token_list.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

Result<TokenPtr> QueueHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                              const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 2 || !in.Content[1]) return Fail("not enough inputs to " + name);
  const TokenPtr& item = in.Content[0];
  const std::string& var = in.Content[1]->Content;
  const bool atFront = name == "push";
  auto found = VarUpdate(d, var, [&](const TokenPtr& current) -> Result<TokenPtr> {
    if (current->List) {
      TokenPtr own = VarOwnList(current);
      auto& items = own->List->Content;
      items.insert(atFront ? items.begin() : items.end(), item);
      return own;
    }
    std::vector<TokenPtr> items = VarItems(current);
    items.insert(atFront ? items.begin() : items.end(), item);
    // A word grows as a word; the empty word becomes a list.
    return current->Content.empty() ? VarList(std::move(items)) : VarJoin(items);
  });
  if (!found) return std::unexpected(found.error());
  if (!*found) return Fail("no such container " + var);
  return TokenPtr{};
}

Result<TokenPtr> DequeueHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 1 || !in.Content[0]) return Fail("not enough inputs to " + name);
  const std::string& var = in.Content[0]->Content;
  const bool fromFront = name == "pop";
  TokenPtr removed;
  auto found = VarUpdate(d, var, [&](const TokenPtr& current) -> Result<TokenPtr> {
    if (current->List) {
      if (current->List->Content.empty()) return TokenPtr{};
      TokenPtr own = VarOwnList(current);
      auto& items = own->List->Content;
      auto at = fromFront ? items.begin() : items.end() - 1;
      removed = *at;
      items.erase(at);
      return own;
    }
    std::vector<TokenPtr> items = VarItems(current);
    if (items.empty()) return TokenPtr{};
    auto at = fromFront ? items.begin() : items.end() - 1;
    removed = *at;
    items.erase(at);
    return VarJoin(items);
  });
  if (!found) return std::unexpected(found.error());
  if (!*found) return Fail("no such var " + var);
  return removed ? removed : VarEmptyWord();
}

}  // namespace gq::logo
