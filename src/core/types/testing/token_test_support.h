#pragma once
// Small builders shared by the token tests.

#include <atomic>
#include <initializer_list>
#include <string>

#include "core/settings/switches.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types::testsupport {

// Sets CaseInsensitiveCompare for the life of the guard.
class CaseFold {
 public:
  explicit CaseFold(bool on) : before_(settings::CaseInsensitiveCompare.exchange(on)) {}
  ~CaseFold() { settings::CaseInsensitiveCompare.store(before_); }
  CaseFold(const CaseFold&) = delete;
  CaseFold& operator=(const CaseFold&) = delete;

 private:
  bool before_;
};

inline TokenPtr Word(const std::string& text) { return NewToken(TokenType::WORD, text); }

// A LIST token with the given text holding the items.
inline TokenPtr ListOf(std::initializer_list<TokenPtr> items, const std::string& text = "") {
  TokenPtr token = NewToken(TokenType::LIST, text);
  token->List = NewTokenList();
  for (const TokenPtr& item : items) token->List->Push(item);
  return token;
}

inline TokenListPtr Items(std::initializer_list<TokenPtr> items) {
  TokenListPtr list = NewTokenList();
  for (const TokenPtr& item : items) list->Push(item);
  return list;
}

}  // namespace gq::types::testsupport
