#include "core/dialect/logo/logo_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/parcel/lexer.h"

namespace gq::logo {
namespace {

// The matches of the full Logo grammar as "label:text" joined by blanks, then the error if any.
std::string Lex(const parcel::Lexer& lexer, const std::string& text) {
  auto result = lexer.Tokenize(text);
  std::string out;
  for (const auto& m : result.Matches) {
    if (!out.empty()) out += ' ';
    out += m.Label() + ":" + m.Content;
  }
  if (result.Err) out += " !" + result.Err->Message;
  return out;
}

TEST(LogoGrammar, LoadsAndLexesTheExamples) {
  auto lexer = parcel::NewLexer(nullptr);
  auto loaded = lexer->LoadString(logoSpec);
  ASSERT_TRUE(loaded) << loaded.error().Message;
  // The hex token reads as "[$][A-Fa-f]|[0-9]+": no parentheses were added around the reference.
  EXPECT_EQ(lexer->GetToken("hex")->p.Content, "(?i)[$][A-Fa-f]|[0-9]+");
  EXPECT_EQ(lexer->Rules().size(), 0u);

  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"fd 10", "identifier:fd whitespace:  int:10"},
      {"FD 10", "identifier:FD whitespace:  int:10"},
      {"3-1", "int:3 int:-1"},
      {"3 -1", "int:3 whitespace:  int:-1"},
      {":x-1", "varref::x int:-1"},
      {"x-1", "identifier:x int:-1"},
      {"2*-1", "int:2 muldiv:* int:-1"},
      {"[-1]", "blockbeg:[ int:-1 blockend:]"},
      {"-{1}-", "rblockbeg:-{ int:1 rblockend:}-"},
      {"{1 + 2}", "eblockbeg:{ int:1 whitespace:  addsub:+ whitespace:  int:2 eblockend:}"},
      {"repeat 4 [fd 10 rt 90]",
       "identifier:repeat whitespace:  int:4 whitespace:  blockbeg:[ identifier:fd whitespace:  "
       "int:10 whitespace:  identifier:rt whitespace:  int:90 blockend:]"},
      {"(1 + 2)", "listbeg:( int:1 whitespace:  addsub:+ whitespace:  int:2 listend:)"},
      // $A: hex and symbols both take two characters, hex is the earlier line.
      {"$A ", "hex:$A whitespace: "},
      // $FF: symbols takes all three characters.
      {"$FF", "symbols:$FF"},
      {"1.5e3", "float:1.5e3"},
      {".5", "float:.5"},
      {"\"a\\b", "string:\"a\\b"},
      {"|hello world|", "longstring:|hello world|"},
      {":= = <= <> != == < >",
       "hardassign::= whitespace:  assign:= whitespace:  equalto:<= whitespace:  equalto:<> "
       "whitespace:  equalto:!= whitespace:  comparison:== whitespace:  comparison:< whitespace:  "
       "comparison:>"},
      {"print 1 ; note", "identifier:print whitespace:  int:1 whitespace:  comment:; note"},
      {"% ^ ~ /", "modops:% whitespace:  modops:^ whitespace:  modops:~ whitespace:  muldiv:/"},
      {"`", "identifier:`"},
      {"\xd0\x96\xd0\xb8", "graphics:\xd0\x96\xd0\xb8"},
      {"\"\xd0\x96", "string:\"\xd0\x96"},
      {"verire:square", "symbols:verire:square"},
      {"@fd", "symbols:@fd"},
      // The accented e matches nothing: the string stops before it; the error counts bytes.
      {"print \"caf\xc3\xa9", "identifier:print whitespace:  string:\"caf !unrecognized token at pos 10"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(*lexer, c.text), c.want) << c.text;
}

}  // namespace
}  // namespace gq::logo
