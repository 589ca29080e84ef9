#include "core/dialect/logo/exec/statement_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"

namespace gq::logo {
namespace {

using testsupport::ExecDriver;
using Sizes = std::vector<int64_t>;

// The sizes of the statements a driver cuts the stream into, then the position reached.
Sizes CutSizes(LogoDriver& d, const types::TokenListPtr& stream) {
  auto collected = d.StreamCollectRight(stream, 0, -1);
  EXPECT_FALSE(collected.Err);
  Sizes out;
  for (const auto& e : collected.Statements) out.push_back(e->Size());
  out.push_back(collected.Position);
  return out;
}

// What the driver prints when it evaluates the line as a statement.
std::string PrintedBy(ExecDriver& d, const types::TokenList& line) {
  types::TokenList out;
  d.registry->out->clear();
  auto st = d->SolveStreamInto(line, true, out);
  EXPECT_TRUE(st) << (st ? std::string() : st.error().Message);
  return d.Printed();
}

// Words put in place of others in a list that is cut again: the cut follows the words the list
// holds now, the list keeping its address.
TEST(StatementMemos, AListWhoseWordsChangeInPlaceIsCutByItsNewWords) {
  ExecDriver d;
  d.Define("two", {"a", "b"}, {"output :a"});
  d.Define("none", {}, {"output 7"});
  const auto stream = *d->Parse("two 1 2 3");
  EXPECT_EQ(CutSizes(*d, stream), (Sizes{3, 1, 4}));
  stream->Content.MutableAt(0) = types::NewToken(types::TokenType::IDENTIFIER, "none");
  EXPECT_EQ(CutSizes(*d, stream), (Sizes{1, 1, 1, 1, 4}));
  stream->Content.MutableAt(0) = types::NewToken(types::TokenType::IDENTIFIER, "two");
  EXPECT_EQ(CutSizes(*d, stream), (Sizes{3, 1, 4}));
  // A quoted word and a variable put in place of each other, between runs of the line.
  RunLineCases(d, {{"make \"v 5 print two :v \"w", "5", ""}});
  const auto line = *d->Parse("print :v 1");
  const auto run = [&] { return PrintedBy(d, *line); };
  EXPECT_EQ(run(), "5 1");
  EXPECT_EQ(run(), "5 1");
  line->Content.MutableAt(1) = types::NewToken(types::TokenType::IDENTIFIER, "\"q");
  EXPECT_EQ(run(), "q 1");
  EXPECT_EQ(run(), "q 1");
  line->Content.MutableAt(1) = types::NewToken(types::TokenType::IDENTIFIER, ":v");
  EXPECT_EQ(run(), "5 1");
}

// A statement longer than the cuts keep still keeps the keys and quoted words of its words, and
// they follow the words it holds.
TEST(StatementMemos, AStatementTooLongForACutKeepsItsKeysAndQuotes) {
  ExecDriver d;
  RunLineCases(d, {{"make \"v 5", "", ""}});
  std::string text = "print";
  for (size_t i = 0; i <= StatementMemo::kCutWords; ++i) text += i == 3 ? " :v" : " \"w";
  const auto line = *d->Parse(text);
  ASSERT_GT(line->Content.size(), StatementMemo::kCutWords);
  const auto run = [&] { return PrintedBy(d, *line); };
  const std::string before = run();
  EXPECT_NE(before.find(" 5 "), std::string::npos) << before;
  EXPECT_EQ(run(), before);
  EXPECT_NE(StatementMemo::ForWords(*d, *line), nullptr);
  line->Content.MutableAt(4) = types::NewToken(types::TokenType::IDENTIFIER, "\"q");
  const std::string after = run();
  EXPECT_NE(after.find(" q "), std::string::npos) << after;
  EXPECT_EQ(after.find(" 5 "), std::string::npos) << after;
}

// Two drivers of one family run the same list, each for a turtle whose procedure of that name
// takes another number of inputs, in turn and on two threads at once: each keeps its own cut.
TEST(StatementMemos, EachDriverKeepsItsOwnMemoOfASharedList) {
  ExecDriver d;
  d->SetTurtle("verire");
  d.Define("g", {"a", "b"}, {"output :a"});
  auto child = NewLogoDriverInherit(d.t.d, false, false, nullptr);
  child->SetTurtle("libby");
  auto libbys = testsupport::MakeProc(*child, "g", {"a"}, {});
  child->AddProc(libbys);
  const auto stream = *d->Parse("g 1 2 3");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CutSizes(*d, stream), (Sizes{3, 1, 4}));
    EXPECT_EQ(CutSizes(*child, stream), (Sizes{2, 1, 1, 4}));
  }
  const auto cutMany = [&](LogoDriver& driver, const Sizes& want, int& wrong) {
    for (int i = 0; i < 2000; ++i) {
      if (CutSizes(driver, stream) != want) ++wrong;
    }
  };
  int wrongParent = 0, wrongChild = 0;
  std::thread other([&] { cutMany(*child, Sizes{2, 1, 1, 4}, wrongChild); });
  cutMany(*d, Sizes{3, 1, 4}, wrongParent);
  other.join();
  EXPECT_EQ(wrongParent, 0);
  EXPECT_EQ(wrongChild, 0);
}

// A driver made after another is gone may take its owner number, and with it its memos on lists
// that outlive it: none of what they kept holds for the new driver.
TEST(StatementMemos, ADriverMadeLaterUsesNothingAnEarlierOneKept) {
  types::TokenListPtr stream;
  {
    ExecDriver first;
    first.Define("g", {"a", "b"}, {"output :a"});
    stream = *first->Parse("g 1 2 3");
    EXPECT_EQ(CutSizes(*first, stream), (Sizes{3, 1, 4}));
  }
  ExecDriver second;
  second.Define("g", {"a"}, {"output :a"});
  EXPECT_EQ(CutSizes(*second, stream), (Sizes{2, 1, 1, 4}));
}

// The words of a line and the procedures they name are kept on its memo between runs: a line of
// more words than the classification cache remembers still follows each procedure that is
// defined anew, and a name that comes to name one.
TEST(StatementMemos, KeptCallsFollowTheProcedureStore) {
  ExecDriver d;
  constexpr int kProcs = 300;
  std::string text, want;
  for (int i = 0; i < kProcs; ++i) {
    d.Define("p" + std::to_string(i), {}, {"output " + std::to_string(i)});
    text += " print p" + std::to_string(i);
    want += (i ? "; " : "") + std::to_string(i);
  }
  d.Define("many", {}, {text});
  const auto run = [&] {
    d.registry->out->clear();
    auto r = d.Run("many");
    EXPECT_TRUE(r) << (r ? std::string() : r.error().Message);
    return d.Printed();
  };
  EXPECT_EQ(run(), want);
  EXPECT_EQ(run(), want);
  // The record defined first is still held, as a running call would hold it.
  const types::LogoProcPtr first = d->GetProcTurtle(d->GetTurtle(), "p7");
  ASSERT_TRUE(first);
  d.Define("p7", {}, {"output \"seven"});
  const std::string changed = want.replace(want.find("; 7;"), 4, "; seven;");
  EXPECT_EQ(run(), changed);
  EXPECT_EQ(run(), changed);

  d.Define("calllater", {}, {"print later"});
  for (int i = 0; i < 2; ++i) {
    auto r = d.Run("calllater");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message.find("later"), std::string::npos) << r.error().Message;
  }
  d.Define("later", {}, {"output 5"});
  d.registry->out->clear();
  EXPECT_TRUE(d.Run("calllater"));
  EXPECT_EQ(d.Printed(), "5");
}

}  // namespace
}  // namespace gq::logo
