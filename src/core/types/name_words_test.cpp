/*
 * Checks packing against words written out in full, unpacking on both packed and raw words, and
 * the bit patterns of reals.
 */
#include "core/types/name_words.h"

#include <gtest/gtest.h>

#include <vector>

namespace gq::types {
namespace {

TEST(NameWords, PackPadsOrCutsAndUnpackTrims) {
  struct Case {
    std::string text;
    int64_t length;
    std::vector<uint64_t> words;
  };
  for (const auto& c : std::vector<Case>{
           {"ab", 4, {0x61620000}},
           {"abcdefgh", 4, {0x61626364}},
           {"abcde", 8, {0x61626364, 0x65000000}},
           {"", 8, {0, 0}},
           {"abc", 3, {0x61626300}},  // rounded up to a whole word
           {"abc", 0, {}},
           {"abc", -4, {}},
       }) {
    EXPECT_EQ(PackName(c.text, c.length), c.words) << c.text << " " << c.length;
  }
  EXPECT_EQ(PackName("x", 32).size(), 8u);
  EXPECT_EQ(UnpackName(PackName("ab", 4)), "ab");
  // The first word holds " a b"; the second adds one space from its low half, its upper half being
  // ignored. Trimming takes the outer spaces and keeps the inner one.
  EXPECT_EQ(UnpackName(std::vector<uint64_t>{0x20612062, 0xFFFFFFFF00200000}), "a b");
  EXPECT_EQ(UnpackName(std::vector<uint64_t>{0x20202020}), "");
  EXPECT_EQ(UnpackName({}), "");
}

TEST(NameWords, FloatsAsTheirBitPatterns) {
  const std::vector<float> f{1.0f, -2.0f, 0.0f};
  // The sign of -2.0f stays in bit 31 and is not extended upward.
  EXPECT_EQ(FloatSlice2Uint(f), (std::vector<uint64_t>{0x3F800000, 0xC0000000, 0}));
  EXPECT_TRUE(FloatSlice2Uint({}).empty());
}

}  // namespace
}  // namespace gq::types
