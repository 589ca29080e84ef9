#pragma once
// Letter-case folding for names and comparisons of interpreter values.

#include <string>
#include <string_view>

namespace gq::types {

// The text with every letter mapped to lower case, code point by code point (ASCII text takes a
// fast path). Bytes that are not well-formed UTF-8 are kept as they are.
std::string LowerCase(std::string_view text);

// True when both texts are equal after LowerCase.
bool EqualsFold(std::string_view a, std::string_view b);

}  // namespace gq::types
