/*
 * Gives the file handlers one way to read their inputs and to build their results, where an R
 * holds a token, a null token for a command without a value, or an error.
 */
#pragma once
// Helpers shared by the file primitive families of this folder.

#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo::fileprims {

using R = Result<types::TokenPtr>;

inline R Nothing() { return types::TokenPtr{}; }
inline R Unimplemented(const std::string& name) { return Fail("unimplemented call: " + name); }
// Returning the unexpected itself lets functions with other result types, such as ManagedPath, use
// it too.
inline std::unexpected<Error> Err(std::string_view text) { return Fail(std::string(text)); }

// The text of input i, or empty when there is none.
inline std::string TextAt(const types::TokenList& in, size_t i) {
  // A missing input and a null one both read as empty text; the cast matches the signed Size.
  return static_cast<int64_t>(i) < in.Size() && in.Content[i] ? in.Content[i]->Content
                                                              : std::string();
}

inline types::TokenPtr Word(std::string_view text) {
  return types::NewToken(types::TokenType::IDENTIFIER, text);
}
inline types::TokenPtr Bool(bool v) {
  return types::NewToken(types::TokenType::BOOLEAN, v ? "TRUE" : "FALSE");
}
inline types::TokenPtr Number(int64_t v) {
  return types::NewWholeNumberToken(types::TokenType::INTEGER, v);
}
inline types::TokenPtr NewList() {
  auto t = types::NewToken(types::TokenType::LIST, "");
  // The inner list must exist before a caller pushes to it.
  t->List = types::NewTokenList();
  return t;
}

}  // namespace gq::logo::fileprims
