#include "core/dialect/parcel/lexer_tables.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/parcel/lexer.h"
#include "core/errors/error.h"

// Written by the lexer tables tool from lexer_tables_test.grammar when the tests are built.
namespace gq::parcel::sample {
extern const std::string_view sampleText;
extern const LexerTables sampleTables;
}  // namespace gq::parcel::sample

namespace gq::parcel {
namespace {

const TablesSource kNames{"", "gq::parcel::sample", "sampleTables", ""};

std::string Lex(const Lexer& lexer, const std::string& text) {
  auto result = lexer.Tokenize(text);
  std::string out;
  for (const auto& m : result.Matches) out += m.Label() + ":" + m.Content + " ";
  if (result.Err) out += "!" + result.Err->Message;
  return out;
}

// Every match at every position, anchored or not, as "label:start-end" lines.
std::string AllMatches(const Lexer& lexer, const std::string& text) {
  std::string out;
  for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()); ++pos) {
    for (const bool anchor : {true, false}) {
      for (const auto& m : lexer.TokenMatches(text, pos, anchor, true)) {
        out += m.Label() + ":" + std::to_string(m.Start) + "-" + std::to_string(m.End) + "\n";
      }
    }
  }
  return out;
}

std::vector<std::string> Texts() {
  const std::vector<std::string> pieces = {"ab", "q", "qz", "7", "x9",           " ", "\t",
                                           "!",  "?", "é",  "K", "\xE2\x84\xAA", "#", "\xFF"};
  std::vector<std::string> texts;
  uint32_t seed = 99;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 150; ++round) {
    std::string text;
    const int n = static_cast<int>(next() % 8);
    for (int i = 0; i < n; ++i) text += pieces[next() % pieces.size()];
    texts.push_back(std::move(text));
  }
  return texts;
}

void ExpectSameLexers(const Lexer& want, const Lexer& got) {
  EXPECT_EQ(WriteLexerTables(got, kNames), WriteLexerTables(want, kNames));
  for (const char* name : {"word", "bound", "mark", ".blank", "none"}) {
    const Token* w = want.GetToken(name);
    const Token* g = got.GetToken(name);
    ASSERT_EQ(g == nullptr, w == nullptr) << name;
    if (w) EXPECT_EQ(g->p.Content, w->p.Content) << name;
  }
  ASSERT_EQ(got.Patterns().size(), want.Patterns().size());
  for (size_t i = 0; i < want.Patterns().size(); ++i) {
    EXPECT_EQ(got.Patterns()[i].Label, want.Patterns()[i].Label);
    EXPECT_EQ(got.Patterns()[i].Content, want.Patterns()[i].Content);
  }
  ASSERT_NE(got.GetRule("sentence"), nullptr);
  EXPECT_EQ(got.GetRule("sentence")->r->pattern(), want.GetRule("sentence")->r->pattern());
  for (const std::string& text : Texts()) {
    ASSERT_EQ(Lex(got, text), Lex(want, text)) << text;
    ASSERT_EQ(AllMatches(got, text), AllMatches(want, text)) << text;
  }
}

// The tables the tool wrote at build time load into the lexer that the same text loads into:
// the same definitions, tables and matches, so the two cannot drift apart.
TEST(LexerTables, LoadAsTheirGrammarTextLoads) {
  Lexer fromText(nullptr);
  ASSERT_TRUE(fromText.LoadString(sample::sampleText));
  Lexer fromTables(nullptr);
  fromTables.LoadTables(sample::sampleTables);
  // The sample holds a token that only RE2 matches, and a name given twice.
  ASSERT_FALSE(sample::sampleTables.Tokens[3].Tabled);
  EXPECT_EQ(fromTables.GetToken("mark")->p.Content, "(?i)[?]");
  ExpectSameLexers(fromText, fromTables);
  EXPECT_EQ(Lex(fromTables, "qz ab7 x9!é?"),
            "bound:qz wordnum:ab7 wordnum:x9 mark:! accent:é mark:? ");
}

// Definitions added after the tables grow the lists and tables they view as after a text load.
TEST(LexerTables, DefinitionsAddedLaterJoinAsAfterAText) {
  Lexer fromText(nullptr);
  ASSERT_TRUE(fromText.LoadString(sample::sampleText));
  Lexer fromTables(nullptr);
  fromTables.LoadTables(sample::sampleTables);
  for (Lexer* lexer : {&fromText, &fromTables}) {
    ASSERT_TRUE(lexer->AddPattern("HASH", "[#]"));
    ASSERT_TRUE(lexer->AddToken("tag", "{HASH}{WORD}"));
    ASSERT_TRUE(lexer->AddToken("edge", "\\bz[0-9]+"));
    ASSERT_TRUE(lexer->AddRule("pair", "word word"));
  }
  ExpectSameLexers(fromText, fromTables);
  EXPECT_EQ(Lex(fromTables, "#ab q"), "tag:#ab bound:q ");
}

TEST(LexerTables, LoadOnlyIntoAnEmptyLexer) {
  Lexer lexer(nullptr);
  ASSERT_TRUE(lexer.AddToken("word", "[a-z]+"));
  EXPECT_THROW(lexer.LoadTables(sample::sampleTables), Abort);
  EXPECT_EQ(lexer.Tokens().size(), 1u);
}

// Tables whose parts do not fit together are refused whole: the lexer is left empty.
TEST(LexerTables, RefuseTablesThatDoNotFitTogether) {
  const LexerTables& good = sample::sampleTables;
  std::vector<LexerTables::TokenTable> tokens(good.Tokens.begin(), good.Tokens.end());
  ASSERT_TRUE(tokens[1].Tabled);
  tokens[1].States = {};
  LexerTables emptyTable = good;
  emptyTable.Tokens = tokens;
  LexerTables noCombined = good;
  noCombined.CombinedStates = {};
  const std::vector<uint32_t> fewerEnds(good.First.At.begin(), good.First.At.end() - 1);
  LexerTables shortFirst = good;
  shortFirst.First.At = fewerEnds;
  std::vector<uint32_t> pastLast(good.First.Tokens.begin(), good.First.Tokens.end());
  pastLast.back() = static_cast<uint32_t>(good.Tokens.size());
  LexerTables badIndex = good;
  badIndex.First.Tokens = pastLast;
  for (const LexerTables* tables : {&emptyTable, &noCombined, &shortFirst, &badIndex}) {
    Lexer lexer(nullptr);
    EXPECT_THROW(lexer.LoadTables(*tables), Abort);
    EXPECT_TRUE(lexer.Patterns().empty());
    EXPECT_TRUE(lexer.Tokens().empty());
  }
  Lexer lexer(nullptr);
  lexer.LoadTables(good);
  EXPECT_EQ(lexer.Tokens().size(), good.Tokens.size());
}

}  // namespace
}  // namespace gq::parcel
