#pragma once
// Backslash-u escapes for program texts that carry non-ASCII characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace gq::utils {

// Upper-case hexadecimal, padded on the left with "0" to at least four digits (65 gives "0041").
std::string Hex4(int64_t value);

// Code points below 256 as they are; every other one as "\u" and its Hex4.
std::string Escape(std::string_view text);

// The reverse for four-digit escapes, read byte by byte: a backslash with at least five bytes after
// it whose bytes 3 to 6 form a hexadecimal number (sign allowed; negative gives U+FFFD) becomes
// that code point; any other backslash stays. Every other byte becomes the code point of its value.
std::string Unescape(std::string_view text);

}  // namespace gq::utils
