// The screen modes, the on-screen display, the width and font commands and resettext, through
// the executor over a slot of real layers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/testing/text_screen_fixture.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/layer_spec.h"

namespace gq::logo {
namespace {

// Works on process-wide settings as well as the slot's layers, so each test starts from what the
// previous teardown left in those settings.
class ScreenModes : public testsupport::TextScreenTest {
 protected:
  // The font list and the paging switch are globals that outlive the slot. They are put back here
  // so that fonts set by one test, or the paging stopped by fs, do not leak into the next.
  void TearDown() override {
    settings::AuxFonts[0].Set({});
    settings::Paging.Suppress = false;
    TextScreenTest::TearDown();
  }
  bool Graphics() { return slot->GFX.at("VCTR")->GetActive(); }
  bool TextShown() { return slot->HUD.at("TEXT")->GetActive(); }
  std::array<uint16_t, 4> TextBounds() { return slot->HUD.at("TEXT")->GetBounds(); }
  // Row and column are handed to GotoXY as they are, so the text starts at column 0 of that row
  // and the cursor is left after it.
  void Write(int64_t row, const std::string& text) {
    Screen().GotoXY(0, row);
    Screen().PutStr(text);
  }
};

TEST_F(ScreenModes, SplitScreenMovesTheCursorIntoTheStripAndClearsBelowIt) {
  // At size 0 a character takes one cell, so the row numbers below are both text lines and buffer
  // rows.
  ASSERT_EQ(Run("settextsize 0"), "");
  Write(5, "above");
  Write(42, "strip");
  Screen().GotoXY(0, 10);
  EXPECT_EQ(Run("ss"), "");
  // Row 10 lies above the strip, so the cursor is taken to the strip's first row and everything
  // from there down is cleared.
  EXPECT_EQ(Screen().CY.load(), 40);
  EXPECT_EQ(Screen().CX.load(), 0);
  EXPECT_EQ(Row(42), "") << "rows 40 to 47 are cleared";
  EXPECT_EQ(Row(5), "above");
  EXPECT_TRUE(Graphics());
  EXPECT_TRUE(TextShown());
  EXPECT_EQ(TextBounds(), (std::array<uint16_t, 4>{0, 40, 99, 47}));
  // The strip runs from row 40 to row 47, which makes 47 - 40 + 1 = 8 lines to a page.
  EXPECT_EQ(settings::Paging.MaxLines.load(), 8);

  Write(41, "kept");
  Write(45, "gone");
  // With the cursor already in the strip, clearing starts from row 44: row 41 above it survives
  // and row 45 below it goes.
  Screen().GotoXY(3, 44);
  EXPECT_EQ(Run("splitscreen"), "");
  EXPECT_EQ(Screen().CY.load(), 44) << "a cursor in the strip stays";
  EXPECT_EQ(Row(41), "kept");
  EXPECT_EQ(Row(45), "");
}

TEST_F(ScreenModes, FullGraphicsThenTextOnlyShowsTheWholeTextScreenAgain) {
  // Only graphics show after fs, and paging is suppressed with the text hidden; ts has to undo
  // both.
  EXPECT_EQ(Run("fs"), "");
  EXPECT_TRUE(Graphics());
  EXPECT_FALSE(TextShown());
  EXPECT_TRUE(settings::Paging.Suppress.load());
  EXPECT_EQ(Run("fullscreen ts"), "");
  EXPECT_FALSE(Graphics());
  EXPECT_TRUE(TextShown());
  EXPECT_EQ(TextBounds(), (std::array<uint16_t, 4>{0, 0, 99, 47}));
  EXPECT_EQ(settings::Paging.MaxLines.load(), 48);
  EXPECT_FALSE(settings::Paging.Suppress.load());
  EXPECT_EQ(Run("print r"), "48");
  EXPECT_EQ(Run("textscreen os"), "");
  EXPECT_TRUE(Graphics());
  EXPECT_TRUE(TextShown());
  EXPECT_EQ(TextBounds(), (std::array<uint16_t, 4>{0, 0, 99, 47}));
  EXPECT_EQ(Run("overlayscreen print r"), "48");
}

TEST_F(ScreenModes, TextOnlyKeepsTheCursorRowAndSetsNormalText) {
  // The split puts the window's top at row 40 and inverse changes the attribute, so ts has
  // something to reset in each.
  ASSERT_EQ(Run("settextsize 0 ss inverse"), "");
  Screen().GotoXY(7, 44);
  EXPECT_EQ(Run("ts"), "");
  EXPECT_EQ(Screen().CY.load(), 44);
  EXPECT_EQ(Screen().CX.load(), 0);
  EXPECT_EQ(Screen().SY.load(), 0);
  EXPECT_EQ(Screen().Attribute.load(), types::VA_NORMAL);
}

TEST_F(ScreenModes, WidthLayouts) {
  struct Case {
    std::string line;
    std::string width;
    int64_t sx, ex;
  };
  // The cases run in order on one screen, and the last relies on the layout of the one before it.
  // Widths 60, 80 and 100 use one cell per character; 40 and 50 use two, so columns 10 to 89 are
  // 80 cells and 40 characters.
  const std::vector<Case> cases = {
      {"setwidth 60", "60", 20, 79},
      {"setwidth 40", "40", 10, 89},
      {"setwidth 50", "50", 0, 99},
      {"setwidth 80", "80", 10, 89},
      {"setwidth 100", "100", 0, 99},
      // Not a layout: nothing changes.
      {"setwidth 45", "100", 0, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line + " print width"), c.width) << c.line;
    EXPECT_EQ(Screen().SX.load(), c.sx) << c.line;
    EXPECT_EQ(Screen().EX.load(), c.ex) << c.line;
  }
  // Columns 0 to 60 are 61 cells, and at two cells per character the width is 61 / 2 = 30.5: it is
  // not rounded.
  EXPECT_EQ(Run("settextsize 5 settextwindow [0 0 60 47] print width"), "30.5");
}

TEST_F(ScreenModes, WidthChangesTheSizeOnlyFromAnotherWidth) {
  ASSERT_EQ(Run("settextsize 5"), "");
  // Nine spaces of two cells each put the word at cell 18 or later, inside the 10 to 89 window of
  // setwidth 40, where a clear would remove it.
  Write(3, "         stays");
  EXPECT_EQ(Run("setwidth 40"), "");
  EXPECT_EQ(Row(3), "         stays") << "size 5 already: the text is kept";
  ASSERT_EQ(Run("settextsize 1"), "");
  EXPECT_EQ(Run("setwidth 40 print textsize"), "5");
  EXPECT_EQ(Row(3), "") << "the size changed: the window is cleared";
}

TEST_F(ScreenModes, FontsByNumber) {
  // Six fonts are numbered 0 to 5, so 6 is the first number out of range and leaves font 0 chosen.
  settings::AuxFonts[0].Set({"a.yaml", "b.yaml", "c.yaml", "d.yaml", "e.yaml", "f.yaml"});
  EXPECT_EQ(Run("settextfont 6 print textfont"), "0");
  // A font that does not load is still chosen.
  EXPECT_EQ(Run("settextfont 5 print textfont"), "5");
  EXPECT_EQ(Run("settextfont [1]"), "error: I NEED A VALUE");
  EXPECT_EQ(Run("print typefont"), "1") << "the turtle's font face";
}

TEST_F(ScreenModes, ResetTextRestoresColoursSizeAndFont) {
  settings::AuxFonts[0].Set({"a.yaml", "b.yaml"});
  // Everything resettext has to undo is first moved off its default. The window from setwidth 60
  // is the exception: its left edge is still 20 afterwards.
  ASSERT_EQ(Run("setwidth 60 settextsize 1 settextfont 1 settextcolor [3 4] setcursorchar \"x"),
            "");
  Write(5, "old");
  EXPECT_EQ(Run("resettext print textfont print textsize print textcolor"), "0; 1; 15 0");
  EXPECT_EQ(Row(5), "") << "the window is cleared";
  EXPECT_EQ(Screen().GetCursorChar(), 0u);
  EXPECT_EQ(Screen().SX.load(), 20);
  EXPECT_FALSE(settings::ForceTextWidth.load());
}

TEST_F(ScreenModes, OnScreenDisplayAndPrompt) {
  EXPECT_EQ(Run("osd"), "error: not enough inputs to osd");
  EXPECT_EQ(Run("osd [hello world]"), "");
  EXPECT_TRUE(slot->HUD.at("OOSD")->GetActive());
  // The row is searched instead of compared, so the test does not depend on where in the row the
  // message stands.
  EXPECT_EQ(Row(0, 0, "OOSD").find("hello world") != std::string::npos, true) << Row(0, 0, "OOSD");
  EXPECT_EQ(Run("noosd"), "");
  EXPECT_FALSE(slot->HUD.at("OOSD")->GetActive());
  EXPECT_EQ(Run("noprompt"), "");
  EXPECT_TRUE(settings::ZizedoSuspended.load());
  EXPECT_EQ(Run("prompt"), "");
  EXPECT_FALSE(settings::ZizedoSuspended.load());
  EXPECT_EQ(Run("redraw redrawtrack"), "");
}

}  // namespace
}  // namespace gq::logo
