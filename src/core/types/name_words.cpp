/*
 * Packs and unpacks names in one byte order, so a name comes back unchanged except for zero bytes,
 * outer spaces and whatever the length cut off.
 */
#include "core/types/name_words.h"

#include <bit>

namespace gq::types {

std::vector<uint64_t> PackName(std::string_view text, int64_t length) {
  if (length <= 0) return {};
  // A length of 5 gives (5 + 3) / 4 * 4 = 8 bytes, so two words.
  const size_t bytes = (static_cast<size_t>(length) + 3) / 4 * 4;
  std::vector<uint64_t> words(bytes / 4, 0);
  for (size_t w = 0; w < words.size(); ++w) {
    uint64_t word = 0;
    for (size_t b = 0; b < 4; ++b) {
      const size_t at = w * 4 + b;
      const uint8_t byte = at < text.size() ? static_cast<uint8_t>(text[at]) : 0;
      word = (word << 8) | byte;
    }
    words[w] = word;
  }
  return words;
}

std::string UnpackName(std::span<const uint64_t> words) {
  std::string name;
  for (uint64_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      const char byte = static_cast<char>((word >> shift) & 0xFF);
      // Zero bytes are dropped wherever they stand, not only as padding at the end.
      if (byte != 0) name.push_back(byte);
    }
  }
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = name.find_last_not_of(' ');
  return name.substr(first, last - first + 1);
}

std::vector<uint64_t> FloatSlice2Uint(std::span<const float> values) {
  std::vector<uint64_t> out;
  out.reserve(values.size());
  // Going through uint32_t leaves the upper half zero, even for a negative real.
  for (float v : values) out.push_back(std::bit_cast<uint32_t>(v));
  return out;
}

}  // namespace gq::types
