#pragma once
// How command classes read their evaluated inputs: packed into one value.

#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

// Two or more values give a new LIST of copies of them, one value a copy of itself, none the
// error "EXPECT EXPRESSION".
Result<types::TokenPtr> ParseTokensForResult(const types::TokenList& tokens);

}  // namespace gq::logo
