#pragma once
// Code-point substrings and the typographic-quote cleaner. Positions are 1-based and count code
// points; bytes that are not well-formed UTF-8 count as one code point each and are kept as they
// are.

#include <string>
#include <string_view>
#include <vector>

namespace gq::utils {

// The code points at positions start to start+count-1 that exist. Empty when count is below 0 or
// start-1 exceeds the length in bytes. A start below 1 keeps the window's end where it would be
// ("hello" from 0 for 3 gives "he").
std::string Copy(std::string_view text, int start, int count);

// The text without the code points at positions start to start+count-1; unchanged when count is
// below 0 or start-1 exceeds the length in bytes. A start below 1 keeps the window's end.
std::string Delete(std::string_view text, int start, int count);

// U+2019 becomes "'", and U+201D, U+2033 and U+301E become '"'; everything else stays.
std::string SanitiseString(std::string_view text);

// The text with the letters A to Z lower-cased; other bytes are kept (names of files, folders
// and settings, compared without regard to ASCII letter case).
std::string Lower(std::string_view text);

// The pieces of the text between separators, empty pieces included ("a//b" gives a, "", b).
std::vector<std::string> Split(std::string_view text, char separator);
// The items with the separator between each two.
std::string Join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace gq::utils
