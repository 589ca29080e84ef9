#include "core/dialect/parcel/lexer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gq::parcel {
namespace {

std::unique_ptr<Lexer> Loaded(const std::string& grammar) {
  auto lexer = NewLexer(nullptr);
  auto status = lexer->LoadString(grammar);
  EXPECT_TRUE(status) << status.error().Message;
  return lexer;
}

// "label:content" for every match, joined by blanks.
std::string Kinds(const Lexer& lexer, const std::string& text, std::string* error = nullptr) {
  auto result = lexer.Tokenize(text);
  std::string out;
  for (const auto& m : result.Matches) {
    if (!out.empty()) out += ' ';
    out += m.Label() + ":" + m.Content;
  }
  if (error) *error = result.Err ? result.Err->Message : "";
  return out;
}

TEST(Lexer, EmptyTextAndUnmatchedPositionsCountBytes) {
  auto lexer = Loaded("token word [a-z]+\ntoken blank [ ]+\ntoken accent [é]\n");
  std::string error;
  EXPECT_EQ(Kinds(*lexer, "", &error), "");
  EXPECT_EQ(error, "");
  EXPECT_EQ(Kinds(*lexer, "9", &error), "");
  EXPECT_EQ(error, "unrecognized token at pos 0");
  // The two-byte é is counted as two bytes before the unmatched digit.
  EXPECT_EQ(Kinds(*lexer, "aé9", &error), "word:a accent:é");
  EXPECT_EQ(error, "unrecognized token at pos 3");
}

TEST(Lexer, LongestMatchWinsAndTiesGoToTheEarlierLine) {
  auto lexer = Loaded(
      "token first ab\n"
      "token second ab\n"
      "token longer abc\n"
      "token alt a|abcd\n");
  auto matches = lexer->TokenMatches("abcd", 0, true, true);
  ASSERT_EQ(matches.size(), 4u);
  // alt's earlier alternative wins inside its own expression: leftmost-first, not longest.
  EXPECT_EQ(matches[3].Content, "a");
  TokenMatchResult best;
  ASSERT_TRUE(lexer->GetLongestTokenMatch("abcd", 0, true, best));
  EXPECT_EQ(best.Label(), "longer");
  ASSERT_TRUE(lexer->GetLongestTokenMatch("abx", 0, true, best));
  EXPECT_EQ(best.Label(), "first");
  EXPECT_EQ(best.Start, 0);
  EXPECT_EQ(best.End, 2);
  EXPECT_EQ(best.Length, 2);
}

TEST(Lexer, TokensIgnoreCaseAlsoThroughReferences) {
  auto lexer = Loaded("pattern KW repeat\ntoken kw {KW}\ntoken lit forever\ntoken blank [ ]\n");
  EXPECT_EQ(Kinds(*lexer, "REPEAT Forever"), "kw:REPEAT blank:  lit:Forever");
}

TEST(Lexer, ReferencesArePlainTextSubstitution) {
  auto lexer = Loaded(
      "pattern AB a|b\n"
      "pattern TWO [x]{2,3}\n"
      "token t {AB}c\n"
      "token rep {TWO}\n");
  EXPECT_EQ(lexer->GetToken("t")->p.Content, "(?i)a|bc");
  // The first alternative stands alone: "a" matches without the "c".
  EXPECT_EQ(Kinds(*lexer, "a"), "t:a");
  EXPECT_EQ(Kinds(*lexer, "bc"), "t:bc");
  // Counted repetition is no reference and keeps its meaning.
  EXPECT_EQ(lexer->GetToken("rep")->p.Content, "(?i)[x]{2,3}");
  EXPECT_EQ(Kinds(*lexer, "xxx"), "rep:xxx");
}

// Tokens matched through tables and tokens only RE2 can match ("^", "$", "\\b") compete by length,
// ties going to the earlier line whichever way each was matched.
TEST(Lexer, TabledAndOtherTokensShareTheLongestRule) {
  struct Case {
    std::string grammar;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"token anchored ^ab\ntoken plain ab\ntoken blank [ ]\n", "ab", "anchored:ab"},
      {"token plain ab\ntoken anchored ^ab\ntoken blank [ ]\n", "ab", "plain:ab"},
      {"token plain ab\ntoken anchored ^abc\n", "abc", "anchored:abc"},
      {"token plain abc\ntoken anchored ^ab\n", "abc", "plain:abc"},
      {"token word \\bx+\ntoken xs x\n", "xxx", "word:xxx"},
      // A word that runs into a letter beyond ASCII: KELVIN SIGN is a k once case is ignored.
      {"token word [a-z]+\ntoken wide [\\x{2000}-\\x{2100}]\n", "ok\xE2\x84\xAA",
       "word:ok\xE2\x84\xAA"},
      {"token word [a-z]+\ntoken wide [\\x{2000}-\\x{2100}]\n", "ok\xE2\x80\x80",
       "word:ok wide:\xE2\x80\x80"},
  };
  for (const auto& c : cases) {
    auto lexer = Loaded(c.grammar);
    EXPECT_EQ(Kinds(*lexer, c.text), c.want) << c.grammar;
  }
}

TEST(Lexer, IgnoredTokensConsumeTextWithoutAppearing) {
  auto lexer = Loaded("token .blank [ ]+\ntoken word [a-z]+\n");
  auto result = lexer->Tokenize("ab   cd");
  ASSERT_EQ(result.Matches.size(), 2u);
  EXPECT_EQ(result.Matches[1].Content, "cd");
  EXPECT_EQ(result.Matches[1].Start, 5);
  EXPECT_FALSE(result.Err);
}

TEST(Lexer, EachTokenSeesOnlyTheRemainder) {
  // "^" holds at the current position; the end of the remainder is the end of the text.
  auto lexer = Loaded("token start ^x\ntoken other y\ntoken tail z$\n");
  EXPECT_EQ(Kinds(*lexer, "yxz"), "other:y start:x tail:z");
}

TEST(Lexer, ZeroLengthMatchesDoNotStall) {
  auto lexer = Loaded("token maybe a*\ntoken word b+\n");
  std::string error;
  EXPECT_EQ(Kinds(*lexer, "aab", &error), "maybe:aa word:b");
  EXPECT_EQ(error, "");
  // At "c" every candidate is empty: no match, not an endless loop.
  EXPECT_EQ(Kinds(*lexer, "ac", &error), "maybe:a");
  EXPECT_EQ(error, "unrecognized token at pos 1");
}

TEST(Lexer, LoadSkipsNonDefinitions) {
  auto lexer = Loaded(
      "# token hidden x\n"
      "Token cap y\n"
      "token nodef\n"
      "keyword k z\n"
      "   \r\n"
      "token\tspaced\t  [ ]+ \r\n"
      "rule r1 ({x})+\n");
  EXPECT_EQ(lexer->Tokens().size(), 1u);
  EXPECT_EQ(lexer->Tokens()[0]->Label, "spaced");
  // Blanks inside the definition stay; the ones at the end of the line go.
  EXPECT_EQ(lexer->Tokens()[0]->p.Content, "(?i)[ ]+");
  ASSERT_EQ(lexer->Rules().size(), 1u);
  EXPECT_EQ(lexer->Rules()[0].Label, "r1");
}

TEST(Lexer, LoadErrorsNameTheLineCountedFromZero) {
  struct Case {
    std::string grammar;
    std::string error;
    size_t tokensKept;
  };
  const std::vector<Case> cases = {
      {"token a x\n\n\n\n\n\n\n\n\n\n\n\ntoken b {MISSING}\ntoken c y\n",
       "Problem processing token def at line 12: sub pattern is not defined: {MISSING}", 1},
      {"token a {LATER}\npattern LATER x\n",
       "Problem processing token def at line 0: sub pattern is not defined: {LATER}", 0},
      {"pattern P (\n", "Problem processing pattern at line 0: ", 0},
      {"token a x\nrule r (\n", "Problem processing rule def at line 1: ", 1},
  };
  for (const auto& c : cases) {
    auto lexer = NewLexer(nullptr);
    auto status = lexer->LoadString(c.grammar);
    ASSERT_FALSE(status) << c.grammar;
    EXPECT_TRUE(status.error().Message.starts_with(c.error)) << status.error().Message;
    EXPECT_EQ(lexer->Tokens().size(), c.tokensKept) << c.grammar;
  }
}

// A grammar loaded on the lexer's own thread gives what the same grammar loaded at once gives, to
// whichever call comes first; a failed load makes every later call fail loudly, never match
// against a half-built table.
TEST(Lexer, LoadLaterWaitsForItsGrammar) {
  static constexpr std::string_view kGrammar =
      "pattern W [a-z]+\ntoken word {W}\ntoken blank [ ]+\ntoken num [0-9]+\n";
  const auto now = Loaded(std::string(kGrammar));
  const std::string text = "fd 10 rt 90";
  {
    Lexer later(nullptr);
    later.LoadStringLater(kGrammar);
    EXPECT_EQ(Kinds(later, text), Kinds(*now, text));
  }
  {
    Lexer later(nullptr);
    later.LoadStringLater(kGrammar);
    ASSERT_NE(later.GetToken("num"), nullptr);
    EXPECT_EQ(later.Tokens().size(), now->Tokens().size());
    ASSERT_NE(later.GetPattern("W"), nullptr);
    EXPECT_EQ(later.GetPattern("W")->Content, "[a-z]+");
  }
  {
    Lexer broken(nullptr);
    broken.LoadStringLater("token a x\npattern P (\n");
    EXPECT_THROW((void)broken.Tokenize("x"), Abort);
    EXPECT_THROW((void)broken.Tokens(), Abort);
  }
  {
    // Dropped while its load may still run: the load ends before the tables go.
    Lexer dropped(nullptr);
    dropped.LoadStringLater(kGrammar);
  }
}

// Compiling on first use changes no answer: every path that reaches the expressions (tables,
// unanchored search, sub patterns, rules) reads the same as an eager load, and an expression that
// cannot compile fails loudly at its use.
TEST(Lexer, CompilingOnFirstUseMatchesAnEagerLoad) {
  static constexpr std::string_view kGrammar =
      "pattern W [a-z]+\ntoken word {W}\ntoken blank [ ]+\ntoken num [0-9]+\n"
      "token edge q\\b\ntoken lazy x*?y\nrule r1 word+\n";
  const auto now = Loaded(std::string(kGrammar));
  Lexer later(nullptr);
  later.LoadStringLater(kGrammar, Lexer::Compiling::OnFirstUse);
  for (const std::string text : {"fd 10 rt 90", "xxy 7", "q q9", "", "  q9 q "}) {
    EXPECT_EQ(Kinds(later, text), Kinds(*now, text)) << text;
    for (int64_t pos = 0; pos < static_cast<int64_t>(text.size()); ++pos) {
      for (const bool anchor : {true, false}) {
        const auto want = now->TokenMatches(text, pos, anchor, true);
        const auto got = later.TokenMatches(text, pos, anchor, true);
        ASSERT_EQ(got.size(), want.size()) << text << " at " << pos;
        for (size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].Label(), want[i].Label()) << text << " at " << pos;
          EXPECT_EQ(got[i].Start, want[i].Start) << text << " at " << pos;
          EXPECT_EQ(got[i].Content, want[i].Content) << text << " at " << pos;
        }
      }
    }
  }
  ASSERT_NE(later.GetPattern("W"), nullptr);
  EXPECT_NE(later.GetPattern("W")->r.get(), nullptr);
  ASSERT_EQ(later.Rules().size(), 1u);
  EXPECT_NE(later.Rules()[0].r.get(), nullptr);

  Lexer broken(nullptr);
  broken.LoadStringLater("token a x\npattern P (\nrule r [\n", Lexer::Compiling::OnFirstUse);
  EXPECT_EQ(Kinds(broken, "x"), "a:x");
  ASSERT_NE(broken.GetPattern("P"), nullptr);
  EXPECT_THROW((void)broken.GetPattern("P")->r.get(), Abort);
  EXPECT_THROW((void)broken.GetPattern("P")->r.get(), Abort);
  EXPECT_THROW((void)broken.Rules()[0].r.get(), Abort);

  // A token only RE2 can match is compiled by the load itself, which fails as an eager one does.
  Lexer untabled(nullptr);
  untabled.LoadStringLater("token a x\ntoken b q\\b(\n", Lexer::Compiling::OnFirstUse);
  EXPECT_THROW((void)untabled.Tokens(), Abort);
  EXPECT_FALSE(NewLexer(nullptr)->LoadString("token a x\ntoken b q\\b(\n"));
}

TEST(Lexer, LoadReadsAStream) {
  std::istringstream in("token w [a-z]+\n");
  auto lexer = NewLexer(nullptr);
  ASSERT_TRUE(lexer->Load(in));
  EXPECT_EQ(Kinds(*lexer, "abc"), "w:abc");
}

TEST(Lexer, OneLoadedLexerTokenisesOnSeveralThreads) {
  auto lexer = Loaded("token word [a-z]+\ntoken blank [ ]+\ntoken num [0-9]+\n");
  std::vector<std::string> results(4);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) results[t] = Kinds(*lexer, "fd 10 rt " + std::to_string(t));
      });
    }
  }
  for (size_t t = 0; t < results.size(); ++t) {
    EXPECT_EQ(results[t],
              "word:fd blank:  num:10 blank:  word:rt blank:  num:" + std::to_string(t));
  }
}

}  // namespace
}  // namespace gq::parcel
