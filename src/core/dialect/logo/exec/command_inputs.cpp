/*
 * Reduces evaluated inputs to one token, chosen by their count, leaving the input list unchanged.
 */
#include "core/dialect/logo/exec/command_inputs.h"

namespace gq::logo {

Result<types::TokenPtr> ParseTokensForResult(const types::TokenList& tokens) {
  if (tokens.Content.empty()) return Fail("EXPECT EXPRESSION");
  // A lone LIST is not wrapped again, so [a b] gives the same shape as inputs a and b.
  if (tokens.Content.size() == 1) return types::Copy(tokens.Content.front());
  auto list = types::NewToken(types::TokenType::LIST, "");
  list->List = types::NewTokenList();
  for (const auto& t : tokens.Content) list->List->Push(types::Copy(t));
  return list;
}

}  // namespace gq::logo
