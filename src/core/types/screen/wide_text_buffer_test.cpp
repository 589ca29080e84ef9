/*
 * Checks the screen one word at a time, against the block that holds it and the journal it reports
 * to. Tests act through screen, read raw words back with Cell and Word, and use display to change
 * words behind the screen's back, which leaves no marks. Marks hands over the journal and empties
 * it, so a call covers only the writes since the one before; some tests call it just to discard
 * marks left by their setup.
 */
#include "core/types/screen/wide_text_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/types/testing/wide_text_fixture.h"

namespace gq::types {
namespace {

using Screen = WideScreenTest;

// The fixture's screen is built without a warm start, so this pins down what ClearScreen, CopyOn
// and FullRefresh leave behind together.
TEST_F(Screen, ColdScreenClearsGridAndPublishesHome) {
  const uint64_t space = 0x00000001050F0020;
  for (int64_t y = 0; y < wideBufferHeight; ++y) {
    for (int64_t x = 0; x < wideBufferWidth; ++x) {
      // At the starting font a glyph is 2 by 2 cells, so spaces sit on even columns of even rows.
      // The other cells stay 0: clearing does not mark covered cells as printing does.
      ASSERT_EQ(Cell(x, y), (x % 2 == 0 && y % 2 == 0) ? space : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(Word(wideControlState), wideCopyEnabled | wideFullRefresh);
  EXPECT_EQ(Published(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(Word(wideSX), 0u);
  EXPECT_EQ(Word(wideSY), 0u);
  EXPECT_EQ(Word(wideEX), 99u);
  EXPECT_EQ(Word(wideEY), 47u);
  // 3845 is 0xF05: font 5, foreground 15 in the next byte, background 0.
  EXPECT_EQ(Word(wideCSize), 3845u);
  EXPECT_EQ(screen->Windows.Get().at("DEFAULT"), (WideTextBufferWindow{0, 0, 99, 47}));
  EXPECT_EQ(screen->Size, 5120);
  EXPECT_EQ(screen->Attribute.load(), VA_NORMAL);
  EXPECT_EQ(screen->FGColor.load(), 15u);
}

// Fills the block first and then builds a second screen over the same words, so that what the new
// screen reports can only have come from the block.
TEST_F(Screen, WarmScreenAdoptsTheBlock) {
  (*words)[42].store(0x1234);
  display->Write(wideXPos, 7);
  display->Write(wideYPos, 9);
  display->Write(wideSX, 2);
  display->Write(wideSY, 3);
  display->Write(wideEX, 50);
  display->Write(wideEY, 40);
  // Unpacks to font 1, foreground 12 and background 3, three different values so that a mixed-up
  // shift would show.
  display->Write(wideCSize, 1 | (12 << 8) | (3 << 16));
  display->Write(wideControlState, wideSwitchedInterleave | wideAltChars);
  memory::WarmStart = true;
  auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, wideBufferSize, name);
  auto warm = NewWideTextBufferMapped(true, 0, W_NORMAL_H_NORMAL, region, nullptr, name);
  // WarmStart is global. Resetting it straight after construction keeps later screens starting
  // cold.
  memory::WarmStart = false;

  EXPECT_EQ(Word(42), 0x1234u);  // cells kept
  EXPECT_EQ(warm->CX.load(), 7);
  EXPECT_EQ(warm->CY.load(), 9);
  EXPECT_EQ(warm->SX.load(), 2);
  EXPECT_EQ(warm->EY.load(), 40);
  EXPECT_EQ(warm->Font.load(), W_HALF_H_NORMAL);
  EXPECT_EQ(warm->FGColor.load(), 12u);
  EXPECT_EQ(warm->BGColor.load(), 3u);
  EXPECT_TRUE(warm->SwitchInterleave.load());
  EXPECT_TRUE(warm->UseAlt.load());
  // Named windows are not part of the block, so a warm start has none, not even "DEFAULT".
  EXPECT_TRUE(warm->Windows.Get().empty());
  // The two adopted flags must survive next to the two that construction adds.
  EXPECT_EQ(Word(wideControlState),
            wideSwitchedInterleave | wideAltChars | wideCopyEnabled | wideFullRefresh);
}

TEST_F(Screen, PutValueXYWrapsColumnsDropsOutsideAndJournalsChangesOnly) {
  screen->PutValueXY(100, 3, 0xAB);  // column 100 is column 0 of the same row
  EXPECT_EQ(Cell(0, 3), 0xABu);
  screen->PutValueXY(5, -1, 0xCD);  // negative offset: dropped
  EXPECT_EQ(screen->GetValueXY(5, -1), 0u);
  // 5 + 100 * (-1) = -95, the negative offset that made the write above drop out.
  EXPECT_EQ(screen->GetOffsetXY(5, -1), -95);
  // Rows wrap downwards: 49 rem 48 is 1, so the offset is 3 + 100.
  EXPECT_EQ(screen->GetOffsetXY(3, 49), 103);
  const auto marks = Marks();
  // One mark for two writes: the dropped one must not reach the journal.
  ASSERT_EQ(marks.size(), 1u);
  // Offset 300 is column 0 of row 3. A mark holds the word as two 32-bit halves, the low half
  // first.
  EXPECT_EQ(marks.at(300), (std::array<uint32_t, 2>{0xAB, 0}));

  screen->PutValueXY(0, 3, 0xAB);  // same word: no write, no mark
  EXPECT_TRUE(Marks().empty());
}

// Uses a different value for nearly every field, so that a recolouring that disturbs a
// neighbouring field is noticed.
TEST_F(Screen, CellAccessors) {
  const uint64_t word = encodePackedCharLegacy('Q', VA_BLINK, 3, 5, 2, 4, 2, false, true);
  screen->PutValueXY(10, 10, word);
  EXPECT_EQ(screen->GetCharXY(10, 10), (std::array<uint64_t, 3>{'Q', 4, 2}));

  screen->SetFGColorXY(10, 10, 9);
  screen->SetBGColorXY(10, 10, 1);
  // Both colours change while character, attribute, size and continuation bit stay. The shade does
  // not come back as given: it was encoded as 2 and is expected as 3.
  EXPECT_EQ(decodePackedCharLegacy(Cell(10, 10)), (PackedChar{'Q', VA_BLINK, 9, 1, 3, 4, 2, true}));

  EXPECT_EQ(screen->RuneAt(10, 10).value(), uint64_t{'Q'});
  // Cell (1, 1) is still 0 from the cold clear, which counts as no character, whereas the covered
  // marker put there next decodes to 0xFFFF.
  const auto empty = screen->RuneAt(1, 1);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message, "No character");
  screen->PutValueXY(1, 1, cmFilled);
  EXPECT_EQ(screen->RuneAt(1, 1).value(), 0xFFFFu);
}

// Starts from Empty because a cold screen holds space glyphs, which GetStrings would return as
// text.
TEST_F(Screen, GetStringsSkipsEmptyAndCoveredCells) {
  screen->Empty();
  screen->PutValueXY(3, 0, Glyph('h', 2, 2));
  screen->PutValueXY(4, 0, cmFilled);
  screen->PutValueXY(9, 0, Glyph(0x00E9, 1, 1));  // é
  screen->PutValueXY(99, 47, Glyph(0x263A, 1, 1));
  const auto rows = screen->GetStrings();
  ASSERT_EQ(rows.size(), 48u);
  // Columns 3 and 9 end up adjacent, and the covered cell at column 4 adds nothing.
  EXPECT_EQ(rows[0], "h\xC3\xA9\n");
  EXPECT_EQ(rows[1], "\n");
  EXPECT_EQ(rows[47], "\xE2\x98\xBA\n");
}

// Sets one control word through the screen and one through display, to show that Empty clears both
// kinds.
TEST_F(Screen, EmptyZeroesEveryWordAndJournalsEach) {
  screen->SetCursorChar(0x2588);
  display->Write(wideSelEX, 12);
  screen->Empty();
  for (int64_t offset = 0; offset < wideBufferSize; ++offset) ASSERT_EQ(Word(offset), 0u);
  const auto marks = Marks();
  // One mark for each of the 5,120 words, including those that were 0 before: Empty does not
  // compare.
  EXPECT_EQ(marks.size(), 5120u);
  EXPECT_EQ(marks.at(wideSelEX), (std::array<uint32_t, 2>{0, 0}));
}

// The first glyph is two cells wide with a covered cell behind it, so the walk must go from column
// 0 to column 2 and leave the marker alone.
TEST_F(Screen, RotatePaletteCyclesColoursInRangeAndStepsOverWideGlyphs) {
  screen->Empty();
  screen->PutValueXY(0, 0, encodePackedCharLegacy('a', 1, 4, 7, 0, 2, 1, false, false));
  screen->PutValueXY(1, 0, cmFilled);
  screen->PutValueXY(2, 0, encodePackedCharLegacy('b', 1, 6, 2, 1, 1, 1, false, true));
  screen->RotatePalette(4, 6, 1);
  // Foreground 4 moves to 5, while background 7 lies outside 4 to 6 and stays.
  EXPECT_EQ(decodePackedCharLegacy(Cell(0, 0)), (PackedChar{'a', 1, 5, 7, 0, 2, 1, false}));
  EXPECT_EQ(Cell(1, 0), cmFilled);
  // Foreground 6 wraps: (6 - 4 + 1) % 3 = 0, which is colour 4 again.
  EXPECT_EQ(decodePackedCharLegacy(Cell(2, 0)), (PackedChar{'b', 1, 4, 2, 1, 1, 1, true}));

  screen->RotatePalette(4, 6, -1);  // back again, wrapping below the range
  EXPECT_EQ(decodePackedCharLegacy(Cell(0, 0)).FG, 4u);
  // Colour 4 gives 4 - 4 - 1 = -1, raised by 3 to 2, which is colour 6.
  EXPECT_EQ(decodePackedCharLegacy(Cell(2, 0)).FG, 6u);

  // Empty cells with colour 0 inside the range are recoloured as well.
  screen->RotatePalette(0, 1, 1);
  // Foreground and background both go from 0 to 1, one hex digit each in the word.
  EXPECT_EQ(Cell(50, 20), 0x110000u);
}

// Each start value has bits above 0x1FF set, which every operation is expected to drop. Starting
// from 0x3FF shows the one flag being cleared, from 0x200 the one flag being set.
TEST_F(Screen, ControlFlagOperations) {
  struct Case {
    const char* what;
    void (WideTextBuffer::*op)();
    uint64_t before, after;
  };
  const std::vector<Case> cases = {
      {"HideCursor", &WideTextBuffer::HideCursor, 0x710, 0x190},
      {"ShowCursor", &WideTextBuffer::ShowCursor, 0x2FF, 0x7F},
      {"FullRefresh", &WideTextBuffer::FullRefresh, 0x2FF, 0x1FF},
      {"NormalChars", &WideTextBuffer::NormalChars, 0x3FF, 0x1BF},
      {"AltChars", &WideTextBuffer::AltChars, 0x200, 0x40},
      {"CopyOn", &WideTextBuffer::CopyOn, 0x200, 0x10},
      {"CopyOff", &WideTextBuffer::CopyOff, 0x3FF, 0x1EF},
      {"SwitchedInterleave", &WideTextBuffer::SwitchedInterleave, 0x200, 0x20},
      {"NormalInterleave", &WideTextBuffer::NormalInterleave, 0x3FF, 0x1DF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    display->Write(wideControlState, c.before);
    // Discards earlier marks, so the mark checked below must come from the operation itself.
    Marks();
    (screen.get()->*c.op)();
    EXPECT_EQ(Word(wideControlState), c.after);
    EXPECT_EQ(Marks().at(wideControlState), (std::array<uint32_t, 2>{uint32_t(c.after), 0}));
  }
  // The table checks only the control word; these calls check that UseAlt and SwitchInterleave
  // follow it both ways.
  screen->AltChars();
  screen->SwitchedInterleave();
  EXPECT_TRUE(screen->UseAlt.load());
  EXPECT_TRUE(screen->SwitchInterleave.load());
  screen->NormalChars();
  screen->NormalInterleave();
  EXPECT_FALSE(screen->UseAlt.load());
  EXPECT_FALSE(screen->SwitchInterleave.load());
}

// The word looks the same after a skipped write and a repeated one, so the journal is what tells
// them apart.
TEST_F(Screen, CursorVisibilityWritesOnlyOnChangeRefreshAlways) {
  screen->HideCursor();
  EXPECT_TRUE(screen->CursorHidden());
  EXPECT_EQ(Marks().size(), 1u);
  screen->HideCursor();
  EXPECT_TRUE(Marks().empty());
  screen->ShowCursor();
  EXPECT_FALSE(screen->CursorHidden());
  EXPECT_EQ(Marks().size(), 1u);
  screen->ShowCursor();
  EXPECT_TRUE(Marks().empty());
  screen->FullRefresh();
  screen->FullRefresh();
  EXPECT_EQ(Marks().size(), 1u);  // written twice, one mark per offset

  screen->SetCursorChar(0x5F);
  EXPECT_EQ(Word(wideCursor), 0x5Fu);
  EXPECT_EQ(screen->GetCursorChar(), 0x5Fu);
  EXPECT_EQ(Marks().at(wideCursor), (std::array<uint32_t, 2>{0x5F, 0}));
}

// Sets the scalars directly and publishes once, then changes words through display and reads them
// back, covering both directions.
TEST_F(Screen, ReposPublishesAndSyncReadsBack) {
  int calls = 0;
  screen->OnTBChange.Set([&calls](WideTextBuffer&) { ++calls; });
  screen->CX = 12;
  // A negative row is a legal cursor position and has to survive storage in an unsigned word.
  screen->CY = -2;
  screen->SetWindow(4, 5, 60, 30);
  screen->Font = W_HALF_H_NORMAL;
  screen->FGColor = 6;
  screen->BGColor = 3;
  screen->Repos();
  // Neither the assignments nor SetWindow run the hook; the single call comes from Repos.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Published(), (std::pair<int64_t, int64_t>{12, -2}));
  EXPECT_EQ(Word(wideSX), 4u);
  EXPECT_EQ(Word(wideSY), 5u);
  EXPECT_EQ(Word(wideEX), 60u);
  EXPECT_EQ(Word(wideEY), 30u);
  EXPECT_EQ(Word(wideCSize), 1u | (6u << 8) | (3u << 16));
  EXPECT_EQ(MarkedOffsets(),
            (std::set<int64_t>{wideXPos, wideYPos, wideCSize, wideSX, wideSY, wideEX, wideEY}));

  // Three distinct fields again: font 5, foreground 15, background 3.
  display->Write(wideCSize, 5 | (15 << 8) | (3 << 16));
  display->Write(wideXPos, 33);
  screen->Sync();
  EXPECT_EQ(screen->FGColor.load(), 15u);
  EXPECT_EQ(screen->BGColor.load(), 3u);
  EXPECT_EQ(screen->Font.load(), W_NORMAL_H_NORMAL);
  EXPECT_EQ(screen->CX.load(), 33);
  // CY was not touched through display, so -2 is read back from the word Repos stored.
  EXPECT_EQ(screen->CY.load(), -2);
  EXPECT_TRUE(Marks().empty());  // Sync writes nothing
}

// The two snapshots differ in both the first cell and the published cursor, which shows which of
// them each restore took.
TEST_F(Screen, SnapshotsRestoreNewestFirst) {
  screen->RestoreState();  // no snapshot: nothing changes
  EXPECT_TRUE(Marks().empty());

  screen->PutValueXY(0, 0, Glyph('1', 2, 2));
  screen->SaveState();
  screen->PutValueXY(0, 0, Glyph('2', 2, 2));
  screen->CX = 40;
  screen->Repos();
  screen->SaveState();
  screen->PutValueXY(0, 0, Glyph('3', 2, 2));
  // Left unpublished on purpose of the check below: the restore must replace 80 with the
  // snapshot's 40.
  screen->CX = 80;

  screen->RestoreState();
  EXPECT_EQ(Cell(0, 0), Glyph('2', 2, 2));
  EXPECT_EQ(screen->CX.load(), 40);  // synced from the restored words
  EXPECT_NE(Word(wideControlState) & wideFullRefresh, 0u);
  // Restoring writes every word whether or not it differs, control words included.
  EXPECT_EQ(Marks().size(), 5120u);

  screen->RestoreState();
  EXPECT_EQ(Cell(0, 0), Glyph('1', 2, 2));
  // The first snapshot was taken before any cursor move, so it holds the home position.
  EXPECT_EQ(screen->CX.load(), 0);
  // The stack is empty by now, so a third restore must leave the screen as it is.
  screen->RestoreState();
  EXPECT_EQ(Cell(0, 0), Glyph('1', 2, 2));
}

// The first two calls run before a hook exists and must simply return.
TEST_F(Screen, HooksRunOnlyWhenSet) {
  screen->CheckState();
  screen->PutState();
  int checks = 0, changes = 0;
  screen->OnTBCheck.Set([&checks](WideTextBuffer&) { ++checks; });
  screen->OnTBChange.Set([&changes](WideTextBuffer&) { ++changes; });
  screen->CheckState();
  screen->PutState();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(changes, 1);
}

// One thread prints and scrolls while this one samples the words, as the display would. A word
// outside the allowed set would mean that a half-written value was seen.
TEST_F(Screen, DisplaySideReadsWholeWordsWhileTheSlotPrints) {
  screen->Font = W_HALF_H_NORMAL;
  // Covers the cold clear's 2 by 2 spaces, the blanks at the new font and the printed glyphs. The
  // continuation form is needed because a line feed keeps the column: the second line starts at
  // column 81 and wraps.
  const std::set<uint64_t> allowed = {
      0, cmFilled, Glyph(' ', 2, 2), Glyph(' ', 1, 2), Glyph('x', 1, 2), Glyph('x', 1, 2, true)};
  std::atomic<bool> done{false};
  {
    // If an assertion below returns early, the jthread's destructor requests a stop and joins, and
    // the loop checks for that between lines. done and allowed are declared outside this scope, so
    // they outlive the thread.
    std::jthread printer([&](std::stop_token stop) {
      const std::string line = std::string(81, 'x') + "\n";
      for (int i = 0; i < 30 && !stop.stop_requested(); ++i) screen->PutStr(line);
      done = true;
    });
    while (!done.load()) {
      // Stops at 4,800, the end of the 100 by 48 cells, because control words hold values outside
      // the allowed set.
      for (int64_t offset = 0; offset < 4800; offset += 7) {
        const uint64_t word = Word(offset);
        ASSERT_TRUE(allowed.contains(word)) << std::hex << word;
      }
    }
  }
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace gq::types
