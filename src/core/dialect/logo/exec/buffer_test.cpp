/*
 * Checks how a driver gathers command lines until their brackets balance and then hands them back
 * as lines and statements. Most tests feed BufferCommands, which appends lines to CurrentBuffer
 * and their tokens to CurrentStream, then drain both with GetBufferedCommands. The rest hold
 * SplitWholeLine, which handles one balanced line without the buffer, to the same results.
 * Buffered state carries over between calls on one driver, so independent cases each need a fresh
 * one.
 */
#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using testsupport::Show;
using testsupport::TestDriver;

TEST(LogoBuffer, BalanceOfEachLine) {
  struct Case {
    std::string line;
    bool lenient;
    bool complete;
    std::string error;
  };
  // Depths are net counts per bracket kind, so order and nesting go unseen: "] [" sums to zero and
  // passes, while "[ ( ]" leaves one paren open. When several kinds are off, the first test in the
  // chain names the error, hence "missing ]" for "[ (". A line that fails to lex reports complete
  // as true along with its error, in either mode.
  const std::vector<Case> cases = {
      {"fd 10", false, true, ""},
      {"repeat 4 [fd 10", false, false, "missing ]"},
      {"fd 10]", false, false, "missing ["},
      {"print (1 + 2", false, false, "missing )"},
      {"print {1", false, false, "missing }"},
      {"print 1}", false, false, "missing {"},
      {"print 1)", false, false, "missing ("},
      {"-{ 1 + 2", false, false, "missing }-"},
      {"1 + 2 }-", false, false, "missing -{"},
      {"[ ( ]", false, false, "missing )"},
      {"] [", false, true, ""},
      {"[ (", false, false, "missing ]"},
      // Lenient: too many openers only means not yet complete; too many closers is an error.
      {"repeat 4 [", true, false, ""},
      {"fd 10 ]", true, false, "missing ["},
      {"-{ 1", true, false, ""},
      {"print \"caf\x01", false, true, "unrecognized token at pos 10"},
      {"print \"caf\x01", true, true, "unrecognized token at pos 10"},
      {"print \"w\xc3\xb6rld_\xc3\xa9_x", false, true, ""},
  };
  for (const auto& c : cases) {
    TestDriver d;
    auto [complete, error] = d->BufferCommands({c.line}, c.lenient);
    EXPECT_EQ(complete, c.complete) << c.line;
    EXPECT_EQ(error ? error->Message : "", c.error) << c.line;
    // Draining works after an error too: the line was stored before it was lexed, so it still
    // comes back.
    auto [lines, statements] = d->GetBufferedCommands();
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    EXPECT_TRUE(d->CurrentBuffer.empty());
    EXPECT_EQ(d->CurrentStream->Size(), 0);
  }
}

TEST(LogoBuffer, LenientLinesFoldAcrossTheLineBreak) {
  TestDriver d;
  auto first = d->BufferCommands({"repeat 4 ["}, true);
  EXPECT_FALSE(first.first);
  EXPECT_FALSE(first.second);
  auto second = d->BufferCommands({"fd 10 ]"}, true);
  EXPECT_TRUE(second.first);
  EXPECT_FALSE(second.second);
  ASSERT_EQ(d->CurrentStream->Size(), 6);
  EXPECT_EQ(d->CurrentStream->Get(0)->Offset(), 0);
  EXPECT_EQ(d->CurrentStream->Get(4)->Offset(), 1);
  auto [lines, statements] = d->GetBufferedCommands();
  EXPECT_EQ(lines, (std::vector<std::string>{"repeat 4 [", "fd 10 ]"}));
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(Show(statements[0]), "ID:repeat NUM:4 LIST[ID:fd NUM:10]");
}

TEST(LogoBuffer, AFailingLineKeepsEveryGivenLine) {
  TestDriver d;
  auto [complete, error] = d->BufferCommands({"fd [1", "\x01", "rt 2"}, true);
  EXPECT_TRUE(complete);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message, "unrecognized token at pos 0");
  // All lines enter the buffer before the first is lexed, so "rt 2" is kept though the loop
  // stopped at the line before it.
  EXPECT_EQ(d->CurrentBuffer.size(), 3u);
  EXPECT_EQ(d->CurrentStream->Size(), 3);  // the tokens of the first line only
}

TEST(LogoBuffer, AWholeLineSplitsAsTheBufferSplitsIt) {
  struct Case {
    std::string line;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"fd 10 rt 90", true},
      {"make \"x [1 [2 3]] print :x", true},
      {"print (sum 1 2 3) print {1 2}", true},
      {"; a remark", true},
      {"", true},
      // Open or stray brackets and lines that do not lex go through the buffer.
      {"repeat 4 [fd 10", false},
      {"fd 10]", false},
      {"print \"caf\x01", false},
  };
  for (const auto& c : cases) {
    TestDriver whole;
    std::vector<std::string> lines;
    std::vector<types::TokenListPtr> statements;
    ASSERT_EQ(whole->SplitWholeLine(c.line, lines, statements), c.whole) << c.line;
    EXPECT_TRUE(whole->CurrentBuffer.empty()) << c.line;
    EXPECT_EQ(whole->CurrentStream->Size(), 0) << c.line;
    // The outputs are written only once the line has lexed and balanced, so a refusal leaves them
    // empty.
    if (!c.whole) {
      EXPECT_TRUE(lines.empty() && statements.empty()) << c.line;
      continue;
    }
    TestDriver buffered;
    auto [complete, error] = buffered->BufferCommands({c.line}, false);
    ASSERT_TRUE(complete && !error) << c.line;
    auto [wantLines, want] = buffered->GetBufferedCommands();
    EXPECT_EQ(lines, wantLines) << c.line;
    ASSERT_EQ(statements.size(), want.size()) << c.line;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(Show(statements[i]), Show(want[i])) << c.line;
      // Show is compared apart from the offsets, which must be 0 on both paths for a first line.
      for (size_t k = 0; k < want[i]->Content.size(); ++k)
        EXPECT_EQ(statements[i]->Get(k)->Offset(), want[i]->Get(k)->Offset()) << c.line;
    }
  }
}

TEST(LogoBuffer, AWholeLineWaitsBehindBufferedLines) {
  TestDriver d;
  EXPECT_FALSE(d->BufferCommands({"repeat 4 ["}, true).first);
  std::vector<std::string> lines;
  std::vector<types::TokenListPtr> statements;
  // "fd 10" balances by itself, but taking it now would run it ahead of the open "repeat 4 [", so
  // a non-empty buffer refuses it and stays unchanged.
  EXPECT_FALSE(d->SplitWholeLine("fd 10", lines, statements));
  EXPECT_EQ(d->CurrentBuffer, std::vector<std::string>{"repeat 4 ["});
  EXPECT_EQ(d->CurrentStream->Size(), 3);
}

}  // namespace
}  // namespace gq::logo
