/*
 * Checks selection, clipboard, search and replace on an editor that is never run: the tests set
 * its cursor and mode fields, call one operation and compare the stored lines and the cursor. The
 * fixture replaces the system clipboard with a string member, so a test chooses what a paste reads
 * and sees what a copy wrote. The reader, the writer and the size limit are global and are put
 * back after each test.
 */
#include <gtest/gtest.h>

#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/interpreter/clipboard.h"
#include "core/settings/settings.h"

namespace gq::editor {
namespace selection_test {

using apple2helpers::testsupport::ConsoleTest;

// Returns the lines as stored, so any colour codes in them are part of the comparison.
std::vector<std::string> Lines(const CoreEdit& e) {
  std::vector<std::string> out;
  for (size_t i = 0; i < e.Content.size(); ++i) out.push_back(e.Content[i].String());
  return out;
}

class EditorSelection : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Both callbacks capture this fixture, so TearDown has to clear them before it is destroyed.
    interpreter::SetClipboardReader([this]() -> Result<std::string> { return board; });
    interpreter::SetClipboardWriter([this](const std::string& text) -> Status {
      board = text;
      ++writes;
      return {};
    });
  }
  void TearDown() override {
    interpreter::SetClipboardReader(nullptr);
    interpreter::SetClipboardWriter(nullptr);
    settings::ClipboardLimit = 16 << 20;
    ConsoleTest::TearDown();
  }
  std::unique_ptr<CoreEdit> Make(const std::string& text) {
    auto e = NewCoreEdit(*slot, "T", text, true, false);
    e->InsFGColor = 15;
    e->Width = 100;
    e->Height = 20;
    return e;
  }
  // Anchor at (l0, c0), moving end at (l1, c1).
  static void Select(CoreEdit& e, int64_t l0, int64_t c0, int64_t l1, int64_t c1, bool rect) {
    e.Line = l0;
    e.Column = c0;
    // SelectMode takes the shape from Overwrite, so the mode is set only for that call and cleared
    // again before the test's own operation runs.
    e.Overwrite = rect;
    e.SelectMode(true);
    e.Overwrite = false;
    e.Line = l1;
    e.Column = c1;
    // Takes the new cursor position as the moving end; the anchor stays where SelectMode put it.
    e.CheckSel();
  }

  std::string board;
  int writes = 0;
};

TEST_F(EditorSelection, StreamAndRectangleCoverTheirCharacters) {
  auto e = Make("0123456789\n0123456789\n0123456789");
  struct Case {
    bool rect;
    int64_t l0, c0, l1, c1;
    std::vector<std::pair<int64_t, int64_t>> in, out;
  };
  // The first case drags backwards and must cover the same text as a forward drag. In the third
  // the columns run from 5 to 3, so not even the corners are selected.
  const std::vector<Case> cases = {
      {false, 2, 5, 0, 3, {{0, 3}, {0, 9}, {1, 0}, {1, 9}, {2, 0}, {2, 5}}, {{0, 2}, {2, 6}}},
      {true, 0, 3, 2, 5, {{0, 3}, {1, 4}, {2, 5}}, {{0, 2}, {1, 6}, {2, 9}}},
      {true, 0, 5, 2, 3, {}, {{0, 3}, {0, 5}, {1, 4}, {2, 3}}},
  };
  for (const auto& c : cases) {
    Select(*e, c.l0, c.c0, c.l1, c.c1, c.rect);
    for (auto [l, col] : c.in) EXPECT_TRUE(e->InSelection(l, col)) << l << "," << col;
    for (auto [l, col] : c.out) EXPECT_FALSE(e->InSelection(l, col)) << l << "," << col;
  }
  e->SelectMode(false);
  EXPECT_FALSE(e->InSelection(1, 1));
}

TEST_F(EditorSelection, CopyPutsNoLeadingBreaksOnTheClipboard) {
  auto e = Make("abc\n\nxyz");
  Select(*e, 0, 5, 2, 1, false);
  e->CopySelection();
  EXPECT_EQ(board, "xy");
  ASSERT_EQ(e->CutBuffer.size(), 3u);
  EXPECT_TRUE(e->CutBuffer[0].Runes.empty());
  EXPECT_EQ(e->CutBuffer[2].String(), "xy");

  // A copy above the limit stays in the cut buffer.
  settings::ClipboardLimit = 1;
  board.clear();
  e->CopySelection();
  EXPECT_TRUE(board.empty());
}

TEST_F(EditorSelection, DeleteJoinsTheEnds) {
  auto e = Make("abcdef\n123\nuvwxyz");
  Select(*e, 0, 2, 2, 2, false);
  e->DelSelection();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"abxyz"});
  EXPECT_EQ(e->Line, 0);
  EXPECT_EQ(e->Column, 2);
  // A single Undo has to bring back the cut text, the removed line and the join together.
  e->Undo();
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"abcdef", "123", "uvwxyz"}));
}

TEST_F(EditorSelection, PasteInsertsLinesAtTheCursor) {
  struct Case {
    std::string text, clip;
    int64_t line, column;
    bool overwrite;
    std::vector<std::string> lines;
    int64_t endLine, endColumn;
  };
  // A trailing break in the clipboard moves the cursor to column 0 of a new line, in front of the
  // old tail. The last case holds the curly quotes U+2019 and U+201D, which arrive as a plain
  // apostrophe and a plain double quote.
  const std::vector<Case> cases = {
      {"ab", "x\ny", 0, 2, false, {"abx", "y"}, 1, 1},
      {"ab", "x\r\ny\n", 0, 1, false, {"ax", "y", "b"}, 2, 0},
      {"abcd", "XY", 0, 1, true, {"aXYd"}, 0, 3},
      {"ab", "\xE2\x80\x99q\xE2\x80\x9D", 0, 0, false, {"'q\"ab"}, 0, 3},
  };
  for (const auto& c : cases) {
    auto e = Make(c.text);
    board = c.clip;
    e->Line = c.line;
    e->Column = c.column;
    e->Overwrite = c.overwrite;
    e->Paste();
    EXPECT_EQ(Lines(*e), c.lines) << c.clip;
    EXPECT_EQ(e->Line, c.endLine) << c.clip;
    EXPECT_EQ(e->Column, c.endColumn) << c.clip;
    EXPECT_FALSE(e->Pasting);
    EXPECT_FALSE(e->UndoIgnore);
  }
}

TEST_F(EditorSelection, PasteKeepsTheColoursOfUntouchedLines) {
  const std::string red = "\xEE\x84\x84r\xEE\x84\x8F";  // U+E104 r U+E10F
  auto e = Make(red + "\nplain");
  board = "zz";
  e->Line = 1;
  e->Column = 0;
  e->Paste();
  EXPECT_EQ(e->Content[0].String(), red);
  EXPECT_EQ(e->Content[1].String(), "zzplain");
  // The pasted line keeps its own colours around the new text.
  e->Line = 0;
  // Column 1 is just after "r", because colour codes take up no column. The character in front of
  // the pasted text must keep its colour 4.
  e->Column = 1;
  e->Paste();
  EXPECT_EQ(e->ProcessHighlight(0, e->Content[0]).Colour.Runes[0], 4);
}

TEST_F(EditorSelection, PasteOfAnOversizedClipboardInsertsNothing) {
  auto e = Make("ab");
  board = std::string(100, 'x');
  // The clipboard holds 100 bytes against a limit of 10, and not even the first 10 may be
  // inserted.
  settings::ClipboardLimit = 10;
  e->Paste();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"ab"});
}

TEST_F(EditorSelection, PasteFancyHonoursColourCodes) {
  auto e = Make("");
  board = "\xEE\x84\x84r\nb";
  e->PasteFancy();
  ASSERT_EQ(e->Content.size(), 2u);
  EXPECT_EQ(e->ProcessHighlight(0, e->Content[0]).Colour.Runes[0], 4);
  EXPECT_EQ(e->Content[1].String(), "b");
}

TEST_F(EditorSelection, SearchFindsTheNextOccurrenceWithoutCase) {
  auto e = Make("abc abc\nxx ABC");
  for (const std::string term : {"abc", "ABC"}) {
    e->Line = 0;
    e->Column = 0;
    EXPECT_EQ(e->SearchForward(term), (std::pair<int64_t, int64_t>{0, 4})) << term;
  }
  e->Column = 4;
  EXPECT_EQ(e->SearchForward(""), (std::pair<int64_t, int64_t>{1, 3}));
  e->Line = 1;
  e->Column = 3;
  EXPECT_EQ(e->SearchForward(""), (std::pair<int64_t, int64_t>{-1, -1}));
  // Unicode lower case: É finds é.
  auto u = Make("x \xC3\xA9t\xC3\xA9");
  // The result 2 counts characters, not bytes.
  EXPECT_EQ(u->SearchForward("\xC3\x89T"), (std::pair<int64_t, int64_t>{0, 2}));
}

TEST_F(EditorSelection, ReplaceAllEndsAndTakesTheFirstCharacter) {
  auto e = Make("ab xab\nab");
  e->ReplaceAll("ab", "abab");
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"abab xabab", "abab"}));
  // With an empty replacement the scan goes on at the same column, where the following text has
  // moved up, so no match is missed.
  e->ReplaceAll("a", "");
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"bb xbb", "bb"}));
}

TEST_F(EditorSelection, PrefixStartAndLineCounting) {
  auto e = Make("alpha\nbeta\nBravo\nc\nbx");
  RuneString b;
  b.Append("b");
  EXPECT_TRUE(e->FindNextPrefix(b));
  EXPECT_EQ(e->Line, 1);
  EXPECT_TRUE(e->FindNextPrefix(b));
  EXPECT_EQ(e->Line, 2);
  e->FindNextStart(1, 'X');
  EXPECT_EQ(e->Line, 4);
  EXPECT_EQ(e->CountLinesToTop("^b"), 1);
  EXPECT_EQ(e->CountLinesToTop("(?i)^b"), 2);
  EXPECT_EQ(e->CountLinesToTop("("), 0);
}

}  // namespace selection_test
}  // namespace gq::editor
