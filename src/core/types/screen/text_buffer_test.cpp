/*
 * Exercises the 80-column text screen against a plain block of memory words, without a publisher
 * or a running machine. The fixture lays a control block over the same words that the screen maps,
 * so a test drives the screen through its methods and then reads the raw words back, or plants
 * words and has the screen adopt them. Expected cells are packed with the real encoder and
 * compared as whole words, so a wrong colour, size or flag bit fails as surely as a wrong
 * character. Several tests depend on state left by their own earlier steps, such as the window,
 * font or cursor, so their statements cannot be reordered freely.
 */
#include "core/types/screen/text_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/text_memory.h"

namespace gq::types {
namespace {

// Holds one word list seen from two sides: display reads and writes it by offset, while screen
// reaches it through its mapped region.
class Apple : public ::testing::Test {
 protected:
  // The font is changed only after construction, so the boot-time clear and the published size
  // word still reflect the 2 by 2 font that Make passes in.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name = std::string(info->test_suite_name()) + "." + info->name();
    words = settings::GetTextBufferMemory(name);
    display = memory::NewMemoryControlBlock(nullptr, false);
    display->Add(words, 0);
    screen = Make(false, false);
    screen->Font = W_HALF_H_HALF;  // one cell per glyph unless a test says otherwise
    settings::GetTextUpdates();
  }

  // Builds another screen over the fixture's own words, so a cold one wipes what earlier screens
  // wrote. WarmStart is a global that NewTextBufferMapped consults, hence it is set just before
  // the call and put back to false afterwards; left set, it would turn the next cold screen into a
  // warm one.
  std::shared_ptr<TextBuffer> Make(bool linear, bool warm) {
    memory::WarmStart = warm;
    auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, bufferSize, name);
    auto made = NewTextBufferMapped(linear, 0, W_NORMAL_H_NORMAL, region, nullptr);
    memory::WarmStart = false;
    return made;
  }

  uint64_t Word(int64_t offset) const { return display->Read(offset); }
  // Assumes the interleaved, unswitched layout whatever the screen uses. Checks on a linear or
  // switched screen have to go through Word with an explicit offset.
  uint64_t Cell(int64_t x, int64_t y) const {
    return display->Read(TextLayout::CellOffset(x, y, false, false));
  }
  // Normal video, colour 15 on 0 and shade 0, which match the colours a cold screen starts with.
  // Clears on an untouched screen can therefore be compared with Glyph(' ', w, h).
  static uint64_t Glyph(uint64_t ch, int64_t w = 1, int64_t h = 1, bool continuation = false) {
    return encodePackedCharLegacy(ch, VA_NORMAL, 15, 0, 0, w, h, false, continuation);
  }

  // Suite name plus test name, so each test asks for its words under a different name; the journal
  // checks look up the same string.
  std::string name;
  std::shared_ptr<settings::WordList> words;
  std::shared_ptr<memory::MemoryControlBlock> display;
  std::shared_ptr<TextBuffer> screen;
};

TEST(TextLayoutOffsets, EachLayoutPlacesCellsAsTheTextPages) {
  struct Case {
    bool linear, switched;
    int64_t x, y, word;
  };
  // The last cell shows all the terms at once: (79, 47) has r = 23, giving 7 * 128 + 2 * 40 + 39 =
  // 1015, plus 2048 for odd y and 1024 for odd x, which is 4087, one below the first control word.
  // Switching the banks drops the 1024 and gives 3063. Linear x = 80 wraps to column 0 of the same
  // row, and the switched flag has no effect there.
  const Case cases[] = {
      {false, false, 0, 0, 0},     {false, false, 1, 0, 1024},
      {false, false, 0, 1, 2048},  {false, false, 2, 2, 129},
      {false, false, 0, 16, 40},   {false, false, 79, 47, 4087},
      {false, false, 0, 32, 80},   {false, false, 78, 46, 4087 - 2048 - 1024},
      {false, true, 0, 0, 1024},   {false, true, 1, 0, 0},
      {false, true, 79, 47, 3063}, {true, false, 79, 47, 3839},
      {true, false, 80, 0, 0},     {true, false, 5, 2, 165},
      {true, true, 1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextLayout::CellOffset(c.x, c.y, c.linear, c.switched), c.word)
        << c.linear << c.switched << " " << c.x << "," << c.y;
  }
  // Every cell of the interleaved grid lies inside the block, apart from the control words.
  std::vector<int> seen(bufferSize);
  // Counts 3,840 cells into 4,096 words, which leaves 256 unused; the control and selection words
  // must be among those.
  for (int64_t y = 0; y < bufferHeight; ++y) {
    for (int64_t x = 0; x < bufferWidth; ++x) ++seen[TextLayout::CellOffset(x, y, false, false)];
  }
  for (int64_t w = textCSize; w <= textYPos; ++w) EXPECT_EQ(seen[w], 0) << w;
  for (int64_t w : {textSelSX, textSelSY, textSelEX, textSelEY}) EXPECT_EQ(seen[w], 0) << w;
}

// A switched screen stores odd columns in the bank that normally holds even ones, so (1, 0) moves
// from word 1024 to word 0. GetOffsetXY ignores both the switch and the linear layout: for (5, 2)
// it answers 128 + 2 + 1024 = 1154 although the linear cell lives at 165.
TEST_F(Apple, CellsGoThroughTheLayoutButGetOffsetXYIsAlwaysNormal) {
  screen->PutValueXY(1, 0, Glyph('A'));
  EXPECT_EQ(Word(1024), Glyph('A'));
  screen->SwitchedInterleave();
  screen->PutValueXY(1, 0, Glyph('B'));
  EXPECT_EQ(Word(0), Glyph('B'));
  EXPECT_EQ(screen->GetValueXY(1, 0), Glyph('B'));
  EXPECT_EQ(screen->GetOffsetXY(1, 0), 1024);

  auto linear = Make(true, false);
  linear->PutValueXY(5, 2, Glyph('C'));
  EXPECT_EQ(Word(165), Glyph('C'));
  EXPECT_EQ(linear->GetOffsetXY(5, 2), TextLayout::NormalOffset(5, 2));
  EXPECT_EQ(linear->GetOffsetXY(79, 47), 4087);
}

TEST_F(Apple, ColdScreenClearsAndPublishesTheFullGrid) {
  EXPECT_EQ(Word(textSX), 0u);
  EXPECT_EQ(Word(textSY), 0u);
  EXPECT_EQ(Word(textEX), 79u);
  EXPECT_EQ(Word(textEY), 47u);
  // Still the boot font 5, although SetUp has since assigned another: setting the Font field alone
  // does not publish it.
  EXPECT_EQ(Word(textCSize), 5u | (15u << 8));
  EXPECT_EQ(Word(textCVis), textCopyEnabled | textFullRefresh);
  // The boot size is 2 by 2 cells: a space on every other cell of every other row.
  EXPECT_EQ(Cell(0, 0), Glyph(' ', 2, 2));
  EXPECT_EQ(Cell(78, 46), Glyph(' ', 2, 2));
  // Both coordinates are odd, so this cell lies between the 2 by 2 anchors and holds the empty
  // word.
  EXPECT_EQ(Cell(79, 47), 0u);
  EXPECT_EQ(screen->Windows.Get().at("DEFAULT"), (TextBufferWindow{0, 0, 79, 47}));
  EXPECT_EQ(screen->Size, 4096);
}

TEST_F(Apple, WarmScreenAdoptsTheControlWordsAndClearsNothing) {
  // Gives every word below the control words a distinct value, so a single cleared or moved word
  // is caught at its offset.
  for (int64_t w = 0; w < textCSize; ++w) (*words)[w].store(0x1000 + w);
  display->Write(textXPos, 5);
  display->Write(textYPos, 7);
  display->Write(textSX, 2);
  display->Write(textSY, 3);
  display->Write(textEX, 60);
  display->Write(textEY, 40);
  display->Write(textCSize, 9 | (4 << 8) | (2 << 16));
  display->Write(textCVis, textSwitchedInterleave);
  auto warm = Make(false, true);
  for (int64_t w = 0; w < textCSize; ++w) ASSERT_EQ(Word(w), uint64_t(0x1000 + w)) << w;
  EXPECT_EQ(warm->CX.load(), 5);
  EXPECT_EQ(warm->CY.load(), 7);
  EXPECT_EQ(warm->SX.load(), 2);
  EXPECT_EQ(warm->SY.load(), 3);
  EXPECT_EQ(warm->EX.load(), 60);
  EXPECT_EQ(warm->EY.load(), 40);
  EXPECT_EQ(warm->Font.load(), W_DOUBLE_H_NORMAL);
  EXPECT_EQ(warm->FGColor.load(), 4u);
  EXPECT_EQ(warm->BGColor.load(), 2u);
  EXPECT_TRUE(warm->SwitchInterleave.load());
  // The window "DEFAULT" is registered on the cold path only.
  EXPECT_TRUE(warm->Windows.Get().empty());
}

// All-zero control words would otherwise mean a one-cell window at 0,0 and black on black. The
// screen treats them as never published, keeps its constructed window and colours, and writes
// those out instead.
TEST_F(Apple, WarmScreenOverUnpublishedWordsKeepsItsOwnState) {
  for (int64_t w = 0; w < bufferSize; ++w) (*words)[w].store(0);
  (*words)[7].store(0x77);
  auto warm = Make(false, true);
  EXPECT_EQ(Word(7), 0x77u);  // nothing cleared
  EXPECT_EQ(warm->EX.load(), 79);
  EXPECT_EQ(warm->EY.load(), 47);
  EXPECT_EQ(warm->FGColor.load(), 15u);
  EXPECT_EQ(Word(textEX), 79u);
  EXPECT_EQ(Word(textCSize), 5u | (15u << 8));
}

// Limits are applied to the words as unsigned 64-bit values before any narrowing: all ones becomes
// row 47 and not -1, the value with only the top bit set also becomes 47, and 1 << 40 becomes
// column 79 and not 0. The cursor is then held inside the adopted window, which is why column 3
// moves to SX = 5.
TEST_F(Apple, SyncKeepsStrayControlWordsOnTheGrid) {
  display->Write(textSX, 5);
  display->Write(textSY, ~uint64_t{0});
  display->Write(textEX, uint64_t{1} << 40);
  display->Write(textEY, 0x8000000000000000);
  display->Write(textXPos, 3);  // left of the window
  display->Write(textYPos, 1000);
  display->Write(textCSize, 0xFFFFFFFFFF);
  screen->Sync();
  EXPECT_EQ(screen->SX.load(), 5);
  EXPECT_EQ(screen->SY.load(), 47);
  EXPECT_EQ(screen->EX.load(), 79);
  EXPECT_EQ(screen->EY.load(), 47);
  EXPECT_EQ(screen->CX.load(), 5);
  EXPECT_EQ(screen->CY.load(), 47);
  EXPECT_EQ(screen->Font.load(), W_QUAD_H_QUAD);
  // A clear of the adopted window stays bounded and on the grid.
  screen->ClearScreenWindow();
  const PackedChar c = decodePackedCharLegacy(Cell(5, 47));
  EXPECT_EQ(c.Char, uint64_t{' '});
  EXPECT_EQ(c.Width, 8);
}

// The offsets are literal, so renumbering a control-word constant in the header fails here.
// Assigning the fields changes no memory by itself; Repos copies them out together, including the
// font set in SetUp.
TEST_F(Apple, ReposWritesTheTopControlWords) {
  screen->CX = 5;
  screen->CY = 7;
  screen->FGColor = 3;
  screen->Repos();
  EXPECT_EQ(Word(4094), 5u);
  EXPECT_EQ(Word(4095), 7u);
  EXPECT_EQ(Word(4093), 0u);
  EXPECT_EQ(Word(4092), 0u);
  EXPECT_EQ(Word(4091), 79u);
  EXPECT_EQ(Word(4090), 47u);
  EXPECT_EQ(Word(4088), uint64_t{W_HALF_H_HALF} | (3u << 8));
}

TEST_F(Apple, NoOperationReportsToTheJournal) {
  screen->PutStr("HELLO\r\nWORLD");
  screen->HideCursor();
  screen->AltChars();
  screen->ScrollByWindow(1);
  screen->ClearToBottom();
  screen->DrawTextBox(1, 1, 10, 4, "x", true, false);
  screen->SaveState();
  screen->RestoreState();
  screen->Empty();
  // No table at all also counts as nothing reported, so a null result passes.
  const auto table = settings::GetTextUpdates();
  if (table) {
    EXPECT_FALSE(table->contains(name));
    EXPECT_FALSE(table->contains(""));
  }
}

TEST_F(Apple, FlagsLiveInWord4089) {
  screen->HideCursor();
  EXPECT_EQ(Word(textCVis) & textCursorHidden, textCursorHidden);
  screen->ShowCursor();
  screen->AltChars();
  screen->CopyOff();
  // An exact comparison: hiding and showing leaves no trace, CopyOff removes the copy bit set at
  // construction, and the refresh bit from construction survives.
  EXPECT_EQ(Word(textCVis), textAltChars | textFullRefresh);
}

// The mark is bit 28 of the glyph's word, so comparing whole words detects both a missing and an
// unwanted one. It depends on more text following, not on the cursor wrapping: "abc" ends in
// column 79 and still moves the cursor to the next row, yet stays unmarked.
TEST_F(Apple, PutStrMarksTheGlyphThatEndsAWrappedLine) {
  // Third character in the last column, without a scroll: it carries the bit, the next does not.
  screen->GotoXY(77, 3);
  screen->PutStr("abcd");
  EXPECT_EQ(Cell(77, 3), Glyph('a'));
  EXPECT_EQ(Cell(79, 3), Glyph('c', 1, 1, true));
  EXPECT_EQ(Cell(0, 4), Glyph('d'));
  EXPECT_EQ(screen->CX.load(), 1);
  EXPECT_EQ(screen->CY.load(), 4);

  // The same character last in the text: no bit.
  screen->GotoXY(77, 10);
  screen->PutStr("abc");
  EXPECT_EQ(Cell(79, 10), Glyph('c'));
  EXPECT_EQ(screen->CX.load(), 0);
  EXPECT_EQ(screen->CY.load(), 11);

  // A wrap that scrolls: the row does not grow and no bit is set.
  screen->GotoXY(78, 47);
  screen->PutStr("yz!");
  EXPECT_EQ(Cell(79, 46), Glyph('z'));
  EXPECT_EQ(Cell(0, 47), Glyph('!'));
}

TEST_F(Apple, PutWritesCoveredCellsOnlyOnTheGrid) {
  // A window reaching below the grid, so that the wrap does not scroll.
  screen->SetWindow(0, 0, 79, 60);
  screen->Font = W_NORMAL_H_NORMAL;
  screen->GotoXY(79, 47);
  // Stops short of the control words, because Put advances the cursor and may change them.
  const std::vector<uint64_t> before = display->ReadSlice(0, textCSize);
  screen->Put('Q', false);
  // The 2 by 2 glyph would also cover (80, 47), which the formula maps to free word 3064, and (79,
  // 48), which maps to word 1183, the home of cell (63, 2). Neither may be touched.
  const int64_t anchor = TextLayout::CellOffset(79, 47, false, false);
  // (80, 47) and (79, 48) would land in a free word and in a cell of row 2.
  for (int64_t w = 0; w < textCSize; ++w) {
    if (w == anchor) continue;
    ASSERT_EQ(Word(w), before[w]) << w;
  }
  EXPECT_EQ(Word(anchor), Glyph('Q', 2, 2));
}

TEST_F(Apple, ScrollAndClearsSpanEightyColumns) {
  screen->PutValueXY(79, 1, Glyph('R'));
  screen->ScrollBy(1);
  EXPECT_EQ(Cell(79, 0), Glyph('R'));
  EXPECT_EQ(Cell(79, 47), Glyph(' '));

  for (int64_t x = 0; x < bufferWidth; ++x) screen->PutValueXY(x, 0, Glyph('g'));
  const auto rows = screen->GetStrings();
  // Asserted, not expected, because the next line indexes the first row.
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows[0].size(), 81u);  // 80 glyphs and the line end

  screen->PutValueXY(79, 4, encodePackedCharLegacy('P', VA_NORMAL, 4, 0, 0, 1, 1, false, false));
  screen->RotatePalette(4, 6, 1);
  EXPECT_EQ(decodePackedCharLegacy(Cell(79, 4)).FG, 5u);

  screen->SetWindow(3, 3, 9, 9);
  // Also resets the window: the narrow one set just before would otherwise leave EX at 9 and cell
  // (79, 47) unfilled.
  screen->SetSizeAndClear(W_HALF_H_HALF);
  EXPECT_EQ(screen->EX.load(), 79);
  EXPECT_EQ(Cell(79, 47), Glyph(' '));
}

// In both layouts a window scroll leaves the whole block (cells, free words, control words) as
// copying each cell of the window up and then filling the band below leave it, and reports
// nothing to the journal: full-screen, full-width and narrow windows, one line and several.
TEST_F(Apple, ScrollByWindowEndsAsCopyingEachCellThenFilling) {
  struct Case {
    int64_t sx, sy, ex, ey, lines;
  };
  const Case cases[] = {{0, 0, 79, 47, 1}, {0, 0, 79, 47, 5}, {0, 4, 79, 20, 2}, {7, 3, 40, 30, 1}};
  for (const bool linear : {false, true}) {
    screen = Make(linear, false);
    screen->Font = W_HALF_H_HALF;
    const auto prefill = [&] {
      for (int64_t y = 0; y < bufferHeight; ++y) {
        // Row lengths vary from 0 to 79, so every row ends in at least one blank. Row 4, for
        // example, gets 44 % 37 + 43 = 50 glyphs. Letters shift by three per row, which makes a
        // line copied from the wrong row visible.
        const int64_t length = (y * 11) % 37 + (y % 4 == 0 ? 43 : 0);
        for (int64_t x = 0; x < bufferWidth; ++x) {
          screen->PutValueXY(x, y, x < length ? Glyph('a' + (x + 3 * y) % 26) : Glyph(' '));
        }
      }
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (linear ? "linear " : "interleaved ") << c.sx << ","
                                      << c.sy << "-" << c.ex << "," << c.ey << " by " << c.lines);
      screen->SetWindow(c.sx, c.sy, c.ex, c.ey);
      prefill();
      // Rows are copied from the top down, so each source row is read before it becomes a target
      // itself. For the window 0,4-79,20 by 2, row 6 goes to row 4 first and row 20 to row 18
      // last.
      for (int64_t y = c.sy + c.lines; y <= c.ey; ++y) {
        for (int64_t x = c.sx; x <= c.ex; ++x) {
          screen->PutValueXY(x, y - c.lines, screen->GetValueXY(x, y));
        }
      }
      // Blanks the rows that nothing was copied into; scrolling 0-47 by 5 leaves rows 43 to 47.
      screen->Fill(true, c.sx, c.ey - c.lines + 1, c.ex, c.ey, ' ', screen->Attribute.load(),
                   screen->FGColor.load(), screen->BGColor.load(), screen->Shade.load());
      // The comparison spans the control words too, so the reference block needs the refresh flag
      // set as well.
      screen->FullRefresh();
      const std::vector<uint64_t> want = display->ReadSlice(0, bufferSize);

      // Rewrites every cell of the grid, so the real scroll starts from the same picture as the
      // reference and not from its result.
      prefill();
      settings::GetTextUpdates();
      screen->ScrollByWindow(c.lines);
      EXPECT_EQ(display->ReadSlice(0, bufferSize), want);
      const auto table = settings::GetTextUpdates();
      EXPECT_FALSE(table && (table->contains(name) || table->contains("")));
    }
  }
}

TEST_F(Apple, ClearsFillFromTheCursorAndKeepCellsBetweenAnchors) {
  for (int64_t x = 0; x < bufferWidth; ++x) screen->PutValueXY(x, 2, Glyph('A'));
  screen->Font = W_NORMAL_H_HALF;
  screen->GotoXY(3, 2);
  // The fill starts at the cursor and steps by the glyph width of 2, writing anchors at 3, 5, 7
  // and on to 79. The cells between them keep their old content, and the anchor in column 79 keeps
  // width 2 although its second half falls off the grid.
  screen->ClearToEOL();
  EXPECT_EQ(Cell(2, 2), Glyph('A'));
  EXPECT_EQ(Cell(3, 2), Glyph(' ', 2, 1));
  EXPECT_EQ(Cell(4, 2), Glyph('A'));
  EXPECT_EQ(Cell(5, 2), Glyph(' ', 2, 1));
  EXPECT_EQ(Cell(79, 2), Glyph(' ', 2, 1));

  for (int64_t x = 0; x < bufferWidth; ++x) screen->PutValueXY(x, 5, Glyph('B'));
  screen->SetWindow(10, 0, 20, 47);
  screen->GotoXY(11, 4);
  // Rows below the cursor start at the window's left edge, not at the cursor column, so row 5 has
  // anchors at 10, 12 and so on, and column 11 is kept.
  screen->ClearToBottomWindow();
  EXPECT_EQ(Cell(10, 5), Glyph(' ', 2, 1));
  EXPECT_EQ(Cell(11, 5), Glyph('B'));
  EXPECT_EQ(Cell(21, 5), Glyph('B'));
}

TEST_F(Apple, HorizontalTabWrapsAtEightyAndCursorStackKeepsThePlace) {
  screen->GotoXY(0, 0);
  screen->HorizontalTab(85);  // 84 = one row of 80 and 4
  EXPECT_EQ(screen->CX.load(), 4);
  EXPECT_EQ(screen->CY.load(), 1);

  screen->HideCursor();
  screen->PushCursor();
  screen->GotoXY(9, 9);
  screen->ShowCursor();
  screen->PopCursor();
  EXPECT_EQ(screen->CStack.Get().size(), 0u);
  EXPECT_EQ(screen->CX.load(), 4);
  EXPECT_EQ(screen->CY.load(), 1);
  EXPECT_EQ(Word(textCVis) & textCursorHidden, 0u);  // visibility is not part of the entry
}

TEST_F(Apple, TextBoxShadowAlternatesByAbsoluteColumn) {
  // Width and height include the shadow: the box spans columns 10 to 29 and rows 5 to 10, its body
  // ends at (28, 9), and the shadow starts one cell in from the left and top.
  screen->DrawTextBox(10, 5, 20, 6, "", true, false);
  // The shadow runs down the right edge and along the bottom row.
  for (int64_t y = 6; y <= 10; ++y) {
    EXPECT_EQ(Cell(29, y), Glyph(textShadowOdd)) << y;
  }
  for (int64_t x = 11; x <= 29; ++x) {
    EXPECT_EQ(Cell(x, 10), Glyph(x % 2 == 0 ? textShadowEven : textShadowOdd)) << x;
  }
  EXPECT_EQ(Cell(10, 5), Glyph(' '));
  EXPECT_EQ(Cell(28, 9), Glyph(' '));

  // A box leaving columns 0-79 draws nothing.
  screen->PutValueXY(75, 1, Glyph('K'));
  // Columns 70 to 80 are needed, one more than the grid has, and the box is dropped whole instead
  // of being cut off.
  screen->DrawTextBox(70, 0, 11, 3, "", false, false);
  EXPECT_EQ(Cell(75, 1), Glyph('K'));
}

TEST_F(Apple, AutoBoxCentresInEightyColumns) {
  screen->DrawTextBoxAuto({"HELLO"}, false, true);
  // m = 7, w = 9, x = (80 - 9) / 2 = 35.
  EXPECT_EQ(screen->SX.load(), 35);
  EXPECT_EQ(screen->EX.load(), 43);
  EXPECT_EQ(Cell(35, screen->SY.load()), Glyph('H'));

  // The first box left the window set to its own area, so the full window is restored before the
  // next one.
  screen->SetWindow(0, 0, 79, 47);
  const std::string wide(200, 'w');
  // The 200 characters exceed the inner limit of 80 - 2 = 78, so the box takes all 80 columns and
  // starts at column 0.
  screen->DrawTextBoxAuto({wide}, false, true);
  EXPECT_EQ(screen->SX.load(), 0);
  EXPECT_EQ(screen->EX.load(), 79);
}

}  // namespace
}  // namespace gq::types
