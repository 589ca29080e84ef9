/*
 * Tests the editing core on a console fixture: an editor is built from a string, driven with
 * cursor and edit calls, and its stored lines, cursor and history are compared with expected
 * values. Width and Height are set by hand where a test needs them, because the run loop is not
 * started and the window follows the cursor by those two fields. The last test leaves the editor
 * out and checks that copies of the line store stay independent.
 */
#include <gtest/gtest.h>

#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/settings.h"

namespace gq::editor {
namespace {

using apple2helpers::testsupport::ConsoleTest;

// Builds a line from exact rune values, for colour codes that are easier to give as numbers.
RuneString R(std::initializer_list<int32_t> runes) {
  return RuneString{std::vector<int32_t>(runes)};
}
RuneString S(const std::string& text) {
  RuneString r;
  r.Append(text);
  return r;
}

// Takes the stored lines undecoded, so stray colour codes would show up in a comparison.
std::vector<std::string> Lines(const CoreEdit& e) {
  std::vector<std::string> out;
  for (size_t i = 0; i < e.Content.size(); ++i) out.push_back(e.Content[i].String());
  return out;
}

class EditorBuffer : public ConsoleTest {
 protected:
  // The settings are shared by the whole process, so a test that changes them would otherwise
  // affect the next one.
  void TearDown() override {
    settings::HighContrastUI = false;
    settings::EditUndoLimit = 1000;
    ConsoleTest::TearDown();
  }
  std::unique_ptr<CoreEdit> Make(const std::string& text) {
    auto e = NewCoreEdit(*slot, "T", text, true, false);
    e->InsFGColor = 15;  // as Run sets it
    return e;
  }
};

TEST_F(EditorBuffer, SetTextSplitsAtEveryLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  auto e = Make("");
  for (const auto& c : cases) {
    e->SetText(c.text);
    EXPECT_EQ(Lines(*e), c.lines) << c.text;
  }
  // The CR follows a 6, so it stays in the line.
  e->SetText(std::string("a\x06\rb"));
  ASSERT_EQ(e->Content.size(), 1u);
  EXPECT_EQ(e->Content[0], R({'a', 6, 13, 'b'}));
  // The value after 6 is the foreground part; b shows with it.
  const HRec rec = e->ProcessHighlight(0, e->Content[0]);
  EXPECT_EQ(rec.Data, S("ab"));
  EXPECT_EQ(rec.Colour.Runes[1], 13);
}

TEST_F(EditorBuffer, GetTextJoinsWithCrLf) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  // Leading blank lines leave no trace in the text; a blank line in between does.
  const std::vector<Case> cases = {{{"a", "b"}, "a\r\nb"},
                                   {{"a", "", "b"}, "a\r\n\r\nb"},
                                   {{"", "b"}, "b"},
                                   {{"", "", "x"}, "x"}};
  auto e = Make("");
  for (const auto& c : cases) {
    std::vector<RuneString> lines;
    for (const auto& l : c.lines) lines.push_back(S(l));
    e->Content = TextLines(lines);
    EXPECT_EQ(e->GetText(), c.text);
  }
}

TEST_F(EditorBuffer, ColourCodesDecodeAndEncode) {
  auto e = Make("x");
  const HRec rec = e->ProcessHighlight(0, R({57604, 'x'}));
  EXPECT_EQ(rec.Data, S("x"));
  EXPECT_EQ(rec.Colour, R({4}));
  EXPECT_EQ(e->Recombine(0, rec), R({57604, 'x', 57615}));
  // White on black stays bare.
  EXPECT_EQ(e->Recombine(0, HRec{S("ab"), R({15, 15})}), S("ab"));
  // Background, shade and inverse all come back.
  const HRec rich{S("y"), R({3 | (5 << 4) | 256 | (2 << 16)})};
  // Foreground 3, background 5, inverse and shade 2 pack to 3 + 80 + 256 + 131072 = 131411.
  EXPECT_EQ(e->ProcessHighlight(0, e->Recombine(0, rich)).Colour, rich.Colour);

  settings::HighContrastUI = true;
  const HRec hc = e->ProcessHighlight(0, R({57604, 57618, 'x'}));
  // The codes ask for 4 on 2 and get 0 on 15, which packs to 240.
  EXPECT_EQ(hc.Colour, R({0 | (15 << 4)}));
}

TEST_F(EditorBuffer, CursorStepsAndPadding) {
  auto e = Make("ab");
  e->Width = 100;
  for (int i = 0; i < 2000; ++i) e->CursorRight();
  EXPECT_EQ(e->Column, kMaxColumn);
  e->GotoColumn(0);
  EXPECT_EQ(e->Column, 0);
  // Two columns beyond the text, so two spaces are padded in, with attribute 15.
  e->Column = 4;
  e->CursorInsertChar('z');
  const HRec rec = e->ProcessHighlight(0, e->Content[0]);
  EXPECT_EQ(rec.Data, S("ab  z"));
  EXPECT_EQ(rec.Colour.Runes[2], 15);
  EXPECT_EQ(e->Column, 5);

  // Backspace at the very start changes nothing, Changed included.
  e->Changed = false;
  e->Line = 0;
  e->Column = 0;
  e->CursorBackspace();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"ab  z"});
  EXPECT_FALSE(e->Changed);
  // Beyond the end it only moves left.
  e->Column = 7;
  e->CursorBackspace();
  EXPECT_EQ(e->Column, 6);
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"ab  z"});
}

TEST_F(EditorBuffer, StepLoopsEndWhenAStepCannotMove) {
  auto e = Make("a\nb");
  e->Width = 100;
  e->GotoLine(-5);
  EXPECT_EQ(e->Line, 0);
  e->GotoLine(1000);
  EXPECT_EQ(e->Line, 1);
  // Ten rows cannot scroll over two lines, so steps can fail at once here. The check is that the
  // calls return at all: a loop that ignored a failed step would hang.
  e->CursorScrollWindow = true;
  e->Height = 10;
  e->GotoLine(1);
  e->GotoColumn(5000);
  e->CursorEnd();
  SUCCEED();
}

TEST_F(EditorBuffer, ReturnSplitsAndIndents) {
  auto e = Make("  abc");
  e->AutoIndent = true;
  e->Width = 100;
  e->Height = 20;
  // Column 3 lies behind the a. The rest, bc, gets the two spaces of the old line, and the cursor
  // stops after them.
  e->Column = 3;
  e->CursorCarriageReturn();
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"  a", "  bc"}));
  EXPECT_EQ(e->Line, 1);
  EXPECT_EQ(e->Column, 2);
  EXPECT_TRUE(e->Changed);
  // One snapshot before the split: undo gives back the whole line.
  e->Undo();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"  abc"});

  EXPECT_EQ(e->GetIndentLevel(0, S("   ")), 2);
  EXPECT_EQ(e->GetIndentLevel(0, S("")), 0);
  EXPECT_EQ(e->GetIndentLevel(0, S("  x")), 2);
}

TEST_F(EditorBuffer, BackspaceJoinsLines) {
  auto e = Make("ab\ncd");
  e->Width = 100;
  e->Height = 20;
  e->Line = 1;
  e->CursorBackspace();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"abcd"});
  EXPECT_EQ(e->Line, 0);
  EXPECT_EQ(e->Column, 2);
}

TEST_F(EditorBuffer, UndoAndRedoStepThroughTheHistory) {
  auto e = Make("");
  e->Width = 100;
  e->CursorInsertChar('a');
  e->CursorInsertChar('b');
  e->Undo();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"a"});
  e->Undo();
  // The first insert added the blank line before taking its snapshot, so undo ends at one blank
  // line and not at none.
  EXPECT_EQ(Lines(*e), std::vector<std::string>{""});
  e->Redo();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"a"});
  // Two edits left two entries, and the second is the last that Redo can reach.
  e->Redo();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"a"});
}

TEST_F(EditorBuffer, UndoHistoryIsCappedAndSharesLines) {
  settings::EditUndoLimit = 5;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  auto e = Make(text);
  e->Width = 100;
  for (int i = 0; i < 20; ++i) e->CursorInsertChar('x');
  EXPECT_EQ(e->UndoBuffer.size(), 5u);
  EXPECT_EQ(e->UndoPointer, 5);
  // Snapshots hold their own state: later edits never reach them.
  e->Undo();
  // The newest entry was taken before the twentieth insert, so it holds nineteen.
  EXPECT_EQ(e->Content[0].String(), std::string(19, 'x') + "line 0");
  EXPECT_EQ(e->Content[999].String(), "line 999");
}

TEST_F(EditorBuffer, CutAndUncutGatherLines) {
  auto e = Make("a\nb\nc");
  e->Width = 100;
  e->Height = 20;
  e->CutLine();
  e->CutLine();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{"c"});
  ASSERT_EQ(e->CutBuffer.size(), 2u);
  e->UncutLines();
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"a", "b", "c"}));
  // Uncutting keeps the buffer, so it can be repeated.
  e->UncutLines();
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"a", "b", "a", "b", "c"}));
}

TEST_F(EditorBuffer, DeletingTheLastLineMovesTheCursorOntoTheNewLast) {
  auto e = Make("a\nb");
  e->Width = 100;
  e->Height = 20;
  e->Line = 1;
  e->DeleteCurrentLine();
  EXPECT_EQ(e->Line, 0);
  e->CursorEnd();
  EXPECT_EQ(e->Column, 1);
  // The one line left is replaced by a blank one, not removed.
  e->DeleteCurrentLine();
  EXPECT_EQ(Lines(*e), std::vector<std::string>{""});
}

TEST_F(EditorBuffer, WordSteps) {
  auto e = Make("ab  cd ef");
  e->Width = 100;
  EXPECT_TRUE(e->WordRight());
  EXPECT_EQ(e->Column, 2);
  EXPECT_TRUE(e->WordRight());
  EXPECT_EQ(e->Column, 6);
  EXPECT_TRUE(e->WordLeft());
  EXPECT_EQ(e->Column, 4);
  e->Column = 20;
  // Beyond the text there is no word to find; WordLeft goes home and still returns false.
  EXPECT_FALSE(e->WordRight());
  EXPECT_FALSE(e->WordLeft());
  EXPECT_EQ(e->Column, 0);
}

TEST(TextLinesTest, EditsKeepCopiesApart) {
  std::vector<RuneString> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(S(std::to_string(i)));
  control::TextLines doc(lines);
  const control::TextLines copy = doc;
  doc.Set(10, S("ten"));
  doc.Insert(0, S("first"));
  // After the insert at 0, index 300 holds the old last line, "299", so "298" becomes the last.
  doc.Erase(300);
  for (int i = 0; i < 200; ++i) doc.Insert(150, S("x"));
  ASSERT_EQ(copy.size(), 300u);
  EXPECT_EQ(copy[10].String(), "10");
  EXPECT_EQ(copy[299].String(), "299");
  // 300 lines, one in, one out, then 200 in.
  EXPECT_EQ(doc.size(), 500u);
  EXPECT_EQ(doc[0].String(), "first");
  EXPECT_EQ(doc[11].String(), "ten");
  EXPECT_EQ(doc[499].String(), "298");
  EXPECT_EQ(doc[150].String(), "x");
}

}  // namespace
}  // namespace gq::editor
