/*
 * Checks the text page address arithmetic, the decoding of cell words and the palette transparency
 * rule against fixed numbers. The layer's own offset methods read Width and Height from the
 * record, so those tests set up an 80 by 48 layer first, while the free 40- and 80-column
 * functions need no layer. Nothing is drawn, and the tests share no state.
 */
#include "kelbrin/video/base_layer.h"

#include <gtest/gtest.h>

#include <set>

#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"

namespace gq::video {
namespace {

TEST(TextAddressing, PageOffsets) {
  BaseLayer woz;
  woz.Width = 80;
  woz.Height = 48;
  struct Case {
    const char* what;
    int64_t got;
    int64_t want;
  };
  const Case cases[] = {
      {"woz (0,0)", woz.baseOffsetWoz(0, 0), 0},
      {"woz (1,0)", woz.baseOffsetWoz(1, 0), 1024},
      {"woz (0,1)", woz.baseOffsetWoz(0, 1), 2048},
      {"woz (0,2)", woz.baseOffsetWoz(0, 2), 128},
      {"woz (0,16)", woz.baseOffsetWoz(0, 16), 40},
      {"woz (79,47)", woz.baseOffsetWoz(79, 47), 4087},
      {"woz alt (0,0)", woz.baseOffsetWozAlt(0, 0), 1024},
      {"woz alt (1,0)", woz.baseOffsetWozAlt(1, 0), 0},
      {"linear (3,2)", woz.baseOffsetLinear(3, 2), 163},
      {"linear wraps", woz.baseOffsetLinear(83, 50), 163},
      {"80 (0,0)", XYToOffset80(0, 0), 1024},
      {"80 (1,0)", XYToOffset80(1, 0), 0},
      {"40 (0,8)", XYToOffset40(0, 8), 40},
      {"y of a screen hole", OffsetToY(120), 24},
      {"y of the aux bank", OffsetToY(1024), 0},
      {"x80 of 1063", OffsetToX80(1063), 78},
      {"x80 of 39", OffsetToX80(39), 79},
      {"x40 of 1063", OffsetToX(40, 1063), 39},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TextAddressing, WozLayoutUsesDistinctOffsetsBelowTheControlWords) {
  BaseLayer woz;
  woz.Width = 80;
  woz.Height = 48;
  std::set<int64_t> seen;
  for (int64_t y = 0; y < 48; ++y) {
    for (int64_t x = 0; x < 80; ++x) {
      const int64_t o = woz.baseOffsetWoz(x, y);
      EXPECT_LT(o, 4088);
      // A 128-word block holds three rows of 40, so words 120 to 127 belong to no cell.
      EXPECT_LT(o % 128, 120) << "screen hole at " << x << "," << y;
      seen.insert(o);
    }
  }
  EXPECT_EQ(seen.size(), 3840u);
}

TEST(TextAddressing, CellWordFields) {
  // The attribute is widened to 64 bits before the shift, since moving a 32-bit value by 32 is
  // undefined.
  const uint64_t word = (uint64_t{VA_INVERSE | VA_BLINK} << 32) | 0x1234C1;
  EXPECT_EQ(PokeToAsciiApple(word, false), 0x34C1u);
  EXPECT_EQ(PokeToAsciiBBC(word, true), 0x41u);
  EXPECT_EQ(PokeToAttribute(word, false), 6u);
  EXPECT_TRUE(Between(5, 5, 7));
  EXPECT_FALSE(Between(8, 5, 7));
}

TEST(BaseLayer, TransparencyByPaletteAlpha) {
  BaseLayer layer;
  types::VideoPalette palette;
  for (int i = 0; i < 16; ++i) {
    palette.Add(std::make_shared<types::VideoColor>(1, 2, 3, i == 1 ? 0 : 255));
  }
  EXPECT_TRUE(layer.IsTransparent(1, palette));
  EXPECT_TRUE(layer.IsTransparent(17, palette));  // index 17 looks at item 1
  EXPECT_FALSE(layer.IsTransparent(2, palette));
  // An empty palette draws nothing instead of dividing by zero.
  EXPECT_TRUE(layer.IsTransparent(3, types::VideoPalette{}));

  // Here index 0 is transparent although its alpha is 255, and index 1 is opaque although its
  // alpha is 0.
  layer.Format = types::LF_SUPER_HIRES;
  EXPECT_TRUE(layer.IsTransparent(0, palette));
  EXPECT_FALSE(layer.IsTransparent(1, palette));
}

}  // namespace
}  // namespace gq::video
