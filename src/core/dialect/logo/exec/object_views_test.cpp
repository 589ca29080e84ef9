/*
 * Checks the text forms of hand-built tokens and the count of words to classify again. Most tests
 * run a table of tokens against exact strings, while the number test takes its expected text from
 * the number formatter itself. Only the counting test needs a driver, because shadowing depends on
 * stored procedures.
 */
#include "core/dialect/logo/exec/object_views.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/token_list.h"
#include "utils/numbers.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenPtr;
using types::TokenType;

// text becomes the token's Content, which is independent of the items in List. A test can give the
// two different texts to see which one a rendering reads. A null item is kept as an item.
TokenPtr ViewList(TokenType type, std::vector<TokenPtr> items, std::string text = "") {
  auto t = NewToken(type, text);
  t->List = types::NewTokenList();
  for (auto& i : items) t->List->Push(i);
  return t;
}
TokenPtr ViewWord(const std::string& s) { return NewToken(TokenType::IDENTIFIER, s); }

TEST(ObjectViews, RendersSourceAndPrintForms) {
  const auto nested = ViewList(
      TokenType::LIST,
      {ViewWord("a"), ViewList(TokenType::LIST, {ViewWord("b"), ViewWord("c")}), ViewWord("d")});
  const auto paren = ViewList(TokenType::EXPRESSIONLIST,
                              {ViewWord("x"), NewToken(TokenType::OPERATOR, "+"), ViewWord("1")});
  // Content and items differ on purpose. DumpObjectStruct walks the items and gives "{e}";
  // DumpObjectStructView writes the Content "{e}text", but only when the EVALLIST is the root, so
  // inside a list it is "[{e}]" again.
  const auto eval = ViewList(TokenType::EVALLIST, {ViewWord("e")}, "{e}text");
  const auto three = NewToken(TokenType::NUMBER, "3.000000");
  const auto tiny = NewToken(TokenType::NUMBER, "0.0000001");
  const auto half = NewToken(TokenType::NUMBER, "2.50");
  const auto third = NewToken(TokenType::NUMBER, "0.33333333333");
  const auto bars = ViewWord("|hello world|");
  struct Case {
    std::string name;
    TokenPtr token;
    std::string source, print, view;
  };
  const std::vector<Case> cases = {
      {"nested", nested, "[a [b c] d]", "a b c d", "[a [b c] d]"},
      {"paren", paren, "(x + 1)", "x + 1", "(x + 1)"},
      {"eval", eval, "{e}", "e", "{e}text"},
      {"eval inside", ViewList(TokenType::LIST, {eval}), "[{e}]", "e", "[{e}]"},
      {"empty", ViewList(TokenType::LIST, {}), "[]", "", "[]"},
      {"three", three, "3.000000", "3", "3.000000"},
      {"tiny", tiny, "0.0000001", "0", "0.0000001"},
      {"half", half, "2.50", "2.5", "2.50"},
      {"third", third, "0.33333333333", "0.333333", "0.33333333333"},
      {"bars", bars, "|hello world|", "hello world", "|hello world|"},
      {"nil", nullptr, "<nil>", "<nil>", "<nil>"},
      {"nil item", ViewList(TokenType::LIST, {nullptr}), "[<nil>]", "<nil>", "[<nil>]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DumpObjectStruct(c.token, false), c.source) << c.name;
    EXPECT_EQ(DumpObjectStruct(c.token, true), c.print) << c.name;
    EXPECT_EQ(DumpObjectStructView(c.token, false), c.view) << c.name;
  }
  // The buffer passed in is kept and the rendering is added after it, with no separator of its
  // own.
  EXPECT_EQ(DumpObjectStruct(ViewWord("b"), false, "a "), "a b");
}

TEST(ObjectViews, RunFormQuotesWordsOnly) {
  struct Case {
    TokenPtr token;
    bool print;
    std::string run;
  };
  // The quote mark goes only on a WORD given directly: inside a list the items take source form,
  // so "a" stays bare and 1.50 keeps its stored digits even though the same number alone prints as
  // 1.5. An EVALLIST writes its Content, "raw", and its item x does not appear.
  const std::vector<Case> cases = {
      {NewToken(TokenType::WORD, "hi"), false, "\"hi"},
      {NewToken(TokenType::WORD, "hi"), true, "hi"},
      {ViewList(TokenType::LIST,
                {NewToken(TokenType::WORD, "a"), NewToken(TokenType::NUMBER, "1.50")}),
       false, "[a 1.50]"},
      {ViewList(TokenType::LIST, {NewToken(TokenType::WORD, "a")}), true, "a"},
      {NewToken(TokenType::NUMBER, "1.50"), true, "1.5"},
      {ViewList(TokenType::EVALLIST, {ViewWord("x")}, "raw"), false, "raw"},
      {nullptr, false, "<nil>"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpObjectStructRun(c.token, c.print), c.run) << c.run;
}

// Numbers print as the number formatter writes them, whole numbers of every shape and the
// texts that only look like them alike, inside a list (the streamed view) and alone.
TEST(ObjectViews, PrintedNumbersTakeTheFormattersForms) {
  // Whole numbers take a shortcut that copies digits, and the rest go to the formatter; both must
  // agree. "-007" loses its zeros and becomes "-7", while "-0" and "-00" become "0" without the
  // minus. The 20-digit texts lie outside the int64_t range, so a shortcut that parsed them into
  // one would fail here. "-", "--1", "+5", "3." and the empty text must not be taken for whole
  // numbers.
  const std::vector<std::string> texts = {
      "0",
      "-0",
      "000",
      "-00",
      "7",
      "007",
      "-007",
      "123",
      "-123",
      "4000",
      "12345678901234567890",
      "-98765432109876543210",
      "-",
      "--1",
      "+5",
      "1.5",
      "-2.50",
      "3.",
      ".5",
      "1e3",
      "2E-2",
      "0.0000001",
      "-0.0000001",
      "12a",
      "0x1F",
      "1 2",
      "",
      "1.0000005",
  };
  for (const std::string& text : texts) {
    const std::string want = utils::StrToFloatStrAppleLogo(text);
    const auto number = NewToken(TokenType::NUMBER, text);
    EXPECT_EQ(DumpObjectStruct(number, true, ""), want) << text;
    std::string streamed;
    const std::atomic<bool> halt{false};
    // The list forces the token walk, since a plain number given alone can go to the sink without
    // one. Two copies also check the single space between items, which remains even when the
    // number's own text is empty.
    ASSERT_TRUE(StreamObjectStructView(ViewList(TokenType::LIST, {number, number}), true, halt,
                                       [&](std::string_view piece) {
                                         streamed.append(piece);
                                         return true;
                                       }));
    EXPECT_EQ(streamed, want + " " + want) << text;
  }
}

TEST(ObjectViews, DeepNestingRendersWithoutRecursion) {
  auto t = ViewWord("x");
  // Each level holds one item, so no spaces are written: 200000 opening marks, "x" and 200000
  // closing marks make 400001 characters. A recursive renderer would need a native frame per
  // level.
  for (int i = 0; i < 200000; ++i) t = ViewList(TokenType::LIST, {t});
  const std::string out = DumpObjectStruct(t, false);
  EXPECT_EQ(out.size(), 400001u);
  EXPECT_EQ(DumpObjectStruct(t, true), "x");
  // Destroying the chain is the token package's business; hand it back link by link.
  while (t && t->List && !t->List->Content.empty()) t = t->List->Content.front();
}

TEST(ObjectViews, CountsWordsToClassifyAgain) {
  testsupport::TestDriver d;
  // The store holds "fd" in lower case while the token says "FD", so the count of 1 below also
  // shows that names are matched without regard to case.
  ASSERT_TRUE(StoreProcForTurtle(*d.d, "libby", "fd", {}, {}));
  const auto fn = NewToken(TokenType::FUNCTION, "FD");
  const auto other = NewToken(TokenType::FUNCTION, "rt");
  const auto list =
      ViewList(TokenType::LIST, {ViewWord("x"), other, ViewList(TokenType::EXPRESSIONLIST, {fn})});
  EXPECT_EQ(CountUnresolvedInObject(*d.d, fn, 0), 1);
  // "rt" is not shadowed, so the starting count of 5 comes back unchanged.
  EXPECT_EQ(CountUnresolvedInObject(*d.d, other, 5), 5);
  // The unclassified x and the shadowed FD in the inner list count one each; rt adds nothing.
  EXPECT_EQ(CountUnresolvedInObject(*d.d, list, 0), 2);
  EXPECT_EQ(CountUnresolvedInObject(*d.d, NewToken(TokenType::NUMBER, "1"), 0), 0);
}

}  // namespace
}  // namespace gq::logo
