/*
 * Cuts text into characters by letting utils::DecodeRune move a byte position forward, so finding
 * a character means walking there from the start of the text.
 */
#include "core/dialect/logo/prims/words/word_chars.h"

#include "utils/utf8.h"

namespace gq::logo {

// For h, e-acute, exclamation mark this gives 0, 1, 3, 4, and for empty text a single 0.
std::vector<size_t> WordCharOffsets(std::string_view text) {
  std::vector<size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size();) {
    offsets.push_back(pos);
    (void)utils::DecodeRune(text, pos);
  }
  offsets.push_back(text.size());
  return offsets;
}

size_t WordCharCount(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) (void)utils::DecodeRune(text, pos);
  return n;
}

std::vector<std::string_view> WordChars(std::string_view text) {
  std::vector<std::string_view> chars;
  chars.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    (void)utils::DecodeRune(text, pos);
    // The views point into the caller's text, which must outlive them.
    chars.push_back(text.substr(start, pos - start));
  }
  return chars;
}

size_t WordCharOffset(std::string_view text, size_t index) {
  size_t pos = 0;
  for (size_t i = 0; i < index && pos < text.size(); ++i) (void)utils::DecodeRune(text, pos);
  return pos;
}

bool WordCharBoundary(std::string_view text, size_t offset) {
  // The end counts as a boundary, anything past it does not.
  if (offset >= text.size()) return offset == text.size();
  for (size_t pos = 0; pos < text.size();) {
    if (pos == offset) return true;
    if (pos > offset) return false;
    (void)utils::DecodeRune(text, pos);
  }
  return false;
}

}  // namespace gq::logo
