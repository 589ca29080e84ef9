#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/interfaces/testing/stub_interpretable.h"

namespace gq::logo {
namespace {

using testsupport::MakeProc;
using testsupport::Show;
using testsupport::TestDriver;

types::TokenListPtr Body(LogoDriver& d, const std::string& text) { return *d.Parse(text); }

TEST(LogoScopes, SyntheticNamesCarryTheStackSizeBeforeThePush) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.CreateRepeatBlockScope(2, Body(dr, "fd 1")));
  ASSERT_TRUE(dr.CreateCustomScope("run", Body(dr, "fd 1")));
  ASSERT_TRUE(dr.CreateWhenScope(Body(dr, "fd 1")));
  ASSERT_TRUE(dr.CreateErrorScope(Body(dr, "fd 1")));
  ASSERT_TRUE(dr.CreateCoroutineScope(Body(dr, "fd 1"), "abc"));
  ASSERT_TRUE(dr.CreateWhileBlockScope(Body(dr, "1"), Body(dr, "fd 1")));
  ASSERT_TRUE(
      dr.CreateForBlockScope("i", decimal::Decimal(3), decimal::Decimal(0), Body(dr, "fd 1")));
  ASSERT_TRUE(dr.CreateForEachBlockScope("i", Body(dr, "a b"), Body(dr, "fd 1")));
  const std::vector<std::string> want = {"__immediate.0", "__repeat.1",  "__run.2",
                                         "__when.3",      "__onerror.4", "__coroutine.abc.5",
                                         "__while.6",     "__for.7",     "__foreach.8"};
  ASSERT_EQ(dr.StackSize(), static_cast<int64_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    auto s = dr.Stack->Get(static_cast<int64_t>(i));
    EXPECT_EQ(dr.ShownProcName(*s, static_cast<int64_t>(i)), want[i]);
    EXPECT_TRUE(s->Virtual);
  }
  EXPECT_EQ(dr.S, dr.Stack->Top());
  EXPECT_EQ(dr.State, lsCall);
  // A for step of 0 counts upwards by 1.
  EXPECT_EQ(*dr.Stack->Get(7)->LoopState().StmtIterDir, decimal::Decimal(1));
  EXPECT_EQ(*dr.Stack->Get(7)->LoopState().StmtIterVar, "i");
  EXPECT_TRUE(dr.Stack->Get(1)->RepeatScope);
  // Only loops and handlers make their extra state.
  EXPECT_EQ(dr.Stack->Get(2)->LoopStateIfAny(), nullptr);
}

TEST(LogoScopes, OneListRunAsBlocksKeepsTheNameAndTurtleOfEachRun) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  const auto body = Body(dr, "fd 1");
  // The same list at two depths, then again at the first depth, then for another turtle.
  ASSERT_TRUE(dr.CreateCustomScope("run", body));
  ASSERT_TRUE(dr.CreateCustomScope("run", body));
  EXPECT_EQ(dr.ShownProcName(*dr.Stack->Get(1)), "__run.1");
  EXPECT_EQ(dr.ShownProcName(*dr.Stack->Get(2)), "__run.2");
  ASSERT_TRUE(dr.DestroyScope());
  ASSERT_TRUE(dr.DestroyScope());
  ASSERT_TRUE(dr.CreateCustomScope("run", body));
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__run.1");
  EXPECT_EQ(dr.S->ProcRef->Turtle, "verire");
  ASSERT_TRUE(dr.CreateCustomScope("if", body));
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__if.2");
  ASSERT_TRUE(dr.DestroyScope());
  ASSERT_TRUE(dr.DestroyScope());
  dr.SetTurtle("snappy");
  ASSERT_TRUE(dr.CreateCustomScope("run", body));
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__run.1");
  EXPECT_EQ(dr.S->ProcRef->Turtle, "snappy");
  EXPECT_EQ(dr.S->Turtle, "snappy");
}

TEST(LogoScopes, RepeatPassesAndCounters) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.CreateRepeatBlockScope(3, Body(dr, "fd 1")));
  auto& scope = *dr.S;
  std::vector<int64_t> repcounts;
  std::vector<std::pair<int64_t, int64_t>> next;
  for (int pass = 0; pass < 3; ++pass) {
    repcounts.push_back(dr.IterCountN(0) + 1);
    EXPECT_EQ(dr.LoopCount(), pass + 1);
    auto pos = scope.GetNext();
    next.push_back(pos);
    scope.ProcLine = pos.first;
    scope.ProcStmt = pos.second;
  }
  EXPECT_EQ(repcounts, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(next, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 0}, {-1, -1}}));
  EXPECT_EQ(dr.IterTotalN(0), 3);
  EXPECT_EQ(dr.IterCountN(1), -1);

  // A while loop inside: its counter is the executor's.
  ASSERT_TRUE(dr.CreateWhileBlockScope(Body(dr, "1"), Body(dr, "fd 1")));
  dr.S->Side().LoopCounter = 4;
  EXPECT_EQ(dr.LoopCount(), 5);
  EXPECT_EQ(dr.LoopCountN(0), 4);
  EXPECT_EQ(dr.LoopCountN(1), 3);
  EXPECT_EQ(dr.LoopCountN(2), 0);
}

// Below a block or a procedure that a repeat body runs, the loop count is that repeat's pass.
TEST(LogoScopes, LoopCountReadsTheRepeatUnderBlocksAndProcedures) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.CreateRepeatBlockScope(3, Body(dr, "fd 1")));
  dr.S->Side().StmtIterCount = 1;  // the third pass
  ASSERT_TRUE(dr.CreateCustomScope("result", Body(dr, "fd 1")));
  EXPECT_EQ(dr.LoopCount(), 3);
  ASSERT_TRUE(dr.CreateProcScope(MakeProc(dr, "callee", {}, {{"fd 1"}}), nullptr));
  EXPECT_EQ(dr.LoopCount(), 3);
  // A loop of another kind nearer the top counts its own passes.
  ASSERT_TRUE(dr.CreateWhileBlockScope(Body(dr, "1"), Body(dr, "fd 1")));
  dr.S->Side().LoopCounter = 1;
  EXPECT_EQ(dr.LoopCount(), 2);
}

TEST(LogoScopes, GetNextWalksStatementsAndLines) {
  TestDriver d;
  auto proc = MakeProc(*d.d, "p", {}, {{"fd 1", "rt 2"}, {"bk 3"}});
  LogoScope s;
  s.ProcRef = proc;
  EXPECT_EQ(s.GetNext(), (std::pair<int64_t, int64_t>{0, 1}));
  s.ProcStmt = 1;
  EXPECT_EQ(s.GetNext(), (std::pair<int64_t, int64_t>{1, 0}));
  s.ProcLine = 1;
  s.ProcStmt = 0;
  EXPECT_EQ(s.GetNext(), (std::pair<int64_t, int64_t>{-1, -1}));
  s.ProcLine = 0;
  s.Break = true;
  EXPECT_EQ(s.GetNext(), (std::pair<int64_t, int64_t>{-1, -1}));
}

TEST(LogoScopes, TailCallsReuseTheSlotOnlyFromTheirLastStatement) {
  struct Case {
    std::string name;
    bool output;
    bool insideRepeat;
    int64_t stmt;  // cursor statement on the only line (1 is the last)
    bool constant;
  };
  const std::vector<Case> cases = {
      {"last statement", false, false, 1, true},
      {"not the last statement", false, false, 0, false},
      {"procedure with output", true, false, 1, false},
      {"call inside a repeat body", false, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDriver d;
    LogoDriver& dr = *d.d;
    auto proc = MakeProc(dr, "loop", {}, {{"fd 1", "loop"}});
    proc->ContainsOutput = c.output;
    ASSERT_TRUE(dr.CreateCommandScope({"loop"}));
    ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
    const int64_t start = dr.StackSize();
    for (int call = 0; call < 50; ++call) {
      if (c.insideRepeat) ASSERT_TRUE(dr.CreateRepeatBlockScope(1, Body(dr, "loop")));
      dr.S->ProcStmt = c.stmt;
      ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
    }
    if (c.constant) {
      EXPECT_EQ(dr.StackSize(), start);
    } else {
      EXPECT_EQ(dr.StackSize(), start + (c.insideRepeat ? 100 : 50));
    }
    EXPECT_EQ(dr.S->ProcRef, proc);
    EXPECT_EQ(dr.S->ProcStmt, 0);  // a fresh scope, even when reused
  }
}

// A call from its own last statement makes the caller's record its scope when only the stack holds
// it: a new scope, with a new serial, counted as a push, its caller's other variables gone. A call
// that cannot bind its inputs leaves the caller as it was; a record held elsewhere keeps its state
// and the call takes a record of its own.
TEST(LogoScopes, TailCallsRenewTheCallersRecordOnlyWhenTheStackAloneHoldsIt) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "walk", {"n"}, {{"fd :n", "walk :n"}});
  const auto input = [](const LogoScope& s) {
    auto got = s.GetVar(types::VarKey("n"));
    return got && *got ? (*got)->Content : std::string("-");
  };
  ASSERT_TRUE(dr.CreateCommandScope({"walk 1"}));
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "1")));
  const LogoScope* record = dr.S.get();
  ASSERT_TRUE(dr.S->SetVar(types::VarKey("extra"), types::NewToken(types::TokenType::WORD, "x")));
  const uint64_t serial = dr.S->Serial;
  const uint64_t pushes = dr.Stack->Pushes();
  const int64_t size = dr.StackSize();
  dr.S->ProcStmt = 1;
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "2")));
  ASSERT_EQ(dr.S.get(), record);
  EXPECT_NE(dr.S->Serial, serial);
  EXPECT_EQ(dr.Stack->Pushes(), pushes + 1);
  EXPECT_EQ(dr.StackSize(), size);
  EXPECT_EQ(dr.S->ProcRef, proc);
  EXPECT_EQ(dr.S->ProcStmt, 0);
  EXPECT_FALSE(dr.S->HoldsVar("extra"));
  EXPECT_TRUE(dr.S->InputsOnly);
  EXPECT_EQ(input(*dr.S), "2");

  dr.S->ProcStmt = 1;
  const uint64_t renewed = dr.S->Serial;
  auto refused = dr.CreateProcScope(proc, Body(dr, "3 4"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "you don't say what to do with 4");
  EXPECT_EQ(dr.S.get(), record);
  EXPECT_EQ(dr.S->Serial, renewed);
  EXPECT_EQ(dr.S->ProcStmt, 1);
  EXPECT_EQ(input(*dr.S), "2");

  const LogoScopePtr held = dr.S;
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "5")));
  EXPECT_NE(dr.S.get(), record);
  EXPECT_EQ(dr.StackSize(), size);
  EXPECT_EQ(held->ProcStmt, 1);
  EXPECT_EQ(input(*held), "2");
  EXPECT_EQ(input(*dr.S), "5");
}

TEST(LogoScopes, ArgumentsAreBoundOrRefused) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "two", {"a", "b"}, {{"fd :a"}});
  EXPECT_EQ(dr.CreateProcScope(proc, Body(dr, "1")).error().Message,
            "not enough inputs to two, expect 2");
  EXPECT_EQ(dr.CreateProcScope(proc, Body(dr, "1 2 [x y]")).error().Message,
            "you don't say what to do with [x y]");
  EXPECT_EQ(dr.StackSize(), 0);
  auto args = Body(dr, "1 2");
  ASSERT_TRUE(dr.CreateProcScope(proc, args));
  auto a = types::Get(dr.S->Vars(), "A");
  ASSERT_TRUE(a && *a);
  EXPECT_EQ((*a)->Content, "1");
  EXPECT_NE(*a, args->Get(0));  // bound to a copy
  EXPECT_FALSE(dr.S->Virtual);
  // Without arguments nothing is bound and extra values are ignored.
  auto none = MakeProc(dr, "none", {}, {{"fd 1"}});
  ASSERT_TRUE(dr.CreateProcScope(none, Body(dr, "1 2")));
  EXPECT_FALSE(dr.S->HasVars());
}

// A record whose input names change in place (as apply's templates do) binds the names it has
// at the call, whatever it was called with before; a name that takes folding is bound folded.
TEST(LogoScopes, InputsAreBoundByTheNamesTheRecordHasAtTheCall) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "pair", {"a", "b"}, {{"fd :a"}});
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> bound;  // looked up as given
    std::vector<std::string> unbound;
  };
  const Case cases[] = {
      {{"a", "b"}, {"a", "b"}, {}},
      {{"c", ":d"}, {"c", "d"}, {"a", "b"}},
      {{"Big", "\"q"}, {"big", "q"}, {"c", "d"}},
      {{"c", ":d"}, {"c", "d"}, {"big", "q"}},
  };
  for (const Case& c : cases) {
    proc->Arguments = c.names;
    ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "1 2")));
    for (size_t i = 0; i < c.bound.size(); ++i) {
      auto v = types::Get(dr.S->Vars(), c.bound[i]);
      ASSERT_TRUE(v && *v) << c.bound[i];
      EXPECT_EQ((*v)->Content, std::to_string(i + 1)) << c.bound[i];
    }
    for (const std::string& name : c.unbound) EXPECT_FALSE(dr.S->HoldsVar(name)) << name;
    ASSERT_TRUE(dr.DropScope());
  }
}

// The names an input is bound under are kept for each record and found by its address in a pair
// of slots that other records share: hundreds of procedures, each with an input of its own name,
// bound in orders that leave the pair holding other records' sets (or this one's second), each
// bind their input under their own name alone, also once a record's names change.
TEST(LogoScopes, ManyProceduresBindTheirInputsUnderTheirOwnNames) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  constexpr size_t kProcs = 1500;
  std::vector<types::LogoProcPtr> procs;
  for (size_t i = 0; i < kProcs; ++i) {
    const std::string n = std::to_string(i);
    procs.push_back(MakeProc(dr, "p" + n, {"in" + n}, {{"fd :in" + n}}));
  }
  const auto bind = [&](size_t i, const std::string& name) {
    ASSERT_TRUE(dr.CreateProcScope(procs[i], Body(dr, std::to_string(i))));
    auto v = types::Get(dr.S->Vars(), name);
    ASSERT_TRUE(v && *v) << name;
    EXPECT_EQ((*v)->Content, std::to_string(i)) << name;
    const std::string other = "in" + std::to_string((i + 1) % kProcs);
    EXPECT_FALSE(dr.S->HoldsVar(other)) << name << " " << other;
    ASSERT_TRUE(dr.DropScope());
  };
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t k = 0; k < kProcs; ++k) {
      // Forwards, backwards, and by a stride that visits every record once.
      const size_t i = pass == 0 ? k : pass == 1 ? kProcs - 1 - k : (k * 7) % kProcs;
      bind(i, "in" + std::to_string(i));
    }
  }
  procs[3]->Arguments = {"renamed"};
  bind(3, "renamed");
  EXPECT_FALSE(dr.S->HoldsVar("in3"));
  bind(4, "in4");
  bind(3, "renamed");
}

// A procedure's scope is a record with a slot for each input (up to LogoScope::kOwnVars; more
// go to a table, and the record has none), and a block's has none. A dropped record comes back
// only for a scope of its own size.
TEST(LogoScopes, ProcedureScopesHaveASlotForEachInput) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  const struct Case {
    std::vector<std::string> inputs;
    uint32_t slots;
    bool table;
  } cases[] = {
      {{}, 0, false},
      {{"a"}, 1, false},
      {{"a", "b"}, 2, false},
      {{"a", "b", "c"}, 4, false},
      {{"a", "b", "c", "d"}, 4, false},
      {{"a", "b", "c", "d", "e"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.size());
    auto proc = MakeProc(dr, "p" + std::to_string(c.inputs.size()), c.inputs, {{"fd 1"}});
    std::string given;
    for (size_t i = 0; i < c.inputs.size(); ++i) given += std::to_string(i + 1) + " ";
    for (int again = 0; again < 2; ++again) {
      ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, given)));
      const LogoScope* record = dr.S.get();
      EXPECT_EQ(dr.S->Slots(), c.slots);
      EXPECT_EQ(dr.S->TableIfAny() != nullptr, c.table);
      for (size_t i = 0; i < c.inputs.size(); ++i) {
        types::TokenPtr value;
        ASSERT_TRUE(dr.S->FindVar(types::VarKey(c.inputs[i]), value)) << c.inputs[i];
        ASSERT_TRUE(value);
        EXPECT_EQ(value->Content, std::to_string(i + 1));
      }
      ASSERT_TRUE(dr.DropScope());
      // The next scope of the same size takes the record again; a block takes it only when it
      // has no slots either.
      ASSERT_TRUE(dr.CreateCustomScope("run", Body(dr, "fd 1")));
      EXPECT_EQ(dr.S.get() == record, c.slots == 0);
      EXPECT_EQ(dr.S->Slots(), 0u);
      ASSERT_TRUE(dr.DropScope());
      ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, given)));
      EXPECT_EQ(dr.S.get(), record);
      ASSERT_TRUE(dr.DropScope());
    }
  }
}

TEST(LogoScopes, TheStackHoldsAMillionScopesAndRefusesOneMore) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "deep", {}, {{"fd 1", "deep"}});
  for (int64_t i = 0; i < kMaxScopes; ++i) {
    auto pushed = dr.CreateProcScope(proc, nullptr);
    ASSERT_TRUE(pushed) << i << ": " << pushed.error().Message;
  }
  EXPECT_EQ(dr.StackSize(), kMaxScopes);
  auto top = dr.S;
  auto refused = dr.CreateProcScope(proc, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "stack exceeded");
  EXPECT_EQ(dr.StackSize(), kMaxScopes);
  EXPECT_EQ(dr.S, top);
  EXPECT_EQ(dr.CreateCustomScope("run", Body(dr, "fd 1")).error().Message, "stack exceeded");
  EXPECT_EQ(dr.PublishedStackSize(), kMaxScopes);
  dr.Stack->Empty();
  EXPECT_EQ(dr.PublishedStackSize(), 0);
}

TEST(LogoScopes, PoppingTheLastScopeLeavesADummyOfTheDriversTurtle) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  dr.SetTurtle("snappy");
  auto popped = dr.DestroyScope();
  ASSERT_TRUE(popped);
  EXPECT_EQ((*popped)->Turtle, "snappy");
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__dummy");
  EXPECT_EQ(dr.S->Turtle, "verire");
  auto empty = dr.DestroyScope();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message, "EOF");
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__dummy");
}

TEST(LogoScopes, ThePlaceholderIsMadeAgainCleanOnlyWhenNothingHoldsIt) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.DestroyScope());
  const LogoScope* first = dr.S.get();
  dr.S->Debug = true;
  dr.S->ProcRef->Trace = true;
  dr.S->ProcRef->RawDef = {"fd 1"};
  dr.SetTurtle("snappy");
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.DestroyScope());
  EXPECT_EQ(dr.S.get(), first);
  EXPECT_FALSE(dr.S->Debug);
  EXPECT_FALSE(dr.S->ProcRef->Trace);
  EXPECT_TRUE(dr.S->ProcRef->RawDef.empty());
  EXPECT_EQ(dr.S->Turtle, "verire");  // the driver's, as for a new one
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__dummy");

  const LogoScopePtr held = dr.S;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  ASSERT_TRUE(dr.DestroyScope());
  EXPECT_NE(dr.S, held);
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__dummy");
}

TEST(LogoScopes, DroppedRecordsComeBackCleanOnlyWhenNothingHoldsThem) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  ASSERT_TRUE(dr.CreateCommandScope({"fd 1"}));
  // More inputs than a scope holds itself, so that the call takes a table.
  auto proc = MakeProc(dr, "five", {"a", "b", "c", "d", "e"}, {{"fd :a"}});
  const auto value = [](const types::LogoVarTablePtr& table, const std::string& name) {
    auto got = types::Get(table, name);
    return got && *got ? (*got)->Content : std::string("-");
  };

  // A procedure scope with state of every kind, dropped while nothing else holds it.
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "1 2 0 0 0")));
  const LogoScope* record = dr.S.get();
  const types::LogoVarTable* table = dr.S->TableIfAny();
  dr.S->ReturnValue = types::NewToken(types::TokenType::WORD, "back");
  dr.S->LoopState().Catch = "oops";
  dr.S->Break = true;
  dr.S->RepeatScope = true;
  dr.S->ProcLine = 3;
  dr.S->Side().LoopCounter = 7;
  dr.S->Vars()->Bury("a");
  dr.S->Vars()->SetNamespace("other");
  ASSERT_TRUE(dr.S->Vars()->Set("c", types::NewToken(types::TokenType::WORD, "left")));
  types::TokenPtr returned;
  ASSERT_TRUE(dr.DropScope(&returned));
  ASSERT_TRUE(returned);
  EXPECT_EQ(returned->Content, "back");

  // The record comes back for a block, as a new one would be.
  ASSERT_TRUE(dr.CreateCustomScope("run", Body(dr, "fd 1")));
  ASSERT_EQ(dr.S.get(), record);
  EXPECT_EQ(dr.S->Vars(), nullptr);
  EXPECT_EQ(dr.S->LoopStateIfAny(), nullptr);
  EXPECT_EQ(dr.S->ReturnValue, nullptr);
  EXPECT_FALSE(dr.S->Break);
  EXPECT_FALSE(dr.S->RepeatScope);
  EXPECT_EQ(dr.S->ProcLine, 0);
  EXPECT_EQ(dr.S->LoopRounds(), 0);
  EXPECT_EQ(dr.ShownProcName(*dr.S), "__run.1");
  ASSERT_TRUE(dr.DropScope());

  // The table comes back for the next inputs, empty and in its first namespace.
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "3 4 0 0 0")));
  ASSERT_EQ(dr.S->TableIfAny(), table);
  EXPECT_EQ(types::GetNamespace(dr.S->Vars()), "default");
  EXPECT_EQ(dr.S->Vars()->GetNames(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_FALSE(dr.S->Vars()->IsBuried("a"));
  EXPECT_EQ(value(dr.S->Vars(), "a"), "3");
  auto other = dr.S->Vars()->GetIn("other", "c");
  EXPECT_TRUE(!other || !*other);

  // A record held elsewhere keeps its state; so does a table held alone.
  const LogoScopePtr held = dr.S;
  ASSERT_TRUE(dr.DropScope());
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "5 6 0 0 0")));
  EXPECT_NE(dr.S, held);
  EXPECT_NE(dr.S->Vars(), held->Vars());
  EXPECT_EQ(held->ProcRef, proc);
  EXPECT_EQ(value(held->Vars(), "a"), "3");
  const types::LogoVarTablePtr heldTable = dr.S->Vars();
  ASSERT_TRUE(dr.DropScope());
  ASSERT_TRUE(dr.CreateProcScope(proc, Body(dr, "7 8 0 0 0")));
  EXPECT_NE(dr.S->Vars(), heldTable);
  EXPECT_EQ(value(heldTable, "a"), "5");
  EXPECT_EQ(value(dr.S->Vars(), "a"), "7");
}

TEST(LogoScopes, TracedProceduresReportTheirEnd) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  testsupport::CapturingConsole console;
  dr.ent = &console;
  auto proc = MakeProc(dr, "Traced", {}, {{"fd 1"}});
  proc->Trace = true;
  ASSERT_TRUE(dr.CreateCommandScope({"traced"}));
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  ASSERT_TRUE(dr.DestroyScope());
  EXPECT_EQ(console.out, " stopped Traced\r\n");
  // Callers an output call took the place of indent the line as if they were there.
  console.out.clear();
  dr.S->Side().TailDepth = 2;
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  ASSERT_TRUE(dr.DestroyScope());
  EXPECT_EQ(console.out, "   stopped Traced\r\n");
}

TEST(LogoScopes, StackTraceAndCurrentLine) {
  TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "square", {}, {{"fd 10"}, {"rt 90", "fd 20"}});
  proc->LineOffs = {0, 3};
  ASSERT_TRUE(dr.CreateCommandScope({"square"}));
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  dr.S->ProcLine = 1;
  dr.S->ProcStmt = 1;
  EXPECT_EQ(dr.StackTrace(),
            (std::vector<std::string>{"square (line 2, stmt 2): [fd 20]",
                                      "__immediate.0 (line 1, stmt 1): [square]"}));
  auto where = dr.GetCurrentLineOfProc();
  EXPECT_EQ(where.Proc, "square");
  EXPECT_EQ(where.Turtle, "verire");
  EXPECT_EQ(where.Line, 3);
  // Inside a block the line is still the procedure's: where the block's words were written
  // (another line, another procedure) does not move it.
  ASSERT_TRUE(dr.CreateRepeatBlockScope(2, Body(dr, "fd 1")));
  dr.S->CurrentStatement()->Get(0)->SetOffset(1);
  EXPECT_EQ(dr.GetCurrentLineOfProc().Line, 3);
  EXPECT_EQ(dr.GetProcScope()->ProcRef, proc);
  TestDriver empty;
  EXPECT_EQ(empty->GetCurrentLineOfProc().Proc, "");
}

struct Prims : PrimitiveRegistry {
  void RegisterFuncs(LogoDriver&, logo::CommandTable& table) override {
    table.Set("run", testsupport::SpecOf("run", false));
    table.Set("fd", testsupport::SpecOf("fd", false));
    table.Set("sum", testsupport::SpecOf("sum", true));
  }
};

TEST(LogoScopes, LoopBodiesThatMakeScopesGetIgnoreZero) {
  DriverServices services;
  services.Registry = std::make_shared<Prims>();
  TestDriver d(services);
  LogoDriver& dr = *d.d;
  auto proc = MakeProc(dr, "square", {}, {{"fd 1"}});
  proc->ContainsOutput = true;
  dr.AddProc(proc);
  struct Case {
    std::string body;
    bool patched;
  };
  // Each body is decided again after it was run as a block (its split then kept on its memo).
  for (const Case& c : std::vector<Case>{
           {"run [fd 1]", true}, {"square", true}, {"fd 1", false}, {"fd 1 square", false}}) {
    const auto given = Body(dr, c.body);
    for (int pass = 0; pass < 2; ++pass) {
      auto [body, patched] = dr.PatchLoopList(given);
      EXPECT_EQ(patched, c.patched) << c.body << " pass " << pass;
      if (c.patched) EXPECT_TRUE(Show(body).ends_with("ID:ignore NUM:0")) << Show(body);
      ASSERT_TRUE(dr.CreateRepeatBlockScope(1, given));
      ASSERT_TRUE(dr.DestroyScope());
    }
  }
  // A word that only later becomes a procedure makes the body one that needs the ignore
  // statement from then on.
  const auto later = Body(dr, "later");
  EXPECT_FALSE(dr.PatchLoopList(later).second);
  ASSERT_TRUE(dr.CreateRepeatBlockScope(1, later));
  ASSERT_TRUE(dr.DestroyScope());
  EXPECT_FALSE(dr.PatchLoopList(later).second);
  auto defined = MakeProc(dr, "later", {}, {{"fd 1"}});
  dr.AddProc(defined);
  ForgetClassifications(dr);
  EXPECT_TRUE(dr.PatchLoopList(later).second);
  // The split kept anew tells it again: what the old split told is not kept with it.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(dr.CreateRepeatBlockScope(1, later));
    ASSERT_TRUE(dr.DestroyScope());
    EXPECT_TRUE(dr.PatchLoopList(later).second) << "pass " << pass;
  }
  struct Value {
    std::string text;
    bool yields;
  };
  for (const Value& v : std::vector<Value>{{"1", true},
                                           {":x", true},
                                           {"(1)", true},
                                           {"sum 1 2", true},
                                           {"fd 1", false},
                                           {"square", true},
                                           {"word", false},
                                           {"", false}}) {
    EXPECT_EQ(dr.ShouldReturnValue(Body(dr, v.text)), v.yields) << v.text;
  }
}

}  // namespace
}  // namespace gq::logo

namespace gq::logo {
namespace {

TEST(LogoScopes, CommandLinesGroupTheirLinesByBrackets) {
  testsupport::TestDriver d;
  LogoDriver& dr = *d.d;
  dr.CurrentBuffer = {"pending"};
  ASSERT_TRUE(dr.CreateCommandScope({"repeat 2 [", "fd 1 ]", "rt 90"}));
  auto proc = dr.S->ProcRef;
  ASSERT_EQ(proc->Lines.size(), 2u);
  EXPECT_EQ(proc->LineOffs, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(testsupport::Show(proc->Lines[0]->Statements[0]), "ID:repeat NUM:2 LIST[ID:fd NUM:1]");
  EXPECT_EQ(dr.CurrentBuffer, std::vector<std::string>{"pending"});  // the caller's lines stay

  auto unbalanced = dr.CreateCommandScope({"repeat 2 [", "fd 1"});
  ASSERT_FALSE(unbalanced);
  EXPECT_EQ(unbalanced.error().Message,
            "proc '__immediate.1' has unbalanced brackets, near: repeat 2 [");
  EXPECT_EQ(dr.CreateCommandScope({"fd 1 ]"}).error().Message, "missing [");
  int64_t line = -1;
  EXPECT_FALSE(CreateProc(dr, "p", {}, {"fd 1", "rt 2 )"}, &line));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(dr.StackSize(), 1);
  EXPECT_EQ(dr.CurrentBuffer, std::vector<std::string>{"pending"});
}

TEST(LogoScopes, ATypedLinesRecordIsTheOneMadeAfreshAndOneHeldElsewhereStaysAsItWas) {
  testsupport::TestDriver d;
  LogoDriver& dr = *d.d;
  const auto split = [&](const std::string& line) {
    std::vector<std::string> lines;
    std::vector<types::TokenListPtr> statements;
    EXPECT_TRUE(dr.SplitWholeLine(line, lines, statements)) << line;
    return std::pair{lines, statements};
  };
  const std::vector<std::string> typed = {"label \"Top fd 1 label \"next", "output 3", "fd 1 rt 2",
                                          "", "if 1 = 1 [op 2]"};
  const types::LogoProc* first = nullptr;
  for (const auto& line : typed) {
    auto [lines, statements] = split(line);
    ASSERT_TRUE(dr.CreateCommandScope(lines, statements));
    const types::LogoProcPtr got = dr.S->ProcRef;
    if (!first) first = got.get();
    EXPECT_EQ(got.get(), first) << line;  // made again in place
    auto [wantLines, wantStatements] = split(line);
    const types::LogoProcPtr want =
        CreateProcFromGroup(dr, "__immediate.0", wantLines, wantStatements);
    EXPECT_EQ(got->Name, want->Name) << line;
    EXPECT_EQ(got->RawDef, want->RawDef) << line;
    EXPECT_EQ(got->Turtle, want->Turtle) << line;
    EXPECT_EQ(got->Labels, want->Labels) << line;
    EXPECT_EQ(got->LineOffs, want->LineOffs) << line;
    EXPECT_EQ(got->ContainsOutput, want->ContainsOutput) << line;
    EXPECT_EQ(got->TailOutputs, want->TailOutputs) << line;
    EXPECT_EQ(got->CheckSum(), want->CheckSum()) << line;
    EXPECT_FALSE(got->Trace || got->Buried || got->ShownByDepth) << line;
    ASSERT_TRUE(got->PVars);
    EXPECT_NE(got->PVars, want->PVars);
    ASSERT_EQ(got->Lines.size(), want->Lines.size()) << line;
    for (size_t i = 0; i < want->Lines.size(); ++i) {
      ASSERT_EQ(got->Lines[i]->Statements.size(), want->Lines[i]->Statements.size()) << line;
      for (size_t k = 0; k < want->Lines[i]->Statements.size(); ++k)
        EXPECT_EQ(Show(got->Lines[i]->Statements[k]), Show(want->Lines[i]->Statements[k]));
    }
    // What a run may set on the record goes with it.
    got->Trace = true;
    got->Buried = true;
    ASSERT_TRUE(dr.DropScope());
  }

  auto [lines, statements] = split("fd 1");
  ASSERT_TRUE(dr.CreateCommandScope(lines, statements));
  const types::LogoProcPtr held = dr.S->ProcRef;
  ASSERT_TRUE(dr.DropScope());
  auto [next, nextStatements] = split("rt 2");
  ASSERT_TRUE(dr.CreateCommandScope(next, nextStatements));
  EXPECT_NE(dr.S->ProcRef, held);
  EXPECT_EQ(held->RawDef, std::vector<std::string>{"fd 1"});
  EXPECT_EQ(dr.S->ProcRef->RawDef, std::vector<std::string>{"rt 2"});
}

}  // namespace
}  // namespace gq::logo

namespace gq::logo {
namespace {

TEST(LogoScopes, LabelsAndOutputScopesAreFoundFromTheTop) {
  testsupport::TestDriver d;
  LogoDriver& dr = *d.d;
  auto proc = testsupport::MakeProc(dr, "p", {}, {{"label \"again", "fd 1"}});
  proc->Labels["again"] = types::LabelPos{0, 0};
  ASSERT_TRUE(dr.CreateCommandScope({"p"}));
  ASSERT_TRUE(dr.CreateProcScope(proc, nullptr));
  ASSERT_TRUE(dr.CreateRepeatBlockScope(2, *dr.Parse("fd 1")));
  auto found = dr.GetScopeForLabel("AGAIN");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first->ProcRef, proc);
  EXPECT_FALSE(dr.GetScopeForLabel("nowhere"));
  EXPECT_EQ(dr.IterCount(), 0);
  EXPECT_EQ(dr.IterTotal(), 2);
  ASSERT_TRUE(dr.CreateCustomScope("result", *dr.Parse("output 1")));
  EXPECT_EQ(dr.GetProcOrOutputScope(), dr.S);
  EXPECT_EQ(dr.GetProcScope()->ProcRef, proc);
}

}  // namespace
}  // namespace gq::logo
