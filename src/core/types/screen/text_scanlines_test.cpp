/*
 * Checks the scan-line path at two levels: CharGenerator and DecodePackedCharCell alone, then
 * SyncScanlines writing to the global scan buffer. Both levels draw with the synthetic glyphs of
 * Rows, so expected bytes follow from simple arithmetic. The Scanlines fixture installs a font for
 * slot 0 and marks that slot's lines with sentinel values before each test, which makes untouched
 * lines recognisable.
 */
#include "core/types/screen/text_scanlines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/decal_font.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/text_buffer.h"

namespace gq::types {
namespace {

TextCell Cell(uint32_t rune, uint64_t attr = VA_NORMAL) {
  TextCell c;
  c.Rune = rune;
  c.Attr = attr;
  return c;
}

// Row r of glyph g is (g + r) & 0x7F; the inverted set is its complement in 7 bits.
std::array<uint8_t, 8> Rows(uint32_t code, bool inverted) {
  std::array<uint8_t, 8> rows{};
  for (size_t r = 0; r < 8; ++r) {
    const auto v = static_cast<uint8_t>((code + r) & 0x7F);
    // Masking to 7 bits keeps the complement inside the glyph: 0x01 becomes 0x7E, not 0xFE.
    rows[r] = inverted ? static_cast<uint8_t>(~v & 0x7F) : v;
  }
  return rows;
}

// The clock is frozen at ms, so blink results don't depend on when the test runs.
CharGenerator At(int64_t ms) {
  return CharGenerator(Rows, [ms] { return ms; });
}

TEST(CharGenerator, EachCharacterFillsOneByteLeftmostPixelInBit6) {
  struct Case {
    uint32_t rune;
    uint8_t byte;
  };
  // Bit b of the row is pixel b from the left, which lands in bit 6 - b.
  for (const Case c :
       {Case{0x01, 0x40}, Case{0x7F, 0x7F}, Case{0x02, 0x20}, Case{0x40, 0x01}, Case{0x05, 0x50}}) {
    // Glyph 0 has an empty row 0, so at offset 0 any lit pixel must come from cell 3. Rune 0x05
    // sets pixels 0 and 2, which land in bits 6 and 4 and give 0x50.
    std::vector<TextCell> cells(40, Cell(0));
    cells[3] = Cell(c.rune);
    const auto [encoding, bytes] = At(0).ScanForLine(cells, 0);
    EXPECT_EQ(encoding, settings::SBE_HiRes);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bytes[3], c.byte) << c.rune;
    EXPECT_EQ(bytes[2], 0u);
  }
  // The pixel row offset picks the glyph row.
  std::vector<TextCell> cells(40, Cell(0));
  cells[0] = Cell(0x01);
  EXPECT_EQ(At(0).ScanForLine(cells, 1).second[0], 0x20);  // row 1 of glyph 1 is 0x02
}

TEST(CharGenerator, EightyColumnsSwapPairPartnersAndOtherCountsAreBlank) {
  std::vector<TextCell> cells(80, Cell(0));
  cells[0] = Cell(0x01);
  cells[1] = Cell(0x7F);
  const auto [encoding, bytes] = At(0).ScanForLine(cells, 0);
  EXPECT_EQ(encoding, settings::SBE_DoubleHiResMono);
  ASSERT_EQ(bytes.size(), 80u);
  EXPECT_EQ(bytes[0], 0x7F);  // from cell 1
  EXPECT_EQ(bytes[1], 0x40);  // from cell 0

  // These counts sit on either side of 40 and above 80, plus the empty row. The cells hold the
  // full glyph 0x7F, so any drawing at all would show up as nonzero bytes.
  for (size_t n : {size_t{0}, size_t{39}, size_t{41}, size_t{81}}) {
    const auto [enc, out] = At(0).ScanForLine(std::vector<TextCell>(n, Cell(0x7F)), 0);
    EXPECT_EQ(enc, settings::SBE_DoubleHiResMono) << n;
    EXPECT_EQ(out, std::vector<uint8_t>(80)) << n;
  }
}

TEST(CharGenerator, InverseInvertsAndBlinkFollowsTheMillisecondClock) {
  struct Case {
    uint64_t attr;
    int64_t ms;
    bool inverted;
  };
  // Only the remainder within the second matters: 1400 leaves 400 and is off, 1'000'000'600 leaves
  // 600 and is on. 500 and 501 pin the switching point.
  const Case cases[] = {
      {VA_NORMAL, 700, false},         {VA_INVERSE, 100, true}, {VA_BLINK, 100, false},
      {VA_BLINK, 500, false},          {VA_BLINK, 501, true},   {VA_BLINK, 999, true},
      {VA_BLINK, 1400, false},         {VA_BLINK, 1700, true},  // whole seconds would say off here
      {VA_BLINK, 1'000'000'600, true},
  };
  for (const Case& c : cases) {
    std::vector<TextCell> cells(40, Cell(0));
    cells[0] = Cell(0x01, c.attr);
    const uint8_t byte = At(c.ms).ScanForLine(cells, 0).second[0];
    // Row 0 of glyph 1 is 0x01, which draws as 0x40. Inverted it is 0x7E, pixels 1 to 6, which
    // fill bits 5 to 0 and draw as 0x3F.
    EXPECT_EQ(byte, c.inverted ? 0x3F : 0x40) << c.attr << " at " << c.ms;
  }
}

TEST(DecodePackedCharCell, FixedSubFormatsForceColoursAndSize) {
  const uint64_t word = encodePackedCharLegacy('Z', VA_INVERSE, 4, 9, 2, 4, 1, false, true);
  struct Case {
    LayerSubFormat sub;
    TextCell want;
  };
  // Shade goes in as 2 and comes out as 3 along with Cont true, while the two forced formats
  // overwrite the shade with 0 but keep Cont. LSF_FIXED_80_48 takes the decoder's default branch,
  // so it keeps the word's own colours and size like LSF_FREEFORM.
  const Case cases[] = {
      {LSF_FIXED_40_24, {'Z', VA_INVERSE, 15, 0, 0, 2, 2, true}},
      {LSF_FIXED_80_24, {'Z', VA_INVERSE, 15, 0, 0, 1, 2, true}},
      {LSF_FREEFORM, {'Z', VA_INVERSE, 4, 9, 3, 4, 1, true}},  // the bit is the low shade bit
      {LSF_FIXED_80_48, {'Z', VA_INVERSE, 4, 9, 3, 4, 1, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePackedCharCell(word, c.sub), c.want) << int(c.sub);
}

// Serves the Rows glyphs through the font interface that SyncScanlines looks up.
class RowFont final : public settings::DecalFont {
 public:
  std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) override {
    return Rows(code, inverted);
  }
};

// Holds a text buffer based at address 0, hence slot 0, with writing directed at half 0. Tests
// that flip ScanBufferWrite work on global state shared with other tests.
class Scanlines : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name = std::string(info->test_suite_name()) + "." + info->name();
    settings::DefaultFont[0].Set(std::make_shared<RowFont>());
    settings::ScanBufferWrite = false;
    settings::ScanBufferData[0].Update([](auto& halves) {
      for (auto& half : halves) {
        for (auto& line : half.Lines) {
          // SyncScanlines writes neither this encoding nor a count of 99, so a line that still has
          // them was not touched.
          line.Encoding = settings::SBE_LoRes;
          line.UsedBytes = 99;
        }
      }
    });
    screen = Make(0);
  }
  // The font table is global and outlives the fixture, so the entry is cleared here.
  void TearDown() override { settings::DefaultFont[0].Set(nullptr); }

  // slotBase becomes the start address from which SyncScanlines derives the slot, so 0 selects
  // slot 0 and 1048576 selects slot 1.
  std::shared_ptr<TextBuffer> Make(int64_t slotBase) {
    memory::WarmStart = false;
    auto region = memory::NewMappedRegionAdHoc(nullptr, settings::GetTextBufferMemory(name),
                                               slotBase, 0, bufferSize, name);
    auto made = NewTextBufferMapped(false, 0, W_HALF_H_HALF, region, nullptr);
    made->Empty();
    return made;
  }
  settings::ScanBufferLine Line(int half, int y) const {
    return settings::ScanBufferData[0].Get()[half].Lines[y];
  }

  std::string name;
  std::shared_ptr<TextBuffer> screen;
};

TEST_F(Scanlines, EightLinesPerCharacterRowFromEvenGridRows) {
  // Glyphs 2 cells high at the 80-column sub-format: rows 0 and 2 carry text, row 1 does not.
  for (int64_t x = 0; x < bufferWidth; ++x) {
    screen->PutValueXY(x, 0, encodePackedCharLegacy(0x01, VA_NORMAL, 15, 0, 0, 1, 2, false, 0));
    // Row 1 gets a different glyph so that reading an odd grid row would change the expected
    // bytes.
    screen->PutValueXY(x, 1, encodePackedCharLegacy(0x7F, VA_NORMAL, 15, 0, 0, 1, 2, false, 0));
    screen->PutValueXY(x, 2, encodePackedCharLegacy(0x10, VA_INVERSE, 15, 0, 0, 1, 2, false, 0));
  }
  screen->SyncScanlines(LSF_FIXED_80_24, [] { return int64_t{0}; });
  for (int y = 0; y < 8; ++y) {
    const auto line = Line(0, y);
    EXPECT_EQ(line.Encoding, settings::SBE_DoubleHiResMono) << y;
    EXPECT_EQ(line.UsedBytes, 80) << y;
    const uint8_t row = Rows(0x01, false)[y];
    uint8_t want = 0;
    // Mirrors the seven pixels as the generator does: for y = 2 the glyph row is 0x03 and the
    // expected byte 0x60.
    for (int b = 0; b < 7; ++b) want |= ((row >> b) & 1) << (6 - b);
    EXPECT_EQ(line.Data[0], want) << y;
  }
  const auto inverse = Line(0, 8);
  const uint8_t row = Rows(0x10, true)[0];
  uint8_t want = 0;
  for (int b = 0; b < 7; ++b) want |= ((row >> b) & 1) << (6 - b);
  EXPECT_EQ(inverse.Data[79], want);
  // The other half is left alone.
  EXPECT_EQ(Line(1, 0).Encoding, settings::SBE_LoRes);
  EXPECT_EQ(Line(0, 192).UsedBytes, 99);

  settings::ScanBufferWrite = true;
  screen->SyncScanlines(LSF_FIXED_80_24, [] { return int64_t{0}; });
  EXPECT_EQ(Line(1, 0).Encoding, settings::SBE_DoubleHiResMono);
  EXPECT_EQ(Line(1, 0).Data[0], 0x40);
  settings::ScanBufferWrite = false;
}

TEST_F(Scanlines, FortyColumnsAndLinesOutsideTheWindowAreBlank) {
  for (int64_t x = 0; x < bufferWidth; x += 2) {
    screen->PutValueXY(x, 4, encodePackedCharLegacy(0x01, VA_NORMAL, 15, 0, 0, 2, 2, false, 0));
  }
  screen->SetWindow(0, 4, 79, 5);  // text rows 4 and 5: scan lines 16 to 23
  screen->SyncScanlines(LSF_FIXED_40_24, [] { return int64_t{0}; });
  for (int y = 0; y < 192; ++y) {
    const auto line = Line(0, y);
    if (y >= 16 && y < 24) {
      EXPECT_EQ(line.Encoding, settings::SBE_HiRes) << y;
      EXPECT_EQ(line.UsedBytes, 40) << y;
    } else {
      EXPECT_EQ(line.Encoding, settings::SBE_DoubleHiRes) << y;
      EXPECT_EQ(line.UsedBytes, 0) << y;
    }
  }
  EXPECT_EQ(Line(0, 16).Data[0], 0x40);
}

TEST_F(Scanlines, AScreenOfAnotherSlotWritesNothing) {
  // This base lies in slot 1, so both halves of slot 0 must keep the sentinel count.
  auto other = Make(1048576);
  other->PutValueXY(0, 0, encodePackedCharLegacy(0x01, VA_NORMAL, 15, 0, 0, 1, 2, false, 0));
  other->SyncScanlines(LSF_FIXED_80_24, [] { return int64_t{0}; });
  for (int half = 0; half < 2; ++half) {
    for (int y = 0; y < 200; ++y) ASSERT_EQ(Line(half, y).UsedBytes, 99) << half << "," << y;
  }
}

}  // namespace
}  // namespace gq::types
