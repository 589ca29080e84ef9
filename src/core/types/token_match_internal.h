#pragma once
// The token match against an already compiled expression, shared by the list search.

#include "core/types/token.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace gq::types::internal {

bool MatchCompiled(const TokenPtr& token, const re2::RE2& re, bool invert);

}  // namespace gq::types::internal
