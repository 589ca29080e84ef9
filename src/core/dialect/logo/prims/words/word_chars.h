#pragma once
// The characters of a Logo word: its text cut at code-point boundaries, so that no primitive
// splits a character. A byte that does not begin a well-formed UTF-8 sequence is one character
// of its own and is kept as it is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gq::logo {

// The byte offset where each character starts, followed by the text's length.
std::vector<size_t> WordCharOffsets(std::string_view text);
// The number of characters.
size_t WordCharCount(std::string_view text);
// The characters of the text, in order.
std::vector<std::string_view> WordChars(std::string_view text);
// The byte offset of the character at the 0-based position; the text's length past the end.
size_t WordCharOffset(std::string_view text, size_t index);
// True when the byte offset is a character boundary of the text (its length included).
bool WordCharBoundary(std::string_view text, size_t offset);

}  // namespace gq::logo
