/*
 * Checks the text forms of numbers, the shape of the lists and the path, indent and integer
 * helpers. The expected texts are written out in full, so a change in rounding or notation shows
 * up here.
 */
#include "core/dialect/logo/exec/tokens.h"

#include <gtest/gtest.h>

#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenType;

TEST(LogoTokens, NumberTextForms) {
  struct Case {
    double value;
    std::string text;
  };
  // The cases sit on both sides of the switch in notation: 99999999999 has exponent 10 and stays
  // plain, 1e12 has exponent 12 and does not; -0.000123 has exponent -4 and stays plain, 0.00001
  // has -5 and does not.
  const std::vector<Case> cases = {
      {0.1, "0.1"},
      {100, "100"},
      {1.0 / 3, "0.333333333333"},
      {1e12, "1E+12"},
      {0.00001, "1E-05"},
      {2.5, "2.5"},
      {-0.000123, "-0.000123"},
      {1.5e14, "1.5E+14"},
      {99999999999, "99999999999"},
  };
  for (const auto& c : cases) {
    auto token = Float64Token(c.value);
    EXPECT_EQ(token->Type, TokenType::NUMBER);
    EXPECT_EQ(token->Content, c.text) << c.value;
  }
  EXPECT_EQ(Float32Token(2.5f)->Content, "2.5");
  EXPECT_EQ(IntToken(-42)->Content, "-42");
  EXPECT_EQ(IntToken(-42)->Type, TokenType::NUMBER);
}

TEST(LogoTokens, ListConstructors) {
  auto words = ListOfStrings({"a", "b"});
  EXPECT_EQ(words->Type, TokenType::LIST);
  ASSERT_EQ(words->List->Size(), 2);
  EXPECT_EQ(words->List->Get(1)->Type, TokenType::IDENTIFIER);
  EXPECT_EQ(ListOfInts({1, 2})->List->Get(1)->Content, "2");
  EXPECT_EQ(ListOfFloat64s({0.5})->List->Get(0)->Content, "0.5");

  auto source = types::NewToken(TokenType::IDENTIFIER, "x");
  auto copied = ListOfTokens({source});
  // This compares pointers: the list must hold another token with the same content, not the source
  // itself.
  EXPECT_NE(copied->List->Get(0), source);
  EXPECT_EQ(copied->List->Get(0)->Content, "x");
  EXPECT_EQ(ExprOfTokens({source})->Type, TokenType::EXPRESSIONLIST);

  // Four bytes but three code points, since C3 A9 is one two-byte sequence; the middle token must
  // keep both bytes.
  auto chars = ListFromString("a\xc3\xa9z");
  ASSERT_EQ(chars->List->Size(), 3);
  EXPECT_EQ(chars->List->Get(1)->Content, "\xc3\xa9");
  EXPECT_EQ(ListFromString("")->List->Size(), 0);
}

TEST(LogoTokens, IntsFromStringsFollowThePrefixAndClamp) {
  // "010" is octal and gives 8, "abc" gives 0, and the two eleven-digit numbers land on the 32-bit
  // limits.
  EXPECT_EQ(IntsFromStrings({"10", "0x10", "010", "abc", "99999999999", "-99999999999", "-7"}),
            (std::vector<int64_t>{10, 16, 8, 0, 2147483647, -2147483648LL, -7}));
}

TEST(LogoTokens, PathsAndIndent) {
  EXPECT_EQ(PathHelper("/data/", "a.png"), "/data/a.png");
  EXPECT_EQ(PathHelper("/data", "/x.png"), "/x.png");
  EXPECT_EQ(PathHelper("", "a.png"), "a.png");
  EXPECT_EQ(Indent(2, 3, "x"), "      x");
}

TEST(LogoTokens, ProcTokenListsArgumentsThenStatements) {
  types::LogoProc proc;
  proc.Arguments = {"x", "y"};
  for (const char* word : {"fd", "rt"}) {
    auto line = std::make_shared<types::LogoLine>();
    auto stmt = types::NewTokenList();
    stmt->Push(types::NewToken(TokenType::IDENTIFIER, word));
    line->Statements.push_back(stmt);
    proc.Lines.push_back(line);
  }
  auto token = ProcToken(proc);
  // One list of arguments and one list for each of the two statements make three, so index 2 is
  // the statement of the second line.
  ASSERT_EQ(token->List->Size(), 3);
  EXPECT_EQ(types::AsString(token->List->Get(0)->List), "x y");
  EXPECT_EQ(token->List->Get(2)->List->Get(0)->Content, "rt");
}

}  // namespace
}  // namespace gq::logo
