/*
 * Checks token colours, the indent and closing line added after Return, and re-indentation, with
 * an editor that is never run as a loop. The fixture fills the driver's command table, and each
 * test binds a highlighter to an editor built on the console slot. Some tests call the highlighter
 * directly. The Return test installs its callbacks first and then feeds keypresses, so the editor
 * itself has to reach them.
 */
#include "core/dialect/logo/prims/edit/logo_highlight.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/editor/core_edit.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"

namespace gq::logo {
namespace highlight_test {

using apple2helpers::testsupport::ConsoleTest;
using runestring::RuneString;

// The commands go into the table in SetUp, before a test builds its highlighter, because colouring
// and indenting both look words up through the driver.
class LogoEditing : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The flag says whether the primitive outputs, and the colour follows it: "fd" without output
    // is expected in 9, while "plus", registered with output in the colour test, is expected in
    // 11.
    for (auto [name, output] : std::vector<std::pair<std::string, bool>>{{"fd", false},
                                                                         {"sum", true},
                                                                         {"repeat", false},
                                                                         {"to", false},
                                                                         {"end", false},
                                                                         {"if", false},
                                                                         {"pr", false}}) {
      d->CommandTable.Set(name, testsupport::SpecOf(name, output));
    }
  }
  // Run is never called here, so size, auto-indent and insert colour are set by hand.
  std::unique_ptr<editor::CoreEdit> Edit(const std::string& text) {
    auto e = editor::NewCoreEdit(*slot, "T", text, true, false);
    e->Width = 100;
    e->Height = 20;
    e->AutoIndent = true;
    e->InsFGColor = 15;
    return e;
  }
  static std::vector<std::string> Lines(const editor::CoreEdit& e) {
    std::vector<std::string> out;
    for (size_t i = 0; i < e.Content.size(); ++i) out.push_back(e.Content[i].String());
    return out;
  }
  // Goes through runes rather than bytes, so a character of several bytes arrives as one keypress.
  static void Type(editor::CoreEdit& e, const std::string& text) {
    RuneString r;
    r.Append(text);
    for (int32_t ch : r.Runes) e.OnEditorKeypress(static_cast<uint32_t>(ch));
  }

  testsupport::TestDriver d;
};

TEST_F(LogoEditing, TokensTakeTheirColours) {
  ASSERT_TRUE(StoreProc(*d.d, "square", {}, {"fd 1"}));
  ASSERT_TRUE(StoreProc(*d.d, "sum", {}, {"fd 1"}));  // a procedure over a primitive's name
  ASSERT_TRUE(StoreProc(*d.d, "walk", {}, {"fd 1"}));
  d->CommandTable.Set("plus", testsupport::SpecOf("plus", true));
  auto e = Edit("");
  LogoHighlighter h(*d.d, *e);
  struct Case {
    std::string line;
    std::string word;
    int32_t colour;
  };
  // "sum" is both a primitive with output and a stored procedure; 6 rather than 11 shows that the
  // procedure wins. "repeat" and "if" have colours of their own, though they are registered just
  // like "fd".
  const std::vector<Case> cases = {
      {"fd 10", "fd", 9},
      {"print plus 1 2", "plus", 11},
      {"square", "square", 6},
      {"sum 1 2", "sum", 6},
      {"fd :size", ":size", 14},
      {"pr \"word", "\"word", 13},
      {"fd 1 ; note", "; note", 5},
      {"fd 42", "42", 7},
      {"fd 3.5", "3.5", 7},
      {"repeat 4 [fd 1]", "[", 15},
      {"repeat 4 [fd 1]", "repeat", 10},
      {"if 1 [fd 1]", "if", 12},
      {"bob:walk", "bob:walk", 6},
      {"fd 1 + 2", "+", 1},
      {"unknown", "unknown", 15},
  };
  for (const auto& c : cases) {
    RuneString line;
    line.Append(c.line);
    const control::HRec rec = h.ProcessHighlight(0, line);
    // This is a byte offset used as a rune index, which holds only while the case lines are plain
    // ASCII. In "repeat 4 [fd 1]" the bracket is found at 9, and Runes[9] is checked.
    const auto at = c.line.find(c.word);
    ASSERT_NE(at, std::string::npos);
    for (size_t i = at; i < at + c.word.size(); ++i) {
      EXPECT_EQ(rec.Colour.Runes[i], c.colour) << c.line << " at " << i;
    }
    // Splitting a line into text and colours must lose nothing, so putting the record together
    // again has to give the same line.
    EXPECT_EQ(h.Recombine(0, rec), line);
  }
}

TEST_F(LogoEditing, AnUnmatchedCharacterLeavesTheRestPlain) {
  auto e = Edit("");
  LogoHighlighter h(*d.d, *e);
  RuneString line;
  // The two escaped bytes make one rune, at index 5. The second "fd" at index 7 would be 9 in a
  // normal line, but must stay 15 here.
  line.Append("fd 1 \xC2\x85 fd 2");
  const control::HRec rec = h.ProcessHighlight(0, line);
  EXPECT_EQ(rec.Data, line);
  EXPECT_EQ(rec.Colour.Runes[0], 9);
  for (size_t i = 5; i < rec.Colour.Runes.size(); ++i) EXPECT_EQ(rec.Colour.Runes[i], 15) << i;
}

TEST_F(LogoEditing, ReturnIndentsAndCloses) {
  struct Case {
    std::string typed;
    std::vector<std::string> lines;
    int64_t line, column;
  };
  const std::vector<Case> cases = {
      {"to square", {"to square", "  ", "end"}, 1, 2},
      {"TO SQUARE", {"TO SQUARE", "  ", "END"}, 1, 2},
      {"repeat 4 [", {"repeat 4 [", "  ", "]"}, 1, 2},
      {"fd 1", {"fd 1", ""}, 1, 0},
  };
  for (const auto& c : cases) {
    auto e = Edit("");
    LogoHighlighter h(*d.d, *e);
    h.Install();
    Type(*e, c.typed);
    e->OnEditorKeypress(13);
    EXPECT_EQ(Lines(*e), c.lines) << c.typed;
    EXPECT_EQ(e->Line, c.line) << c.typed;
    EXPECT_EQ(e->Column, c.column) << c.typed;
  }
  // A paste adds no closing line.
  auto e = Edit("");
  LogoHighlighter h(*d.d, *e);
  h.Install();
  e->Pasting = true;
  Type(*e, "to tri");
  e->CursorCarriageReturn();
  e->Pasting = false;
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"to tri", "  "}));
}

TEST_F(LogoEditing, IndentLevels) {
  // "to" sets level 1, so "repeat" gets 2 spaces; its bracket raises the level to 2, so "fd 1"
  // gets 4. The "]" comes first on its line and moves that line itself back to 2, and "end" sits
  // at the margin.
  const auto lines = indentLogo(*d.d, {"to a", "repeat 2 [", "fd 1", "]", "end"});
  const std::vector<size_t> want = {0, 2, 4, 2, 0};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find_first_not_of(' '), want[i]) << lines[i];
  }
  EXPECT_EQ(spacesForIndentLevel(-1), "");
  EXPECT_EQ(spacesForIndentLevel(0), "");
  EXPECT_EQ(spacesForIndentLevel(3), "      ");
  EXPECT_EQ(indent("   x y"), "   ");
  // From level 1 the brackets give 0, 1 and then 2. "to" discards the incoming 5 and sets 1, while
  // the quoted word in the third check is no "to" and leaves 5 alone.
  EXPECT_EQ(ModifyIndent(*d.d, "fd 1 ] [ [", 1), 2);
  EXPECT_EQ(ModifyIndent(*d.d, "to x", 5), 1);
  EXPECT_EQ(ModifyIndent(*d.d, "pr \"to", 5), 5);

  // Re-indenting the editor in place agrees with indentLogo and keeps the line count.
  auto e = Edit("to a\r\nrepeat 2 [\r\nfd 1\r\n]\r\nend\r\nfd 2 ]\r\nfd 3");
  LogoHighlighter h(*d.d, *e);
  h.UpdateIndents();
  // "fd 2 ]" closes a bracket that was never opened, so the two ways must also agree on the line
  // after it.
  auto expected = indentLogo(*d.d, {"to a", "repeat 2 [", "fd 1", "]", "end", "fd 2 ]", "fd 3"});
  EXPECT_EQ(Lines(*e), expected);
}

}  // namespace highlight_test
}  // namespace gq::logo
