/*
 * Gives bounds-checked access to list records held by value. Both lookups share one check, and Add
 * changes only its own parameter, so an argument passed as a copy stays as it was.
 */
#include "core/types/token_list_array.h"

#include <fmt/format.h>

#include "core/errors/error.h"

namespace gq::types {

TokenList& TokenListArray::Get(int64_t i) {
  if (i < 0 || i >= Size()) {
    throw Abort(fmt::format("token list array index {} out of range (size {})", i, Size()));
  }
  return Content[static_cast<size_t>(i)];
}

const TokenList& TokenListArray::Get(int64_t i) const {
  return const_cast<TokenListArray*>(this)->Get(i);
}

TokenListArray Add(TokenListArray array, TokenList list) {
  array.Content.push_back(std::move(list));
  return array;
}

}  // namespace gq::types
