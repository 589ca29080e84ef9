/*
 * Checks the ZX screen code from single addresses up to a whole painted frame. The first test
 * works on plain word vectors; the fixture's tests write cells into a memory block, copy it with
 * FetchUpdatesZXVideo, and then decode lines from framedata or paint them with MakeUpdatesZXVideo.
 * The fetch has to come between the write and the check, because the decoding reads the copy and
 * not the block. The fixture also supplies the clock, which fixes the flash phase.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "kelbrin/video/testing/reference_image.h"

namespace gq::video {
namespace {

using testsupport::MakeTestLayer;

TEST(ZXScreen, ScanLinesFollowTheInterleavedRowOrder) {
  struct Case {
    int64_t line, first;
  };
  for (const Case c : {Case{0, 0}, Case{1, 256}, Case{7, 1792}, Case{8, 32}, Case{63, 2016 - 0},
                       Case{64, 2048}, Case{191, 6144 - 32}}) {
    if (c.line == 63) {
      EXPECT_EQ(ZXBitmapAddress(0, 63), 7 * 256 + 7 * 32);
      continue;
    }
    EXPECT_EQ(ZXBitmapAddress(0, c.line), c.first) << c.line;
    EXPECT_EQ(ZXBitmapAddress(31, c.line), c.first + 31) << c.line;
  }
  std::vector<uint64_t> words(6912, 0);
  words[256 + 3] = 0x1A5;  // low 8 bits only
  EXPECT_EQ(ZXGetScanByteAtXY(words, 3, 1), 0xA5);
  // Beyond the copy, or outside the bitmap: 0.
  EXPECT_EQ(ZXGetScanByteAtXY(std::vector<uint64_t>(100, 0xFF), 0, 1), 0);
  EXPECT_EQ(ZXGetScanByteAtXY(words, 32, 1), 0);
  EXPECT_EQ(ZXGetScanByteAtXY(words, 0, 192), 0);
}

class ZX : public ::testing::Test {
 protected:
  void SetUp() override {
    t = MakeTestLayer(types::LF_SPECTRUM_0, 256, 192, types::LSF_SINGLE_LAYER,
                      testsupport::TestPalette(16), 6912);
    ASSERT_TRUE(t.layer);
    // The layer reads nanos through this, so a test picks the flash phase by assigning to it. The
    // starting 100'000'000 is in the first half of a second, unswapped.
    t.layer->ZXNanos = [this] { return nanos; };
  }
  void Cell(int64_t column, int64_t line, uint8_t bitmap, uint8_t attr) {
    t.block->Write(ZXBitmapAddress(column, line), bitmap);
    t.block->Write(6144 + (line / 8) * 32 + column, attr);
  }
  testsupport::TestLayer t;
  int64_t nanos = 100'000'000;
};

TEST_F(ZX, BrightAndFlashingAttributes) {
  Cell(0, 0, 0xF0, 0x47);  // bright white ink on black paper
  Cell(1, 0, 0xF0, 0x81);  // flashing blue ink on black paper
  t.layer->FetchUpdatesZXVideo();
  std::vector<int64_t> line = t.layer->ZXColorsForScanline(t.layer->framedata, 0);
  ASSERT_EQ(line.size(), 256u);
  EXPECT_EQ(std::vector<int64_t>(line.begin(), line.begin() + 8),
            (std::vector<int64_t>{15, 15, 15, 15, 8, 8, 8, 8}));
  EXPECT_EQ(std::vector<int64_t>(line.begin() + 8, line.begin() + 16),
            (std::vector<int64_t>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(t.layer->ZXGetAttrAtXY(t.layer->framedata, 1, 7), (std::array<int64_t, 3>{1, 0, 1}));

  nanos = 1'700'000'000;  // second half of a second: ink and paper change places
  line = t.layer->ZXColorsForScanline(t.layer->framedata, 0);
  EXPECT_EQ(std::vector<int64_t>(line.begin() + 8, line.begin() + 16),
            (std::vector<int64_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(line[0], 15);  // not flashing
}

TEST_F(ZX, LinesOutsideTheBitmapAndShortCopiesGiveZeros) {
  Cell(0, 0, 0xFF, 0x07);
  t.layer->FetchUpdatesZXVideo();
  for (int64_t y : {-1, 192, 200}) {
    EXPECT_EQ(t.layer->ZXColorsForScanline(t.layer->framedata, y), std::vector<int64_t>(256, 0))
        << y;
  }
  // A copy that stops inside the bitmap reads 0 beyond it.
  const std::vector<uint64_t> shorter(t.layer->framedata.begin(), t.layer->framedata.begin() + 100);
  // The 0xFF at word 0 is in this copy, but its attribute at word 6144 is not. Ink and paper both
  // read as 0, so even the set pixels are 0.
  EXPECT_EQ(t.layer->ZXColorsForScanline(shorter, 0), std::vector<int64_t>(256, 0));
}

TEST_F(ZX, AFullFrameFillsEveryPixelAndMatchesItsReference) {
  // Every cell: a pattern of its own; bright cells on the left half, normal on the right.
  for (int64_t y = 0; y < 192; ++y) {
    for (int64_t x = 0; x < 32; ++x) {
      const uint8_t bits = static_cast<uint8_t>((y % 8 < 4) ? 0xF0 >> (x % 4) : 0x0F << (y % 4));
      t.block->Write(ZXBitmapAddress(x, y), bits);
    }
  }
  for (int64_t row = 0; row < 24; ++row) {
    for (int64_t x = 0; x < 32; ++x) {
      const uint8_t ink = static_cast<uint8_t>(1 + (x + row) % 7);
      // 24 rows in groups of three go through all eight papers, while ink stays within 1 to 7.
      const uint8_t paper = static_cast<uint8_t>((row / 3) % 8);
      const uint8_t bright = x < 16 ? 0x40 : 0;
      t.block->Write(6144 + row * 32 + x, ink | (paper << 3) | bright);
    }
  }
  t.layer->FetchUpdatesZXVideo();
  t.layer->MakeUpdatesZXVideo();
  EXPECT_TRUE(t.layer->Changed);
  for (int64_t y = 0; y < 192; ++y) {
    const std::vector<int64_t> line = t.layer->ZXColorsForScanline(t.layer->framedata, y);
    for (int64_t x = 0; x < 256; ++x) {
      ASSERT_EQ(t.layer->PixelData[static_cast<size_t>(x + y * 256)], line[static_cast<size_t>(x)])
          << x << "," << y;
    }
  }
  ASSERT_FALSE(t.layer->BitmapLayers.empty());
  EXPECT_TRUE(testing::MatchesReference(*t.layer->BitmapLayers[0], "zx_screen"));

  // The same frame again changes nothing.
  t.layer->FetchUpdatesZXVideo();
  // No cell has the flash bit and the clock stands still, so equal words give equal colours and
  // Changed ends up false.
  t.layer->MakeUpdatesZXVideo();
  EXPECT_FALSE(t.layer->Changed);
}

}  // namespace
}  // namespace gq::video
