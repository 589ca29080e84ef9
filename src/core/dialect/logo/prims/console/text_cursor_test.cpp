// The text cursor, the window, saved screens and the text attributes, through the executor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/testing/text_screen_fixture.h"
#include "core/settings/settings.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::logo {
namespace {

using testsupport::TextScreenTest;

// Each case checks the printed output and then the raw cell position, so an error in the
// conversion between characters and cells shows up even if cursor undoes it.
TEST_F(TextScreenTest, CursorAndWindowCommands) {
  struct Case {
    std::string line;
    std::string out;  // what it prints, or "error: " and the message
    int64_t cx, cy;   // the cursor afterwards, in cells
  };
  // Normal-width, normal-height text in the window (10, 0, 89, 47).
  const std::string normal = "settextsize 5 settextwindow [10 0 89 47] ";
  // Character [5 3] lands on cell 10 + 5 * 2 = 20 and row 3 * 2 = 6. A third value is ignored, and
  // a line that fails keeps what ran before the error. The size 1 case uses the window left by the
  // case before: 10 + 3 = 13, which reads back as 13 once the window starts at 0.
  const std::vector<Case> cases = {
      {normal + "setcursor [5 3] print cursor", "5 3", 20, 6},
      {normal + "setcursor [0 0] setcursor [5]", "error: I NEED 2 VALUES", 10, 0},
      {normal + "setcursor [0 0] setcursor [5 3 9] print cursor", "5 3", 20, 6},
      {normal + "setcursor [2 2] settextwindow [0 0 99]", "error: EXPECT LIST", 14, 4},
      // The window does not move the cursor; its cells are held inside the buffer.
      {"settextsize 1 setcursor [3 3] settextwindow [0 0 1e9 1e9] print cursor", "13 3", 13, 6},
      {"settextsize 0 setcursor [1 2] print cursor", "1 2", 1, 2},
  };
  // All the lines run on the same screen, so reordering the cases changes the window that the
  // later ones start from.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), c.out) << c.line;
    EXPECT_EQ(Screen().CX.load(), c.cx) << c.line;
    EXPECT_EQ(Screen().CY.load(), c.cy) << c.line;
  }
  // The 1e9 corners were held to the last column and row, and the final case did not touch the
  // window.
  EXPECT_EQ(Screen().EX.load(), 99);
  EXPECT_EQ(Screen().EY.load(), 47);
}

TEST_F(TextScreenTest, CursorCharacter) {
  EXPECT_EQ(Run("print ascii cursorchar"), "1068") << "the default with font 0";
  settings::TextFontId = 2;
  EXPECT_EQ(Run("print ascii cursorchar"), "1150") << "the default with another font";
  EXPECT_EQ(Run("setcursorchar \""), "error: EXPECT CHAR");
  EXPECT_EQ(Run("setcursorchar [a b]"), "error: EXPECT CHAR");
  // Only the first letter of a longer word becomes the cursor character.
  EXPECT_EQ(Run("setcursorchar \"abc print cursorchar"), "a");
  EXPECT_EQ(Screen().GetCursorChar(), static_cast<uint64_t>('a'));
  EXPECT_EQ(Run("hidecursor"), "");
  EXPECT_TRUE(Screen().CursorHidden());
  EXPECT_EQ(Run("showcursor"), "");
  EXPECT_FALSE(Screen().CursorHidden());
}

// Copies come off the stack in the reverse of the order they were saved in, and each restore uses
// one up.
TEST_F(TextScreenTest, SavedScreensComeBackLastFirst) {
  EXPECT_EQ(Run("restoretext"), "") << "nothing saved: nothing changes";
  Screen().PutStr("first");
  EXPECT_EQ(Run("savetext"), "");
  Screen().PutStr(" second");
  EXPECT_EQ(Run("savetext"), "");
  // This text is never saved, so the first restore has to remove it.
  Screen().PutStr(" third");
  EXPECT_EQ(Row(0), "first second third");
  EXPECT_EQ(Run("restoretext"), "");
  EXPECT_EQ(Row(0), "first second");
  EXPECT_EQ(Run("restoretext"), "");
  EXPECT_EQ(Row(0), "first");
  // The word first is five characters of one cell each, so the cursor stood at column 5 when the
  // copy was made.
  EXPECT_EQ(Screen().CX.load(), 5) << "the cursor comes back with the screen";
  // Both copies are used up by now, and a restore with none left keeps the screen as it is.
  EXPECT_EQ(Run("restoretext"), "");
  EXPECT_EQ(Row(0), "first");
}

TEST_F(TextScreenTest, SavedScreensAreCappedAndTheLatestIsKept) {
  settings::TextStateLimit = 3;
  // The five saves hold a, ab, abc, abcd and abcde. With a limit of 3 the first two are dropped.
  for (char c = 'a'; c <= 'e'; ++c) {
    Screen().PutStr(std::string(1, c));
    ASSERT_EQ(Run("savetext"), "");
  }
  EXPECT_EQ(Screen().States.Read([](const auto& s) { return s.size(); }), 3u);
  // An unsaved character shows that the restore really replaces the row.
  Screen().PutStr("z");
  EXPECT_EQ(Run("restoretext"), "");
  EXPECT_EQ(Row(0), "abcde");
  // The first two restores bring back abcd and abc; the third finds the stack empty and changes
  // nothing.
  EXPECT_EQ(Run("restoretext restoretext restoretext"), "");
  EXPECT_EQ(Row(0), "abc") << "the oldest copies went";
}

TEST_F(TextScreenTest, CursorMovesByName) {
  struct Case {
    std::string line;
    int64_t cx, cy;
  };
  // Size 5: a character is 2 by 2 cells; the window is (10, 0, 89, 47).
  const std::string setup = "settextsize 5 settextwindow [10 0 89 47] ";
  const std::vector<Case> cases = {
      {setup + "setcursor [0 0] backspace", 10, 0},
      {setup + "setcursor [0 0] cl cu", 10, 0},
      {setup + "setcursor [3 2] cursorleft", 14, 4},
      {setup + "setcursor [0 2] cl", 88, 2},
      {setup + "setcursor [3 2] cr", 18, 4},
      {setup + "setcursor [39 2] cursorright", 10, 6},
      {setup + "setcursor [3 2] cu", 16, 2},
      {setup + "setcursor [3 2] cursorup", 16, 2},
      {setup + "setcursor [3 2] cd", 16, 6},
      {setup + "setcursor [3 23] cursordown", 16, 46},
      {setup + "setcursor [3 2] cursorhome", 10, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(Screen().CX.load(), c.cx) << c.line;
    EXPECT_EQ(Screen().CY.load(), c.cy) << c.line;
  }
}

TEST_F(TextScreenTest, BackspaceErasesOnlyWhenItMoves) {
  ASSERT_EQ(Run("settextsize 0 setcursor [0 0]"), "");
  Screen().PutStr("ab");
  // The cursor is put on the a before the backspace, so a wrong erase would show in the row.
  ASSERT_EQ(Run("setcursor [0 0] backspace"), "");
  EXPECT_EQ(Row(0), "ab") << "at the window's top-left cell nothing is erased";
  EXPECT_EQ(Screen().CX.load(), 0);
  // Column 2 is just past the b, so backspace moves to column 1 and blanks it.
  ASSERT_EQ(Run("setcursor [2 0] backspace"), "");
  EXPECT_EQ(Row(0), "a");
  EXPECT_EQ(Screen().CX.load(), 1);
  ASSERT_EQ(Run("setcursor [2 0] cl"), "");
  EXPECT_EQ(Row(0), "a") << "cursorleft erases nothing";
}

TEST_F(TextScreenTest, AttributesAndRandomColourApplyToLaterOutput) {
  struct Case {
    std::string line;
    types::VideoAttribute attribute;
  };
  for (const Case& c : std::vector<Case>{{"inverse", types::VA_INVERSE},
                                         {"flash", types::VA_BLINK},
                                         {"normal", types::VA_NORMAL}}) {
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(Screen().Attribute.load(), c.attribute) << c.line;
  }
  // The colour is random, so the range is checked over many draws, with the long and the short
  // name taking turns.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Run(i % 2 ? "randtc" : "randomtextcolor"), "");
    EXPECT_GE(Screen().FGColor.load(), 1u);
    EXPECT_LE(Screen().FGColor.load(), 15u);
  }
}

TEST_F(TextScreenTest, ClearTextAndRowsFollowTheVisibleArea) {
  Screen().PutStr("gone");
  EXPECT_EQ(Run("print r"), "48");
  // The cursor starts away from the top, so that its return to row 0 is the work of ct.
  EXPECT_EQ(Run("setcursor [4 9] ct"), "");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Screen().CY.load(), 0);
  // With the split on, only rows 40 to 47 are visible: r gives 8, and cleartext goes to row 40
  // instead of row 0.
  Split();
  EXPECT_EQ(Run("print r"), "8");
  EXPECT_EQ(Run("cleartext"), "");
  EXPECT_EQ(Screen().CX.load(), 0);
  EXPECT_EQ(Screen().CY.load(), 40) << "the first row of the strip";
}

// The track grows by one entry for an accepted order, while an empty word is refused before
// anything is recorded.
TEST_F(TextScreenTest, OrientationOrderIsRecordedOnTheTurtle) {
  const auto before = testsupport::TrackLength(*d.verire);
  EXPECT_EQ(Run("setorientationorder \"XYZ"), "");
  EXPECT_EQ(testsupport::TrackLength(*d.verire), before + 1);
  EXPECT_EQ(Run("setorientationorder \""), "error: EXPECT ORDER");
  EXPECT_EQ(testsupport::TrackLength(*d.verire), before + 1);
}

}  // namespace
}  // namespace gq::logo
