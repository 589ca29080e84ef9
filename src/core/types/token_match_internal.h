#pragma once
// The token match against an already compiled expression, shared by the list search, and the deep
// item copy behind both Copy functions.

#include "core/types/token.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace gq::types::internal {

bool MatchCompiled(const TokenPtr& token, const re2::RE2& re, bool invert);

// Appends a Copy of every present item of source to target, sub-lists copied deeply.
void CopyItems(const TokenList& source, TokenList& target);

}  // namespace gq::types::internal
