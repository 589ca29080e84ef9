#pragma once
// The constructors of Logo result values: number tokens from machine numbers and list tokens from
// strings, numbers and tokens, so that every primitive makes its results the same way.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/logo_proc.h"
#include "core/types/token.h"

namespace gq::logo {

using types::TokenPtr;

// NUMBER tokens. Floats are written to 12 significant digits, trailing zeros dropped, in plain
// notation for decimal exponents -4 to 11 and as "1E+12" style otherwise.
TokenPtr IntToken(int64_t value);
TokenPtr Float64Token(double value);
TokenPtr Float32Token(float value);
std::string FormatFloat(double value);

// LIST tokens whose new open list holds the items.
TokenPtr ListOfStrings(const std::vector<std::string>& items);
TokenPtr ListOfInts(const std::vector<int64_t>& items);
TokenPtr ListOfFloat64s(const std::vector<double>& items);
TokenPtr ListOfTokens(const std::vector<TokenPtr>& items);  // copies of the tokens
TokenPtr ExprOfTokens(const std::vector<TokenPtr>& items);  // EXPRESSIONLIST of copies
// One IDENTIFIER per code point of the text.
TokenPtr ListFromString(std::string_view text);
// Each text read as a 32-bit integer in the base its prefix names ("0x" hex, "0" octal); text
// that is no such number gives 0, numbers beyond the range the nearest limit.
std::vector<int64_t> IntsFromStrings(const std::vector<std::string>& items);
// The argument names as a list, then one list per statement of every line.
TokenPtr ProcToken(const types::LogoProc& proc);
// The name as it is when the folder is empty or the name absolute, else folder/name.
std::string PathHelper(std::string_view folder, std::string_view name);
std::string Indent(int64_t level, int64_t width, std::string_view text);

}  // namespace gq::logo
