/*
 * Drives the editor through a console fixture and checks what lands in the screen cells, in the
 * text and in the calls made to a listener. Keys reach the editor through the global
 * settings::KeyBuffer: tests of a whole run let Script queue them as the run begins, while tests
 * that call a prompt directly push them first. Other tests set fields on the editor and call
 * Display or CheckPalette without a run. Cell coordinates count console rows, two to each text
 * row, so text row 1, where the document starts, is console row 2.
 */
#include <gtest/gtest.h>

#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/types/screen/text_cell.h"

namespace gq::editor {
namespace screen_test {

using apple2helpers::testsupport::ConsoleTest;

// Queues its keys when the run begins and records what the editor tells it.
class Script : public CoreEditListener {
 public:
  void OnEditorBegin(control::CoreEdit&) override {
    for (uint32_t k : Keys) settings::KeyBuffer.Push(k);
  }
  void OnEditorChange(control::CoreEdit&) override {}
  void OnEditorExit(control::CoreEdit&) override { ++Exits; }
  // Returning true keeps the key from the editor's own handling. The Stop key is taken in either
  // mode, and clearing Running on it is what lets Run return, so a script's key list has to end
  // with it.
  bool OnEditorKeypress(control::CoreEdit& e, uint32_t key) override {
    Seen.push_back(key);
    if (key == Stop) e.Running = false;
    return TakeAll || key == Stop;
  }
  void OnEditorMove(control::CoreEdit&) override { ++Moves; }
  void OnMouseClick(control::CoreEdit&, bool, bool) override {}
  void OnMouseMove(control::CoreEdit&, int64_t, int64_t) override {}

  std::vector<uint32_t> Keys;
  std::vector<uint32_t> Seen;
  uint32_t Stop = 27;
  bool TakeAll = false;
  int Exits = 0;
  int Moves = 0;
};

// Test base that builds editors on the fixture's slot and reads the screen back, either as decoded
// cells or as rows of text.
class EditorScreen : public ConsoleTest {
 protected:
  void TearDown() override {
    // The flag is global, so a test that fails before resetting it would otherwise change the
    // colours seen by the next one.
    settings::HighContrastUI = false;
    ConsoleTest::TearDown();
  }
  std::unique_ptr<CoreEdit> Make(const std::string& text) {
    return NewCoreEdit(*slot, "Title", text, true, false);
  }
  types::PackedChar At(int64_t x, int64_t y) { return types::decodePackedCharLegacy(Cell(x, y)); }
  // Text row r of the editor on the half-width, normal-height screen.
  std::string TextRow(int64_t r) { return Row(r * 2); }
};

TEST_F(EditorScreen, RunTypesKeysAndEndsOnItsListener) {
  auto e = Make("");
  Script s;
  s.Keys = {'h', 'i', 13, 'x', 127, 57346, 27};
  e->SetEventHandler(&s);
  EXPECT_EQ(e->Run(), 0);
  EXPECT_EQ(e->GetText(), "hi\r\n");
  EXPECT_EQ(s.Exits, 1);
  EXPECT_GT(s.Moves, 0);
  EXPECT_EQ(TextRow(1), "hi");
  EXPECT_EQ(e->Line, 0);
}

TEST_F(EditorScreen, AListenerThatTakesEveryKeyStopsTheEditorsOwn) {
  auto e = Make("abc");
  bool fired = false;
  // Registered so that 57473 would have an effect if it got past the listener; fired must stay
  // false.
  e->RegisterCommand(57473, "Quit", true, [&](control::CoreEdit&) { fired = true; });
  Script s;
  s.TakeAll = true;
  s.Keys = {'z', 57345, 57347, 57473, 27};
  e->SetEventHandler(&s);
  e->Run();
  EXPECT_FALSE(fired);
  EXPECT_EQ(e->Column, 0);
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(s.Moves, 0);
}

TEST_F(EditorScreen, KeyLabels) {
  struct Case {
    uint32_t key;
    std::string label;
  };
  // The last label is written as two literals because a hex escape runs on through every hex
  // digit: the E of "En" would otherwise be read as part of \xA0.
  const std::vector<Case> cases = {{57473, "\xD0\xA0^Q"},
                                   {3, "^C"},
                                   {57378, "F2"},
                                   {57352, "INS"},
                                   {57353, "DEL"},
                                   {'y', "y"},
                                   {57488,
                                    "\xD0\xA0"
                                    "En"}};
  for (const auto& c : cases) {
    control::CoreEditHook h(c.key, "d", nullptr, true);
    EXPECT_EQ(h.GetShortcutInfo().first, c.label) << c.key;
  }
  control::CoreEditHook h(57473, "Quit", nullptr, true);
  h.SetFont(1).SetPos(90, 46);
  // X1 and Y1 are inclusive. The width 7 equals the three characters of the label plus the four of
  // "Quit", so the hook spans columns 90 to 96, and in font 1 it covers rows 46 and 47.
  EXPECT_EQ(h.X1, 90 + 7 - 1);
  EXPECT_EQ(h.Y1, 47);
}

TEST_F(EditorScreen, VisibleHotKeysRaiseTheFooter) {
  for (auto [count, bot] : std::vector<std::pair<int, int64_t>>{{10, 2}, {16, 3}}) {
    auto e = Make("x");
    for (int i = 0; i < count; ++i) {
      // The names are numbered so that a label found on a row tells which hook was placed there.
      // No handler is needed, since 27 is the only key the script queues.
      e->RegisterCommand(static_cast<uint32_t>(57457 + i), "K" + std::to_string(i), true, nullptr);
    }
    Script s;
    s.Keys = {27};
    e->SetEventHandler(&s);
    e->Run();
    EXPECT_EQ(e->ReservedBot, bot) << count;
    if (count == 10) {
      // Nine to a row, then one.
      EXPECT_NE(TextRow(22).find("K8"), std::string::npos);
      EXPECT_NE(TextRow(23).find("K9"), std::string::npos);
    }
  }
}

// The label rows of the footer hold a glyph in every cell: an empty cell between the labels
// would go on showing what the tool before drew there.
TEST_F(EditorScreen, FooterLeavesNoCellOfItsRowsEmpty) {
  auto e = Make("x");
  e->SmartOptions = true;
  // Font 0 labels are one console row high and sit on row 47 alone; the font 1 label further down
  // starts at row 46 and takes both rows. The test therefore reads Row(47) directly and not
  // through TextRow.
  e->RegisterCommand(57473, "Cut", true, nullptr).SetFont(0).SetPos(0, 47);
  e->RegisterCommand(57474, "Paste", true, nullptr).SetFont(0).SetPos(20, 47);
  e->RegisterCommand(57475, "Quit", true, nullptr).SetFont(1).SetPos(90, 46);
  Script s;
  s.Keys = {27};
  e->SetEventHandler(&s);
  e->Run();
  EXPECT_NE(Row(47).find("Cut"), std::string::npos) << Row(47);
  EXPECT_NE(Row(47).find("Paste"), std::string::npos) << Row(47);
  // Collects the position of each empty cell, so a failure prints all the gaps at once instead of
  // stopping at the first.
  std::string empty;
  for (int64_t y = 46; y < 48; ++y) {
    for (int64_t x = 0; x < 100; ++x) {
      if (Cell(x, y) == 0) empty += " " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(empty, "");
}

// Line and column are shown as the zero-based values held in the editor. TextRow drops trailing
// blanks, so the separate look at console row 44, which is text row 22, proves that the bar goes
// on past its text.
TEST_F(EditorScreen, StatusLineShowsPositionAndMode) {
  auto e = Make("0\n1\n2\n3\n0123456789");
  e->ShowOverwrite = true;
  e->Line = 4;
  e->Column = 7;
  e->Display();
  EXPECT_EQ(TextRow(22), " L4 C7 INS");
  const auto cell = At(40, 44);
  EXPECT_EQ(cell.Char, ' ');
  EXPECT_EQ(cell.BG, 15u);
}

TEST_F(EditorScreen, RowsShowHighlightOffsetsAndSkipBell) {
  auto e = Make("abc\nx\x07y");
  e->Highlight = true;
  e->SelFG = 4;
  e->SelBG = 9;
  e->Display();
  EXPECT_EQ(At(0, 2).BG, 9u);
  EXPECT_EQ(At(0, 2).FG, 4u);
  EXPECT_EQ(At(99, 2).BG, 9u);  // across the full width
  EXPECT_EQ(At(0, 4).BG, 0u);
  EXPECT_EQ(TextRow(2), "xy");

  e->Highlight = false;
  // An offset of 5 lies beyond the three characters of "abc", so the row must come out blank. The
  // second Display also has to wipe the glyphs and the bar left by the first.
  e->Hoffset = 5;
  e->Display();
  EXPECT_EQ(TextRow(1), "");
  EXPECT_EQ(At(0, 2).Char, ' ');
  EXPECT_EQ(At(0, 2).BG, 0u);
}

// On a bar that only takes the background, glyphs keep their own colours, except one of the bar's
// colour, which would vanish: plain text (all 15) on the white bar shows in the bar's text colour.
TEST_F(EditorScreen, TheCursorLineOfABackgroundBarKeepsItsGlyphsVisible) {
  struct Case {
    const char* name;
    int64_t fg, selFG, selBG;
    uint64_t shownFG;
  };
  // The bar's text colour is used only where fg equals selBG: 15 on 15 shows as 0, while 4 on 15
  // and 15 on 2 stay as they are.
  const Case cases[] = {
      {"plain text on the white bar", 15, 0, 15, 0},
      {"a coloured glyph keeps its colour", 4, 0, 15, 4},
      {"plain text on a green bar", 15, 0, 2, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = Make("hello\nnext");
    e->Highlight = true;
    e->HighlightBGOnly = true;
    e->FGColor = c.fg;
    e->SelFG = c.selFG;
    e->SelBG = c.selBG;
    e->Display();
    EXPECT_EQ(TextRow(1), "hello");
    for (int64_t x = 0; x < 5; ++x) {  // "hello"
      EXPECT_EQ(At(x, 2).BG, static_cast<uint64_t>(c.selBG)) << x;
      EXPECT_EQ(At(x, 2).FG, c.shownFG) << x;
    }
    EXPECT_EQ(At(0, 4).FG, static_cast<uint64_t>(c.fg)) << "off the cursor line";
  }
}

TEST_F(EditorScreen, HighContrastSwitchesOnTheNextIdlePass) {
  auto e = Make("x");
  e->BarBG = 6;
  e->BarFG = 15;
  // Run is not called here, so the test has to fill in these colours itself.
  e->RealColors = {6, 15, 0, 15, 15, 0};  // as a run captures them
  e->Display();
  EXPECT_EQ(At(1, 0).BG, 6u);
  settings::HighContrastUI = true;
  // No Display follows the change of the setting: CheckPalette must notice it and repaint by
  // itself, in both directions. Cell (5, 4) lies below the only line of text, so the empty area is
  // covered too.
  e->CheckPalette();
  EXPECT_EQ(At(1, 0).BG, 15u);  // bar colours swapped in high contrast
  EXPECT_EQ(At(5, 4).BG, 15u);
  settings::HighContrastUI = false;
  e->CheckPalette();
  EXPECT_EQ(At(1, 0).BG, 6u);
}

TEST_F(EditorScreen, KeyPromptMasksOnlyPrivateUseCodes) {
  auto e = Make("");
  struct Case {
    uint32_t in, out;
  };
  // 57488 is 0xE090 and comes back as 0xE010, with bit 0x80 cleared. 233 is 0xE9 and has that bit
  // as well, but it lies outside the private use range that starts at 0xE000, so it is returned
  // unchanged.
  for (const Case& c : std::vector<Case>{
           {57344, 57344}, {57488, 57360}, {233, 233}, {0x1F600, 0x1F600}, {'q', 'q'}}) {
    settings::KeyBuffer.Push(c.in);
    EXPECT_EQ(e->GetCRTKey(), c.out) << c.in;
  }
  // The 127 removes the "a" typed before it and 13 ends the line, which leaves the two characters
  // 0xE9 and "b".
  for (uint32_t k : {0xE9u, 97u, 127u, 98u, 13u}) settings::KeyBuffer.Push(k);
  EXPECT_EQ(e->GetCRTLine("> "),
            "\xC3\xA9"
            "b");
}

TEST_F(EditorScreen, ChoiceWaitsForAKeyOfItsTable) {
  auto e = Make("");
  std::map<uint32_t, control::CoreEditHook> hooks;
  for (uint32_t k : {89u, 78u, 67u}) hooks[k] = control::CoreEditHook(k, "", nullptr, false);
  // 113 is "q", which is not in the table and is passed over; 121 is "y", which matches the hook
  // stored under "Y", so case does not matter.
  for (uint32_t k : {113u, 121u}) settings::KeyBuffer.Push(k);
  const auto* hook = e->Choice("Save changes?", hooks);
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->Key, 'Y');
  EXPECT_EQ(Row(42), "Save changes?");
  settings::KeyBuffer.Push('Y');
  EXPECT_EQ(e->Choice("Again?", hooks)->Key, 'Y');

  // The queue is empty by now, so the Stopping flag has to end the wait. Choice then returns null
  // and Run returns -1, which callers must be ready for.
  slot->Machine->Stopping = true;
  EXPECT_EQ(e->Choice("Dying?", hooks), nullptr);
  EXPECT_EQ(e->Run(), -1);
  slot->Machine->Stopping = false;
}

TEST_F(EditorScreen, GridChooserMovesChoosesAndAbandons) {
  auto e = Make("");
  std::vector<GridItem> items;
  // The values start at 100, so the expected 102 shows that the chooser returns the item's value
  // and not its index 2. Two moves from the first item lead there, and 27 gives -1.
  for (int i = 0; i < 6; ++i) items.push_back({15, static_cast<int64_t>(i), 100 + i, "##"});
  for (uint32_t k : {57345u, 57345u, 13u}) settings::KeyBuffer.Push(k);
  EXPECT_EQ(e->GridChooser("Colour", items, 10, 4, 6, 4), 102);
  settings::KeyBuffer.Push(27);
  EXPECT_EQ(e->GridChooser("Colour", items, 10, 4, 6, 4), -1);
}

}  // namespace screen_test
}  // namespace gq::editor
