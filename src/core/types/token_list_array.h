#pragma once
// TokenListArray: token list records held by value, such as the scratch registers of a running
// state-based command. Two records may still share their items.

#include <cstdint>
#include <vector>

#include "core/types/token_list.h"

namespace gq::types {

class TokenListArray {
 public:
  std::vector<TokenList> Content;

  // The i-th record, for 0 <= i < Size(); any other i throws gq::Abort.
  TokenList& Get(int64_t i);
  const TokenList& Get(int64_t i) const;
  int64_t Size() const { return static_cast<int64_t>(Content.size()); }
};

// The array with the list record appended; the caller keeps the result.
TokenListArray Add(TokenListArray array, TokenList list);

}  // namespace gq::types
