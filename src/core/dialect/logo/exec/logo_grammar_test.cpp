#include "core/dialect/logo/exec/logo_grammar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dialect/parcel/lexer.h"
#include "core/dialect/parcel/lexer_tables.h"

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
      {"1e+5", "float:1e+5"},
      {"-2E-10", "float:-2E-10"},
      {"12e", "symbols:12e"},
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
      // Characters past ASCII are word characters, up to code points past U+FFFF.
      {"print \"w\xc3\xb6rld_\xc3\xa9_x",
       "identifier:print whitespace:  string:\"w\xc3\xb6rld_\xc3\xa9_x"},
      {"\"\xe2\x88\x91\xf0\x9d\x84\x9e\xd0\x96", "string:\"\xe2\x88\x91\xf0\x9d\x84\x9e\xd0\x96"},
      {"gr\xc3\xbc\xc3\x9f"
       "e 1",
       "identifier:gr\xc3\xbc\xc3\x9f"
       "e whitespace:  int:1"},
      {":w\xc3\xb6rld", "varref::w\xc3\xb6rld"},
      {"\xc3\xa9 \xe2\x88\x91", "identifier:\xc3\xa9 whitespace:  identifier:\xe2\x88\x91"},
      {"\xf0\x9d\x84\x9e"
       "2",
       "identifier:\xf0\x9d\x84\x9e"
       "2"},
      {"1\xc3\xa9", "symbols:1\xc3\xa9"},
      // A control character matches nothing: the string stops before it; the error counts bytes.
      {"print \"caf\xc3\xa9\x01",
       "identifier:print whitespace:  string:\"caf\xc3\xa9 !unrecognized token at pos 12"},
      {"\xc2\x85", " !unrecognized token at pos 0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(*lexer, c.text), c.want) << c.text;
}

// The longest match tries only the tokens that can start with the byte at the position; at every
// position of many mixed texts it must agree with trying every token.
TEST(LogoGrammar, LongestMatchAgreesWithTryingEveryToken) {
  auto lexer = parcel::NewLexer(nullptr);
  ASSERT_TRUE(lexer->LoadString(logoSpec));
  std::vector<std::string> pieces = {
      "fd",   "FD", " ",   "\t", "10", "-1", "1.5e3", ".5", "$A",
      "$ff",  ":x", "\"a", "\\", "|",  "[",  "]",     "(",  ")",
      "{",    "}",  "-{",  "}-", "+",  "-",  "*",     "/",  "=",
      "<",    ">",  "<=",  ":=", "!",  "`",  ";",     "#",  "@",
      "~",    "^",  "%",   "&",  "?",  ",",  "'",     "é",  "\xE2\x84\xAA",
      "\xFF", "k",  "t1:", "_"};
  // Words past ASCII: two, three and four bytes, the graphics token's own, a control character.
  pieces.insert(pieces.end(), {"\xC3\xB6", "\xE2\x88\x91", "\xF0\x9D\x84\x9E", "\xD0\x96",
                               "\xC2\xA0", "\xC2\x85", "\x01"});
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < n; ++i) text += pieces[next() % pieces.size()];
    for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()); ++pos) {
      auto all = lexer->TokenMatches(text, pos, true, true);
      const parcel::TokenMatchResult* want = nullptr;
      for (const auto& m : all) {
        if (!want || m.Length > want->Length) want = &m;
      }
      parcel::TokenMatchResult got;
      const bool found = lexer->GetLongestTokenMatch(text, pos, true, got);
      const bool expected = want && want->Length > 0;
      ASSERT_EQ(found, expected) << text << " at " << pos;
      if (!found) continue;
      EXPECT_EQ(got.Label(), want->Label()) << text << " at " << pos;
      EXPECT_EQ(got.Content, want->Content) << text << " at " << pos;
      EXPECT_EQ(got.End, want->End) << text << " at " << pos;
    }
  }
}

// The tables made when the program was built are the ones a load of the text builds now, and
// load into the same lexer: a change to the text or to how tables are built cannot leave them
// behind.
TEST(LogoGrammar, BuiltTablesAreTheOnesTheTextLoads) {
  parcel::Lexer fromText(nullptr);
  ASSERT_TRUE(fromText.LoadString(logoSpec));
  parcel::Lexer fromTables(nullptr);
  fromTables.LoadTables(logoTables);
  const parcel::TablesSource names{"", "gq::logo", "logoTables", ""};
  const std::string built = parcel::WriteLexerTables(fromText, names);
  EXPECT_EQ(parcel::WriteLexerTables(fromTables, names), built);
  ASSERT_EQ(fromTables.Tokens().size(), fromText.Tokens().size());
  for (size_t i = 0; i < fromText.Tokens().size(); ++i) {
    EXPECT_EQ(fromTables.Tokens()[i]->Label, fromText.Tokens()[i]->Label);
    EXPECT_EQ(fromTables.Tokens()[i]->p.Content, fromText.Tokens()[i]->p.Content);
  }
  EXPECT_EQ(fromTables.GetToken("hex")->p.Content, "(?i)[$][A-Fa-f]|[0-9]+");
  // Every token has a table, and all of them run as one.
  for (const auto& token : logoTables.Tokens) EXPECT_TRUE(token.Tabled) << token.Label;
  EXPECT_TRUE(logoTables.Combined);
}

// The shared grammar leaves its expressions to their first use, and the built tables leave all of
// them; on mixed texts every match, in every mode, is the one the grammar compiled at load gives.
TEST(LogoGrammar, CompilingOnFirstUseAgreesWithCompilingAtLoad) {
  auto now = parcel::NewLexer(nullptr);
  ASSERT_TRUE(now->LoadString(logoSpec));
  parcel::Lexer deferred(nullptr);
  deferred.LoadStringLater(logoSpec, parcel::Lexer::Compiling::OnFirstUse);
  parcel::Lexer tabled(nullptr);
  tabled.LoadTables(logoTables);
  const std::vector<std::string> pieces = {"fd",  " ",  "10",   "-1",  "1.5e3", ".5",  "$A", ":x",
                                           "\"a", "\\", "|",    "[",   "]",     "(",   ")",  "{",
                                           "}",   "-{", "}-",   "<=",  ":=",    "!",   "`",  ";",
                                           "#",   "é",  "\xFF", "t1:", "_",     "\x01"};
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(next() % 10);
    for (int i = 0; i < n; ++i) text += pieces[next() % pieces.size()];
    for (const parcel::Lexer* later : {&deferred, &tabled}) {
      ASSERT_EQ(Lex(*later, text), Lex(*now, text)) << text;
      for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()); ++pos) {
        for (const bool anchor : {true, false}) {
          const auto want = now->TokenMatches(text, pos, anchor, true);
          const auto got = later->TokenMatches(text, pos, anchor, true);
          ASSERT_EQ(got.size(), want.size()) << text << " at " << pos;
          for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].Label(), want[i].Label()) << text << " at " << pos;
            ASSERT_EQ(got[i].Content, want[i].Content) << text << " at " << pos;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace gq::logo
