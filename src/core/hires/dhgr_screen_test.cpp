/*
 * Checks the address arithmetic, plotting, both line decoders, shapes and small blocks of the
 * double hi-res screen. Several tests plot through the screen and then read the raw words or
 * decode a line, so an error in one half shows up against the other. Colour settings are global to
 * the process; the test that changes them restores them through HighBitScope. The last test covers
 * the shared tables on their own.
 */
#include "core/hires/dhgr_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hires/tables.h"
#include "core/memory/word_chunk.h"
#include "core/settings/settings.h"

namespace gq::hires {
namespace {

memory::MemoryControlBlockRef Block(int64_t words) {
  auto b = memory::NewMemoryControlBlock(nullptr, false);
  b->Add(memory::NewWordChunk(static_cast<size_t>(words)), 0);
  return b;
}

// Restores the slot's double hi-res colour settings after a test changes them.
struct HighBitScope {
  settings::DHGRHighBitMode mode = settings::DHGRHighBit[0].load();
  bool mode3 = settings::DHGRMode3Detected[0].load();
  // Runs also when a failed assertion leaves the test early, so later tests see the former
  // settings.
  ~HighBitScope() {
    settings::DHGRHighBit[0] = mode;
    settings::DHGRMode3Detected[0] = mode3;
  }
};

TEST(DHGRScreen, RowStartsAndScanLinesOfOffsetsAgree) {
  DHGRScreen s(Block(16384));
  const struct {
    int64_t line, main;
  } cases[] = {{0, 0}, {1, 1024}, {8, 128}, {64, 40}, {191, 8144}};
  for (const auto& c : cases) {
    EXPECT_EQ(s.XYToOffset(7, c.line), c.main) << c.line;
    EXPECT_EQ(s.XYToOffset(0, c.line), c.main + kDHGRBank) << c.line;
    EXPECT_EQ(s.OffsetToScanline(c.main), c.line);
    EXPECT_EQ(s.OffsetToScanline(c.main + kDHGRBank + 39), c.line);
  }
  EXPECT_EQ(s.OffsetToScanline(8192 + 1024), 1);
  EXPECT_EQ(s.OffsetToScanline(8144 + 39), 191);
  // Every row start maps back to its own line.
  for (int64_t y = 0; y < kDHGRLines; ++y) EXPECT_EQ(s.OffsetToScanline(DHGRRowStart(y) + 20), y);
}

TEST(DHGRScreen, PlotsColourPixelsAndDots) {
  DHGRScreen s(Block(16384));
  const auto dots = [&] {
    std::vector<int> on;
    for (int x = 0; x < 8; ++x)
      if (s.PixelAt(x, 0)) on.push_back(x);
    return on;
  };
  s.Plot140(0, 0, 1);
  EXPECT_EQ(dots(), (std::vector<int>{3}));
  s.Plot140(0, 0, 2);
  EXPECT_EQ(dots(), (std::vector<int>{0}));
  s.Plot140(0, 0, 15);
  EXPECT_EQ(dots(), (std::vector<int>{0, 1, 2, 3}));
  s.Plot140(0, 0, 16);
  EXPECT_EQ(dots(), (std::vector<int>{}));
  // Dot 7 is the first dot of main byte 0; dot 3 sits in auxiliary byte 0.
  s.Plot560(7, 0, 1);
  s.Plot560(3, 0, 3);
  EXPECT_EQ(s.Data->Read(0), 1u);
  EXPECT_EQ(s.Data->Read(kDHGRBank), 8u);
  s.Plot560(7, 0, 2);
  EXPECT_EQ(s.Data->Read(0), 0u);
  // Plot keeps to the 140 × 192 screen.
  s.Plot(140, 0, 15);
  s.Plot(-1, 0, 15);
  s.Plot(0, 192, 15);
  EXPECT_EQ(s.Data->Read(kDHGRBank), 8u);
}

TEST(DHGRScreen, DecodesZeroAndFullBytes) {
  DHGRScreen s(Block(16384));
  EXPECT_EQ(s.ColorsForScanLine(std::vector<uint64_t>(80, 0), false), std::vector<int64_t>(560, 0));
  auto full = s.ColorsForScanLine(std::vector<uint64_t>(80, 0x7F), false);
  ASSERT_EQ(full.size(), 560u);
  // Dots beyond either edge count as black, so smoothing tints only the outermost dots.
  EXPECT_EQ(full.front(), 14);
  EXPECT_EQ(full.back(), 13);
  for (size_t i = 1; i + 1 < full.size(); ++i) ASSERT_EQ(full[i], 15) << i;
}

TEST(DHGRScreen, EveryColourPlottedAcrossALineDecodesToItself) {
  DHGRScreen s(Block(16384));
  for (int c = 0; c < 16; ++c) {
    // No clearing between colours is needed because Plot140 writes all four dots of a pixel.
    for (int64_t x = 0; x < kDHGRPixels; ++x) s.Plot140(x, 5, c);
    const auto line = s.ColorsForScanLine(s.GetScanData(5), false);
    const auto old = s.ColorsForScanLineOld(s.GetScanData(5), false);
    // The first and last pixels are left out, since smoothing mixes them with the black beyond the
    // edge.
    for (size_t i = 4; i < 556; ++i) {
      ASSERT_EQ(line[i], c) << "colour " << c << " dot " << i;
      ASSERT_EQ(old[i], c) << "colour " << c << " dot " << i;
    }
    EXPECT_EQ(s.ColorAt(70, 5), c);
  }
}

TEST(DHGRScreen, OldDecoderTakesEachPixelFromItsOwnDots) {
  DHGRScreen s(Block(16384));
  // A white pixel between black ones: the smoothing decoder spreads it, the old one does not.
  s.Plot140(10, 0, 15);
  const auto old = s.ColorsForScanLineOld(s.GetScanData(0), false);
  for (int i = 0; i < 560; ++i) ASSERT_EQ(old[i], i / 4 == 10 ? 15 : 0) << i;
  const auto smooth = s.ColorsForScanLine(s.GetScanData(0), false);
  EXPECT_NE(std::vector<int64_t>(smooth.begin() + 36, smooth.begin() + 48),
            std::vector<int64_t>(old.begin() + 36, old.begin() + 48));
}

TEST(DHGRScreen, MixedModeShowsBytesWithoutBit7InMonochrome) {
  HighBitScope keep;
  DHGRScreen s(Block(16384));
  // Dots 0-3 are 1, 0, 1, 0: colour 10 in colour, white and black in monochrome.
  std::vector<uint64_t> plain(80, 0), flagged(80, 0x80);
  // 0x05 lights dots 0 and 2 of the line, since bit 0 is the leftmost dot.
  plain[0] = 0x05;
  flagged[0] = 0x85;
  const std::vector<int64_t> mono = {15, 0, 15, 0};
  const std::vector<int64_t> colour = {10, 10, 10, 10};
  const auto first4 = [](const std::vector<int64_t>& v) {
    return std::vector<int64_t>(v.begin(), v.begin() + 4);
  };
  // Auto mode depends on the detected mode 3; the on and off modes must ignore it, so they are
  // paired with the opposite value.
  const struct {
    settings::DHGRHighBitMode mode;
    bool mode3;
    bool mixed;
  } cases[] = {{settings::DHB_MIXED_OFF, true, false},
               {settings::DHB_MIXED_ON, false, true},
               {settings::DHB_MIXED_AUTO, false, false},
               {settings::DHB_MIXED_AUTO, true, true}};
  for (const auto& c : cases) {
    // The test block belongs to slot 0, so these are the settings its decoders read.
    settings::DHGRHighBit[0] = c.mode;
    settings::DHGRMode3Detected[0] = c.mode3;
    EXPECT_EQ(first4(s.ColorsForScanLineOld(plain, false)), c.mixed ? mono : colour) << c.mode;
    // Only the match with monochrome is compared, as smoothing may colour this lone pixel
    // differently from the plain decoder.
    EXPECT_EQ(first4(s.ColorsForScanLine(plain, false)) == mono, c.mixed) << c.mode;
    // Bit 7 keeps a byte in colour.
    EXPECT_EQ(first4(s.ColorsForScanLineOld(flagged, false)), colour) << c.mode;
    // A mono request turns every byte monochrome.
    EXPECT_EQ(first4(s.ColorsForScanLine(flagged, true)), mono) << c.mode;
  }
}

TEST(DHGRScreen, MixedMonoFillClearAndColorAt) {
  DHGRScreen s(Block(16384));
  EXPECT_FALSE(s.MixedMono());
  s.Data->Write(DHGRRowStart(100) + kDHGRBank + 5, 0x80);
  EXPECT_TRUE(s.MixedMono());
  EXPECT_TRUE(s.mixed);
  s.Fill(6);
  EXPECT_TRUE(s.MixedMono()) << "plotting keeps the flag bits";
  s.Clear(0);
  EXPECT_FALSE(s.MixedMono());
  s.Fill(6);
  for (int64_t y : {0, 95, 191}) {
    // The edge pixels 0 and 139 decode exactly here because ColorAt uses the decoder without
    // smoothing.
    for (int64_t x : {0, 69, 139}) EXPECT_EQ(s.ColorAt(x, y), 6) << x << "," << y;
  }
  EXPECT_EQ(s.ColorAt(-1, 0), 0);
  EXPECT_EQ(s.ColorAt(140, 0), 0);
  EXPECT_EQ(s.ColorAt(0, 192), 0);
  s.Clear(0x2A);
  EXPECT_EQ(s.Data->Read(0), 0x2Au);
  // Word 16383 lies in no scan line, so this shows that Clear covers the whole block.
  EXPECT_EQ(s.Data->Read(16383), 0x2Au);
}

TEST(DHGRScreen, ShapeDrawnTwiceByExclusiveOrRestoresTheScreen) {
  DHGRScreen s(Block(16384));
  s.SetPixelAt(12, 20);  // one dot under the shape's path
  const auto before = s.Data->ReadSlice(0, 16384);
  // Right with plot, three times, then down with plot twice.
  ShapeEntry shape{{0x2D, 0x36, 0x06, 0}};
  s.Shape(shape, 10, 20, 1, 0, 0, false);
  const auto recorded = s.Spritedata().size();
  ASSERT_GT(recorded, 2u);
  EXPECT_EQ(s.GetCollisionCount(), recorded - 1) << "one dot was set already";
  EXPECT_FALSE(s.PixelAt(12, 20));
  EXPECT_NE(s.Data->ReadSlice(0, 16384), before);
  s.Shape(shape, 10, 20, 1, 0, 0, false);
  // A count carried over from the first drawing would give the recorded number here.
  EXPECT_EQ(s.GetCollisionCount(), 1u) << "only the dot that was set before is set again";
  EXPECT_EQ(s.Data->ReadSlice(0, 16384), before);
  s.SetCollisionCount(7);
  EXPECT_EQ(s.GetCollisionCount(), 7u);
}

TEST(DHGRScreen, ShapeScaleRecordsEveryStep) {
  DHGRScreen s(Block(16384));
  s.Shape(ShapeEntry{{0x04, 0}}, 50, 30, 3, 0, 5, true);
  // Keys are y × 280 + x. Scale 3 repeats the one upward vector, giving rows 30, 29 and 28, and
  // the last position is the last point plotted.
  EXPECT_EQ(s.Spritedata(), (std::map<int64_t, int64_t>{
                                {30 * 280 + 50, 5}, {29 * 280 + 50, 5}, {28 * 280 + 50, 5}}));
  EXPECT_EQ(s.GetLastXY(), (std::pair<int64_t, int64_t>{50, 28}));
  // Drawn in colour: pixel 50 of those lines gets colour 5.
  EXPECT_EQ(s.ColorAt(50, 29), 5);
  // Rotated by 90 degrees the same vector goes right; a shape without its 0 draws nothing.
  s.Shape(ShapeEntry{{0x04}}, 60, 40, 2, 90, 9, true);
  // The points are still recorded, but Shape returns before plotting them, so pixel 60 stays
  // black.
  EXPECT_EQ(s.Spritedata(), (std::map<int64_t, int64_t>{{40 * 280 + 60, 9}, {40 * 280 + 61, 9}}));
  EXPECT_EQ(s.ColorAt(60, 40), 0);
  // Points off the grid are not recorded.
  s.HgrSpritePlot(280, 0, 1);
  s.HgrSpritePlot(0, -1, 1);
  EXPECT_EQ(s.Spritedata().size(), 2u);
}

TEST(DHGRScreen, ReadsAndWritesStayInsideASmallBlock) {
  DHGRScreen s(Block(100));
  s.Fill(15);
  EXPECT_EQ(s.ColorAt(139, 191), 0);
  EXPECT_EQ(s.ColorsForScanLine(s.GetScanData(191), false), std::vector<int64_t>(560, 0));
  DHGRScreen none(nullptr);
  none.Plot(0, 0, 3);
  EXPECT_EQ(none.ColorAt(0, 0), 0);
}

TEST(HiresTables, BinaryTextsAndPaletteToLores) {
  EXPECT_EQ(bin("00111111"), 63);
  // A character other than 0 and 1 makes bin answer 0, while b counts the x as a 0.
  EXPECT_EQ(bin("12"), 0);
  EXPECT_EQ(bin(""), 0);
  EXPECT_EQ(b("1x1"), 0b101);
  const auto& t = PackageTables();
  // The table swaps bits 1 and 3 of the index: 2 becomes 8, 3 becomes 9 and 5 stays 5.
  const uint8_t want[16] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.DHGRPaletteToLores[i], want[i]) << i;
  EXPECT_EQ(t.HGRColorMasks[1], 0x2A);
  EXPECT_EQ(t.HGRColorMasks[9], 0x55);
  EXPECT_EQ(t.HGRColorMasks[15], 0xFF);
  EXPECT_EQ(t.mask640p1, 0b11001111);
}

}  // namespace
}  // namespace gq::hires
