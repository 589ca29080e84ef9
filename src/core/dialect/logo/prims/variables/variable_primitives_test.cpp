#include "core/dialect/logo/prims/variables/variable_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/types/token_list.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// A driver with every built primitive, printing to a captured console.
struct VarDriver {
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    return s;
  }()};
  testsupport::CapturingConsole console;

  VarDriver() { t->ent = &console; }
  LogoDriver& d() { return *t.d; }

  // What the line printed (line ends dropped, lines "; "-joined), then "!" and the error.
  std::string Run(const std::string& line) {
    console.out.clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s;
    size_t from = 0;
    const std::string& out = console.out;
    while (from < out.size()) {
      size_t end = out.find("\r\n", from);
      if (end == std::string::npos) end = out.size();
      s += (s.empty() ? "" : "; ") + out.substr(from, end - from);
      from = end + 2;
    }
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    testsupport::DefineProc(d(), name, args, lines);
  }
  TokenPtr Global(const std::string& name) {
    auto got = t.world->Globals(d().GetTurtle())->Get(name);
    return got ? *got : nullptr;
  }
};

// Inside a loop block the search for the name begins at the procedure itself; a pointer from its
// own table to itself would replace the value by a pointer nothing can follow.
TEST(VariablePrimitives, InheritRefusesToPointATableAtItself) {
  VarDriver v;
  v.Define("own", {}, {"local \"x", "make \"x 5", "repeat 1 [inherit \"x]", "print :x"});
  EXPECT_EQ(v.Run("own"), "!cannot inherit x from its own procedure");
  v.Define("calm", {},
           {"local \"x", "make \"x 5", "try [repeat 1 [inherit \"x]] [print error]", "print :x"});
  EXPECT_EQ(v.Run("calm"), "cannot inherit x from its own procedure; 5")
      << "the variable keeps its value";

  // A caller's variable is reached, read and written through the pointer.
  v.Define("caller", {}, {"local \"x", "make \"x 1", "callee", "print :x"});
  v.Define("callee", {}, {"repeat 1 [inherit \"x]", "print :x", "make \"x 2"});
  EXPECT_EQ(v.Run("caller"), "1; 2");
  EXPECT_EQ(v.Run("callee"), "!no such container x");
}

// make keeps the key of a name by the word's address; words made anew each pass are freed and
// their addresses taken again by words of another text, which must get keys of their own.
TEST(VariablePrimitives, MakeNamesMadeEachPassReachTheirOwnVariables) {
  VarDriver v;
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"repeat 3 [make word \"v repcount repcount * 10] print (list :v1 :v2 :v3)", "10 20 30"},
      {"repeat 3 [make (list word \"w repcount) (list repcount)] print (list :w1 :w2 :w3)",
       "1 2 3"},
      {"repeat 4 [name repcount word \"n remainder repcount 2] print (list :n0 :n1)", "4 3"},
      {"make \"Total 1 repeat 2 [make \"total :TOTAL + 1] print :total", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(v.Run(c.line), c.want) << c.line;
}

// A make whose inputs call no procedure runs in place; one that calls a procedure waits for it.
// Both give the same values and the same errors.
TEST(VariablePrimitives, MakeGivesTheSameWhetherItsInputsCallAProcedureOrNot) {
  VarDriver v;
  v.Define("id", {"x"}, {"output :x"});
  struct Case {
    std::string plain, calling, want;
  };
  const Case cases[] = {
      {"make \"a 1 + 2 print :a", "make \"a id 1 + 2 print :a", "3"},
      {"make \"a (sum 1 2 3) * 2 print :a", "make \"a (sum 1 2 id 3) * 2 print :a", "12"},
      {"make \"a [x y] print :a", "make \"a id [x y] print :a", "x y"},
      {"make \"a \"b print :a", "make id \"a \"b print :a", "b"},
      {"name 5 \"b print :b", "name id 5 \"b print :b", "5"},
      {"make \"a 1 make \"a :a + 1 print :a", "make \"a 1 make \"a id :a + 1 print :a", "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.Run(c.plain), c.want) << c.plain;
    EXPECT_EQ(v.Run(c.calling), c.want) << c.calling;
  }
  // The errors, compared between the two ways.
  const std::pair<std::string, std::string> failing[] = {
      {"make \"a", "make id \"a"},
      {"make \"a 1 2", "make \"a id 1 2"},
      {"make \"a 1 +", "make \"a id 1 +"},
      {"make \"a 1 / 0", "make \"a id 1 / 0"},
      {"make \"a :nothing", "make \"a id :nothing"},
  };
  for (const auto& [plain, calling] : failing) {
    const std::string got = v.Run(plain);
    EXPECT_NE(got.find('!'), std::string::npos) << plain << " gave " << got;
    EXPECT_EQ(got, v.Run(calling)) << plain;
  }
}

// make in a procedure, its value a procedure's output: the nearest home of the name takes it (the
// procedure's own input, a caller's local reached through inherit, else a global), a name given
// by a variable counts, and its failures are the ones make gives anywhere, naming the procedure
// and line.
TEST(VariablePrimitives, MakeOfACallWritesTheNameNearestHome) {
  VarDriver v;
  v.Define("id", {"x"}, {"output :x"});
  v.Define("setin", {"n"}, {"make \"n id :n * 2", "output :n"});
  v.Define("caller", {}, {"local \"w", "make \"w 1", "setw", "print :w"});
  v.Define("setw", {}, {"repeat 1 [inherit \"w make \"w id 7]"});
  v.Define("viavar", {}, {"make \"nm \"g2", "make :nm id 4"});
  v.Define("silent", {}, {});
  v.Define("usesilent", {}, {"make \"a silent"});
  v.Define("fails", {}, {"print \"start", "make \"a id 1 / 0"});
  v.Define("extra", {}, {"make \"a id 1 2"});
  const std::pair<std::string, std::string> cases[] = {
      {"make \"n 1 print setin 3 print :n", "6; 1"},
      {"make \"w 0 caller print :w", "7; 0"},
      {"viavar print :g2", "4"},
      {"usesilent", "!not enough inputs to make"},
      {"extra", "!you don't say what to do with 2"},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(v.Run(line), want) << line;
  EXPECT_EQ(v.Run("fails"), "start!division by zero");
  ASSERT_TRUE(v.d().Family->Error);
  EXPECT_EQ(v.d().Family->Error->Proc, "fails");
  EXPECT_EQ(v.d().Family->Error->Line, 1);
}

// A make run again, pass after pass, writes where the name lives at that pass: a caller's
// variable reached through inherit, a local or an input over a global of the same name, a new
// global made from inside a procedure, a name erased between writes. A quoted word followed by
// an operator is part of the first input, not the name.
TEST(VariablePrimitives, MakeRunAgainWritesWhereTheNameLivesNow) {
  VarDriver v;
  v.Define("caller", {}, {"local \"x", "make \"x 0", "bump", "print :x"});
  v.Define("bump", {}, {"repeat 1 [inherit \"x]", "repeat 3 [make \"x :x + 1]"});
  v.Define("loc", {}, {"local \"z", "repeat 3 [make \"z repcount]", "output :z"});
  v.Define("inp", {"n"}, {"repeat 2 [make \"n :n * 2]", "output :n"});
  v.Define("newg", {}, {"repeat 2 [make \"g repcount]"});
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"caller print namep \"x", "3; FALSE"},
      {"make \"z 0 print loc print :z", "3; 0"},
      {"make \"n 1 print inp 3 print :n", "12; 1"},
      {"newg print :g", "2"},
      {"make \"e 1 repeat 3 [make \"e repcount ern \"e] print namep \"e", "FALSE"},
      {"repeat 3 [ern \"f make \"f repcount] print :f", "3"},
      {"make \"Q 1 repeat 2 [make \"q :Q + 1] print :q", "3"},
      {"repeat 2 [make \"a = \"a 5] print :true print namep \"a", "5; FALSE"},
  };
  for (const Case& c : cases) EXPECT_EQ(v.Run(c.line), c.want) << c.line;
}

// A make that failed, then ran, fails again with the same message as the first time.
TEST(VariablePrimitives, MakeRunAgainFailsAsItFirstDid) {
  VarDriver v;
  struct Case {
    std::string body, bad, good;
  };
  const Case cases[] = {
      {"make \"a 10 / :v", "0", "2"},
      {"make \"a :v + 1", "\"x", "1"},
      {"make \"a :v 1", "\"x", "\"x"},
      {"make \"a :nothing + :v", "1", "2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "mk" + std::to_string(++n);
    v.Define(name, {"v"}, {c.body, "output :a"});
    const std::string first = v.Run("print " + name + " " + c.bad);
    EXPECT_NE(first.find('!'), std::string::npos) << c.body << " gave " << first;
    v.Run("print " + name + " " + c.good);
    v.Run("print " + name + " " + c.good);
    EXPECT_EQ(v.Run("print " + name + " " + c.bad), first) << c.body;
  }
}

// thing gives the value as a read of the variable does; a change of what it gave, or of the
// variable after, never reaches the other.
TEST(VariablePrimitives, ThingGivesTheValueApartFromTheVariable) {
  VarDriver v;
  v.Define("bump", {"n"}, {"make :n (thing :n) + 1", "output thing :n"});
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"make \"a 5 make \"b thing \"a make \"b :b + 1 print :a print :b", "5; 6"},
      {"make \"a 5 make \"b thing \"a make \"a :a * 3 print :b", "5"},
      {"make \"a 7 print bump \"a print :a", "8; 8"},
      {"make \"c 2.50 make \"d thing \"c make \"d :d * 2 print :c print :d", "2.5; 5"},
      {"make \"q 9007199254740993 print (thing \"q) + 0", "9007199254740993"},
      {"make \"l [1 2] make \"m thing \"l print :m", "1 2"},
      {"print thing \"nosuch", "!no such container nosuch"},
  };
  for (const Case& c : cases) EXPECT_EQ(v.Run(c.line), c.want) << c.line;
}

// A list put into itself past its end, again and again, holds the values it had then: once the
// variable moves on, every one of them is let go (none is kept alive by the others' storage).
TEST(VariablePrimitives, SetItemOfAListIntoItselfLeavesNothingHeld) {
  VarDriver v;
  EXPECT_EQ(v.Run("make \"q [a] setitem 2 \"q :q"), "");
  const std::weak_ptr<types::Token> first = v.d().GetVar("q").Value;
  EXPECT_EQ(v.Run("setitem 3 \"q :q"), "");
  const std::weak_ptr<types::Token> second = v.d().GetVar("q").Value;
  EXPECT_EQ(v.Run("setitem 4 \"q :q show :q"), "[a [a] [a [a]] [a [a] [a [a]]]]");
  EXPECT_EQ(v.Run("setitem 1 \"q \"z show :q"), "[z [a] [a [a]] [a [a] [a [a]]]]");
  EXPECT_EQ(v.Run("make \"q 0"), "");
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
}

// inc and dec step the whole part of the value by one, exactly however large it is.
TEST(VariablePrimitives, IncAndDecStepExactly) {
  VarDriver v;
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"make \"n 5 inc \"n print :n", "6"},
      {"make \"n 2.5 inc \"n print :n", "3"},
      {"make \"n -2.5 dec \"n print :n", "-4"},
      {"make \"n 9223372036854775807 inc \"n print :n", "9223372036854775808"},
      {"make \"n -9223372036854775808 dec \"n print :n", "-9223372036854775809"},
      {"make \"n 1e300 inc \"n print :n = 1e300 + 1", "TRUE"},
      {"make \"n 1e20 dec \"n print :n", "99999999999999999999"},
      {"make \"n \"abc inc \"n", "!NOT A NUMBER"},
  };
  for (const Case& c : cases) EXPECT_EQ(v.Run(c.line), c.want) << c.line;
}

// Drivers on their own threads, as logoroutines run, change one turtle's globals and the shared
// table at once: every change of every thread must be there at the end.
TEST(VariablePrimitives, ConcurrentChangesThroughOneTableLoseNothing) {
  VarDriver v;
  constexpr int kThreads = 4, kEach = 80, kAll = kThreads * kEach;
  ResetSharedVars();
  ASSERT_EQ(v.Run("make \"n 0 make \"q [] make \"src [] make \"s 0 share \"s"), "");
  ASSERT_EQ(v.Run("repeat " + std::to_string(kAll) + " [queue repcount \"src]"), "");
  ASSERT_EQ(v.Run("make \"slots [] repeat " + std::to_string(kAll) + " [queue 0 \"slots]"), "");
  std::vector<LogoDriverPtr> drivers;
  for (int i = 0; i < kThreads; ++i)
    drivers.push_back(NewLogoDriverInherit(v.t.d, false, false, nullptr));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const std::string got = "\"got" + std::to_string(i);
        const std::string first = std::to_string(i * kEach + 1),
                          last = std::to_string((i + 1) * kEach);
        auto r = drivers[static_cast<size_t>(i)]->RunCommandLines(
            {"make " + got + " []",
             "repeat " + std::to_string(kEach) + " [inc \"n dec \"s queue 1 \"q queue pop \"src " +
                 got + "]",
             // The loop variable is a global of the turtle, so each thread has its own.
             "for [k" + std::to_string(i) + " " + first + " " + last + "] [setitem :k" +
                 std::to_string(i) + " \"slots 1]"});
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message);
      });
    }
  }
  EXPECT_EQ(v.Global("n")->AsInteger(), kAll);
  auto shared = SharedVars()->Get("s");
  ASSERT_TRUE(shared && *shared);
  EXPECT_EQ((*shared)->AsInteger(), -kAll);
  EXPECT_EQ(types::Size(v.Global("q")->List), kAll);
  EXPECT_EQ(types::Size(v.Global("src")->List), 0);
  std::vector<int64_t> popped;
  for (int i = 0; i < kThreads; ++i) {
    for (const auto& item : v.Global("got" + std::to_string(i))->List->Content)
      popped.push_back(item->AsInteger());
  }
  std::sort(popped.begin(), popped.end());
  ASSERT_EQ(popped.size(), static_cast<size_t>(kAll)) << "every element popped once";
  for (int k = 0; k < kAll; ++k) EXPECT_EQ(popped[static_cast<size_t>(k)], k + 1);
  for (const auto& slot : v.Global("slots")->List->Content) EXPECT_EQ(slot->Content, "1");
  ResetSharedVars();
}

// set and get reach another surname without selecting it: a driver that works in the current
// surname meanwhile must never land in the other one.
TEST(VariablePrimitives, SurnameAccessLeavesOtherDriversInTheCurrentSurname) {
  VarDriver v;
  auto other = NewLogoDriverInherit(v.t.d, false, false, nullptr);
  {
    // The other driver keeps going until this one is done, and is halted then.
    std::jthread writer([&] {
      (void)other->RunCommandLines(
          {"repeat 1000000 [set \"Work \"w repcount make \"seen get \"Work \"w]"});
    });
    auto globals = v.t.world->Globals("verire");
    const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
    while (!globals->GetIn("Work", "w").value_or(nullptr) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    auto r = v.d().RunCommandLines({"repeat 1000 [make \"d repcount]"});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message);
    other->HaltImmediate = true;
  }
  auto globals = v.t.world->Globals("verire");
  EXPECT_EQ(globals->GetNamespace(), "default");
  EXPECT_EQ(v.Global("d")->AsInteger(), 1000);
  EXPECT_EQ(globals->GetIn("Work", "d").value_or(nullptr), nullptr)
      << "a write went to the other surname";
  EXPECT_EQ(globals->GetIn("Work", "seen").value_or(nullptr), nullptr)
      << "a write went to the other surname";
  EXPECT_NE(globals->GetIn("Work", "w").value_or(nullptr), nullptr);
  EXPECT_EQ(v.Run("print namep \"w set \"Work \"w 5 print get \"Work \"w"), "FALSE; 5");
}

// Each turtle has property lists of its own: a look-up follows the current turtle, and a turtle
// made again under an old name starts with none.
TEST(VariablePrimitives, PropertyListsBelongToTheCurrentTurtle) {
  VarDriver v;
  v.t.world->AddTurtle("other");
  ASSERT_EQ(v.Run("pprop \"t \"a 1 show gprop \"t \"a"), "1");
  v.d().SetTurtle("other");
  EXPECT_EQ(v.Run("show gprop \"t \"a pprop \"t \"a 2 show gprop \"t \"a"), "[]; 2");
  v.d().SetTurtle("verire");
  EXPECT_EQ(v.Run("show gprop \"t \"a show plist \"t"), "1; [a 1]");
  v.d().SetTurtle("other");
  EXPECT_EQ(v.Run("show gprop \"t \"a"), "2");
  v.t.world->RemoveTurtle("other");
  v.t.world->AddTurtle("other");
  v.d().SetTurtle("other");
  EXPECT_EQ(v.Run("show gprop \"t \"a show plist \"t"), "[]; []");
  v.d().SetTurtle("verire");
  EXPECT_EQ(v.Run("remprop \"t \"a show gprop \"t \"a"), "[]");
}

// Long property lists are looked up through an index of their names: every change of the list
// shows in the next look-up, and names match in any case, Cyrillic ones too.
TEST(VariablePrimitives, LongPropertyListsFindWhatWasLastPut) {
  VarDriver v;
  ASSERT_EQ(v.Run("repeat 40 [pprop \"t word \"Name repcount repcount]"), "");
  struct Case {
    std::string line, want;
  };
  const std::vector<Case> cases = {
      {"show gprop \"t \"name7 show gprop \"t \"NAME40", "7; 40"},
      {"show gprop \"t \"name41", "[]"},
      {"remprop \"t \"name7 show gprop \"t \"name7 show gprop \"t \"name8", "[]; 8"},
      {"pprop \"t \"NAME7 77 show gprop \"t \"name7 print count plist \"t", "77; 80"},
      {"pprop \"t \"name8 88 show gprop \"t \"Name8 print count plist \"t", "88; 80"},
      {"pprop \"t \"name41 41 show gprop \"t \"name41 print last plist \"t", "41; 41"},
      {"show gprop \"t \"Жук pprop \"t \"Жук 5 show gprop \"t \"жук", "[]; 5"},
      {"pprop \"t \"жУК 6 show gprop \"t \"ЖУК print count plist \"t", "6; 84"},
      // Another list read in between, and the first one changed while it was not looked at.
      {"repeat 40 [pprop \"u repcount word \"u repcount] show gprop \"u 33", "u33"},
      {"remprop \"t \"name1 pprop \"t \"name99 99 show gprop \"t \"name99 show gprop \"t \"name1",
       "99; []"},
      {"show gprop \"u 40 remprop \"u 40 show gprop \"u 40 show gprop \"u 39", "u40; []; u39"},
      // remprop changes the stored list in place: a copy taken before keeps every pair, the
      // later pairs move up in order, and a name put after it is found.
      {"make \"keep plist \"u remprop \"u 2 print count :keep print count plist \"u", "78; 76"},
      {"print item 3 plist \"u pprop \"u 2 2 show gprop \"u 2 show gprop \"u 39", "3; 2; u39"},
      // Names longer than the folding buffer, in the long list and in a short one.
      {"pprop \"t \"" + std::string(70, 'Q') + "x 7 show gprop \"t \"" + std::string(70, 'q') + "X",
       "7"},
      {"pprop \"s \"" + std::string(65, 'q') + " 8 show gprop \"s \"" + std::string(65, 'Q') +
           " show gprop \"s \"" + std::string(64, 'Q'),
       "8; []"},
  };
  for (const Case& c : cases) EXPECT_EQ(v.Run(c.line), c.want) << c.line;
}

// A list changed by a driver on another thread is seen changed by the driver that read it before.
TEST(VariablePrimitives, PropertyListChangedOnAnotherThreadIsSeen) {
  VarDriver v;
  ASSERT_EQ(v.Run("repeat 40 [pprop \"t repcount repcount]"), "");
  ASSERT_EQ(v.Run("show gprop \"t 5 show gprop \"t 6"), "5; 6");
  auto other = NewLogoDriverInherit(v.t.d, false, false, nullptr);
  std::jthread([&] {
    auto r = other->RunCommandLines({"remprop \"t 5 pprop \"t 41 41 show gprop \"t 40"});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message);
  }).join();
  EXPECT_EQ(v.Run("show gprop \"t 5 show gprop \"t 41 print count plist \"t"), "[]; 41; 80");
  // The same on one thread: a pair taken out in place and another put behind leave the list
  // where it was and as long as it was, and its index is made again all the same.
  ASSERT_EQ(v.Run("remprop \"t 7 pprop \"t 42 42 show gprop \"t 42 show gprop \"t 8"), "42; 8");
}

}  // namespace
}  // namespace gq::logo
