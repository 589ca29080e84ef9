#pragma once
// Helpers shared by the workspace primitives' files.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/types/token_list.h"

namespace gq::logo::wsprims {

// The names the first input gives: a word itself, a list's words depth first.
inline std::vector<std::string> Names(const types::TokenList& in) {
  if (in.Content.empty() || !in.Content.front()) return {};
  return StringsFromToken(in.Content.front());
}

inline void PutLine(LogoDriver& d, const std::string& line) { PutStr(d, line + "\r\n"); }

// The formatter's width for tidy and tidyall: the number the input reads as, brought into
// [kMinTidyWidth, kMaxTidyWidth]; kTidyWidth when there is no input or it reads as no number.
inline constexpr int64_t kTidyWidth = 80;
inline constexpr int64_t kMinTidyWidth = 10;
inline constexpr int64_t kMaxTidyWidth = 1000;
int64_t TidyWidth(const types::TokenPtr& t);

inline types::TokenPtr WordList(const std::vector<std::string>& names) {
  auto list = types::NewToken(types::TokenType::LIST, "");
  list->List = types::NewTokenList();
  for (const auto& n : names) list->List->Push(types::NewToken(types::TokenType::IDENTIFIER, n));
  return list;
}

}  // namespace gq::logo::wsprims
