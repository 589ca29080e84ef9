#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/settings.h"
#include "core/types/screen/wide_text_printf.h"
#include "core/types/testing/wide_text_fixture.h"

namespace gq::types {
namespace {

class Output : public WideScreenTest {
 protected:
  // Empty cells, cells holding word, and other glyphs, in a pattern set by step; the marks of
  // the filling are read off.
  void Prefill(uint64_t word, int64_t step) {
    for (int64_t y = 0; y < wideBufferHeight; ++y) {
      for (int64_t x = 0; x < wideBufferWidth; ++x) {
        const int64_t kind = (x * step + y) % 3;
        screen->PutValueXY(x, y, kind == 0 ? 0 : kind == 1 ? word : Glyph('o', 1, 1));
      }
    }
    Marks();
  }
  std::vector<uint64_t> Cells() {
    std::vector<uint64_t> out;
    for (int64_t i = 0; i < wideBufferWidth * wideBufferHeight; ++i) out.push_back(Word(i));
    return out;
  }
};
using XY = std::pair<int64_t, int64_t>;

// ---- Put: glyph sizes, wrap and scroll ----

TEST_F(Output, PutMarksEveryCoveredCellForEachGlyphSize) {
  struct Case {
    TextSize size;
    int64_t w, h;
  };
  const std::vector<Case> cases = {{W_HALF_H_HALF, 1, 1},
                                   {W_NORMAL_H_NORMAL, 2, 2},
                                   {W_DOUBLE_H_DOUBLE, 4, 4},
                                   {W_QUAD_H_QUAD, 8, 8},
                                   {W_QUAD_H_HALF, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.size));
    screen->Empty();
    screen->Font = c.size;
    screen->GotoXY(16, 8);
    screen->Put('Z', false);
    for (int64_t y = 0; y < 20; ++y) {
      for (int64_t x = 0; x < 30; ++x) {
        const bool covered = x >= 16 && x < 16 + c.w && y >= 8 && y < 8 + c.h;
        const uint64_t want = (x == 16 && y == 8) ? Glyph('Z', c.w, c.h) : covered ? cmFilled : 0;
        ASSERT_EQ(Cell(x, y), want) << x << "," << y;
      }
    }
    EXPECT_EQ(Published(), (XY{16 + c.w, 8}));
  }
}

TEST_F(Output, PutAtTheRightEdgeWrapsToTheNextGlyphRow) {
  screen->GotoXY(98, 10);
  screen->Put('A', false);
  EXPECT_EQ(Cell(98, 10), Glyph('A', 2, 2));
  EXPECT_EQ(Cell(99, 10), cmFilled);
  EXPECT_EQ(Cell(98, 11), cmFilled);
  EXPECT_EQ(Cell(99, 11), cmFilled);
  EXPECT_EQ(Published(), (XY{0, 12}));
}

TEST_F(Output, PutAtTheBottomScrollsWithoutPublishingTheNewCursor) {
  screen->PutStr("top");
  screen->GotoXY(0, 46);
  screen->PutStr("bottom");
  screen->GotoXY(98, 46);
  screen->Put('B', false);
  // The window scrolled by one glyph row: row 44 holds what row 46 held.
  EXPECT_EQ(Cell(0, 44), Glyph('b', 2, 2));
  EXPECT_EQ(Cell(98, 44), Glyph('B', 2, 2));
  EXPECT_EQ(Cell(0, 0), Glyph(' ', 2, 2));  // "top" scrolled off row 0 (row 2 was blank)
  // Rows 46 and 47 are blanked with space glyphs.
  for (int64_t x = 0; x < 100; ++x) {
    ASSERT_EQ(Cell(x, 46), x % 2 == 0 ? Glyph(' ', 2, 2) : 0) << x;
    ASSERT_EQ(Cell(x, 47), 0u) << x;
  }
  EXPECT_EQ(screen->CX.load(), 0);
  EXPECT_EQ(screen->CY.load(), 46);
  EXPECT_EQ(Published(), (XY{98, 46}));
  EXPECT_NE(Word(wideControlState) & wideFullRefresh, 0u);
}

TEST_F(Output, PutOnTheLastRowSkipsCellsBelowTheGrid) {
  screen->Empty();
  Place(98, 47);
  screen->Put('C', false);
  // The anchor went to row 47 and then scrolled up to row 45 with its covered cell.
  EXPECT_EQ(Cell(98, 45), Glyph('C', 2, 2));
  EXPECT_EQ(Cell(99, 45), cmFilled);
  EXPECT_EQ(screen->CX.load(), 0);
  EXPECT_EQ(screen->CY.load(), 46);
  // Covered cells below the grid are skipped, not wrapped onto row 0.
  EXPECT_EQ(Cell(98, 0), 0u);
  EXPECT_EQ(Cell(99, 0), 0u);
}

TEST_F(Output, WrapInAOneRowWindowClearsAboveIt) {
  screen->SetWindow(10, 20, 19, 20);
  screen->GotoXY(18, 20);
  screen->Put('W', false);
  for (int64_t x = 10; x <= 19; ++x) {
    ASSERT_EQ(Cell(x, 19), x % 2 == 0 ? Glyph(' ', 2, 2) : 0) << x;
    ASSERT_EQ(Cell(x, 20), 0u) << x;
  }
  EXPECT_EQ(screen->CX.load(), 10);
  EXPECT_EQ(screen->CY.load(), 19);
}

TEST_F(Output, PrintableInkClearsBlueScreen) {
  settings::BlueScreen = true;
  screen->Put(' ', false);
  EXPECT_TRUE(settings::BlueScreen.load());
  screen->FGColor = 0;
  screen->Put('x', false);
  EXPECT_TRUE(settings::BlueScreen.load());
  screen->FGColor = 2;
  screen->Put('x', false);
  EXPECT_FALSE(settings::BlueScreen.load());
}

// ---- PutStr: control characters, colour codes, continuation ----

TEST_F(Output, PutStrColourCodesAndContinuation) {
  screen->Font = W_HALF_H_NORMAL;
  screen->Empty();
  screen->Repos();
  screen->PutStr("\xEE\x84\x84");  // U+E104 alone: colour 4, nothing written or published
  EXPECT_EQ(screen->FGColor.load(), 4u);
  EXPECT_EQ((Word(wideCSize) >> 8) & 0xFF, 15u);
  EXPECT_EQ(Cell(0, 0), 0u);

  screen->FGColor = 15;
  screen->PutStr(
      "\xEE\x84\x84"
      "A");  // U+E104 then A, at column SX
  EXPECT_EQ(Cell(0, 0), encodePackedCharLegacy('A', 1, 4, 0, 0, 1, 2, false, true));
  EXPECT_EQ((Word(wideCSize) >> 8) & 0xFF, 4u);  // the letter's cursor move published it

  screen->FGColor = 15;
  screen->GotoXY(0, 4);
  screen->PutStr("ab");
  EXPECT_EQ(Cell(0, 4), Glyph('a', 1, 2));
  EXPECT_EQ(Cell(1, 4), Glyph('b', 1, 2));

  screen->PutStr("\xEE\x84\x93");  // U+E113: background 3, nothing written
  EXPECT_EQ(screen->BGColor.load(), 3u);
  EXPECT_EQ(Cell(2, 4), 0u);
  screen->BGColor = 0;

  // A wrap gives the first character of the new line the continuation bit.
  screen->GotoXY(98, 8);
  screen->PutStr("xyz");
  EXPECT_EQ(Cell(98, 8), Glyph('x', 1, 2));
  EXPECT_EQ(Cell(99, 8), Glyph('y', 1, 2));
  EXPECT_EQ(Cell(0, 10), Glyph('z', 1, 2, true));

  // After a CR inside the same text.
  screen->GotoXY(5, 12);
  screen->PutStr("p\rq");
  EXPECT_EQ(Cell(0, 12), Glyph('q', 1, 2, true));
}

// Printing that wraps and scrolls leaves the words and the journal the same over a block of one
// chunk, which the screen writes straight into, and over a block of two, which it writes word by
// word: one-cell and larger glyphs, the whole grid and a window, colour codes and a backspace.
TEST_F(Output, PrintingEndsTheSameOverOneChunkAndOverTwo) {
  struct Case {
    TextSize font;
    int64_t sx, sy, ex, ey;
  };
  const Case cases[] = {{W_HALF_H_HALF, 0, 0, 99, 47},
                        {W_HALF_H_HALF, 0, 20, 99, 40},
                        {W_HALF_H_HALF, 5, 3, 70, 30},
                        {W_NORMAL_H_NORMAL, 0, 0, 99, 47}};
  std::string text;
  for (int line = 0; line < 70; ++line) {
    text += std::string(static_cast<size_t>(line * 7 % 45), static_cast<char>('a' + line % 26));
    text += line % 5 == 0 ? "\xee\x84\x83x\x08y" : "";   // a colour code, then a backspace
    text += line % 9 == 4 ? std::string(130, 'w') : "";  // wraps past the window
    text += "\r\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.font) << " " << c.sx << "," << c.sy << "-"
                                    << c.ex << "," << c.ey);
    const auto print = [&](WideTextBuffer& into) {
      into.Font = c.font;
      into.SetWindow(c.sx, c.sy, c.ex, c.ey);
      into.GotoXY(c.sx, c.sy);
      into.PutStr(text);
    };
    // Then a few glyphs that scroll nothing, journalled on their own.
    const auto tail = [](WideTextBuffer& into) { into.PutStr("tail\xee\x84\x85end"); };
    screen = Make(W_HALF_H_HALF);
    print(*screen);
    const std::vector<uint64_t> want = display->ReadSlice(0, wideBufferSize);
    const auto wantMarks = Marks();
    tail(*screen);
    const std::vector<uint64_t> wantTail = display->ReadSlice(0, wideBufferSize);
    const auto wantTailMarks = Marks();

    // The same words in two chunks, under a layer of its own so that its journal is apart.
    const std::string split = name + ".split";
    auto block = memory::NewMemoryControlBlock(nullptr, false);
    block->Add(memory::NewWordChunk(2000), 0);
    block->Add(memory::NewWordChunk(wideBufferSize - 2000), 2000);
    WideTextBuffer other(true, 0, W_HALF_H_HALF, block, nullptr, split);
    other.ClearScreen();
    other.CopyOn();
    other.FullRefresh();
    settings::GetTextUpdates();
    print(other);
    EXPECT_EQ(block->ReadSlice(0, wideBufferSize), want);
    auto table = settings::GetTextUpdates();
    ASSERT_TRUE(table && table->contains(split));
    EXPECT_EQ(table->at(split), wantMarks);
    tail(other);
    EXPECT_EQ(block->ReadSlice(0, wideBufferSize), wantTail);
    table = settings::GetTextUpdates();
    ASSERT_TRUE(table && table->contains(split));
    EXPECT_EQ(table->at(split), wantTailMarks);
  }
}

TEST_F(Output, PutRowRunEndsAsPuttingEachGlyphThatStaysOnItsRow) {
  struct Case {
    TextSize font;
    int64_t sx, sy, ex, ey;  // the window
    int64_t cx, cy;          // the cursor at the start
    std::string text;
    bool first;
    size_t put;  // the glyphs that stay on the row
  };
  const Case cases[] = {
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 5, "hello world", true, 11},
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 5, "hello world", false, 11},  // continuation at SX
      {W_HALF_H_HALF, 0, 0, 99, 47, 95, 47, "abcdefgh", true, 4},     // stops before the wrap
      {W_HALF_H_HALF, 0, 0, 99, 47, 99, 9, "xyz", true, 0},           // the first would wrap
      {W_HALF_H_HALF, 10, 2, 40, 20, 10, 2, std::string(40, 'q'), false, 30},
      {W_HALF_H_HALF, 10, 2, 40, 20, 9, 3, "left of it", false, 10},  // enters at SX
      {W_HALF_H_HALF, 10, 2, 40, 20, 8, 3, "too far left", false, 0},
      {W_NORMAL_H_NORMAL, 0, 0, 99, 47, 90, 46, "big glyphs", true, 4},
      {W_DOUBLE_H_DOUBLE, 0, 0, 99, 47, 0, 40, "tall", false, 4},
      {W_HALF_H_HALF, 0, 0, 99, 47, 3, 7, "", true, 0},
      {W_HALF_H_HALF, 10, 2, 40, 20, 25, 4, "runs past the right edge", false, 15},
      {W_HALF_H_HALF, 10, 2, 40, 20, 10, 4, "at SX, first", true, 12},
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 47, "last row", false, 8},
      {W_HALF_H_HALF, 0, 0, 99, 47, 98, 0, "ab", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.font) << " at " << c.cx << "," << c.cy
                                    << " \"" << c.text << "\" first " << c.first);
    std::vector<int32_t> chars(c.text.begin(), c.text.end());
    const auto start = [&](WideTextBuffer& into) {
      into.Font = c.font;
      into.FGColor = 3;
      into.SetWindow(c.sx, c.sy, c.ex, c.ey);
      into.CX = c.cx;
      into.CY = c.cy;
      // Some cells already hold what the run writes: those are neither written nor journalled.
      if (c.text.size() > 1) {
        into.PutValueXY(c.cx + 1, c.cy,
                        encodePackedCharLegacy(static_cast<uint64_t>(c.text[1]), VA_NORMAL, 3, 0, 0,
                                               1, 1, false, false));
      }
    };
    // Each glyph as Put writes it, while the cursor would stay on the row.
    screen = Make(W_HALF_H_HALF);
    start(*screen);
    Marks();
    size_t want = 0;
    for (; want < chars.size(); ++want) {
      const int64_t next = screen->CX.load() + screen->FontW();
      if (next < screen->SX.load() || next > screen->EX.load()) break;
      screen->Put(static_cast<char32_t>(chars[want]),
                  (want > 0 || !c.first) && screen->CX.load() == screen->SX.load());
    }
    const std::vector<uint64_t> wantWords = display->ReadSlice(0, wideBufferSize);
    const auto wantMarks = Marks();
    ASSERT_EQ(want, c.put);

    screen = Make(W_HALF_H_HALF);
    start(*screen);
    Marks();
    EXPECT_EQ(screen->PutRowRun(chars, c.first), c.put);
    EXPECT_EQ(display->ReadSlice(0, wideBufferSize), wantWords);
    EXPECT_EQ(Marks(), wantMarks);
  }
}

TEST_F(Output, PutRowRunLeavesGlyphsToPutWhileAHookWatchesTheCursor) {
  int changes = 0;
  screen->OnTBChange.Set([&changes](WideTextBuffer&) { ++changes; });
  const std::vector<uint64_t> before = display->ReadSlice(0, wideBufferSize);
  const std::vector<int32_t> chars = {'a', 'b'};
  EXPECT_EQ(screen->PutRowRun(chars, true), 0u);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(display->ReadSlice(0, wideBufferSize), before);
}

// PutStr as it reads: each character decoded and put on its own, the continuation bit where a
// glyph other than the text's first starts at the window's left edge.
void PutEach(WideTextBuffer& into, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
      c = c << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    if (c >= 0xE110 && c <= 0xE11F) {
      into.BGColor = c - 0xE110;
    } else if (c >= 0xE100 && c <= 0xE10F) {
      into.FGColor = c - 0xE100;
    } else if (c == 8) {
      into.Backspace();
    } else if (c == 9) {
      into.TAB(8);
    } else if (c == 10) {
      into.LF();
    } else if (c == 13) {
      into.CR();
    } else {
      into.Put(c, at > 0 && into.CX.load() == into.SX.load());
    }
  }
}

// Runs of glyphs go onto their row together: words, journal, cursor, colours and the calls of a
// cursor hook end as putting each character, at the window's edges, past them, over a wrap and a
// scroll, in runs longer than a run's room and between control and colour codes.
TEST_F(Output, PutStrEndsAsPuttingEachCharacter) {
  struct Case {
    TextSize font;
    int64_t sx, sy, ex, ey;  // the window
    int64_t cx, cy;          // the cursor at the start
    std::string text;
  };
  const std::string longRun(150, 'r');
  const Case cases[] = {
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 5, "gq\xd1\xbf hello"},  // a prompt, its mark two bytes
      {W_HALF_H_HALF, 0, 0, 99, 47, 3, 5, "ab\rcd\nef\tgh\x08ij"},
      {W_HALF_H_HALF, 0, 0, 99, 47, 95, 9, "abcdefghij"},  // wraps, the rest continues the row
      {W_HALF_H_HALF, 0, 0, 99, 47, 90, 47, longRun + "\r\nz"},  // wraps and scrolls
      {W_HALF_H_HALF, 10, 2, 40, 20, 10, 2, longRun},
      {W_HALF_H_HALF, 10, 2, 40, 20, 8, 3, "left of the window"},  // reaches SX mid-run
      {W_HALF_H_HALF, 10, 2, 40, 20, 39, 20, "xy\x07z"},           // a bell is a glyph
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 0, "\xee\x84\x84red\xee\x84\x92on\xee\x84\x8f green"},
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 0, "\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9 wide runes"},
      {W_NORMAL_H_NORMAL, 0, 0, 99, 47, 92, 46, "big glyphs wrap"},
      {W_DOUBLE_H_DOUBLE, 0, 0, 99, 47, 0, 40, "tall ones"},
      {W_HALF_H_NORMAL, 0, 0, 99, 47, 0, 46, "gq\xd1\xbf the console's glyphs, two rows high"},
      {W_HALF_H_NORMAL, 0, 0, 99, 47, 80, 46, longRun},
      {W_HALF_H_HALF, 0, 0, 99, 47, 7, 7, "x"},
      {W_HALF_H_HALF, 0, 0, 99, 47, 0, 7, "\ra"},
  };
  for (const bool hooked : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.font) << " at " << c.cx << "," << c.cy
                                      << " \"" << c.text << "\" hook " << hooked);
      int calls = 0;
      const auto run = [&](WideTextBuffer& into, bool each) {
        into.Font = c.font;
        into.FGColor = 3;
        into.SetWindow(c.sx, c.sy, c.ex, c.ey);
        into.CX = c.cx;
        into.CY = c.cy;
        // A cell that holds what the text writes already is neither written nor journalled.
        into.PutValueXY(c.cx + 1, c.cy,
                        encodePackedCharLegacy('b', VA_NORMAL, 3, 0, 0, into.FontW(), into.FontH(),
                                               false, false));
        Marks();
        calls = 0;
        if (hooked) into.OnTBChange.Set([&calls](WideTextBuffer&) { ++calls; });
        each ? PutEach(into, c.text) : into.PutStr(c.text);
      };
      screen = Make(W_HALF_H_HALF);
      run(*screen, true);
      const std::vector<uint64_t> wantWords = display->ReadSlice(0, wideBufferSize);
      const auto wantMarks = Marks();
      const XY wantCursor{screen->CX.load(), screen->CY.load()};
      const std::pair<uint64_t, uint64_t> wantColours{screen->FGColor.load(),
                                                      screen->BGColor.load()};
      const int wantCalls = calls;

      screen = Make(W_HALF_H_HALF);
      run(*screen, false);
      EXPECT_EQ(display->ReadSlice(0, wideBufferSize), wantWords);
      EXPECT_EQ(Marks(), wantMarks);
      EXPECT_EQ(XY(screen->CX.load(), screen->CY.load()), wantCursor);
      EXPECT_EQ(Published(), wantCursor);
      EXPECT_EQ(std::pair(screen->FGColor.load(), screen->BGColor.load()), wantColours);
      EXPECT_EQ(calls, wantCalls);
    }
  }
}

TEST_F(Output, PutStrControlCharacters) {
  screen->Font = W_HALF_H_NORMAL;
  screen->GotoXY(3, 0);
  screen->PutStr("ab\bc\tT\r\nL");
  EXPECT_EQ(Cell(3, 0), Glyph('a', 1, 2));
  EXPECT_EQ(Cell(4, 0), Glyph('c', 1, 2));  // backspace blanked b, then c overwrote it
  EXPECT_EQ(Cell(8, 0), Glyph('T', 1, 2));  // tab to column 8
  EXPECT_EQ(Cell(0, 2), Glyph('L', 1, 2, true));
  EXPECT_EQ(Published(), (XY{1, 2}));

  screen->GotoXY(0, 6);
  screen->PutStr(
      "\xFF"
      "\xC3\xA9");  // an invalid byte, then é
  EXPECT_EQ(Cell(0, 6), Glyph(0xFFFD, 1, 2));
  EXPECT_EQ(Cell(1, 6), Glyph(0xE9, 1, 2));
}

TEST_F(Output, PrintfFormatsThenPrints) {
  screen->Font = W_HALF_H_NORMAL;
  screen->Empty();
  screen->Printf("%d-%s", 42, "ok");
  const auto rows = screen->GetStrings();
  EXPECT_EQ(rows[0], "42-ok\n");
}

// ---- Line feeds, backspace, tabs ----

TEST_F(Output, LineFeedsAndNewLines) {
  screen->Font = W_HALF_H_NORMAL;
  screen->GotoXY(5, 4);
  screen->LF();
  EXPECT_EQ(Published(), (XY{5, 6}));
  screen->NLIN();
  EXPECT_EQ(Published(), (XY{0, 8}));
  screen->NLIN();  // already at SX: nothing
  EXPECT_EQ(Published(), (XY{0, 8}));
  screen->CR();
  EXPECT_EQ(Published(), (XY{0, 8}));

  screen->SetWindow(0, 0, 99, 20);
  Place(0, 30);  // below the window: LF does nothing
  Marks();
  screen->LF();
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(screen->CY.load(), 30);
}

TEST_F(Output, BackspaceAtTheWindowCornerGoesAboveTheWindow) {
  screen->Font = W_HALF_H_NORMAL;
  screen->SetWindow(10, 10, 59, 30);
  screen->Empty();
  screen->GotoXY(10, 10);
  screen->Backspace();
  EXPECT_EQ(Published(), (XY{59, 8}));
  EXPECT_EQ(Cell(59, 8), Glyph(' ', 1, 2));

  // On row 0 of the grid the cursor goes to row -2 and the space is dropped.
  screen->SetWindow(0, 0, 99, 47);
  screen->GotoXY(0, 0);
  Marks();
  screen->Backspace();
  EXPECT_EQ(screen->CX.load(), 99);
  EXPECT_EQ(screen->CY.load(), -2);
  EXPECT_EQ(MarkedOffsets(),
            (std::set<int64_t>{wideXPos, wideYPos, wideCSize, wideSX, wideSY, wideEX, wideEY}));
}

TEST_F(Output, BackspaceBlanksOnlyTheAnchor) {
  screen->GotoXY(10, 10);
  screen->Put('M', false);
  screen->Backspace();
  EXPECT_EQ(Cell(10, 10), Glyph(' ', 2, 2));
  EXPECT_EQ(Cell(11, 10), cmFilled);
  EXPECT_EQ(Published(), (XY{10, 10}));
}

TEST_F(Output, TabMovesToTheNextMultiple) {
  struct Case {
    TextSize size;
    int64_t width, from, want;
  };
  const std::vector<Case> cases = {
      {W_HALF_H_NORMAL, 8, 8, 16},  {W_HALF_H_NORMAL, 8, 9, 16},   {W_HALF_H_NORMAL, 8, 0, 8},
      {W_NORMAL_H_NORMAL, 4, 2, 8}, {W_NORMAL_H_NORMAL, 4, 8, 16}, {W_HALF_H_NORMAL, 1, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " from " << c.from);
    screen->Font = c.size;
    screen->GotoXY(c.from, 10);
    screen->TAB(c.width);
    EXPECT_EQ(screen->CX.load(), c.want);
    EXPECT_EQ(screen->CY.load(), 10);
  }
}

TEST_F(Output, TabWrapsToTheNextLineWhenNoStopIsLeft) {
  screen->Font = W_HALF_H_NORMAL;
  screen->GotoXY(97, 4);
  screen->TAB(8);
  EXPECT_EQ(Published(), (XY{0, 6}));
}

TEST_F(Output, TabWidthBelowOneCountsAsOne) {
  screen->Font = W_HALF_H_NORMAL;
  for (const int64_t width : {0, -3}) {
    screen->GotoXY(5, 10);
    screen->TAB(width);
    EXPECT_EQ(screen->CX.load(), 6) << width;
  }
}

TEST_F(Output, TabInAWindowWithoutStopsEndsAfterOneGlyph) {
  // Columns 9..15 hold no multiple of 16, so no tab stop exists.
  screen->Font = W_HALF_H_NORMAL;
  screen->SetWindow(9, 0, 15, 47);
  screen->GotoXY(10, 4);
  screen->TAB(16);
  EXPECT_EQ(Published(), (XY{11, 4}));
  screen->GotoXY(15, 4);
  screen->TAB(16);
  EXPECT_EQ(Published(), (XY{9, 6}));
}

TEST_F(Output, HorizontalAndVerticalTabs) {
  screen->Font = W_HALF_H_NORMAL;
  screen->GotoXY(0, 10);
  screen->HorizontalTab(101);
  EXPECT_EQ(Published(), (XY{0, 12}));

  screen->SetWindow(0, 0, 79, 47);
  screen->HorizontalTab(86);
  EXPECT_EQ(Published(), (XY{85, 12}));  // right of the window, taken as it is

  screen->SetWindow(20, 4, 79, 47);
  screen->HorizontalTab(3);
  EXPECT_EQ(Published(), (XY{22, 12}));
  screen->VerticalTab(3);
  EXPECT_EQ(Published(), (XY{22, 4}));  // absolute row, not offset by SY
}

TEST_F(Output, ExtremeTabCountsEndPromptlyWhereTheFormulaPutsThem) {
  screen->Font = W_HALF_H_NORMAL;  // one cell wide, two tall
  screen->SetWindow(0, 0, 99, 47);
  screen->Empty();
  screen->PutValueXY(0, 0, Glyph('a', 1, 1));

  // A billion columns: ten million lines down, the last ones scrolling the window; the column is
  // the count's remainder. The text that was there has scrolled away.
  screen->GotoXY(0, 0);
  screen->HorizontalTab(1'000'000'001);
  EXPECT_EQ(Published(), (XY{0, 46}));
  EXPECT_NE(screen->GetValueXY(0, 0), Glyph('a', 1, 1));

  for (const int64_t count : {INT64_MAX, INT64_MIN, int64_t{-1'000'000'000'000}}) {
    SCOPED_TRACE(count);
    screen->GotoXY(0, 0);
    screen->HorizontalTab(count);
    screen->VerticalTab(count);
  }
  screen->HorizontalTab(-1);
  EXPECT_EQ(Published().first, -2);
}

TEST_F(Output, GotoXYSmartFromFarAwayEndsAtTheFirstGlyphOrRowEY) {
  screen->Empty();
  screen->SetWindow(0, 0, 9, 9);
  screen->GotoXYSmart(-1'000'000'000'000, -1'000'000'000'000);
  EXPECT_EQ(Published(), (XY{0, 9}));

  screen->PutValueXY(2, 5, Glyph('g', 1, 1));
  screen->GotoXYSmart(-1'000'000'000'000, -1'000'000'000'000);
  EXPECT_EQ(Published(), (XY{2, 5}));
  screen->GotoXYSmart(-1'000'000'000'000, 5);
  EXPECT_EQ(Published(), (XY{2, 5}));
  screen->GotoXYSmart(1'000'000'000'000, 4);
  EXPECT_EQ(Published(), (XY{2, 5}));
}

// ---- Cursor moves and positioning ----

TEST_F(Output, CursorMovesCheckTheWindow) {
  screen->SetWindow(10, 10, 29, 29);
  screen->GotoXY(10, 10);
  EXPECT_FALSE(screen->MoveCursorX(-1));
  EXPECT_FALSE(screen->MoveCursorX(20));
  EXPECT_TRUE(screen->MoveCursorX(19));
  EXPECT_FALSE(screen->MoveCursorY(20));
  EXPECT_TRUE(screen->MoveCursorY(-15));  // above the window is allowed
  EXPECT_EQ(Published(), (XY{29, -5}));
  screen->CursorUp();
  EXPECT_EQ(Published(), (XY{29, -7}));

  screen->GotoXY(-5, 200);
  EXPECT_EQ(Published(), (XY{10, 29}));
  screen->GotoXYWindow(3, 4);
  EXPECT_EQ(Published(), (XY{13, 14}));
  EXPECT_EQ(screen->GetXYWindow(), (XY{3, 4}));
  screen->HomeCursorWindow();
  EXPECT_EQ(Published(), (XY{10, 10}));
  screen->HomeCursor();
  EXPECT_EQ(Published(), (XY{0, 0}));
}

TEST_F(Output, GotoXYSmartSkipsEmptyAndCoveredCells) {
  screen->Empty();
  screen->PutValueXY(4, 3, cmFilled);
  screen->PutValueXY(2, 5, Glyph('g', 1, 1));
  screen->SetWindow(0, 0, 9, 9);
  screen->GotoXYSmart(3, 3);
  EXPECT_EQ(Published(), (XY{2, 5}));
  screen->GotoXYSmart(3, 6);  // nothing below: stops at the start of row EY
  EXPECT_EQ(Published(), (XY{0, 9}));
}

TEST_F(Output, ThisLineHeightIsTheTallestGlyph) {
  screen->Empty();
  screen->SetWindow(0, 0, 9, 47);
  screen->PutValueXY(0, 5, Glyph('a', 2, 1));
  screen->PutValueXY(2, 5, Glyph('b', 1, 4));
  Place(0, 5);
  EXPECT_EQ(screen->ThisLineHeight(), 4);
  screen->PutValueXY(1, 5, cmFilled);  // landed on by the walk only if a width is wrong
  EXPECT_EQ(screen->ThisLineHeight(), 4);
  screen->PutValueXY(3, 5, cmFilled);
  EXPECT_EQ(screen->ThisLineHeight(), 8);
}

TEST_F(Output, CursorStacks) {
  screen->PopCursor();  // empty: nothing
  screen->PopCursorVis();

  screen->GotoXY(7, 8);
  screen->PushCursor();
  screen->GotoXY(30, 30);
  Marks();
  screen->PushCursor();
  EXPECT_TRUE(Marks().empty());  // pushing publishes nothing
  screen->PopCursor();
  screen->PopCursor();
  EXPECT_EQ(Published(), (XY{7, 8}));

  // Visibility: visible at the push stays visible; hidden at the push is hidden again.
  screen->PushCursorVis();
  screen->HideCursor();
  screen->PopCursorVis();
  EXPECT_FALSE(screen->CursorHidden());
  EXPECT_EQ(Published(), (XY{7, 8}));  // the position is not changed

  screen->HideCursor();
  screen->PushCursorVis();
  screen->ShowCursor();
  screen->PopCursorVis();
  EXPECT_TRUE(screen->CursorHidden());

  // PopCursor restores the position only, not the visibility.
  screen->PushCursor();
  screen->ShowCursor();
  screen->PopCursor();
  EXPECT_FALSE(screen->CursorHidden());
  EXPECT_EQ(screen->CStack.Get().size(), 0u);
}

// ---- Windows and scrolling ----

TEST_F(Output, NamedWindows) {
  screen->AddNamedWindow("POPUP", 20, 10, 59, 30);
  screen->AddNamedWindow("POPUP", 21, 11, 60, 31);  // replaces
  screen->GotoXY(3, 3);
  screen->SetNamedWindow("POPUP");
  EXPECT_EQ(screen->SX.load(), 21);
  EXPECT_EQ(screen->EY.load(), 31);
  EXPECT_EQ(screen->CX.load(), 3);  // the cursor stays
  screen->SetNamedWindow("missing");
  EXPECT_EQ(screen->SX.load(), 21);
  screen->SetNamedWindow("DEFAULT");
  EXPECT_EQ(screen->SX.load(), 0);
  EXPECT_EQ(screen->EX.load(), 99);
}

TEST_F(Output, ScrollByWindowMovesOnlyTheWindow) {
  screen->Empty();
  for (int64_t y = 0; y < 10; ++y) {
    for (int64_t x = 0; x < 10; ++x) screen->PutValueXY(x, y, Glyph('a' + y, 1, 1));
  }
  screen->Font = W_HALF_H_HALF;
  screen->SetWindow(2, 2, 5, 6);
  Marks();
  screen->ScrollByWindow(2);
  const auto marks = Marks();
  for (int64_t y = 0; y < 10; ++y) {
    for (int64_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 6;
      uint64_t want = Glyph('a' + y, 1, 1);
      if (inside) want = y <= 4 ? Glyph('a' + y + 2, 1, 1) : Glyph(' ', 1, 1);
      ASSERT_EQ(Cell(x, y), want) << x << "," << y;
      // Every moved cell is journalled with its new word; no cell outside the window is.
      const auto mark = marks.find(x + wideBufferWidth * y);
      if (inside) {
        ASSERT_NE(mark, marks.end()) << x << "," << y;
        EXPECT_EQ(mark->second[0] | (uint64_t{mark->second[1]} << 32), want);
      } else {
        EXPECT_EQ(mark, marks.end()) << x << "," << y;
      }
    }
  }

  // Scrolling the whole grid: no refresh request.
  screen->CopyOff();
  screen->ScrollBy(1);
  EXPECT_EQ(Cell(0, 0), Glyph('b', 1, 1));
  EXPECT_EQ(Cell(0, 47), Glyph(' ', 1, 1));
  EXPECT_EQ(Word(wideControlState) & wideFullRefresh, wideFullRefresh);  // from the first scroll
  display->Write(wideControlState, 0);
  screen->ScrollBy(1);
  EXPECT_EQ(Word(wideControlState), 0u);
}

// Rows of text of every length, so that changed words fall at every place in a group of words
// the scroll compares together: each cell ends up as the row below held it, and the journal holds
// exactly the cells whose word changed.
TEST_F(Output, ScrollByMovesRowsAndJournalsOnlyChangedCells) {
  screen->Empty();
  const auto lengthOf = [](int64_t y) { return (y * 7) % 23 + (y % 3 == 0 ? 78 : 0); };  // 0 to 100
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    for (int64_t x = 0; x < lengthOf(y); ++x) {
      screen->PutValueXY(x, y, Glyph('a' + (x + y) % 26, 1, 1));
    }
  }
  std::vector<uint64_t> before(wideBufferWidth * wideBufferHeight);
  for (int64_t at = 0; at < static_cast<int64_t>(before.size()); ++at) before[at] = Word(at);
  Marks();
  screen->ScrollBy(1);
  const auto marks = Marks();
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    for (int64_t x = 0; x < wideBufferWidth; ++x) {
      const int64_t at = x + wideBufferWidth * y;
      // The new last row is the fill's; every other row is the one below it.
      if (y + 1 < wideBufferHeight)
        ASSERT_EQ(Cell(x, y), before[at + wideBufferWidth]) << x << "," << y;
      const bool changed = Cell(x, y) != before[at];
      EXPECT_EQ(marks.contains(at), changed) << x << "," << y;
    }
  }
}

// A window scroll must leave the words and the journal as copying every cell of the window up
// through PutValueXY and then emptying the band below leave them: for windows as wide as the grid
// (moved as one run) and narrower ones, short and long moves, and counts that move nothing.
TEST_F(Output, ScrollByWindowEndsAsCopyingEachCellThenFilling) {
  struct Case {
    int64_t sx, sy, ex, ey, lines;
  };
  const Case cases[] = {
      {0, 0, 99, 47, 1},  {0, 0, 99, 47, 3},  {0, 5, 99, 30, 2},   {0, 0, 99, 47, 47},
      {0, 0, 99, 47, 48}, {0, 10, 99, 12, 0}, {0, 10, 99, 20, -2}, {10, 2, 60, 20, 1},
      {0, 0, 98, 47, 1},  {1, 0, 99, 47, 1},
  };
  const auto prefill = [&] {
    for (int64_t y = 0; y < wideBufferHeight; ++y) {
      const int64_t length = (y * 7) % 23 + (y % 3 == 0 ? 78 : 0);
      for (int64_t x = 0; x < wideBufferWidth; ++x) {
        screen->PutValueXY(x, y, x < length ? Glyph('a' + (x * y) % 26, 1, 1) : Glyph(' ', 1, 1));
      }
    }
    Marks();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sx << "," << c.sy << "-" << c.ex << "," << c.ey << " by " << c.lines);
    screen->SetWindow(c.sx, c.sy, c.ex, c.ey);

    prefill();
    for (int64_t y = c.sy + c.lines; y <= c.ey; ++y) {
      for (int64_t x = c.sx; x <= c.ex; ++x) {
        screen->PutValueXY(x, y - c.lines, screen->GetValueXY(x, y));
      }
    }
    screen->Fill(true, c.sx, c.ey - c.lines + 1, c.ex, c.ey, ' ', screen->Attribute.load(),
                 screen->FGColor.load(), screen->BGColor.load(), screen->Shade.load());
    screen->FullRefresh();
    const auto expectedCells = Cells();
    const auto expectedMarks = Marks();

    prefill();
    screen->ScrollByWindow(c.lines);
    EXPECT_EQ(Cells(), expectedCells);
    EXPECT_EQ(Marks(), expectedMarks);
  }
}

// A screen written through with no drain since (every bit of its journal set) scrolls without
// copying its cells into the journal; the drain still hands over every cell as the screen holds it.
TEST_F(Output, ScrollWithEveryBitSetHandsOverTheScreensCells) {
  constexpr int64_t kCells = wideBufferWidth * wideBufferHeight;
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    for (int64_t x = 0; x < wideBufferWidth; ++x) {
      screen->PutValueXY(x, y, Glyph('a' + (x + 3 * y) % 26, 1, 1));
    }
  }
  settings::TextJournal& journal = settings::TextJournalFor(name);
  for (int64_t i = 0; i < kCells; ++i) settings::MarkTextUpdate(journal, i, Word(i));
  for (const int64_t lines : {1, 3, 1}) screen->ScrollByWindow(lines);
  EXPECT_TRUE(settings::CellsOnScreen(journal, words->data(), kCells));
  const auto marks = Marks();
  for (int64_t i = 0; i < kCells; ++i) {
    ASSERT_TRUE(marks.contains(i)) << i;
    const uint64_t word = Word(i);
    ASSERT_EQ(marks.at(i), (std::array<uint32_t, 2>{static_cast<uint32_t>(word),
                                                    static_cast<uint32_t>(word >> 32)}))
        << i;
  }
}

// A screen notes where each row's text ends, so that a scroll copies only the text. A long run of
// mixed output, pokes, drains and every other writer of the screen ends, step by step, as the same
// run on a screen whose notes are forgotten before every step, which copies every cell.
TEST_F(Output, ScrollsCopyingOnlyTheNotedTextEndAsCopyingEveryCell) {
  const std::string otherName = name + ".forgetful";
  const auto otherWords = settings::GetTextBufferMemory(otherName);
  auto otherRegion =
      memory::NewMappedRegionAdHoc(nullptr, otherWords, 0, 0, wideBufferSize, otherName);
  const auto noted = Make(W_HALF_H_HALF);
  const auto forgetful =
      NewWideTextBufferMapped(true, 0, W_HALF_H_HALF, otherRegion, nullptr, otherName);
  // Pokes come through a block of their own, as the memory map's writes do.
  const auto poker = memory::NewMemoryControlBlock(nullptr, false);
  poker->Add(words, 0);
  const auto otherPoker = memory::NewMemoryControlBlock(nullptr, false);
  otherPoker->Add(otherWords, 0);

  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto below = [&](int64_t n) { return static_cast<int64_t>(random() % n); };
    for (int step = 0; step < 1500; ++step) {
      // One step, drawn once and made on both screens.
      std::function<void(WideTextBuffer&, memory::MemoryControlBlock&)> act;
      // Kinds 100 and up are the screen's other writers, each now and then.
      const int64_t kind = below(112);
      if (kind < 40) {
        std::string text;
        for (int64_t n = below(12); n >= 0; --n) text += static_cast<char>('0' + below(43));
        text += below(4) == 0 ? "\r\n" : "\n";
        if (below(5) == 0) text = std::string(static_cast<size_t>(below(130)), 'w') + text;
        act = [text](WideTextBuffer& s, memory::MemoryControlBlock&) { s.PutStr(text); };
      } else if (kind < 48) {
        const uint64_t colour = static_cast<uint64_t>(below(3));
        act = [colour](WideTextBuffer& s, memory::MemoryControlBlock&) { s.BGColor = colour; };
      } else if (kind < 52) {
        // Often the bottom row, where every line feed scrolls.
        const int64_t x = below(100), y = below(2) == 0 ? 47 : below(48);
        act = [x, y](WideTextBuffer& s, memory::MemoryControlBlock&) { s.GotoXY(x, y); };
      } else if (kind < 57) {
        const int64_t at = below(wideBufferWidth * wideBufferHeight);
        const uint64_t word = below(2) == 0 ? Glyph('#', 1, 1) : Glyph(' ', 1, 1);
        act = [at, word](WideTextBuffer&, memory::MemoryControlBlock& b) { b.Write(at, word); };
      } else if (kind < 63) {
        const int64_t lines = below(6) + 1;
        act = [lines](WideTextBuffer& s, memory::MemoryControlBlock&) { s.ScrollByWindow(lines); };
      } else if (kind < 67) {
        const int64_t sy = below(20), ey = sy + 2 + below(26);
        const bool wide = below(3) != 0;
        act = [sy, ey, wide](WideTextBuffer& s, memory::MemoryControlBlock&) {
          s.SetWindow(wide ? 0 : 5, sy, wide ? 99 : 70, ey);
        };
      } else if (kind < 71) {
        act = [](WideTextBuffer& s, memory::MemoryControlBlock&) { s.SetWindow(0, 0, 99, 47); };
      } else if (kind < 76) {
        const bool window = below(2) == 0;
        act = [window](WideTextBuffer& s, memory::MemoryControlBlock&) {
          if (window) {
            s.ClearToEOLWindow();
          } else {
            s.ClearToEOL();
          }
        };
      } else if (kind < 78) {
        act = [](WideTextBuffer& s, memory::MemoryControlBlock&) { s.ClearToBottom(); };
      } else if (kind < 80) {
        act = [](WideTextBuffer& s, memory::MemoryControlBlock&) { s.ClearScreen(); };
      } else if (kind < 85) {
        // A fill of part of a row, or of its end, in a colour of its own.
        const int64_t y = below(48), sx = below(100);
        const int64_t ex = below(2) == 0 ? 99 : sx + below(100 - sx);
        const uint64_t bg = static_cast<uint64_t>(below(3));
        const bool empty = below(2) == 0;
        act = [y, sx, ex, bg, empty](WideTextBuffer& s, memory::MemoryControlBlock&) {
          s.Fill(empty, sx, y, ex, y, ' ', VA_NORMAL, 15, bg, 0);
        };
      } else if (kind < 88) {
        const int64_t from = below(48), to = below(48);
        act = [from, to](WideTextBuffer& s, memory::MemoryControlBlock&) {
          s.MoveCells(0, 99, from, to);
        };
      } else if (kind < 91) {
        const TextSize font = below(4) == 0 ? W_HALF_H_NORMAL : W_HALF_H_HALF;
        act = [font](WideTextBuffer& s, memory::MemoryControlBlock&) { s.Font = font; };
      } else if (kind < 94) {
        act = [](WideTextBuffer&, memory::MemoryControlBlock&) { settings::GetTextUpdates(); };
      } else if (kind < 97) {
        // Every cell marked since the last drain, as when a screen is written all over.
        act = [](WideTextBuffer& s, memory::MemoryControlBlock&) {
          settings::TextJournal& journal = settings::TextJournalFor(s.LayerID);
          for (int64_t i = 0; i < wideBufferWidth * wideBufferHeight; ++i) {
            settings::MarkTextUpdate(journal, i, s.Data->Read(i));
          }
        };
      } else if (kind < 100) {
        const int64_t x = below(100), y = below(48);
        act = [x, y](WideTextBuffer& s, memory::MemoryControlBlock&) {
          s.PutValueXY(x, y, Glyph('%', 1, 1));
        };
      } else {
        const int64_t x = below(90), y = below(40), n = below(8) + 1;
        const std::vector<uint64_t> sequence = {'x', 'y', 'z'};
        using Writer = std::function<void(WideTextBuffer&)>;
        const Writer writers[] = {
            [x, y](WideTextBuffer& s) { s.SetFGColorXY(x, y, 3); },
            [](WideTextBuffer& s) { s.RotatePalette(0, 3, 1); },
            [](WideTextBuffer& s) { s.SaveState(); },
            [](WideTextBuffer& s) { s.RestoreState(); },
            [](WideTextBuffer& s) { s.Backspace(); },
            [n](WideTextBuffer& s) { s.TAB(n); },
            [n](WideTextBuffer& s) { s.ScrollBy(n); },
            [x, y, n](WideTextBuffer& s) { s.FillAttr(true, x, y, x + n, y + n, '*', 1, 2, 1, 0); },
            [x, y, n, sequence](WideTextBuffer& s) {
              s.FillSequence(false, x, y, x + n, y, sequence, 0, 15, 2, 0);
            },
            [x, y](WideTextBuffer& s) { s.DrawTextBox(x / 2, y / 2, 6, 4, "box", true, false); },
            [](WideTextBuffer& s) { s.Empty(); },
            [x, y](WideTextBuffer& s) { s.GotoXYSmart(x, y); },
        };
        const Writer writer = writers[kind - 100];
        act = [writer](WideTextBuffer& s, memory::MemoryControlBlock&) { writer(s); };
      }
      act(*noted, *poker);
      const void* const writer = memory::LastScreenWriter.load();
      memory::NoteUnnotedWrite();
      // On a thread of its own, so that this thread's mark of the screen it writes stays.
      std::thread([&] { act(*forgetful, *otherPoker); }).join();
      // The forgetful screen wrote other words: the noted one's notes, if it still had them,
      // hold.
      memory::LastScreenWriter.store(writer);
      ASSERT_EQ(noted->CX.load(), forgetful->CX.load()) << "step " << step;
      ASSERT_EQ(noted->CY.load(), forgetful->CY.load()) << "step " << step;
      for (int64_t i = 0; i < wideBufferSize; ++i) {
        ASSERT_EQ((*words)[static_cast<size_t>(i)].load(),
                  (*otherWords)[static_cast<size_t>(i)].load())
            << "step " << step << ", word " << i;
      }
    }
  }
}

// ---- Fills and clears ----

TEST_F(Output, FillsPlaceGlyphsOnTheirAnchors) {
  const uint64_t star = encodePackedCharLegacy('*', VA_INVERSE, 2, 3, 1, 2, 2, false, false);
  screen->Empty();
  screen->PutValueXY(3, 3, Glyph('k', 1, 1));
  screen->Fill(false, 1, 1, 5, 4, '*', VA_INVERSE, 2, 3, 1);
  EXPECT_EQ(Cell(1, 1), star);
  EXPECT_EQ(Cell(3, 1), star);
  EXPECT_EQ(Cell(5, 3), star);
  EXPECT_EQ(Cell(2, 1), 0u);    // covered cells are not marked
  EXPECT_EQ(Cell(3, 3), star);  // anchors overwrite
  EXPECT_EQ(Cell(7, 1), 0u);

  screen->PutValueXY(2, 2, Glyph('k', 1, 1));
  screen->Fill(true, 1, 1, 5, 4, '*', VA_INVERSE, 2, 3, 1);
  EXPECT_EQ(Cell(2, 2), 0u);  // emptied first

  // FillAttr keeps each anchor's character and drops the attribute.
  screen->PutValueXY(1, 1, Glyph('q', 1, 1));
  screen->FillAttr(false, 1, 1, 3, 1, ' ', VA_BLINK, 9, 8, 0);
  EXPECT_EQ(Cell(1, 1), encodePackedCharLegacy('q', 0, 9, 8, 0, 2, 2, false, false));
  EXPECT_EQ(Cell(3, 1), encodePackedCharLegacy('*', 0, 9, 8, 0, 2, 2, false, false));

  // FillSequence picks the character by absolute column.
  screen->FillSequence(true, 3, 10, 9, 10, {'a', 'b', 'c'}, 1, 15, 0, 0);
  EXPECT_EQ(Cell(3, 10), Glyph('a', 2, 2));  // 3 rem 3
  EXPECT_EQ(Cell(5, 10), Glyph('c', 2, 2));
  EXPECT_EQ(Cell(7, 10), Glyph('b', 2, 2));
  EXPECT_EQ(Cell(9, 10), Glyph('a', 2, 2));
  screen->FillSequence(false, -3, 12, -1, 12, {'a', 'b', 'c'}, 1, 15, 0, 0);  // no crash
  screen->FillSequence(false, 0, 12, 3, 12, {}, 1, 15, 0, 0);

  // FillSkip writes every cell: glyphs on the size's own grid, 0 elsewhere.
  screen->FillSkip(false, 3, 21, 6, 22, '#', 1, 15, 0, 0);
  EXPECT_EQ(Cell(3, 21), 0u);
  EXPECT_EQ(Cell(4, 22), Glyph('#', 2, 2));
  EXPECT_EQ(Cell(6, 22), Glyph('#', 2, 2));
  EXPECT_EQ(Cell(5, 22), 0u);
}

// Fill writes each cell once; the words and the journal must end as emptying every cell and then
// putting each anchor's glyph leave them, for every glyph size, on the grid and across its edges.
TEST_F(Output, FillEndsAsEmptyingThenPuttingEachAnchor) {
  struct Case {
    bool empty;
    TextSize size;
    int64_t sx, sy, ex, ey;
  };
  const Case cases[] = {
      {true, W_NORMAL_H_NORMAL, 0, 0, 99, 47},    {true, W_HALF_H_HALF, 3, 2, 40, 9},
      {true, W_DOUBLE_H_QUAD, 5, 1, 99, 47},      {false, W_DOUBLE_H_DOUBLE, 1, 1, 98, 46},
      {false, W_NORMAL_H_NORMAL, 10, 10, 10, 10}, {true, W_QUAD_H_DOUBLE, 90, 40, 105, 50},
      {true, W_NORMAL_H_NORMAL, -2, 3, 4, 5},     {true, W_NORMAL_H_NORMAL, 5, 5, 4, 5},
  };
  for (const Case& c : cases) {
    const int64_t fw = TextSizeWidth(c.size), fh = TextSizeHeight(c.size);
    const uint64_t word = encodePackedCharLegacy('*', VA_INVERSE, 2, 3, 1, fw, fh, false, false);
    // Empty cells, cells that already hold the glyph, and other glyphs.
    const auto prefill = [&] { Prefill(word, 7); };
    screen->Font = c.size;

    prefill();
    for (int64_t y = c.sy; c.empty && y <= c.ey; ++y)
      for (int64_t x = c.sx; x <= c.ex; ++x) screen->PutValueXY(x, y, 0);
    for (int64_t y = c.sy; y <= c.ey; y += fh)
      for (int64_t x = c.sx; x <= c.ex; x += fw) screen->PutValueXY(x, y, word);
    const auto expectedCells = Cells();
    const auto expectedMarks = Marks();

    prefill();
    screen->Fill(c.empty, c.sx, c.sy, c.ex, c.ey, '*', VA_INVERSE, 2, 3, 1);
    SCOPED_TRACE(testing::Message() << "empty " << c.empty << " size " << int{c.size} << " " << c.sx
                                    << "," << c.sy << "-" << c.ex << "," << c.ey);
    EXPECT_EQ(Cells(), expectedCells);
    EXPECT_EQ(Marks(), expectedMarks);
  }
}

// FillSkip without emptying writes each cell once; the words and the journal must end as putting
// every cell's word (the glyph on the size's own grid, 0 elsewhere) one by one leaves them.
TEST_F(Output, FillSkipEndsAsPuttingEveryCell) {
  struct Case {
    TextSize size;
    int64_t sx, sy, ex, ey;
  };
  const Case cases[] = {
      {W_NORMAL_H_NORMAL, 0, 0, 99, 47},    {W_HALF_H_NORMAL, 31, 11, 90, 47},
      {W_DOUBLE_H_QUAD, 5, 3, 60, 20},      {W_HALF_H_HALF, 7, 7, 7, 7},
      {W_NORMAL_H_NORMAL, 95, 44, 105, 50}, {W_NORMAL_H_NORMAL, -2, 3, 4, 5},
      {W_NORMAL_H_NORMAL, 5, 5, 4, 5},
  };
  for (const Case& c : cases) {
    const int64_t fw = TextSizeWidth(c.size), fh = TextSizeHeight(c.size);
    const uint64_t word = encodePackedCharLegacy(' ', VA_NORMAL, 2, 3, 1, fw, fh, false, false);
    const auto prefill = [&] { Prefill(word, 5); };
    screen->Font = c.size;

    prefill();
    for (int64_t y = c.sy; y <= c.ey; ++y)
      for (int64_t x = c.sx; x <= c.ex; ++x)
        screen->PutValueXY(x, y, y % fh == 0 && x % fw == 0 ? word : 0);
    const auto expectedCells = Cells();
    const auto expectedMarks = Marks();

    prefill();
    screen->FillSkip(false, c.sx, c.sy, c.ex, c.ey, ' ', VA_NORMAL, 2, 3, 1);
    SCOPED_TRACE(testing::Message() << "size " << int{c.size} << " " << c.sx << "," << c.sy << "-"
                                    << c.ex << "," << c.ey);
    EXPECT_EQ(Cells(), expectedCells);
    EXPECT_EQ(Marks(), expectedMarks);
  }
}

TEST_F(Output, ClearsCoverTheirRectangles) {
  const auto fillAll = [&] {
    for (int64_t y = 0; y < 48; ++y)
      for (int64_t x = 0; x < 100; ++x) screen->PutValueXY(x, y, Glyph('o', 1, 1));
  };
  screen->Font = W_HALF_H_NORMAL;
  const uint64_t space = Glyph(' ', 1, 2);
  const uint64_t o = Glyph('o', 1, 1);

  fillAll();
  Place(30, 10);
  screen->ClearToBottom();
  EXPECT_EQ(Cell(29, 12), o);  // columns left of CX below the cursor stay
  EXPECT_EQ(Cell(0, 47), o);
  EXPECT_EQ(Cell(30, 12), space);
  EXPECT_EQ(Cell(30, 13), 0u);
  EXPECT_EQ(Cell(99, 46), space);
  EXPECT_EQ(Cell(29, 10), o);
  EXPECT_EQ(Cell(30, 10), space);
  EXPECT_EQ(Cell(31, 11), 0u);
  EXPECT_EQ(Cell(30, 9), o);

  fillAll();
  screen->SetWindow(20, 5, 40, 30);
  screen->Attribute = VA_INVERSE;
  Place(25, 10);
  screen->ClearToBottomWindow();
  EXPECT_EQ(Cell(20, 12), Glyph(' ', 1, 2));  // window form: from SX, attribute VA_NORMAL
  EXPECT_EQ(Cell(41, 12), o);
  EXPECT_EQ(Cell(24, 10), o);
  EXPECT_EQ(Cell(25, 10), space);
  EXPECT_EQ(Cell(40, 30), space);
  EXPECT_EQ(Cell(40, 31), o);

  fillAll();
  Place(95, 20);
  screen->ClearToEOL();
  EXPECT_EQ(Cell(95, 20), encodePackedCharLegacy(' ', VA_INVERSE, 15, 0, 0, 1, 2, false, false));
  EXPECT_EQ(Cell(94, 20), o);
  EXPECT_EQ(Cell(99, 21), 0u);
  EXPECT_EQ(Cell(95, 22), o);
  screen->Attribute = VA_NORMAL;

  fillAll();
  screen->ClearScreenWindow();
  EXPECT_EQ(Cell(20, 5), space);
  EXPECT_EQ(Cell(19, 5), o);
  EXPECT_EQ(Cell(21, 5), space);
  EXPECT_EQ(Cell(20, 6), 0u);
  EXPECT_EQ(Published(), (XY{20, 5}));

  fillAll();
  screen->ClearScreen();
  EXPECT_EQ(Cell(99, 46), space);
  EXPECT_EQ(Cell(99, 47), 0u);
  EXPECT_EQ(Published(), (XY{0, 0}));
}

TEST_F(Output, ClearScreenAttrKeepsCharactersAndDropsTheAttribute) {
  screen->Empty();
  screen->PutValueXY(4, 2, Glyph('k', 1, 1));
  screen->PutValueXY(5, 2, Glyph('m', 1, 1));
  screen->ClearScreenAttr();
  // Emptying first leaves no character to keep: anchors hold bare colour and size bits.
  EXPECT_EQ(Cell(4, 2), encodePackedCharLegacy(0, 0, 15, 0, 0, 2, 2, false, false));
  EXPECT_EQ(Cell(5, 2), 0u);
  EXPECT_EQ(Published(), (XY{0, 0}));
}

TEST_F(Output, SetSizeAndClear) {
  screen->SetWindow(10, 10, 50, 30);
  screen->SetSizeAndClear(W_HALF_H_HALF);
  EXPECT_EQ(screen->Font.load(), W_HALF_H_HALF);
  EXPECT_EQ(Word(wideEX), 99u);
  EXPECT_EQ(Cell(1, 1), Glyph(' ', 1, 1));
  EXPECT_EQ(Word(wideCSize) & 0xFF, uint64_t{W_HALF_H_HALF});

  screen->SetWindow(10, 10, 50, 30);
  screen->SetSizeAndClearWindow(W_HALF_H_NORMAL);
  EXPECT_EQ(Published(), (XY{10, 10}));
  EXPECT_EQ(Word(wideSX), 10u);
  EXPECT_EQ(Cell(10, 11), 0u);
  EXPECT_EQ(Cell(9, 11), Glyph(' ', 1, 1));

  screen->SetSizeAndClearAttr(W_NORMAL_H_NORMAL);
  EXPECT_EQ(Word(wideSX), 0u);
  EXPECT_EQ(Cell(0, 0), encodePackedCharLegacy(0, 0, 15, 0, 0, 2, 2, false, false));
}

// ---- Which operations publish ----

TEST_F(Output, PublishingOperations) {
  struct Case {
    const char* what;
    std::function<void(WideTextBuffer&)> op;
    bool publishes;
  };
  const std::vector<Case> cases = {
      {"GotoXY", [](WideTextBuffer& s) { s.GotoXY(40, 20); }, true},
      {"CR", [](WideTextBuffer& s) { s.CR(); }, true},
      {"LF", [](WideTextBuffer& s) { s.LF(); }, true},
      {"HorizontalTab", [](WideTextBuffer& s) { s.HorizontalTab(3); }, true},
      {"VerticalTab", [](WideTextBuffer& s) { s.VerticalTab(3); }, true},
      {"ClearScreenWindow", [](WideTextBuffer& s) { s.ClearScreenWindow(); }, true},
      {"CursorRight", [](WideTextBuffer& s) { s.CursorRight(); }, true},
      {"Put", [](WideTextBuffer& s) { s.Put('x', false); }, true},
      {"SetWindow", [](WideTextBuffer& s) { s.SetWindow(1, 1, 50, 40); }, false},
      {"AddNamedWindow", [](WideTextBuffer& s) { s.AddNamedWindow("W", 1, 1, 5, 5); }, false},
      {"SetNamedWindow", [](WideTextBuffer& s) { s.SetNamedWindow("DEFAULT"); }, false},
      {"PushCursor", [](WideTextBuffer& s) { s.PushCursor(); }, false},
      {"PushCursorVis", [](WideTextBuffer& s) { s.PushCursorVis(); }, false},
      {"Fill", [](WideTextBuffer& s) { s.Fill(true, 0, 0, 9, 9, 'f', 1, 1, 0, 0); }, false},
      {"ClearToEOL", [](WideTextBuffer& s) { s.ClearToEOL(); }, false},
      {"ClearToEOLWindow", [](WideTextBuffer& s) { s.ClearToEOLWindow(); }, false},
      {"ClearToBottom", [](WideTextBuffer& s) { s.ClearToBottom(); }, false},
      {"ClearToBottomWindow", [](WideTextBuffer& s) { s.ClearToBottomWindow(); }, false},
      {"ScrollBy", [](WideTextBuffer& s) { s.ScrollBy(2); }, false},
      {"ScrollByWindow", [](WideTextBuffer& s) { s.ScrollByWindow(2); }, false},
      {"colour code", [](WideTextBuffer& s) { s.PutStr("\xEE\x84\x81"); }, false},
      {"DrawTextBox", [](WideTextBuffer& s) { s.DrawTextBox(2, 2, 10, 5, "", true, true); }, false},
  };
  const std::set<int64_t> control = {wideXPos, wideYPos, wideCSize, wideSX, wideSY, wideEX, wideEY};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen = Make(W_NORMAL_H_NORMAL);
    screen->GotoXY(10, 10);
    Place(12, 14);  // unpublished cursor
    Marks();
    c.op(*screen);
    std::set<int64_t> touched;
    for (const int64_t offset : MarkedOffsets()) {
      if (control.contains(offset)) touched.insert(offset);
    }
    if (c.publishes) {
      EXPECT_EQ(touched, control);
      EXPECT_EQ(Published(), (XY{screen->CX.load(), screen->CY.load()}));
    } else {
      EXPECT_TRUE(touched.empty());
      EXPECT_EQ(Published(), (XY{10, 10}));
    }
  }
}

TEST_F(Output, FailedMovesDoNotPublish) {
  screen->GotoXY(0, 0);
  Marks();
  EXPECT_FALSE(screen->MoveCursorX(-2));
  EXPECT_FALSE(screen->MoveCursorY(100));
  EXPECT_TRUE(Marks().empty());
}

TEST_F(Output, RewritingTheSameTextJournalsNothing) {
  screen->GotoXY(0, 4);
  screen->PutStr("same");
  screen->GotoXY(0, 4);
  Marks();
  screen->PutStr("same");
  const std::set<int64_t> offsets = MarkedOffsets();
  for (const int64_t offset : offsets) EXPECT_GE(offset, wideCursor) << offset;
  screen->GotoXY(0, 4);
  Marks();
  screen->PutStr("sane");
  std::set<int64_t> cells;
  for (const int64_t offset : MarkedOffsets()) {
    if (offset < wideCursor) cells.insert(offset);
  }
  EXPECT_EQ(cells, (std::set<int64_t>{404}));  // only the changed glyph's anchor
}

// ---- Boxes ----

TEST_F(Output, DrawTextBoxWithShadowAndContent) {
  screen->Font = W_NORMAL_H_HALF;  // 2 by 1 cells
  screen->Empty();
  screen->GotoXY(70, 40);
  screen->DrawTextBox(20, 22, 9, 3, "hello", true, false);
  const uint64_t space = Glyph(' ', 2, 1);
  const uint64_t shadow = Glyph(wideShadowGlyph, 2, 1);
  EXPECT_EQ(Cell(40, 22), Glyph('h', 2, 1));
  EXPECT_EQ(Cell(48, 22), Glyph('o', 2, 1));
  EXPECT_EQ(Cell(50, 22), space);
  EXPECT_EQ(Cell(54, 23), space);
  EXPECT_EQ(Cell(56, 23), shadow);
  EXPECT_EQ(Cell(56, 24), shadow);
  EXPECT_EQ(Cell(42, 24), shadow);
  EXPECT_EQ(Cell(40, 24), 0u);
  EXPECT_EQ(Cell(56, 22), 0u);
  // Cursor and window are back as they were, unpublished: the display still shows the cursor
  // where the content's last glyph left it.
  EXPECT_EQ(screen->CX.load(), 70);
  EXPECT_EQ(screen->CY.load(), 40);
  EXPECT_EQ(screen->EX.load(), 99);
  EXPECT_EQ(Published(), (XY{50, 22}));
}

TEST_F(Output, DrawTextBoxLeavingTheGridDrawsNothing) {
  screen->Font = W_HALF_H_NORMAL;
  Marks();
  screen->DrawTextBox(95, 2, 6, 3, "x", false, true);  // right edge at 100
  screen->DrawTextBox(0, 23, 4, 2, "x", false, true);  // bottom edge at 49
  screen->DrawTextBox(-1, 0, 4, 2, "x", false, true);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(screen->EX.load(), 99);
}

TEST_F(Output, DrawTextBoxCanBecomeTheWindow) {
  screen->Font = W_HALF_H_NORMAL;
  screen->DrawTextBox(10, 5, 20, 4, "", true, true);
  EXPECT_EQ(screen->SX.load(), 10);
  EXPECT_EQ(screen->SY.load(), 10);
  EXPECT_EQ(screen->EX.load(), 28);
  EXPECT_EQ(screen->EY.load(), 15);
  EXPECT_EQ(screen->CX.load(), 10);
  EXPECT_EQ(screen->CY.load(), 10);
  EXPECT_EQ(Word(wideSX), 0u);  // not published
}

TEST_F(Output, DrawTextBoxContentWrapsInsideTheBox) {
  screen->Font = W_HALF_H_HALF;
  screen->DrawTextBox(10, 10, 3, 3, "abcd\r\ne", false, false);
  EXPECT_EQ(Cell(10, 10), Glyph('a', 1, 1));
  EXPECT_EQ(Cell(12, 10), Glyph('c', 1, 1));
  EXPECT_EQ(Cell(10, 11), Glyph('d', 1, 1));
  EXPECT_EQ(Cell(10, 12), Glyph('e', 1, 1));
  EXPECT_EQ(Cell(13, 10), 0u);  // beyond the box: untouched
}

TEST_F(Output, AutoHalfBoxAtSizeFour) {
  screen->Font = W_NORMAL_H_HALF;
  screen->Empty();
  screen->DrawTextBoxAutoHalf({"hello"}, true, false);
  for (int64_t x = 40; x <= 55; x += 2) {
    EXPECT_NE(Cell(x, 22), 0u) << x;
    EXPECT_NE(Cell(x, 23), 0u) << x;
  }
  EXPECT_EQ(Cell(40, 22), Glyph('h', 2, 1));
  EXPECT_EQ(Cell(56, 23), Glyph(wideShadowGlyph, 2, 1));
  for (int64_t x = 42; x <= 56; x += 2) EXPECT_EQ(Cell(x, 24), Glyph(wideShadowGlyph, 2, 1)) << x;
  EXPECT_EQ(Cell(58, 22), 0u);
}

TEST_F(Output, AutoBoxesStayOnTheGridAtTheBootFont) {
  // Size 5 (2 by 2 cells): 50 glyph columns and 24 glyph rows.
  screen->Empty();
  screen->DrawTextBoxAutoHalf({"hello"}, true, false);
  // a = 7, x = (48 - 7) / 2 = 20, y = (22 - 1) / 2 = 10: cells 40..57 by 20..25.
  EXPECT_EQ(Cell(40, 20), Glyph('h', 2, 2));
  EXPECT_EQ(Cell(56, 22), Glyph(wideShadowGlyph, 2, 2));
  EXPECT_EQ(Cell(42, 24), Glyph(wideShadowGlyph, 2, 2));

  screen->Empty();
  screen->DrawTextBoxAuto({"one", "three"}, false, true);
  // a = 7, x = (48 - 7) / 2 = 20, y = (22 - 2) / 2 = 10, 9 by 4 glyphs.
  EXPECT_EQ(Cell(40, 20), Glyph('o', 2, 2));
  EXPECT_EQ(Cell(40, 22), Glyph('t', 2, 2));
  EXPECT_EQ(screen->SX.load(), 40);
  EXPECT_EQ(screen->SY.load(), 20);
  EXPECT_EQ(screen->EX.load(), 57);
  EXPECT_EQ(screen->EY.load(), 27);
}

TEST_F(Output, AutoBoxAtTheNarrowestSizeCentresInOneHundredColumns) {
  screen->Font = W_HALF_H_HALF;
  screen->Empty();
  const std::string wide(90, 'w');
  screen->DrawTextBoxAuto({wide}, false, true);
  // a = min(92, 78) = 78, x = (98 - 78) / 2 = 10, y = (46 - 1) / 2 = 22.
  EXPECT_EQ(screen->SX.load(), 10);
  EXPECT_EQ(screen->EX.load(), 89);
  EXPECT_EQ(screen->SY.load(), 22);
  EXPECT_EQ(screen->EY.load(), 24);
  EXPECT_EQ(Cell(10, 22), Glyph('w', 1, 1));
  EXPECT_EQ(Cell(19, 23), Glyph('w', 1, 1));  // the 90th glyph, wrapped inside the box
  EXPECT_EQ(Cell(20, 23), Glyph(' ', 1, 1));

  screen->Empty();
  screen->DrawTextBoxAuto({}, false, true);  // no lines: a 2 by 2 box in the middle
  EXPECT_EQ(screen->SX.load(), 49);
  EXPECT_EQ(screen->SY.load(), 23);
}

}  // namespace
}  // namespace gq::types
