#pragma once
// UTF-8 decoding and encoding for the whole program. A byte that does not start a
// well-formed sequence decodes as U+FFFD and consumes exactly one byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gq::utils {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it.
char32_t DecodeRune(std::string_view text, size_t& pos);

// Appends the UTF-8 form of cp; surrogates and values above U+10FFFF append U+FFFD.
void AppendRune(std::string& out, char32_t cp);

std::vector<char32_t> ToRunes(std::string_view text);
std::string FromRunes(const char32_t* runes, size_t count);

}  // namespace gq::utils
