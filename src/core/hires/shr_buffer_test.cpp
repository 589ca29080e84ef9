/*
 * Checks the super hi-res buffer from both sides: tests call its methods and compare the words in
 * the memory block, or write words directly and compare the decoded colours. Each test builds its
 * own Screen, so no state passes between them. The expected 12-bit colours come from the default
 * 320 palette and palette640, and change if those tables do. Within a test the order of calls
 * matters, since modes, cached palettes and pixels carry over from step to step.
 */
#include "core/hires/shr_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/hires/tables.h"
#include "core/memory/word_chunk.h"

namespace gq::hires {
namespace {

// The block is declared before the buffer because members are initialised in that order and the
// buffer takes the block. One chunk of 32,768 words covers pixels, control bytes and palettes, and
// holding the block lets tests go around the palette cache.
struct Screen {
  memory::MemoryControlBlockRef block = [] {
    auto b = memory::NewMemoryControlBlock(nullptr, false);
    b->Add(memory::NewWordChunk(kSHRWords), 0);
    return b;
  }();
  SuperHiResBuffer shr{block, 320, 200};
};

TEST(SuperHiResBuffer, InitSetsModeWidthAndPalettes) {
  Screen s;
  s.shr.Init320();
  EXPECT_EQ(s.shr.GetWidth(), 320);
  // First and last line; blank pixels decode to entry 0 of the palette, which is black here.
  for (int64_t y : {0, 199}) {
    EXPECT_EQ(s.shr.ColorsForScanLine(s.shr.GetScanData(y), false), std::vector<int64_t>(640, 0));
  }
  // A palette other than 0 shows that all slots were filled.
  EXPECT_EQ(s.shr.getVideoPalette(5)[2], 0x841);
  s.shr.Init640();
  EXPECT_EQ(s.shr.GetWidth(), 640);
  EXPECT_EQ(s.block->Read(kSHRControl + 199), 0x80u);
  EXPECT_EQ(s.shr.getVideoPalette(15), palette640);
  // In 640 mode GetPalette returns the dithered table, not the palette stored in the block.
  EXPECT_EQ(s.shr.GetPalette(), palette640dithered);
  s.shr.Clear(0);  // keeps 640 mode
  EXPECT_EQ(s.shr.GetWidth(), 640);
}

TEST(SuperHiResBuffer, DecodesScanLinesInEachMode) {
  Screen s;
  s.shr.Init320();
  std::vector<uint64_t> line(161, 0);
  // Nibbles 1 and 2 become two dots each of entries 1 and 2.
  line[1] = 0x12;
  auto out = s.shr.ColorsForScanLine(line, false);
  EXPECT_EQ(std::vector<int64_t>(out.begin(), out.begin() + 4),
            (std::vector<int64_t>{0x777, 0x777, 0x841, 0x841}));
  // Fill mode: colour 0 repeats the last colour to its left.
  line[0] = 0x20;
  // Pixels 3, 0, 0, 0: with fill on, all eight dots take entry 3.
  line[1] = 0x30;
  line[2] = 0x00;
  out = s.shr.ColorsForScanLine(line, false);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[x], 0x82D) << x;
  // The same bytes with fill off: the second pixel, at dots 2 and 3, falls back to entry 0.
  line[0] = 0x00;
  out = s.shr.ColorsForScanLine(line, false);
  EXPECT_EQ(out[2], 0);
  // 640 mode: values 3, 2, 1, 0 take entries 11, 14, 1 and 4.
  s.shr.Init640();
  line[0] = 0x80;
  // 0xE4 is 11 10 01 00 in binary, so each 2-bit value appears once, at a different position in
  // the byte.
  line[1] = 0xE4;
  out = s.shr.ColorsForScanLine(line, false);
  EXPECT_EQ(std::vector<int64_t>(out.begin(), out.begin() + 4),
            (std::vector<int64_t>{0xFFF, 0x0E0, 0x00F, 0x000}));
  // Only a 161-word line decodes.
  EXPECT_EQ(s.shr.ColorsForScanLine(std::vector<uint64_t>(160, 0xFF), false),
            std::vector<int64_t>(640, 0));
}

TEST(SuperHiResBuffer, PlotWritesNibblesAndDitheredPairs) {
  Screen s;
  s.shr.Init640();
  s.shr.Plot(0, 0, 6);
  s.shr.Plot(1, 0, 6);
  // Colour 6 dithers to 2 at position 0 and 1 at position 1, giving 10 and 01 in the top four
  // bits.
  EXPECT_EQ(s.block->Read(0), 0b10010000u);
  s.shr.Plot(3, 0, 7);  // 7 div 4 at an odd position
  // Only bits 0-1 change; the pairs plotted earlier survive.
  EXPECT_EQ(s.block->Read(0), 0b10010001u);
  // Reads give the stored pair plus the offset of its position, so 6 does not come back.
  EXPECT_EQ(s.shr.ColorAt(0, 0), 2 + 8);
  EXPECT_EQ(s.shr.ColorAt(1, 0), 1 + 12);
  s.shr.Init320();
  s.shr.Plot(4, 2, 0xA);
  s.shr.Plot(5, 2, 0x13);  // 19 mod 16
  EXPECT_EQ(s.block->Read(2 * 160 + 2), 0xA3u);
  EXPECT_EQ(s.shr.ColorAt(4, 2), 0xA);
  EXPECT_EQ(s.shr.ColorAt(5, 2), 3);
  // Off the screen nothing is written or read.
  for (auto [x, y] : {std::pair{320, 0}, std::pair{-1, 0}, std::pair{0, 200}}) {
    s.shr.Plot(x, y, 5);
    EXPECT_EQ(s.shr.ColorAt(x, y), 0);
  }
  EXPECT_EQ(s.block->Read(kSHRControl), 0u);
  s.shr.Fill(9);
  EXPECT_EQ(s.block->Read(0), 0x99u);
  // The last pixel byte is filled while the control byte right after it stays 0.
  EXPECT_EQ(s.block->Read(199 * 160 + 159), 0x99u);
  EXPECT_EQ(s.block->Read(kSHRControl), 0u);
}

TEST(SuperHiResBuffer, PaletteCacheIsRefreshedOnlyWhenAsked) {
  Screen s;
  s.shr.Init320();
  EXPECT_EQ(s.shr.getVideoPalette(17), s.shr.getVideoPalette(1));
  // Palette 1, colour 1 written by another party: 0x123.
  s.block->Write(kSHRPalettes + 32 + 2, 0x23);
  // The high word carries red, so 0x23 and 0x01 together are 0x123.
  s.block->Write(kSHRPalettes + 32 + 3, 0x01);
  std::vector<uint64_t> line(161, 0);
  line[0] = 1;
  // The first pixel is entry 1, looked up in palette 1 chosen by the control byte.
  line[1] = 0x10;
  EXPECT_EQ(s.shr.ColorsForScanLine(line, false)[0], 0x777) << "the cached palette";
  // Any line but 0 leaves the cache alone, so the old colour remains.
  s.shr.GetScanData(5);
  EXPECT_EQ(s.shr.getVideoPalette(1)[1], 0x777);
  s.shr.GetScanData(0);
  EXPECT_EQ(s.shr.ColorsForScanLine(line, false)[0], 0x123);
  // Only the low word changes; red stays 1, giving 0x145.
  s.block->Write(kSHRPalettes + 32 + 2, 0x45);
  s.shr.LoadPaletteCache();
  EXPECT_EQ(s.shr.getVideoPalette(1)[1], 0x145);
  s.block->Write(kSHRPalettes + 32 + 2, 0x67);
  // Palette numbers wrap at 16, so 17 drops palette 1 and the next lookup sees 0x67.
  s.shr.ClearPaletteCache(17);
  EXPECT_EQ(s.shr.getVideoPalette(1)[1], 0x167);
  SHRPalette p{};
  p[1] = 0xABC;
  s.shr.setVideoPalette(-15, p);  // palette 1
  // setVideoPalette must update the block as well as the cache, so both are checked.
  EXPECT_EQ(s.block->Read(kSHRPalettes + 32 + 2), 0xBCu);
  EXPECT_EQ(s.block->Read(kSHRPalettes + 32 + 3), 0x0Au);
  EXPECT_EQ(s.shr.getVideoPalette(1)[1], 0xABC);
}

TEST(SuperHiResBuffer, TintKeepsComponentsInRange) {
  Screen s;
  s.shr.Init320();
  SHRPalette p{};
  p[0] = 0x0F0;
  p[1] = 0xFFF;
  s.shr.setVideoPalette(0, p);
  s.shr.SetTint(1, 0, 0, true);
  // The mean of 0, 15 and 0 is 5, which only the red factor lets through.
  EXPECT_EQ(s.shr.getVideoPalette(0)[0], 0x500);
  // All cases tint 0xFFF, whose mean is 15: a factor of 4 gives 60, held at 15; 0.5 gives 7.5, cut
  // to 7; -2 and NaN give 0; infinity gives 15.
  const struct {
    float r, g, b;
    uint16_t want;
  } cases[] = {{4, 1, 0, 0xFF0}, {-2, 0.5f, 1, 0x07F}, {NAN, 1, INFINITY, 0x0FF}};
  for (const auto& c : cases) {
    s.shr.SetTint(c.r, c.g, c.b, true);
    EXPECT_EQ(s.shr.getVideoPalette(0)[1], c.want) << c.r << " " << c.g << " " << c.b;
  }
  // With tinting off the zero factors have no effect. The full white returns because tinting
  // changes only decoded colours, never the palette words.
  s.shr.SetTint(0, 0, 0, false);
  EXPECT_EQ(s.shr.getVideoPalette(0)[1], 0xFFF);
}

TEST(SuperHiResBuffer, ScanLinesOfOffsets) {
  Screen s;
  const struct {
    // Covers both sides of a line boundary and of the end of the pixel bytes; offsets outside the
    // pixels give 0.
    int64_t offset, line;
  } cases[] = {{159, 0}, {160, 1}, {31999, 199}, {32000, 0}, {32767, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(s.shr.OffsetToScanline(c.offset), c.line) << c.offset;
  s.shr.InterleavedMemory = true;
  // Interleaved, offsets 0 and 1 lie in different halves of the picture.
  EXPECT_EQ(s.shr.OffsetToScanline(1), 0);
  EXPECT_EQ(s.shr.OffsetToScanline(0), 16384 / 160);
  EXPECT_EQ(SuperHiResBuffer::UnpackPixels(0x12345678),
            (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
}

TEST(SuperHiResBuffer, ShapesComplementByExclusiveOrAndCountCollisions) {
  Screen s;
  s.shr.Init320();
  s.shr.Plot(11, 5, 1);
  s.shr.Plot(12, 5, 4);
  s.shr.Plot(13, 5, 6);
  // Right with plot, four times: pixels 10 to 13 of line 5.
  const ShapeEntry shape{{0x2D, 0x2D, 0}};
  // 0x2D holds the vector 5 twice; 5 mod 4 turns the pen 90 degrees from up, to the right. The
  // pixels under it are 0, 1, 4 and 6, so they become 3, 2, 7 and 5, and the first and third count
  // as collisions.
  s.shr.Shape(shape, 10, 5, 1, 0, 0, false);
  EXPECT_EQ(s.shr.ColorAt(10, 5), 3);
  EXPECT_EQ(s.shr.ColorAt(11, 5), 2);
  EXPECT_EQ(s.shr.ColorAt(12, 5), 7);
  EXPECT_EQ(s.shr.ColorAt(13, 5), 5);
  EXPECT_EQ(s.shr.GetCollisionCount(), 2u) << "colours 0 and 4 count";
  // Complementing twice restores the picture.
  s.shr.Shape(shape, 10, 5, 1, 0, 0, false);
  EXPECT_EQ(s.shr.ColorAt(10, 5), 0);
  EXPECT_EQ(s.shr.ColorAt(12, 5), 4);
  // In colour, a collision is a non-zero colour over a non-zero one.
  s.shr.Shape(shape, 10, 5, 1, 0, 9, true);
  // The restored pixels are 0, 1, 4 and 6, of which three are non-zero. The count starts again
  // with each shape.
  EXPECT_EQ(s.shr.GetCollisionCount(), 3u);
  EXPECT_EQ(s.shr.ColorAt(12, 5), 9);
  // The last position is the last dot drawn, noted before the pen steps on to 14.
  EXPECT_EQ(s.shr.GetLastXY(), (std::pair<int64_t, int64_t>{13, 5}));
}

TEST(SuperHiResBuffer, ChangeRecords) {
  Screen s;
  EXPECT_FALSE(s.shr.HasTransactions());
  s.shr.Repaint();
  EXPECT_TRUE(s.shr.HasTransactions());
  // Taking the records also empties them, so a caller gets each one once.
  const auto got = s.shr.GetTransactions();
  EXPECT_EQ(got, (std::unordered_map<int64_t, uint64_t>{{-2, 0}}));
  EXPECT_FALSE(s.shr.HasTransactions());
  s.shr.txns[7] = 1;
  s.shr.ClearTransactions();
  EXPECT_FALSE(s.shr.HasTransactions());
}

}  // namespace
}  // namespace gq::hires
