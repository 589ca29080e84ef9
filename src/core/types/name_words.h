#pragma once
// Names packed into memory words, 4 bytes per word with the first byte in bits 31-24 and the
// upper 32 bits zero, and 32-bit reals as words; the run-state saves use them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gq::types {

// The text padded with zero bytes to the length, or cut to it, 4 bytes per word. A length that
// is not a multiple of 4 is rounded up to one; a negative length gives no words.
std::vector<uint64_t> PackName(std::string_view text, int64_t length);
// The four low bytes of each word, most significant first, without zero bytes, then trimmed of
// spaces at both ends.
std::string UnpackName(std::span<const uint64_t> words);
// Each real's single-precision bit pattern as one word.
std::vector<uint64_t> FloatSlice2Uint(std::span<const float> values);

}  // namespace gq::types
