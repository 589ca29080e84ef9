/*
 * Checks the packed 64-bit cell word from both sides. One table pins each field to its bits when a
 * word is built, a second test takes words apart again, and a third ties the size codes to the
 * height and width bits of that word. The decode checks mostly feed on the encoder's output, so an
 * error in the first test can show up in the second as well.
 */
#include "core/types/screen/text_cell.h"

#include <gtest/gtest.h>

#include <vector>

namespace gq::types {
namespace {

TEST(TextCell, EncodesEveryFieldAtItsBits) {
  // Each row sets as few fields as it can, so a failure points at one field; `what` is the trace
  // label and `want` the whole word, which also catches stray bits.
  struct Case {
    const char* what;
    uint64_t ch, attribute, fg, bg, shade;
    int64_t width, height;
    bool continuation;
    uint64_t want;
  };
  // The last rows combine fields. For "letter A 1x2", 0x41 is the character, 15 << 16 gives
  // 0xF0000, height code 1 at bit 24 gives 0x1000000 and attribute 1 at bit 32 gives 0x100000000,
  // which add up to 0x1010F0041.
  const std::vector<Case> cases = {
      {"character", 0x41, 0, 0, 0, 0, 1, 1, false, 0x41},
      {"character keeps 16 bits", 0x1F600, 0, 0, 0, 0, 1, 1, false, 0xF600},
      {"foreground", 0, 0, 0xA, 0, 0, 1, 1, false, 0xA0000},
      {"foreground masked", 0, 0, 0x1F, 0, 0, 1, 1, false, 0xF0000},
      {"background", 0, 0, 0, 0x3, 0, 1, 1, false, 0x300000},
      {"background masked", 0, 0, 0, 0x13, 0, 1, 1, false, 0x300000},
      {"height 2", 0, 0, 0, 0, 0, 1, 2, false, 0x1000000},
      {"height 4", 0, 0, 0, 0, 0, 1, 4, false, 0x2000000},
      {"height 8", 0, 0, 0, 0, 0, 1, 8, false, 0x3000000},
      {"width 2", 0, 0, 0, 0, 0, 2, 1, false, 0x4000000},
      {"width 4", 0, 0, 0, 0, 0, 4, 1, false, 0x8000000},
      {"width 8", 0, 0, 0, 0, 0, 8, 1, false, 0xC000000},
      {"odd sizes count as 1", 0, 0, 0, 0, 0, 3, 5, false, 0},
      {"shade", 0, 0, 0, 0, 6, 1, 1, false, 0x60000000},
      {"shade masked", 0, 0, 0, 0, 9, 1, 1, false, 0x10000000},
      {"continuation", 0, 0, 0, 0, 0, 1, 1, true, 0x10000000},
      {"continuation over even shade", 0, 0, 0, 0, 2, 1, 1, true, 0x30000000},
      {"VA_NORMAL", 0, VA_NORMAL, 0, 0, 0, 1, 1, false, 0x100000000},
      {"VA_INVERSE", 0, VA_INVERSE, 0, 0, 0, 1, 1, false, 0x200000000},
      {"VA_BLINK", 0, VA_BLINK, 0, 0, 0, 1, 1, false, 0x400000000},
      {"letter A 1x2", 0x41, 1, 15, 0, 0, 1, 2, false, 0x00000001010F0041},
      {"space 2x2", 0x20, 1, 15, 0, 0, 2, 2, false, 0x00000001050F0020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encodePackedCharLegacy(c.ch, c.attribute, c.fg, c.bg, c.shade, c.width, c.height,
                                     false, c.continuation),
              c.want);
    // The alternate-set flag never changes the word.
    EXPECT_EQ(encodePackedCharLegacy(c.ch, c.attribute, c.fg, c.bg, c.shade, c.width, c.height,
                                     true, c.continuation),
              c.want);
  }
}

TEST(TextCell, DecodesFieldsAndTheReservedWords) {
  const PackedChar full = decodePackedCharLegacy(
      encodePackedCharLegacy(0x263A, VA_INVERSE | VA_BLINK, 9, 4, 6, 8, 4, false, false));
  // Attribute 6 is inverse (2) with blink (4). Shade 6 is even, so bit 28 stays clear and the
  // continuation flag reads back false.
  EXPECT_EQ(full, (PackedChar{0x263A, 6, 9, 4, 6, 8, 4, false}));

  // Bit 28 is both the continuation flag and the low shade bit.
  const PackedChar wrapped =
      decodePackedCharLegacy(encodePackedCharLegacy('x', 1, 15, 0, 0, 1, 2, false, true));
  EXPECT_TRUE(wrapped.Continuation);
  EXPECT_EQ(wrapped.Shade, 1u);
  EXPECT_TRUE(decodePackedCharLegacy(encodePackedCharLegacy('x', 1, 15, 0, 3, 1, 1, false, false))
                  .Continuation);

  // The reserved word for a covered cell decodes to the highest value of each field but the
  // attribute, and the zero word to a glyph of one cell, because size code 0 stands for 1 by 1.
  EXPECT_EQ(decodePackedCharLegacy(cmFilled), (PackedChar{0xFFFF, 0, 15, 15, 7, 8, 8, true}));
  EXPECT_EQ(decodePackedCharLegacy(cmSpace), (PackedChar{0, 0, 0, 0, 0, 1, 1, false}));
}

TEST(TextCell, SizeCodesGiveCells) {
  struct Case {
    uint64_t size;
    int64_t width, height;
  };
  const std::vector<Case> cases = {
      {W_HALF_H_HALF, 1, 1},
      {W_HALF_H_NORMAL, 1, 2},
      {W_HALF_H_DOUBLE, 1, 4},
      {W_HALF_H_QUAD, 1, 8},
      {W_NORMAL_H_HALF, 2, 1},
      {W_NORMAL_H_NORMAL, 2, 2},
      {W_DOUBLE_H_NORMAL, 4, 2},
      {W_QUAD_H_HALF, 8, 1},
      {W_QUAD_H_QUAD, 8, 8},
      {16, 1, 1},
      {23, 1, 8},
  };
  // The last two rows lie past the sixteen real codes: the width falls back to 1 while the height
  // still follows the low two bits, so 23 (23 & 3 = 3) is 8 high.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(TextSizeWidth(c.size), c.width);
    EXPECT_EQ(TextSizeHeight(c.size), c.height);
  }
  // A size code is bits 24-27 of the glyph word it describes.
  for (uint64_t size = 0; size < 16; ++size) {
    const uint64_t word = encodePackedCharLegacy(0, 0, 0, 0, 0, TextSizeWidth(size),
                                                 TextSizeHeight(size), false, false);
    // The shift leaves the size code alone only because shade, attribute and continuation are 0
    // here. Code 6 is 2 wide and 4 high: 0x4000000 + 0x2000000, shifted down by 24, is 6 again.
    EXPECT_EQ(word >> 24, size);
  }
}

}  // namespace
}  // namespace gq::types
