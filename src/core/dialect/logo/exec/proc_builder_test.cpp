#include "core/dialect/logo/exec/proc_builder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/settings/workspace.h"

namespace gq::logo {
namespace {

using testsupport::ExecDriver;

// Files a procedure with the inputs straight into the store, leaving the classifications as
// they are, as a definition on another thread of the family would.
void File(ExecDriver& d, const std::string& turtle, const std::string& name,
          std::vector<std::string> args) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  proc->Turtle = turtle;
  proc->Arguments = std::move(args);
  d->AddProc(proc);
}

size_t Statements(ExecDriver& d, const types::TokenListPtr& body) {
  auto split = d->SplitBlock(body);
  return split.Line ? split.Line->Statements.size() : 0;
}

TEST(BlockSplits, AListRunAgainKeepsItsSplitUntilWhatItDependsOnChanges) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  const auto body = *d->Parse("b 1 print 2");
  // A list run once keeps nothing; from its second run on it keeps its split.
  const auto once = d->SplitBlock(body);
  ASSERT_EQ(once.Line->Statements.size(), 2u);
  const auto first = d->SplitBlock(body);
  EXPECT_NE(first.Line, once.Line);
  EXPECT_EQ(d->SplitBlock(body).Line, first.Line);
  // Another list with the same words is split for itself.
  EXPECT_NE(d->SplitBlock(*d->Parse("b 1 print 2")).Line, first.Line);

  // The procedure now takes no input: "b", "1" and "print 2".
  File(d, "verire", "b", {});
  EXPECT_EQ(Statements(d, body), 3u);
}

TEST(BlockSplits, FollowTheCurrentTurtle) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  File(d, "snappy", "b", {});
  const auto body = *d->Parse("b 1 print 2");
  EXPECT_EQ(Statements(d, body), 2u);
  d->SetTurtle("snappy");
  EXPECT_EQ(Statements(d, body), 3u);
  d->SetTurtle("verire");
  EXPECT_EQ(Statements(d, body), 2u);
}

TEST(BlockSplits, FollowTheClassificationsOfTheWords) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  const auto body = *d->Parse("b 1 print 2");
  EXPECT_EQ(Statements(d, body), 2u);
  // A virtual word takes no inputs; the store is unchanged, only the classifications start over.
  {
    std::unique_lock lock(*d->Family->vf);
    d->VirtualFunc["b"] = types::NewToken(types::TokenType::IDENTIFIER, "b");
  }
  d->resolveCache.clear();
  EXPECT_EQ(Statements(d, body), 3u);
}

TEST(BlockSplits, WordsNotYetDefinedAreCountedAfresh) {
  ExecDriver d;
  const auto body = *d->Parse("zap 1 print 2");
  EXPECT_EQ(Statements(d, body), 3u);
  // The procedure being defined.
  d->Open.PendingProcName = "zap";
  d->Open.PendingProcArgs = {"x"};
  EXPECT_EQ(Statements(d, body), 2u);
  d->Open.PendingProcName.clear();
  d->Open.PendingProcArgs.clear();
  EXPECT_EQ(Statements(d, body), 3u);
  // A name pre-scanned from a workspace being loaded.
  settings::PreScanProcs.Update([](settings::PreScanTable& t) { t["verire"]["zap"] = 1; });
  EXPECT_EQ(Statements(d, body), 2u);
  settings::PreScanProcs.Update([](settings::PreScanTable& t) { t["verire"]["zap"] = 0; });
  EXPECT_EQ(Statements(d, body), 3u);
  settings::PreScanProcs.Set({});
}

TEST(BlockSplits, BlocksOfOneListRunWithTheirOwnNamesAndOutputFlag) {
  ExecDriver d;
  const auto body = *d->Parse("output 1");
  auto a = CreateBlock(*d, "__result.1", body);
  auto b = CreateBlock(*d, "__result.2", body);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)->Name, "__result.1");
  EXPECT_EQ((*b)->Name, "__result.2");
  EXPECT_TRUE((*a)->ContainsOutput && (*b)->ContainsOutput);
  auto empty = CreateBlock(*d, "__result.3", types::NewTokenList());
  ASSERT_TRUE(empty);
  ASSERT_EQ((*empty)->Lines.size(), 1u);
  EXPECT_TRUE((*empty)->Lines[0]->Statements.empty());
  EXPECT_FALSE((*empty)->ContainsOutput);
}

// The scopes of a kept split share one record of each kind at every depth, a recursion through
// the list included, and each shows the name of its own depth, in the stack's listing too.
TEST(BlockSplits, BlockScopesOfAKeptSplitShareARecordShownByDepth) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  const auto body = *d->Parse("b 1 print 2");
  d->SplitBlock(body);  // the first run keeps nothing
  ASSERT_EQ(d->SplitBlock(body).Line, d->SplitBlock(body).Line);
  constexpr int kLevels = 40;
  const int64_t base = d->StackSize();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    for (int i = 0; i < kLevels; ++i) {
      ASSERT_TRUE(d->CreateCustomScope(i % 2 ? "if" : "run", body));
      EXPECT_EQ(d->S->ProcRef->Lines.front(), d->SplitBlock(body).Line);
    }
    const std::vector<std::string> trace = d->StackTrace();
    for (int i = 0; i < kLevels; ++i) {
      const LogoScope& s = *d->Stack->Get(base + i);
      const std::string want = (i % 2 ? "__if." : "__run.") + std::to_string(base + i);
      EXPECT_EQ(d->ShownProcName(s, base + i), want);
      EXPECT_EQ(d->ShownProcName(s), want);
      EXPECT_TRUE(trace[static_cast<size_t>(kLevels - 1 - i)].starts_with(want + " (line 1"))
          << trace[static_cast<size_t>(kLevels - 1 - i)];
      // One record for each kind.
      EXPECT_EQ(s.ProcRef, d->Stack->Get(base + i % 2)->ProcRef);
      EXPECT_EQ(s.ProcName().starts_with("__run."), i % 2 == 0);
    }
    EXPECT_NE(d->Stack->Get(base)->ProcRef, d->Stack->Get(base + 1)->ProcRef);
    while (d->StackSize() > base) ASSERT_TRUE(d->DropScope());
  }
  // A block record of a list with no split kept (a word not known yet) is its run's own and
  // carries its depth.
  const auto other = *d->Parse("zzq 3");
  ASSERT_TRUE(d->CreateCustomScope("run", other));
  EXPECT_FALSE(d->S->ProcRef->ShownByDepth);
  EXPECT_EQ(d->S->ProcName(), "__run." + std::to_string(base));
}

// A block scope of a list run again takes the record kept on the list only while the split
// still holds: a change to what it depends on gives a record of the new split.
TEST(BlockSplits, BlockScopesOfAListRunAgainFollowWhatTheSplitDependsOn) {
  struct Case {
    const char* name;
    void (*change)(ExecDriver&);
  };
  const Case cases[] = {
      {"store written", [](ExecDriver& d) { File(d, "verire", "b", {}); }},
      {"turtle", [](ExecDriver& d) { d->SetTurtle("snappy"); }},
      {"classification",
       [](ExecDriver& d) {
         {
           std::unique_lock lock(*d->Family->vf);
           d->VirtualFunc["b"] = types::NewToken(types::TokenType::IDENTIFIER, "b");
         }
         d->resolveCache.clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecDriver d;
    File(d, "verire", "b", {"x"});
    File(d, "snappy", "b", {});
    const auto body = *d->Parse("b 1 print 2");
    ASSERT_TRUE(d->CreateCommandScope({"fd 1"}));  // the caller, which keeps the turtle set
    const int64_t base = d->StackSize();
    const auto statements = [&] {
      EXPECT_TRUE(d->CreateCustomScope("if", body));
      const size_t n = d->S->ProcRef->Lines.front()->Statements.size();
      EXPECT_TRUE(d->DropScope());
      EXPECT_EQ(d->StackSize(), base);
      return n;
    };
    for (int run = 0; run < 3; ++run) EXPECT_EQ(statements(), 2u) << run;
    c.change(d);
    EXPECT_EQ(statements(), 3u);
    EXPECT_EQ(statements(), 3u);
  }
}

// A block scope takes its caller's modes, whether its record is found on the list or made.
TEST(BlockSplits, BlockScopesTakeTheCallersModes) {
  ExecDriver d;
  const auto body = *d->Parse("print 2");
  ASSERT_TRUE(d->CreateCommandScope({"fd 1"}));
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const bool on = run % 2 == 1;
    LogoScope& caller = *d->S;
    caller.Debug = on;
    caller.StepExec = on;
    caller.AllowSystem = on;
    caller.Side().StmtIterStep = on ? 0.5 : 1.0;
    ASSERT_TRUE(d->CreateCustomScope("if", body));
    const LogoScope& s = *d->S;
    EXPECT_NE(&s, &caller);
    EXPECT_TRUE(s.Virtual);
    EXPECT_EQ(s.Debug, on);
    EXPECT_EQ(s.StepExec, on);
    EXPECT_EQ(s.AllowSystem, on);
    EXPECT_EQ(s.IterStep(), on ? 0.5 : 1.0);
    EXPECT_FALSE(s.RepeatScope || s.Break || s.SkipTillScopeDeeper);
    EXPECT_EQ(s.Turtle.Text(), caller.Turtle.Text());
    ASSERT_TRUE(d->DropScope());
    ASSERT_EQ(d->S.get(), &caller);
  }
}

}  // namespace
}  // namespace gq::logo
