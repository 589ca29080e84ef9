#include "core/dialect/logo/exec/logo_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"

namespace gq::logo {
namespace {

using testsupport::DefineProc;
using types::LogoVarTable;
using types::NewToken;
using types::TokenPtr;
using types::TokenType;
using types::VarKey;

// A record with as many slots as a scope has at most.
using FullScope = SlottedScope<LogoScope::kOwnVars>;

// Procedures to define, and lines to run on them with the value each leaves in :r.
struct ScopeProcRow {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;
};
struct ScopeLineWant {
  const char* line;
  const char* want;
};
void RunScopeCases(testsupport::VocabularyDriver& c, std::span<const ScopeProcRow> procs,
                   std::span<const ScopeLineWant> cases) {
  for (const auto& p : procs) DefineProc(c.d(), p.name, p.args, p.lines);
  for (const auto& k : cases) EXPECT_EQ(c.Run(k.line), k.want) << k.line;
}

TokenPtr VarWord(const std::string& text) { return NewToken(TokenType::WORD, text); }

std::string ScopeValueOf(const LogoScope& scope, const std::string& name) {
  TokenPtr value;
  const VarKey key(name);
  if (!scope.FindVar(key, value)) return "-";
  return value ? std::string(value->Content) : "(none)";
}

// The scope holds up to kOwnVars variables of short names itself; a variable that does not fit
// there (one more, a long name, a redirection) or a call for the table moves them all into a
// table, with their values, and the scope reads and writes the table from then on.
TEST(LogoScopeVars, TheFirstVariablesStayInTheScopeUntilOneDoesNotFit) {
  const std::string longName(VarKey::kShort + 1, 'n');
  const struct Case {
    const char* why;
    std::string extra;  // the name of one variable more, after a, b and c
    bool redirect;      // its value a pointer to another table
    bool tableAtFour;   // the scope has a table once it is stored
  } cases[] = {
      {"a fourth short name fits", "d", false, false},
      {"a name too long for the scope", longName, false, true},
      {"a redirection is the table's", "d", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullScope s;
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(s.SetVar(VarKey(name), VarWord(name)));
    EXPECT_EQ(s.TableIfAny(), nullptr);
    TokenPtr value = VarWord("x");
    auto target = types::NewLogoVarTable();
    if (c.redirect) {
      ASSERT_TRUE(target->Set("d", VarWord("far")));
      value = NewToken(TokenType::VARPOINTER, "d");
      value->SetTableRef(target);
    }
    ASSERT_TRUE(s.SetVar(VarKey(c.extra), value));
    EXPECT_EQ(s.TableIfAny() != nullptr, c.tableAtFour);
    // Every variable reads the same wherever it is held.
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(ScopeValueOf(s, name), name);
    EXPECT_EQ(ScopeValueOf(s, c.extra), c.redirect ? "far" : "x");
    EXPECT_EQ(ScopeValueOf(s, "zz"), "-");
    // A fifth variable, then the table asked for: all are in it.
    ASSERT_TRUE(s.SetVar(VarKey("e"), VarWord("e")));
    ASSERT_NE(s.TableIfAny(), nullptr);
    ASSERT_TRUE(s.Vars());
    EXPECT_EQ(s.Vars()->GetNames().size(), 5u);
    for (const char* name : {"a", "b", "c", "e"}) EXPECT_EQ(ScopeValueOf(s, name), name);
    if (c.redirect) {
      // A write through the pointer goes to its target.
      ASSERT_TRUE(s.SetVar(VarKey("d"), VarWord("near")));
      auto far = target->Get("d");
      ASSERT_TRUE(far && *far);
      EXPECT_EQ((*far)->Content, "near");
    }
  }
}

// The mark that the variables are only a call's inputs goes with the first change that could add
// another: a new name, a table, a reset. A value stored under a name held already keeps it.
TEST(LogoScopeVars, TheInputsOnlyMarkGoesWithAnyOtherVariable) {
  const struct Case {
    const char* why;
    std::function<void(LogoScope&)> change;
    bool kept;
  } cases[] = {
      {"a new value of an input",
       [](LogoScope& s) { ASSERT_TRUE(s.SetVar(VarKey("a"), VarWord("z"))); }, true},
      {"a name added to a free slot",
       [](LogoScope& s) { ASSERT_TRUE(s.SetVar(VarKey("__t"), VarWord("z"))); }, false},
      {"the table asked for", [](LogoScope& s) { (void)s.VarsMade(); }, false},
      {"a table given", [](LogoScope& s) { s.SetVars(types::NewLogoVarTable()); }, false},
      {"a reset", [](LogoScope& s) { s.Reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FullScope s;
    ASSERT_TRUE(s.SetVar(VarKey("a"), VarWord("a")));
    s.InputsOnly = true;
    c.change(s);
    EXPECT_EQ(s.InputsOnly, c.kept);
  }
}

// A record holds as many variables as it has slots; the one more that does not fit moves them
// all to a table, and a record without slots makes the table for the first.
TEST(LogoScopeVars, EachRecordSizeHoldsAsManyVariablesAsItHasSlots) {
  const std::vector<std::function<std::shared_ptr<LogoScope>()>> sizes = {
      [] { return std::make_shared<LogoScope>(); },
      [] { return std::make_shared<SlottedScope<1>>(); },
      [] { return std::make_shared<SlottedScope<2>>(); },
      [] { return std::make_shared<FullScope>(); },
  };
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  for (const auto& make : sizes) {
    std::shared_ptr<LogoScope> s = make();
    SCOPED_TRACE(s->Slots());
    for (uint32_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(s->SetVar(VarKey(names[i]), VarWord(names[i])));
      EXPECT_EQ(s->TableIfAny() != nullptr, i >= s->Slots()) << names[i];
      for (uint32_t j = 0; j <= i; ++j) EXPECT_EQ(ScopeValueOf(*s, names[j]), names[j]);
    }
    // Back to a new scope's state, the slots empty again.
    s->Reset();
    EXPECT_FALSE(s->HasVars());
    ASSERT_TRUE(s->SetVar(VarKey("z"), VarWord("z")));
    EXPECT_EQ(s->TableIfAny() != nullptr, s->Slots() == 0);
    EXPECT_EQ(ScopeValueOf(*s, "z"), "z");
    EXPECT_EQ(ScopeValueOf(*s, "a"), "-");
  }
}

// The loop counts read as a new scope's until one is set; the record keeps them, back at those
// values, when it is reset.
TEST(LogoScopeVars, LoopCountsAreMadeWhenFirstSetAndResetWithTheRecord) {
  SlottedScope<1> s;
  EXPECT_EQ(s.IterCount(), 1);
  EXPECT_EQ(s.IterMax(), 1);
  EXPECT_EQ(s.LoopRounds(), 0);
  EXPECT_EQ(s.IterStep(), 1.0);
  EXPECT_EQ(s.TailDepth(), 0);
  s.EndPasses();  // not a repeat's scope: nothing to end
  EXPECT_EQ(s.IterCount(), 1);
  s.RepeatScope = true;
  s.Side().StmtIterCount = 3;
  s.Side().StmtIterMax = 3;
  s.Side().LoopCounter = 5;
  s.Side().TailDepth = 2;
  s.LoopState().Catch = "oops";
  EXPECT_EQ(s.GetNext(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(s.IterCount(), 2);
  s.EndPasses();
  EXPECT_EQ(s.IterCount(), 0);
  EXPECT_EQ(s.LoopRounds(), 5);
  EXPECT_EQ(s.TailDepth(), 2);
  s.Reset();
  EXPECT_FALSE(s.RepeatScope);
  EXPECT_EQ(s.IterCount(), 1);
  EXPECT_EQ(s.IterMax(), 1);
  EXPECT_EQ(s.LoopRounds(), 0);
  EXPECT_EQ(s.TailDepth(), 0);
  EXPECT_EQ(s.LoopStateIfAny(), nullptr);
}

TEST(LogoScopeVars, ReplaceAndNamesReadTheVariablesWhereverTheyAre) {
  using Replaced = LogoVarTable::Replaced;
  for (const bool inTable : {false, true}) {
    SCOPED_TRACE(inTable ? "in a table" : "in the scope");
    FullScope s;
    ASSERT_TRUE(s.SetVar(VarKey("a"), VarWord("1")));
    ASSERT_TRUE(s.SetVar(VarKey("__last_if_test__"), TokenPtr{}));
    if (inTable) {
      ASSERT_TRUE(s.Vars());
    }
    EXPECT_EQ(s.TableIfAny() != nullptr, inTable);
    EXPECT_EQ(s.ReplaceVar(VarKey("a"), VarWord("2"), nullptr), Replaced::kStored);
    EXPECT_EQ(ScopeValueOf(s, "a"), "2");
    // An absent value is left as it is; a missing name is told apart.
    EXPECT_EQ(s.ReplaceVar(VarKey("__last_if_test__"), VarWord("3"), nullptr), Replaced::kOther);
    EXPECT_EQ(ScopeValueOf(s, "__last_if_test__"), "(none)");
    EXPECT_EQ(s.ReplaceVar(VarKey("b"), VarWord("3"), nullptr), Replaced::kAbsent);
    TokenPtr taken = VarWord("4");
    EXPECT_EQ(s.ReplaceVar(VarKey("a"), taken, &taken), Replaced::kStored);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(ScopeValueOf(s, "a"), "4");
    auto got = s.GetVar(VarKey("a"));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->Content, "4");
    EXPECT_TRUE(s.HoldsVar("A"));
    EXPECT_FALSE(s.HoldsVar("b"));
    EXPECT_TRUE(s.OnlyVarNames([](std::string_view n) { return n == "a" || n.starts_with("__"); }));
    EXPECT_FALSE(s.OnlyVarNames([](std::string_view n) { return n == "a"; }));
    // A new scope's state comes back with Reset, and a table given replaces them all.
    s.Reset();
    EXPECT_FALSE(s.HasVars());
    EXPECT_EQ(ScopeValueOf(s, "a"), "-");
    ASSERT_TRUE(s.SetVar(VarKey("a"), VarWord("5")));
    auto given = types::NewLogoVarTable();
    ASSERT_TRUE(given->Set("q", VarWord("6")));
    s.SetVars(given);
    EXPECT_EQ(ScopeValueOf(s, "a"), "-");
    EXPECT_EQ(ScopeValueOf(s, "q"), "6");
    EXPECT_EQ(s.TakeTable(), given);
    EXPECT_FALSE(s.HasVars());
  }
}

// A whole number that only the scope holds is kept as its kind and value, when the scope keeps
// them so (deep in a recursion), its token let go, and made again when read: the token read prints,
// converts and compares as the one stored, in the scope and after the move to a table. Numbers
// whose text is not their value's own (010, 1e3, -0, 2.50 as typed), fractions, numbers wider than
// 64 bits and tokens held elsewhere stay tokens.
TEST(LogoScopeVars, WholeNumbersHeldByValueReadAsTheTokensStored) {
  using types::Token;
  using Make = std::function<TokenPtr()>;
  const auto whole = [](TokenType kind, int64_t v) -> Make {
    return [=] { return types::NewWholeNumberToken(kind, v); };
  };
  const auto number = [](const char* text) -> Make {
    return [=] { return types::NewNumberToken(*decimal::Decimal::Parse(text)); };
  };
  const auto typed = [](TokenType kind, const char* text) -> Make {
    return [=] { return NewToken(kind, text); };
  };
  const struct Case {
    const char* why;
    Make make;
    bool byValue;  // the token goes once stored
  } cases[] = {
      {"a small whole number", whole(TokenType::INTEGER, 7), true},
      {"zero", whole(TokenType::INTEGER, 0), true},
      {"a negative number", whole(TokenType::INTEGER, -42), true},
      {"the widest whole number", whole(TokenType::INTEGER, INT64_MAX), true},
      {"the narrowest", whole(TokenType::INTEGER, INT64_MIN), true},
      {"a whole number of the decimal kind", whole(TokenType::NUMBER, 6), true},
      {"a whole number made from a decimal", number("1000"), true},
      {"a whole number wider than 64 bits", number("123456789012345678901234567890"), false},
      {"a fraction", number("0.25"), false},
      {"typed 010", typed(TokenType::INTEGER, "010"), false},
      {"typed 1e3", typed(TokenType::NUMBER, "1e3"), false},
      {"typed -0", typed(TokenType::INTEGER, "-0"), false},
      {"typed 2.50", typed(TokenType::NUMBER, "2.50"), false},
      {"a word", typed(TokenType::WORD, "12"), false},
      // A copy is as plain as the number it copies, its text still to be written.
      {"a copy of a whole number",
       [] { return types::Copy(types::NewWholeNumberToken(TokenType::INTEGER, 3)); }, true},
      {"a copy of a word of digits",
       [] { return types::Copy(types::NewToken(TokenType::WORD, "3")); }, false},
  };
  const auto same = [](const TokenPtr& got, const Token& want) {
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Type, want.Type);
    EXPECT_EQ(std::string(got->Content), std::string(want.Content));
    EXPECT_EQ(got->AsFloat(), want.AsFloat());
    EXPECT_EQ(got->AsInteger(), want.AsInteger());
    EXPECT_TRUE(got->AsDecimal() == want.AsDecimal());
    EXPECT_TRUE(types::Equals(got, types::Copy(got)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TokenPtr want = c.make();
    for (const bool heldElsewhere : {false, true}) {
      SCOPED_TRACE(heldElsewhere ? "held elsewhere too" : "held by the scope alone");
      FullScope s;
      s.KeepWholes(true);
      TokenPtr value = c.make();
      const std::weak_ptr<Token> stored = value;
      const TokenPtr other = heldElsewhere ? value : nullptr;
      ASSERT_TRUE(s.SetVar(VarKey("n"), std::move(value)));
      EXPECT_EQ(stored.expired(), c.byValue && !heldElsewhere);
      TokenPtr got;
      ASSERT_TRUE(s.FindVar(VarKey("n"), got));
      same(got, *want);
      auto gotten = s.GetVar(VarKey("n"));
      ASSERT_TRUE(gotten);
      same(*gotten, *want);
      // Replaced in place, by a value taken and by one shared, and read again.
      TokenPtr taken = c.make();
      EXPECT_EQ(s.ReplaceVar(VarKey("n"), taken, &taken), LogoVarTable::Replaced::kStored);
      ASSERT_TRUE(s.FindVar(VarKey("n"), got));
      same(got, *want);
      EXPECT_EQ(s.ReplaceVar(VarKey("n"), want, nullptr), LogoVarTable::Replaced::kStored);
      ASSERT_TRUE(s.FindVar(VarKey("n"), got));
      same(got, *want);
      ASSERT_TRUE(s.SetVar(VarKey("n"), c.make()));
      // The table takes the value as a token of its own.
      ASSERT_TRUE(s.Vars());
      auto inTable = s.Vars()->Get("n");
      ASSERT_TRUE(inTable);
      same(*inTable, *want);
      ASSERT_TRUE(s.FindVar(VarKey("n"), got));
      same(got, *want);
    }
    // A scope that keeps no whole numbers by value holds the token itself.
    FullScope near;
    TokenPtr value = c.make();
    const TokenPtr stored = value;
    ASSERT_TRUE(near.SetVar(VarKey("n"), std::move(value)));
    TokenPtr got;
    ASSERT_TRUE(near.FindVar(VarKey("n"), got));
    EXPECT_EQ(got, stored);
  }
}

// Procedures whose variables start in their scopes and move to a table on the way: each reads
// and writes them as it would with a table from the start.
TEST(LogoScopeVars, ProceduresKeepTheirVariablesExactWhereverTheScopeHoldsThem) {
  testsupport::VocabularyDriver c;
  const ScopeProcRow procs[] = {
      // One input, then four locals: the fifth variable moves them to a table.
      {"p1",
       {"a"},
       {"local \"b", "make \"b :a + 1", "local \"c", "make \"c :b + 1", "local \"d",
        "make \"d :c + 1", "local \"e", "make \"e :d + 1",
        "make \"r (word :a :b :c :d :e namep \"b)"}},
      // Three inputs, a local and an if's test.
      {"p4",
       {"a", "b", "c"},
       {"local \"d", "make \"d 4", "if :a > 0 [make \"r (word :a :b :c :d) stop]",
        "make \"r \"neg"}},
      {"p5", {"n"}, {"if :n = 0 [output thing \"yy]", "output p5 :n - 1"}},
      {"p6", {"yy"}, {"make \"r p5 20"}},
      {"p7", {"a"}, {"make \"a :a + 1", "make \"r :a"}},
      {"p8", {"a", "b", "c", "d", "e"}, {"make \"e :a + :e", "make \"r (word :a :b :c :d :e)"}},
      {"p9", {"veryveryverylongname"}, {"make \"r :veryveryverylongname * 2"}},
      {"p10", {"a"}, {"local \"a", "make \"r :a"}},
      {"p11", {"x"}, {"test :x > 2", "iftrue [output \"yes]", "output \"no"}},
      {"p3",
       {"aa"},
       {"local \"bb", "make \"bb 5", "eraselocal \"aa", "make \"r (word namep \"aa :bb)"}},
      // A variable of a caller 200 levels up, read and changed through inherit.
      {"p12",
       {"n"},
       {"if :n = 0 [inherit \"acc make \"acc :acc + 1 output 0]", "output p12 :n - 1"}},
      {"p13", {"acc"}, {"ignore p12 200", "make \"r :acc"}},
      // thing by name: inputs in the scope's slots, any case, then a global; from a block too.
      {"p14", {"a", "b"}, {"make \"r (word thing \"a thing \"B thing \"g :a)"}},
      {"p15", {"n"}, {"repeat 3 [make \"n (thing \"n) + 1]", "make \"r word thing \"n :n"}},
  };
  const ScopeLineWant cases[] = {
      {"p1 1", "12345TRUE"},
      {"p1 1 make \"r namep \"b", "FALSE"},
      {"p4 1 2 3", "1234"},
      {"p4 -1 2 3", "neg"},
      {"p6 3", "!no such container yy"},
      {"p7 5", "6"},
      {"p8 1 2 3 4 5", "12346"},
      {"p9 21", "42"},
      {"p10 3", "3"},
      {"make \"r (word p11 3 p11 1)", "yesno"},
      {"p3 1", "FALSE5"},
      {"p13 7", "8"},
      {"make \"g 9 p14 1 2", "1291"},
      {"p15 1", "44"},
  };
  RunScopeCases(c, procs, cases);
}

// A whole number held by value is read into the spare's own record while nothing else holds it,
// and into a new one, leaving the value kept elsewhere as it was, when something does.
TEST(LogoScopeVars, AWholeNumberReadAgainRewritesOnlyASpareNothingElseHolds) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread checker's build never writes a shared record in place";
#endif
  FullScope s;
  s.KeepWholes(true);
  ASSERT_TRUE(s.SetVar(VarKey("a"), types::NewWholeNumberToken(TokenType::INTEGER, 7)));
  ASSERT_TRUE(s.SetVar(VarKey("b"), types::NewWholeNumberToken(TokenType::INTEGER, -12)));
  const int a = s.OwnSlot(VarKey("a")), b = s.OwnSlot(VarKey("b"));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(s.OwnSlotToken(static_cast<uint32_t>(a)), nullptr);
  TokenPtr spare;
  const types::Token* first = s.OwnWholeInto(static_cast<uint32_t>(a), spare).get();
  EXPECT_EQ(std::string(spare->Content), "7");
  EXPECT_EQ(s.OwnWholeInto(static_cast<uint32_t>(b), spare).get(), first);
  EXPECT_EQ(std::string(spare->Content), "-12");
  EXPECT_EQ(spare->AsInteger(), -12);
  const TokenPtr kept = spare;
  EXPECT_NE(s.OwnWholeInto(static_cast<uint32_t>(a), spare).get(), first);
  EXPECT_EQ(std::string(spare->Content), "7");
  EXPECT_EQ(std::string(kept->Content), "-12");
  EXPECT_EQ(kept->AsInteger(), -12);
  // A table holds the variables: no slot is read.
  ASSERT_TRUE(s.Vars());
  EXPECT_EQ(s.OwnSlot(VarKey("a")), -1);
}

// A token let go of for a whole number kept by value goes to the recycle slot when one is given
// and empty; a token held elsewhere too, or a slot already filled, is left alone.
TEST(LogoScopeVars, AWholeNumberKeptByValueLeavesItsTokenToRecycle) {
  const auto none = [] { return types::NewLogoVarTable(); };
  FullScope s;
  s.KeepWholes(true);
  TokenPtr recycle;
  TokenPtr value = types::NewWholeNumberToken(TokenType::INTEGER, 5);
  const types::Token* record = value.get();
  ASSERT_TRUE(s.SetVar(VarKey("a"), std::move(value), none, &recycle));
  EXPECT_EQ(recycle.get(), record);
  EXPECT_EQ(recycle.use_count(), 1);
  // Stored again over the slot: the slot is full, so the new token is only freed.
  ASSERT_TRUE(
      s.SetVar(VarKey("a"), types::NewWholeNumberToken(TokenType::INTEGER, 6), none, &recycle));
  EXPECT_EQ(recycle.get(), record);
  recycle.reset();
  const TokenPtr shared = types::NewWholeNumberToken(TokenType::INTEGER, 9);
  ASSERT_TRUE(s.SetVar(VarKey("b"), shared, none, &recycle));
  EXPECT_EQ(recycle, nullptr);
  TokenPtr got;
  ASSERT_TRUE(s.FindVar(VarKey("a"), got));
  EXPECT_EQ(got->AsInteger(), 6);
  ASSERT_TRUE(s.FindVar(VarKey("b"), got));
  EXPECT_EQ(got->AsInteger(), 9);
}

// Deep in a recursion, where inputs are held by value, values read and kept while the same
// inputs are read again and changed stay as they were read.
TEST(LogoScopeVars, WholeNumbersReadDeepStayAsReadWhileReadAgain) {
  testsupport::VocabularyDriver c;
  const ScopeProcRow procs[] = {
      {"d1",
       {"n", "d"},
       {"if :d > 0 [output d1 :n :d - 1]", "output (word :n \"/ :n + 1 \"/ :n * :n)"}},
      {"d2",
       {"n", "d"},
       {"if :d > 0 [output d2 :n :d - 1]", "make \"k :n", "make \"n :n + 5",
        "output (word :k \"/ :n \"/ :k = :n)"}},
      {"d3",
       {"a", "b", "d"},
       {"if :d > 0 [output d3 :a :b :d - 1]", "output (word first fput :a fput :b [] :a - :b :b)"}},
      {"d4", {"n"}, {"if :n = 0 [output []]", "output fput :n d4 :n - 1"}},
      // Read in the scope itself and from a block's run in turn.
      {"d5",
       {"n", "m", "d"},
       {"if :d > 0 [output d5 :n :m :d - 1]", "repeat 1 [make \"k :m * 1]",
        "output (word :n + 0 \"/ run [:m + 0] \"/ :n + 0 \"/ :k)"}},
  };
  const ScopeLineWant cases[] = {
      {"make \"r d1 7 1500", "7/8/49"},
      {"make \"r d2 3 1500", "3/8/FALSE"},
      {"make \"r d3 9 4 1500", "954"},
      {"make \"r (word first d4 1500 item 1000 d4 1500 last d4 1500)", "15005011"},
      {"make \"r d5 5 7 1500", "5/7/5/7"},
  };
  RunScopeCases(c, procs, cases);
}

// A scope's turtle reads as the text last set, shares its caller's name, and keeps every text it
// handed out readable after it is set to another, on any thread.
TEST(ScopeTurtle, ReadsAsTheTextSetAndTextsHandedOutStayGood) {
  struct Case {
    std::string set;
    bool empty;
  };
  const Case cases[] = {{"verire", false},
                        {"", true},
                        {"snappy", false},
                        {"verire", false},
                        {std::string(40, 't'), false},
                        {"", true}};
  ScopeTurtle t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.Text(), "");
  std::vector<const std::string*> handedOut;
  for (const auto& c : cases) {
    handedOut.push_back(&t.Text());
    t = c.set;
    EXPECT_EQ(t.Text(), c.set);
    EXPECT_EQ(t.empty(), c.empty) << c.set;
    EXPECT_TRUE(t == c.set);
    const std::string& read = t;
    EXPECT_EQ(&read, &t.Text());
  }
  // Each text handed out still reads as it was when it was handed out.
  for (size_t i = 1; i < handedOut.size(); ++i) EXPECT_EQ(*handedOut[i], cases[i - 1].set) << i;
  // The same text set anywhere is the same name; a copy shares it.
  ScopeTurtle other;
  other = std::string("snap") + "py";
  ScopeTurtle copy = other;
  std::string fromThread;
  std::thread([&fromThread] {
    ScopeTurtle there;
    there = "snappy";
    fromThread = there.Text();
    // Many names at once from this thread as well.
    for (int i = 0; i < 100; ++i) there = "t" + std::to_string(i % 7);
  }).join();
  t = "snappy";
  EXPECT_EQ(&other.Text(), &t.Text());
  EXPECT_EQ(&copy.Text(), &t.Text());
  EXPECT_EQ(fromThread, "snappy");
}

// The stack against a vector of the same scopes, through pushes, pops, truncations and emptying
// that cross its chunks' bounds up and down: every entry (counted from either end), the ends, the
// sizes the mirror saw and the scopes handed back are the model's.
TEST(LogoStack, EntriesMatchAVectorThroughGrowthAndShrinkingAcrossChunks) {
  LogoStack stack;
  auto mirror = std::make_shared<std::atomic<int64_t>>(-1);
  stack.SetMirror(mirror);
  EXPECT_EQ(mirror->load(), 0);
  std::vector<LogoScopePtr> model;
  uint64_t pushes = 0;
  auto check = [&](const std::string& where) {
    ASSERT_EQ(stack.Size(), static_cast<int64_t>(model.size())) << where;
    ASSERT_EQ(mirror->load(), stack.Size()) << where;
    ASSERT_EQ(stack.Pushes(), pushes) << where;
    ASSERT_EQ(stack.Top(), model.empty() ? nullptr : model.back()) << where;
    ASSERT_EQ(stack.Bottom(), model.empty() ? nullptr : model.front()) << where;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(stack.Get(static_cast<int64_t>(i)), model[i]) << where << " at " << i;
      ASSERT_EQ(stack.FromTop(static_cast<int64_t>(model.size() - 1 - i)), model[i])
          << where << " from the top at " << i;
    }
    ASSERT_EQ(stack.Get(-1), nullptr) << where;
    ASSERT_EQ(stack.Get(stack.Size()), nullptr) << where;
    ASSERT_EQ(stack.FromTop(-1), nullptr) << where;
    ASSERT_EQ(stack.FromTop(stack.Size()), nullptr) << where;
  };
  auto push = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto scope = std::make_shared<LogoScope>();
      scope->Serial = ++pushes;
      ASSERT_TRUE(stack.Push(scope).has_value());
      model.push_back(scope);
    }
  };
  auto pop = [&](int n) {
    for (int i = 0; i < n && !model.empty(); ++i) {
      LogoScopePtr popped = stack.Pop();
      ASSERT_EQ(popped, model.back());
      ASSERT_EQ(popped.use_count(), 2);  // the model's and the one handed back: none left inside
      model.pop_back();
    }
  };
  // The top entry replaced n times over, each a push.
  auto replace = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto scope = std::make_shared<LogoScope>();
      scope->Serial = ++pushes;
      LogoScopePtr old = stack.ReplaceTop(scope);
      ASSERT_EQ(old, model.back());
      ASSERT_EQ(old.use_count(), 2);
      model.back() = scope;
    }
  };
  struct Step {
    char op;  // p: push, o: pop, r: replace the top, t: truncate to, e: empty
    int n;
  };
  // 32, 96 and 224 are where the second, third and fourth chunks start.
  const Step steps[] = {{'p', 1},   {'r', 2},   {'o', 1}, {'o', 1},   {'p', 31},  {'r', 1},
                        {'p', 1},   {'r', 1},   {'p', 1}, {'o', 2},   {'p', 2},   {'p', 200},
                        {'o', 129}, {'p', 1},   {'o', 1}, {'p', 400}, {'t', 224}, {'r', 3},
                        {'t', 95},  {'t', 500}, {'p', 3}, {'t', -5},  {'p', 97},  {'e', 0},
                        {'p', 33},  {'o', 40}};
  for (const auto& step : steps) {
    const std::string where = std::string(1, step.op) + std::to_string(step.n);
    switch (step.op) {
      case 'p':
        push(step.n);
        break;
      case 'o':
        pop(step.n);
        break;
      case 'r':
        replace(step.n);
        break;
      case 't':
        stack.Truncate(step.n);
        if (static_cast<int64_t>(model.size()) > std::max(step.n, 0))
          model.resize(static_cast<size_t>(std::max(step.n, 0)));
        break;
      case 'e':
        stack.Empty();
        model.clear();
        break;
    }
    check(where);
  }
  EXPECT_EQ(stack.Pop(), nullptr);
}

// Dropping entries lets their scopes go, the stack's own end included.
TEST(LogoStack, DroppedEntriesLetTheirScopesGo) {
  std::vector<std::weak_ptr<LogoScope>> seen;
  {
    LogoStack stack;
    for (int i = 0; i < 300; ++i) {
      auto scope = std::make_shared<LogoScope>();
      seen.push_back(scope);
      ASSERT_TRUE(stack.Push(std::move(scope)).has_value());
    }
    stack.Truncate(100);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].expired(), i >= 100) << i;
    stack.Pop();
    EXPECT_TRUE(seen[99].expired());
    EXPECT_FALSE(seen[98].expired());
  }
  for (const auto& w : seen) EXPECT_TRUE(w.expired());
}

// The bound holds at exactly kMaxScopes: the push past it fails with the stack's error and leaves
// the stack as it was, and there is room again after a pop.
TEST(LogoStack, ThePushPastTheBoundFailsAndChangesNothing) {
  LogoStack stack;
  auto scope = std::make_shared<LogoScope>();
  for (int64_t i = 0; i < kMaxScopes; ++i) ASSERT_TRUE(stack.Push(scope).has_value());
  auto last = std::make_shared<LogoScope>();
  const auto refused = stack.Push(last);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message, kStackExceeded);
  EXPECT_EQ(stack.Size(), kMaxScopes);
  EXPECT_EQ(stack.Top(), scope);
  EXPECT_EQ(last.use_count(), 1);
  EXPECT_EQ(stack.Pushes(), static_cast<uint64_t>(kMaxScopes));
  stack.Pop();
  EXPECT_TRUE(stack.Push(last).has_value());
  EXPECT_EQ(stack.Top(), last);
  EXPECT_EQ(stack.Get(kMaxScopes - 2), scope);
  stack.Empty();
  EXPECT_EQ(scope.use_count(), 1);
}

// A current scope borrowed from an entry reads that entry's scope without holding it, and keeps
// the scope alive however the entry goes, the stack's own end included.
TEST(CurrentScope, ABorrowedEntryKeepsItsScopeWhateverDropsIt) {
  struct Case {
    std::string name;
    std::function<void(LogoStack&)> drop;
  };
  const std::vector<Case> cases = {
      {"pop", [](LogoStack& s) { s.Pop(); }},
      {"truncate", [](LogoStack& s) { s.Truncate(1); }},
      {"empty", [](LogoStack& s) { s.Empty(); }},
      {"the stack's end", [](LogoStack&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentScope current;
    std::weak_ptr<LogoScope> seen;
    {
      LogoStack stack;
      ASSERT_TRUE(stack.Push(std::make_shared<LogoScope>()).has_value());
      auto scope = std::make_shared<LogoScope>();
      scope->ProcLine = 7;
      seen = scope;
      ASSERT_TRUE(stack.Push(std::move(scope)).has_value());
      current.Borrow(stack, stack.Top());
      EXPECT_EQ(seen.use_count(), 1);
      EXPECT_EQ(current, stack.Top());
      c.drop(stack);
    }
    ASSERT_FALSE(seen.expired());
    EXPECT_EQ(current->ProcLine, 7);
    EXPECT_EQ(static_cast<const LogoScopePtr&>(current).get(), current.get());
    current = nullptr;
    EXPECT_TRUE(seen.expired());
  }
}

// A replaced top is followed; a second borrower of the stack leaves the first holding its scope,
// and one that goes before the stack is not told of later drops.
TEST(CurrentScope, FollowsAReplacedTopAndSharesNoEntryWithAnotherBorrower) {
  LogoStack stack;
  auto first = std::make_shared<LogoScope>();
  ASSERT_TRUE(stack.Push(first).has_value());
  CurrentScope current;
  current.Borrow(stack, stack.Top());
  auto second = std::make_shared<LogoScope>();
  EXPECT_EQ(stack.ReplaceTop(second), first);
  EXPECT_EQ(current.get(), second.get());
  EXPECT_EQ(second.use_count(), 2);  // the test's and the stack's
  {
    CurrentScope other;
    other.Borrow(stack, stack.Top());
    EXPECT_EQ(second.use_count(), 3);  // current now holds its own
    const CurrentScope copy = other;
    EXPECT_EQ(second.use_count(), 4);
    stack.Pop();
    EXPECT_EQ(second.use_count(), 4);  // the stack's gone to other
    EXPECT_EQ(other.get(), second.get());
    EXPECT_EQ(copy, second);
  }
  EXPECT_EQ(second.use_count(), 2);
  ASSERT_TRUE(stack.Push(std::make_shared<LogoScope>()).has_value());
  stack.Empty();
  EXPECT_EQ(current.get(), second.get());
}

}  // namespace
}  // namespace gq::logo
