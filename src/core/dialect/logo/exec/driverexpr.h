#pragma once
// One-line renderings of tokens and token lists in Logo's list notation. Every routine here is
// iterative, so nesting depth costs no native stack, and none changes what it renders.

#include <string>

#include "core/types/token_list.h"

namespace gq::logo {

// in followed by the list's items, each by tokenStr, one space between items and one more
// after the last (an empty list gives a single space). The outer list is not bracketed.
std::string tlistStr(std::string in, const types::TokenList& tl);
// in followed by the token: a LIST as "[" items "]" with single spaces between them, to any
// depth; any other kind as its text exactly. A LIST without a held list renders as "[]".
std::string tokenStr(std::string in, const types::TokenPtr& t);

// A value as Logo text: LIST in "[" "]", COMMANDLIST and EXPRESSIONLIST in "(" ")", EVALLIST in
// "{" "}", items between single spaces, a missing token as "<nil>". In print mode the outer marks
// are left out. The plain rendering that stands in until the object views render values.
std::string RenderObject(const types::TokenPtr& t, bool printMode);

}  // namespace gq::logo
