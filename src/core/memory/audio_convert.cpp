#include <bit>
#include <cstdint>
#include <vector>

#include "core/memory/memory_map.h"

namespace gq::memory {

std::vector<float> UintSlice2Float(const std::vector<uint64_t>& words) {
  std::vector<float> out;
  out.reserve(words.size());
  for (uint64_t w : words) out.push_back(std::bit_cast<float>(static_cast<uint32_t>(w)));
  return out;
}

std::vector<float> DecodePackedAudio(int64_t bitcount, const std::vector<uint64_t>& words,
                                     float ampscale) {
  std::vector<float> samples{0.0f};
  size_t word = 0;
  int bit = 31;
  for (int64_t i = 0; i < bitcount && word < words.size(); ++i) {
    if ((words[word] >> bit) & 1) {
      samples.back() += ampscale;
    } else {
      samples.push_back(0.0f);
    }
    if (--bit < 0) {
      bit = 31;
      ++word;
    }
  }
  // The last sample is still open.
  samples.pop_back();
  return samples;
}

}  // namespace gq::memory
