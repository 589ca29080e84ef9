#include "core/dialect/logo/exec/proc_builder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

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

TEST(BlockSplits, BlockScopesOfAKeptSplitKeepTheNameOfEachDepth) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  const auto body = *d->Parse("b 1 print 2");
  d->SplitBlock(body);  // the first run keeps nothing
  ASSERT_EQ(d->SplitBlock(body).Line, d->SplitBlock(body).Line);
  ASSERT_TRUE(d->CreateCustomScope("run", body));
  const int64_t depth = d->StackSize();
  ASSERT_TRUE(d->CreateCustomScope("run", body));
  EXPECT_EQ(d->S->ProcName(), "__run." + std::to_string(depth));
  EXPECT_EQ(d->S->ProcRef->Lines.front(), d->SplitBlock(body).Line);
  ASSERT_TRUE(d->DestroyScope());
  ASSERT_TRUE(d->CreateCustomScope("if", body));
  EXPECT_EQ(d->S->ProcName(), "__if." + std::to_string(depth));
}

// A list that runs at more depths at once than the memo's ring holds (a recursion through it)
// takes the records its deeper levels used before once they are free again, each renamed for
// its depth, and a record still in use is never taken.
TEST(BlockSplits, DeepRunsOfAKeptSplitTakeBackTheirFreedRecords) {
  ExecDriver d;
  File(d, "verire", "b", {"x"});
  const auto body = *d->Parse("b 1 print 2");
  d->SplitBlock(body);
  ASSERT_EQ(d->SplitBlock(body).Line, d->SplitBlock(body).Line);
  constexpr int kLevels = 40;
  const int64_t base = d->StackSize();
  // Watched without holding them: a record freed and made anew could come back at the same
  // address.
  std::vector<std::weak_ptr<types::LogoProc>> first;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    std::set<const types::LogoProc*> live;
    for (int i = 0; i < kLevels; ++i) {
      ASSERT_TRUE(d->CreateCustomScope("run", body));
      EXPECT_EQ(d->S->ProcName(), "__run." + std::to_string(base + i));
      EXPECT_EQ(d->S->ProcRef->Lines.front(), d->SplitBlock(body).Line);
      EXPECT_TRUE(live.insert(d->S->ProcRef.get()).second) << "a record in use was taken";
      if (pass == 0) first.push_back(d->S->ProcRef);
    }
    for (int i = 0; i < kLevels; ++i) {
      EXPECT_EQ(d->Stack->Get(base + i)->ProcName(), "__run." + std::to_string(base + i));
    }
    if (pass > 0) {
      size_t again = 0;
      for (const auto& w : first) {
        const auto p = w.lock();
        again += p && live.contains(p.get());
      }
      EXPECT_EQ(again, static_cast<size_t>(kLevels));
    }
    while (d->StackSize() > base) ASSERT_TRUE(d->DropScope());
  }
}

}  // namespace
}  // namespace gq::logo
