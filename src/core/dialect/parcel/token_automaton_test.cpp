#include "core/dialect/parcel/token_automaton.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gq::parcel {
namespace {

// Texts built from pieces that probe classes, case folding (KELVIN SIGN and LONG S fold to k
// and s), characters above U+007F and a byte that is no UTF-8 at all.
std::vector<std::string> ProbeTexts() {
  const std::vector<std::string> pieces = {
      "a",        "b",        "c",        "x",        "k",        "K",
      "s",        "S",        "F",        "e",        "E",        "\xE2\x84\xAA",
      "\xC5\xBF", "\xC3\xA9", "\xD0\x96", "\xD0\xB6", "\xC2\xA0", "\xFF",
      " ",        "\t",       "\n",       "\r",       "|",        ";",
      "-",        "+",        "{",        "}",        "[",        "]",
      "$",        "0",        "1",        "9",        ".",        "\\",
      "\"",       "<",        ">",        "=",        "_",        "`",
      ":",        "*",        "?"};
  std::vector<std::string> texts;
  uint32_t seed = 2024;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = static_cast<int>(next() % 9);
    for (int i = 0; i < n; ++i) text += pieces[next() % pieces.size()];
    texts.push_back(std::move(text));
  }
  for (const char* t : {"abcd", "xxxxx", "1.5e3", "1e+5", "-2E-10", "$ff", "\"a\\b", "|a b|c",
                        "; [ note", "kK\xE2\x84\xAA", "ss\xC5\xBF", "<=>", "-{}-", "aab"}) {
    texts.emplace_back(t);
  }
  return texts;
}

// For every expression the table models, at every position of every probe text, the table's
// match is RE2's anchored match; undecided answers must be rare enough to leave most decided.
TEST(TokenAutomaton, GivesRe2sAnchoredMatch) {
  const std::vector<std::string> expressions = {
      "[ \\t\\r\\n]+",
      "[-]?([A-Za-z]|[`])([0-9]|[A-Za-z]|[._@?,*]|[`])*",
      "[-]?[:]([A-Za-z]|[`])([0-9]|[A-Za-z]|[._@?,*]|[`])*",
      "[-]?[0-9]+",
      "[-]?([0-9]*[.][0-9]+([eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+)",
      "[$][A-Fa-f]|[0-9]+",
      "[\"](([`])|(\\\\.)|([a-zA-Z0-9_/"
      ".,;\"'!><?*#\\-+\\%\\^\\~:])|([\\x{a0}\\x{0400}-\\x{04ff}]))*",
      "[;].*",
      "[|][^|]*[|]",
      "[-]?[a-zA-Z0-9!@#$&:.,?'\"_|\\\\]+",
      "[\\x{a0}\\x{0400}-\\x{04ff}]+",
      "<|>|==",
      "<=|>=|<>|!=",
      "\\-\\{",
      "\\}\\-",
      "\\x60",
      "%|\\^|~",
      "a|ab",
      "ab|a",
      "a*?b",
      "a+?",
      "a??b",
      "(a|ab)(c|bcd)",
      "x{2,3}",
      "x{2,}",
      "x{0,2}?a",
      "(?:ab){1,3}?",
      "(?s).+",
      ".+",
      "\\d+\\.\\d*",
      "\\w+",
      "\\W",
      "\\S+",
      "\\s",
      "[\\d\\s]+",
      "[k]",
      "\\x{212A}",
      "[\\x{100}-\\x{200}]",
      "\xC3\xA9+",
      "[]a]+",
      "[^]a]",
      "[^a-z]+",
      "[a-]+",
      "(?i:a)b",
      "a(?i)b|c",
      "(?-i:a)b",
      "(?P<n>ab)+",
      "(a?)?b",
      "(?:)a",
  };
  const auto texts = ProbeTexts();
  for (const auto& plain : expressions) {
    for (const std::string prefix : {"", "(?i)"}) {
      const std::string expression = prefix + plain;
      RE2::Options options;
      options.set_log_errors(false);
      const RE2 re(expression, options);
      ASSERT_TRUE(re.ok()) << expression;
      const auto automaton = TokenAutomaton::Build(expression);
      ASSERT_TRUE(automaton) << expression;
      size_t decided = 0, total = 0;
      for (const auto& text : texts) {
        for (size_t pos = 0; pos < text.size(); ++pos) {
          const re2::StringPiece rest(text.data() + pos, text.size() - pos);
          re2::StringPiece want;
          const bool matched = re.Match(rest, 0, rest.size(), RE2::ANCHOR_START, &want, 1);
          size_t length = 0;
          const auto outcome = automaton->Run(std::string_view(rest.data(), rest.size()), length);
          ++total;
          if (outcome == TokenAutomaton::Outcome::Undecided) continue;
          ++decided;
          ASSERT_EQ(outcome == TokenAutomaton::Outcome::Match, matched)
              << expression << " on \"" << text << "\" at " << pos;
          if (matched)
            ASSERT_EQ(length, want.size()) << expression << " on \"" << text << "\" at " << pos;
          // A byte that no nonempty match may start with really starts none.
          const auto first = static_cast<unsigned char>(rest[0]);
          if (!automaton->MayStartWith(first)) {
            ASSERT_TRUE(!matched || want.empty())
                << expression << " on \"" << text << "\" at " << pos;
          }
        }
      }
      EXPECT_GT(decided * 2, total) << expression;
    }
  }
}

// The tables run as one give, at every position, the longest of their own matches and the first
// of the longest tokens, whether they were added one by one, all at once or partly each way.
TEST(TokenAutomatonSet, GivesTheLongestMatchOfItsTables) {
  const std::vector<std::string> expressions = {"(?i)[ \\t\\r\\n]+",
                                                "(?i)[-]?[A-Za-z][A-Za-z0-9.]*",
                                                "(?i)\\-\\{",
                                                "(?i)\\[",
                                                "(?i)[\"][a-z0-9\\\\]*",
                                                "(?i)[-]?[0-9]+",
                                                "(?i)[;].*",
                                                "(?i)<|>|==",
                                                "(?i)<=|>=|<>",
                                                "(?i)[|][^|]*[|]",
                                                "(?i)[-]?[a-z0-9|:]+",
                                                "(?i)ab|a",
                                                "(?i)a|abc",
                                                "(?i)[\\x{0400}-\\x{04ff}]+",
                                                "(?i)[-]"};
  std::vector<std::unique_ptr<TokenAutomaton>> tables;
  std::vector<TokenAutomatonSet::Member> members;
  for (const auto& e : expressions) {
    tables.push_back(TokenAutomaton::Build(e));
    ASSERT_TRUE(tables.back()) << e;
    members.push_back({tables.back().get(), static_cast<uint32_t>(tables.size() - 1)});
  }
  // How many tables go in one by one before the rest go in together.
  for (const size_t singly : {members.size(), size_t{0}, size_t{1}, size_t{6}}) {
    TokenAutomatonSet set;
    for (size_t i = 0; i < singly; ++i)
      ASSERT_TRUE(set.Add(*members[i].Automaton, members[i].Index)) << i;
    ASSERT_TRUE(set.AddAll(std::span(members).subspan(singly))) << singly;
    size_t decided = 0;
    for (const auto& text : ProbeTexts()) {
      for (size_t pos = 0; pos < text.size(); ++pos) {
        const std::string_view rest = std::string_view(text).substr(pos);
        size_t length = 0;
        uint32_t token = 0;
        const auto outcome = set.Run(rest, length, token);
        // Every table on its own; the set is undecided exactly when one of them is.
        bool undecided = false, any = false;
        size_t wantLength = 0;
        uint32_t wantToken = 0;
        for (uint32_t i = 0; i < tables.size(); ++i) {
          size_t l = 0;
          const auto o = tables[i]->Run(rest, l);
          undecided = undecided || o == TokenAutomaton::Outcome::Undecided;
          if (o == TokenAutomaton::Outcome::Match && (!any || l > wantLength)) {
            any = true, wantLength = l, wantToken = i;
          }
        }
        const auto where = [&] {
          return text + " at " + std::to_string(pos) + ", singly " + std::to_string(singly);
        };
        if (undecided) {
          EXPECT_EQ(outcome, TokenAutomaton::Outcome::Undecided) << where();
          continue;
        }
        ++decided;
        ASSERT_EQ(outcome == TokenAutomaton::Outcome::Match, any) << where();
        if (!any) continue;
        EXPECT_EQ(length, wantLength) << where();
        EXPECT_EQ(token, wantToken) << where();
      }
    }
    EXPECT_GT(decided, 500u) << singly;
  }
}

// Counters of coprime periods multiply: together they outgrow the set's bound, which refuses
// them whole and keeps what it had, as adding them one by one refuses the first that outgrows it.
TEST(TokenAutomatonSet, RefusesTablesBeyondItsBoundAndStaysAsItWas) {
  std::vector<std::unique_ptr<TokenAutomaton>> tables;
  std::vector<TokenAutomatonSet::Member> members;
  for (const int period : {1, 2, 3, 5, 7, 11, 13}) {
    tables.push_back(
        TokenAutomaton::Build("(?:" + std::string(static_cast<size_t>(period), 'a') + ")+"));
    ASSERT_TRUE(tables.back()) << period;
    members.push_back({tables.back().get(), static_cast<uint32_t>(tables.size() - 1)});
  }
  TokenAutomatonSet singly;
  size_t taken = 0;
  while (taken < members.size() && singly.Add(*members[taken].Automaton, members[taken].Index))
    ++taken;
  ASSERT_GT(taken, 1u);
  ASSERT_LT(taken, members.size());

  TokenAutomatonSet together;
  ASSERT_TRUE(together.Add(*members[0].Automaton, members[0].Index));
  EXPECT_FALSE(together.AddAll(std::span(members).subspan(1)));
  ASSERT_TRUE(together.AddAll(std::span(members).subspan(1, taken - 1)));
  EXPECT_FALSE(together.AddAll(std::span(members).subspan(taken)));
  for (size_t n = 0; n < 40; ++n) {
    const std::string text(n, 'a');
    size_t wantLength = 0, length = 0;
    uint32_t wantToken = 0, token = 0;
    const auto want = singly.Run(text, wantLength, wantToken);
    ASSERT_EQ(together.Run(text, length, token), want) << n;
    if (want != TokenAutomaton::Outcome::Match) continue;
    EXPECT_EQ(length, wantLength) << n;
    EXPECT_EQ(token, wantToken) << n;
  }
}

// Syntax beyond the table's part is left to RE2 rather than guessed at.
TEST(TokenAutomaton, LeavesOtherSyntaxToRe2) {
  for (const char* expression :
       {"^x", "x$", "\\bx", "(a*)*", "(a?)+", "\\pL", "[[:alpha:]]", "(?m)x", "(?U)a+", "a{2",
        "x{100}", "\\1", "[\\D]", "\\Qa\\E", "\\C"}) {
    EXPECT_FALSE(TokenAutomaton::Build(expression)) << expression;
  }
}

TEST(TokenAutomaton, UndecidedOnlyWhereAWideCharacterCouldBeTaken) {
  const auto word = TokenAutomaton::Build("(?i)[a-z]+");
  ASSERT_TRUE(word);
  size_t length = 0;
  // KELVIN SIGN is a k under case folding: the table cannot tell, RE2 must.
  EXPECT_EQ(word->Run("ab\xE2\x84\xAA", length), TokenAutomaton::Outcome::Undecided);
  const auto digits = TokenAutomaton::Build("(?i)[0-9]+");
  ASSERT_TRUE(digits);
  ASSERT_EQ(digits->Run("12\xE2\x84\xAA", length), TokenAutomaton::Outcome::Match);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(digits->Run("x1", length), TokenAutomaton::Outcome::None);
  EXPECT_TRUE(digits->MayStartWith('5'));
  EXPECT_FALSE(digits->MayStartWith('a'));
  EXPECT_FALSE(digits->MayStartWith(0xE2));
}

}  // namespace
}  // namespace gq::parcel
