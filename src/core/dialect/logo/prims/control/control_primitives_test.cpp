#include "core/dialect/logo/prims/control/control_primitives.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/prims/control/control_testutil.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/settings/switches.h"
#include "utils/scope_exit.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::CtlDriver;
using testsupport::TestDriver;

struct CtlCase {
  const char* line;
  const char* expected;
};

void CtlRunTable(CtlDriver& c, const std::vector<CtlCase>& cases) {
  for (const auto& k : cases) EXPECT_EQ(c.Run(k.line), k.expected) << k.line;
}

TEST(ControlLoops, RepeatForeverWhileForForeach) {
  CtlDriver c;
  CtlRunTable(
      c, {
             {"repeat 3 [print repcount]", "1; 2; 3"},
             {"repeat 0 [print 1]", ""},
             {"repeat -3 [print 1]", ""},
             {"repeat 2.9 [print 1]", "1; 1"},
             {"repeat \"4 [print 1]", "!EXPECT EXPRESSION THEN LIST"},
             {"repeat 2 [repeat 2 [print repcount] print repcount]", "1; 2; 1; 1; 2; 2"},
             {"print repcount", "0"},
             {"for [i 1 3] [print :i]", "1; 2; 3"},
             {"for [i 3 1] [print :i]", "3; 2; 1"},
             {"for [i 0 1 0.25] [print :i]", "0; 0.25; 0.5; 0.75; 1"},
             // The variable holds the exact value: every pass moves it by the whole step.
             {"for [i 0 0.3 0.1] [print :i]", "0; 0.1; 0.2; 0.3"},
             {"for [i 9007199254740992 9007199254740994] [print :i]",
              "9007199254740992; 9007199254740993; 9007199254740994"},
             {"for [i -9223372036854775808 -9223372036854775807] [print :i]",
              "-9223372036854775808; -9223372036854775807"},
             {"for [i 1000000000000 1000000000002] [print :i - 1000000000000]", "0; 1; 2"},
             {"for [i 1e400 1e400] [print \"once]", "once"},
             {"for [i 5 5] [print :i]", "5"},
             {"for [i 1 1.5] [print :i]", ""},
             {"for [i 1 5 10] [print :i]", ""},
             {"for [i 5 1 -10] [print :i]", "5"},
             {"for [i 1 10 -1] [print :i]", ""},
             {"for [i 10 1 1] [print :i]", ""},
             {"for [i 1 2] 5", "!Argument 2 of for expects list"},
             {"for [i 1] [print 1]", "!I NEED 3 OR 4 VALUES IN FIRST LIST"},
             {"foreach \"x [a b] [print :x]", "a; b"},
             {"foreach \"x \"abc [print :x]", "a; b; c"},
             {"foreach \"x [] [print :x]", ""},
             {"forever 5", "!Argument 1 of forever expects list"},
             {"while 1 < 0 [print 1]", ""},
             {"while 1 > 0 [print 1 break]", "1"},
             {"until true [print 1]", ""},
             {"dountil true [print 1]", "1"},
             {"dowhile false [print 2]", "2"},
             {"until 1 [print 1]", "!1 is not boolean"},
             {"while :n < 5", "!Expect 2 params"},
             // A condition written as a list is the expression it holds.
             {"while [1 > 2] [print 1]", ""},
             {"while [1 < 2] [print 1 break]", "1"},
             {"until [\"true] [print 1]", ""},
             {"until [1 > 2] [print 1 break]", "1"},
             {"while [] [print 1]", "!the condition is an empty list"},
             {"if [1 = 1] [print 1]", "!a condition is needed here, not the list [1 = 1]"},
             {"ifelse [1 = 1] [print 1] [print 2]",
              "!a condition is needed here, not the list [1 = 1]"},
             {"if \"True [print 1]", "1"},
             {"if \"FALSE [print 1] [print 2]", "2"},
             // A list chosen again runs again.
             {"repeat 3 [if \"true [print repcount]]", "1; 2; 3"},
             {"repeat 3 [ifelse repcount = 2 [print 0] [if \"true [print repcount]]]", "1; 0; 3"},
             {"forever [if repcount > 0 [print 1] break]", ""},
         });
}

// A body that is one procedure call runs every pass, and repcount in the procedure (or in a loop
// of another kind inside it) reads the pass of the repeat that called it.
// A loop of any kind runs the list it is given, not a copy: a change the body makes to the list,
// in place or by putting another in its variable, leaves the loop running as it began, and the
// next loop of the same variable runs the list as it is then.
TEST(ControlLoops, ABodyThatChangesItsListRunsOnAsItBegan) {
  TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    return s;
  }()};
  const struct {
    const char* body;
    const char* loop;
  } cases[] = {
      {"[make \"r word :r repcount setitem 5 \"c 9]", "repeat 2 :c"},
      {"[make \"r word :r :i setitem 5 \"c 9]", "for [i 1 2] :c"},
      {"[make \"r word :r repcount make \"c [make \"r word :r 9]]", "repeat 2 :c"},
      {"[make \"r word :r :i make \"c [make \"r word :r 9]]", "for [i 1 2] :c"},
      // The while family takes its lists as written: run hands them the variable's list.
      {"[make \"i :i + 1 make \"r word :r :i setitem 10 \"c 9]",
       "make \"i 0 run (list \"while [:i < 2] :c)"},
      {"[make \"i :i + 1 make \"r word :r :i setitem 10 \"c 9]",
       "make \"i 0 run (list \"until [:i > 1] :c)"},
      {"[make \"i :i + 1 make \"r word :r :i setitem 10 \"c 9]",
       "make \"i 0 run (list \"dowhile [:i < 2] :c)"},
      {"[make \"i :i + 1 make \"r word :r :i setitem 10 \"c 9]",
       "make \"i 0 run (list \"dountil [:i > 1] :c)"},
      {"[make \"i :i + 1 make \"r word :r :i make \"c [make \"i :i + 1 make \"r word :r 9]]",
       "make \"i 0 run (list \"while [:i < 2] :c)"},
      {"[make \"r word :r :x setitem 5 \"c 9]", "foreach \"x [1 2] :c"},
      {"[make \"r word :r :x make \"c [make \"r word :r 9]]", "foreach \"x [1 2] :c"},
      // The items change under the loop: it goes on over the items it began with.
      {"[make \"r word :r :x setitem 1 \"l 9 setitem 2 \"l 9]", "foreach \"x :l :c"},
      {"[make \"i :i + 1 make \"r word :r :i setitem 10 \"c 9 if :i > 1 [break]]",
       "make \"i 0 forever :c"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    t->Reset();
    const std::string loop = k.loop;
    auto r = t->RunCommandLines(
        {"make \"r \"", "make \"l [1 2]", std::string("make \"c ") + k.body, loop, loop});
    ASSERT_TRUE(r) << r.error().Message;
    const auto v = t->GetVar("r").Value;
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Content, "1299");
  }
}

TEST(ControlLoops, RepcountInAProcedureCalledFromALoop) {
  CtlDriver c;
  c.Define("rc", {}, {"print repcount"});
  c.Define("rcfor", {}, {"for [i 1 2] [print repcount]"});
  c.Define("p", {}, {"print \"p"});
  CtlRunTable(c, {
                     {"repeat 3 [rc]", "1; 2; 3"},
                     {"repeat 2 [rcfor]", "1; 1; 2; 2"},
                     {"repeat 2 [repeat 2 [rc] rc]", "1; 2; 1; 1; 2; 2"},
                     {"for [i 1 3] [p]", "p; p; p"},
                     {"foreach \"x [a b] [p]", "p; p"},
                 });
}

// Inputless primitives named as written, by an alias, with a prefix or next to pending
// operators, and control functions that take their inputs from the call's own list.
TEST(ControlCalls, NamesOperatorsAndInputsOfControlFunctions) {
  CtlDriver c;
  CtlRunTable(c, {
                     {"repeat 2 [print REPCOUNT]", "1; 2"},
                     {"repeat 2 [print rct]", "1; 2"},
                     {"repeat 2 [print -repcount]", "-1; -2"},
                     {"repeat 2 [print 10 - repcount]", "9; 8"},
                     {"repeat 2 [print repcount * 3 + 1]", "4; 7"},
                     {"repeat 3 [if repcount = 2 [print repcount]]", "2"},
                     {"print not not true", "TRUE"},
                     {"print and not false or false true", "TRUE"},
                     {"print (or false false true)", "TRUE"},
                     {"repeat 2 [unless repcount = 1 [print 1] [print 2]]", "2; 1"},
                 });
}

TEST(ControlLoops, StepOfZeroCountsByOne) {
  CtlDriver c;
  EXPECT_EQ(c.Run("for [i 1 4 0] [print :i]"), "1; 2; 3; 4");
}

TEST(ControlLoops, HaltEndsAnEndlessLoop) {
  CtlDriver c;
  // The halt is raised once the loop has run a little, and again until the run returns, so one
  // raised before the run starts is not lost.
  std::atomic<bool> returned{false};
  std::thread halter([&c, &returned] {
    (void)utils::testing::WaitUntil([&c] { return c.out->printed >= 2; });
    while (!returned) {
      c.d().HaltImmediate = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::string r = c.Run("forever [print 1]");
  returned = true;
  halter.join();
  ASSERT_GE(r.size(), 6u);
  EXPECT_TRUE(r.starts_with("1; 1")) << r.substr(0, 100);
  // The halt is reported once, whenever between two statements it arrives, and ends the run.
  EXPECT_TRUE(r.ends_with("!HALT")) << r.substr(r.size() > 100 ? r.size() - 100 : 0);
  EXPECT_EQ(r.find('!'), r.size() - 5);
}

// The halt ends a loop whose every pass runs a list or makes a variable from a procedure's
// output, and is reported once.
TEST(ControlLoops, HaltEndsLoopsThroughRunAndMake) {
  CtlDriver c(true);
  c.Define("one", {}, {"output 1"});
  const char* const lines[] = {
      "forever [print run [1 + 1]]",
      "forever [print run [one]]",
      "forever [make \"a one print :a]",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    c.out->printed = 0;
    std::atomic<bool> returned{false};
    std::thread halter([&c, &returned] {
      (void)utils::testing::WaitUntil([&c] { return c.out->printed >= 2; });
      while (!returned) {
        c.d().HaltImmediate = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const std::string r = c.Run(line);
    returned = true;
    halter.join();
    ASSERT_GE(r.size(), 6u);
    EXPECT_TRUE(r.ends_with("!HALT")) << r.substr(r.size() > 100 ? r.size() - 100 : 0);
    EXPECT_EQ(r.find('!'), r.size() - 5);
  }
}

// One halt asked for from another thread ends a loop made with go, whose every pass reads its
// label's text: reading text inside a running program must not cancel a halt.
TEST(ControlLoops, OneHaltEndsALoopOfGo) {
  CtlDriver c;
  c.Define("spin", {}, {"label \"top", "print 1", "go \"top"});
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    std::atomic<bool> returned{false};
    bool prompt = true;
    // The count left by the last trial must not start the halter before this run has begun.
    c.out->printed = 0;
    std::thread halter([&] {
      const auto start = std::chrono::steady_clock::now();
      while (c.out->printed < 50 &&
             std::chrono::steady_clock::now() - start < utils::testing::kPatience) {
        std::this_thread::yield();
      }
      c.d().HaltImmediate = true;
      const auto asked = std::chrono::steady_clock::now();
      while (!returned && std::chrono::steady_clock::now() - asked < utils::testing::kPatience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      prompt = returned;
      // A lost halt is asked for again until the run ends, so that the test ends.
      while (!returned) {
        c.d().HaltImmediate = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const std::string r = c.Run("spin");
    returned = true;
    halter.join();
    EXPECT_TRUE(prompt) << "the first halt was lost";
    EXPECT_TRUE(r.ends_with("!HALT")) << r.substr(r.size() > 100 ? r.size() - 100 : 0);
    if (!prompt) break;
  }
}

TEST(ControlConditionals, IfFamilySwitchGoAndExits) {
  CtlDriver c;
  c.Define("sw", {"x"},
           {"switch \"x", "case 5.0 [print \"five]", "case 5 [print \"again]",
            "otherwise [print \"other]"});
  c.Define("gotest", {}, {"print 1", "go \"end", "print 2", "label \"end", "print 3"});
  c.Define("gocase", {}, {"go \"End", "label \"end", "print 3"});
  // go leaves the block scopes it stands in, but never its procedure.
  c.Define("goout", {},
           {"repeat 3 [print repcount if repcount = 2 [go \"out]]", "label \"out", "print \"done"});
  c.Define("goinner", {}, {"go \"top"});
  c.Define("gocaller", {}, {"label \"top", "goinner"});
  c.Define("stopper", {}, {"repeat 5 [print repcount if repcount = 2 [stop]]", "print \"after"});
  c.Define("outer", {}, {"output 7", "print \"never"});
  c.Define("brk", {}, {"break"});
  c.Define("ifin", {"x"}, {"if :x [print 1] else [print 2]", "test :x iffalse [print 3]"});
  CtlRunTable(c, {
                     {"if 0.5 [print 1]", ""},
                     {"if -0.5 [print 1]", "1"},
                     {"if 3 > 5 [print 1] [print 2]", "2"},
                     {"ifelse true [print 1] [print 2]", "1"},
                     {"else [print 1]", ""},
                     {"if false [print 1] else [print 2]", "2"},
                     {"if true [print 1] else [print 2]", "1"},
                     {"elsif true [print 1]", ""},
                     {"if false [print 1] elsif true [print 2] else [print 3]", "2"},
                     {"unless true [print \"a] [print \"b]", "b"},
                     {"unless false [print \"a] [print \"b]", "a"},
                     {"iftrue [print 1] iffalse [print 2]", ""},
                     {"test 1 iftrue [print 1] iffalse [print 2]", "1"},
                     {"test 0 iftrue [print 1] iffalse [print 2]", "2"},
                     {"ifin 0", "2; 3"},
                     {"ifin 1", "1"},
                     {"sw 5", "five"},
                     {"sw 6", "other"},
                     {"otherwise [print 1]", ""},
                     {"case 1 [print 1]", "!THERE IS NO SWITCH"},
                     {"switch \"nosuch", "!no such var nosuch"},
                     {"gotest", "1; 3"},
                     {"goout", "1; 2; done"},
                     {"gocaller", "!label not found"},
                     {"stopper", "1; 2"},
                     {"print outer", "7"},
                     {"repeat 5 [if repcount = 3 [break] print repcount]", "1; 2"},
                     {"brk", "!not in loop"},
                 });
}

// else and elsif read the test of the if before them in the same body: an if in a list run
// inside that body, in a procedure it calls or in a deeper level of a recursion keeps its own.
TEST(ControlConditionals, ElseReadsTheTestOfItsOwnBody) {
  CtlDriver c;
  c.Define("nest", {"x"}, {"if :x [print 1]", "repeat 1 [if not :x [print 2]]", "else [print 3]"});
  c.Define("setfalse", {}, {"if \"false []"});
  c.Define("calls", {}, {"if \"true [print 1]", "setfalse", "else [print 2]"});
  c.Define("rec", {"n"}, {"if :n > 0 [rec :n - 1]", "else [print :n]"});
  c.Define("chain", {"x"},
           {"if :x = 1 [print \"one]", "elsif :x = 2 [if \"false [] print \"two]",
            "else [print \"other]"});
  c.Define("inner", {}, {"if \"false [] [else [print 2]]"});
  CtlRunTable(
      c, {
             {"nest \"true", "1"},
             {"nest \"false", "2; 3"},
             {"calls", "1"},
             {"rec 2", "0"},
             {"chain 1", "one"},
             {"chain 2", "two"},
             {"chain 3", "other"},
             // The else list is a body of its own, where no if has run.
             {"inner", ""},
             // Each pass tests anew; the else follows the pass's own test.
             {"repeat 4 [if repcount = 2 [print repcount] else [print \"no]]", "no; 2; no; no"},
         });
}

// until negates its condition as the condition stands at each start: a loop started again on
// the same list whose items changed tests the new items.
TEST(ControlLoops, UntilTestsItsConditionAsItStandsAtEachStart) {
  TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    return s;
  }()};
  testsupport::DefineProc(*t.d, "upto", {"lim"},
                          {"make \"n 0", "until :n >= :lim [make \"n :n + 1]", "output :n"});
  auto r = t->RunCommandLines({"make \"n 0", "make \"c [:n > 2]", "make \"b [make \"n :n + 1]",
                               "run (list \"until :c :b)", "make \"r :n", "setitem 3 \"c 5",
                               "make \"n 0", "run (list \"until :c :b)", "make \"r word :r :n",
                               "make \"r word :r upto 2", "make \"r word :r upto 5"});
  ASSERT_TRUE(r) << r.error().Message;
  const auto v = t->GetVar("r").Value;
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Content, "3625");
}

// A condition written without brackets is the same list at every start of its loop; each start
// still tests the condition as its procedures and variables stand then.
TEST(ControlLoops, UnbracketedConditionFollowsChangesBetweenStarts) {
  TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    return s;
  }()};
  testsupport::DefineProc(*t.d, "lim", {}, {"output 2"});
  testsupport::DefineProc(*t.d, "upw", {},
                          {"make \"n 0", "while :n < lim + :k [make \"n :n + 1]", "output :n"});
  testsupport::DefineProc(*t.d, "upu", {},
                          {"make \"n 0", "until :n >= lim + :k [make \"n :n + 1]", "output :n"});
  auto r =
      t->RunCommandLines({"make \"k 0", "make \"r word upw upu", "make \"k 1",
                          "make \"r word :r word upw upu", "define \"lim [[] [output 4]]",
                          "make \"r word :r word upw upu", "make \"k \"x", "make \"r word :r upw"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message.find("x"), std::string::npos) << r.error().Message;
  const auto v = t->GetVar("r").Value;
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Content, "223355");
}

// A case value matches what prints alike: a value that rounds to zero at six places, from either
// side, prints and matches as 0; whole numbers match digit for digit.
TEST(ControlConditionals, CaseMatchesWhatPrintsAlike) {
  CtlDriver c;
  CtlRunTable(c,
              {
                  {"switch [0.0000005] case 0 [print \"zero]", "zero"},
                  {"switch [-0.0000005] case 0 [print \"zero]", "zero"},
                  {"switch [-0.0000004] case 0 [print \"zero]", "zero"},
                  {"switch [-0.000002] case 0 [print \"zero] otherwise [print \"other]", "other"},
                  {"switch [2.50] case 2.5 [print \"half]", "half"},
                  {"switch [123456789012345678] case 123456789012345678 [print \"big]", "big"},
                  {"switch [123456789012345678] case 123456789012345679 [print \"big] otherwise "
                   "[print \"no]",
                   "no"},
              });
}

TEST(ControlConditionals, GoFoldsCaseOnlyWhileCaseInsensitive) {
  CtlDriver c;
  c.Define("gocase", {}, {"go \"end", "print 1", "label \"End", "print 3"});
  EXPECT_EQ(c.Run("gocase"), "!label not found");
  c.Run("caseinsensitive");
  EXPECT_EQ(c.Run("gocase"), "3");
  c.Run("nocaseinsensitive");
}

TEST(ControlErrors, CatchThrowTryOnerrorError) {
  CtlDriver c;
  c.Define("twice", {},
           {"onerror [print \"handled]", "throw \"a", "print 1", "throw \"b", "print 2"});
  CtlRunTable(c, {
                     {"print error", ""},
                     {"catch \"oops [print 1 throw \"oops print 2] print 3", "1; 3"},
                     {"catch \"OOPS [throw \"oops] print 3", "3"},
                     {"catch \"error [throw \"anything] print 3", "3"},
                     {"catch \"oops [throw \"other] print 3", "!other"},
                     {"catch \"oops [throw \"Oops] print error", "oops"},
                     {"try [print 1 throw \"x print 2] [print 3]", "1; 3; 2"},
                     {"twice", "handled; 1!b"},
                     {"catch [a] [print 1]", "!EXPECT VALUE"},
                     {"catch \"a 5", "!Argument 2 of catch expects list"},
                     {"try [print 1] 5", "!EXPECT 2 LISTS"},
                 });
  EXPECT_EQ(c.Run("throw \"toplevel print 1"), "!HALT");
}

// = , equalp, <, > and <> on pairs of words and lists of every kind the comparison tells apart:
// quoted and unquoted words, numbers written as words, letter case (folded or not), letters past
// ASCII, empty words, primitive names, words against lists. Each answer is the one the comparison
// gave when it printed both values and compared the texts.
TEST(ControlLogic, ComparisonsOfWordsAgreeInBothCaseSettings) {
  struct Case {
    std::string left, right;
    std::string exact, folded;  // the five answers with case counting, then folded
  };
  const std::vector<Case> cases = {
      {"\"abc", "\"abc", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"abc", "\"ABC", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"abc", "\"abd", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"abd", "\"abc", "FALSE FALSE FALSE TRUE TRUE", "FALSE FALSE FALSE TRUE TRUE"},
      {"\"xy", "\"xyz", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"xyz", "\"xy", "FALSE FALSE FALSE TRUE TRUE", "FALSE FALSE FALSE TRUE TRUE"},
      {"\"a", "\"B", "FALSE FALSE FALSE TRUE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"Z", "\"a", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE FALSE TRUE TRUE"},
      {"\"_", "\"a", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"1.50", "\"1.5", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"1.0", "1", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"01", "\"1", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"1e2", "\"100", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"1", "\"2", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"true", "\"TRUE", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"é", "\"É", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"straße", "\"STRASSE", "FALSE FALSE FALSE TRUE TRUE", "FALSE FALSE FALSE TRUE TRUE"},
      {"\"ω", "\"Ω", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"ÀB", "\"àb", "FALSE FALSE TRUE FALSE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"àb", "\"àc", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"(char 200)", "(char 65)", "FALSE FALSE FALSE TRUE TRUE", "FALSE FALSE FALSE TRUE TRUE"},
      {"\"", "\"", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"\"", "\"a", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"\"a", "[]", "FALSE FALSE FALSE FALSE TRUE", "FALSE FALSE FALSE FALSE TRUE"},
      {"[]", "\"", "FALSE FALSE FALSE FALSE TRUE", "FALSE FALSE FALSE FALSE TRUE"},
      {"[a b]", "[A B]", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"[abc]", "[abd]", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"[1.0]", "[1]", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [abc])", "(first [ABC])", "FALSE FALSE FALSE TRUE TRUE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [abc])", "(first [abd])", "FALSE FALSE TRUE FALSE TRUE",
       "FALSE FALSE TRUE FALSE TRUE"},
      {"(first [abc])", "\"abc", "TRUE TRUE FALSE FALSE FALSE", "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [1.50])", "(first [1.5])", "TRUE TRUE FALSE FALSE FALSE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [3])", "(first [5])", "FALSE FALSE TRUE FALSE TRUE", "FALSE FALSE TRUE FALSE TRUE"},
      {"(first [print])", "(first [PRINT])", "FALSE FALSE FALSE TRUE TRUE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [print])", "(first [print])", "TRUE TRUE FALSE FALSE FALSE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [e])", "(first [E])", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [1x1])", "(first [1X1])", "FALSE FALSE FALSE TRUE TRUE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first [é])", "(first [É])", "FALSE FALSE FALSE TRUE TRUE", "TRUE TRUE FALSE FALSE FALSE"},
      {"(word \"a \"bc)", "(word \"A \"BC)", "FALSE FALSE FALSE TRUE TRUE",
       "TRUE TRUE FALSE FALSE FALSE"},
      {"(first \"abc)", "(last \"xya)", "TRUE TRUE FALSE FALSE FALSE",
       "TRUE TRUE FALSE FALSE FALSE"},
  };
  CtlDriver c(true);
  const utils::ScopeExit restore([] { settings::CaseInsensitiveCompare.store(false); });
  for (const bool fold : {false, true}) {
    settings::CaseInsensitiveCompare.store(fold);
    for (const Case& k : cases) {
      const std::string& a = k.left;
      const std::string& b = k.right;
      const std::string line = "print (list (" + a + " = " + b + ") (equalp " + a + " " + b +
                               ") (" + a + " < " + b + ") (" + a + " > " + b + ") (" + a + " <> " +
                               b + "))";
      EXPECT_EQ(c.Run(line), fold ? k.folded : k.exact) << line << (fold ? " (folded)" : "");
    }
  }
}

TEST(ControlLogic, ConnectivesAndComparisons) {
  CtlDriver c;
  CtlRunTable(c, {
                     {"print and true false", "FALSE"},
                     {"print or true false", "TRUE"},
                     {"print (and true true true)", "TRUE"},
                     {"print and true 1", "!1 is not boolean"},
                     // A word that spells a boolean is one, in any letter case.
                     {"print and \"true \"false", "FALSE"},
                     {"print or \"False \"TRUE", "TRUE"},
                     {"print not \"tRUE", "FALSE"},
                     {"print and \"yes \"true", "!yes is not boolean"},
                     // Only the whole word counts, and a letter that only looks alike is not one.
                     {"print not \"truex", "!truex is not boolean"},
                     {"print not \"fals", "!fals is not boolean"},
                     {"print not \"trüe", "!trüe is not boolean"},
                     {"print not \"FALSE", "TRUE"},
                     {"print not [a]", "![a] is not boolean"},
                     {"print not false", "TRUE"},
                     {"print equalp 2 2.0", "TRUE"},
                     {"print lessp 9 10", "TRUE"},
                     {"print beforep 10 9", "TRUE"},
                     {"print afterp \"b \"a", "TRUE"},
                     {"print beforep \"B \"a", "TRUE"},
                     {"print equalp \"abc \"ABC", "FALSE"},
                     {"print equalp [1 2] [1 2]", "TRUE"},
                     {"print lessp [1 2] [1 2 3]", "TRUE"},
                     {"print lessp [3] [1 2]", "TRUE"},
                     {"print equalp true 1", "FALSE"},
                     {"print lessequalp true 1", "FALSE"},
                     {"print approximatep 2.4 2.6", "FALSE"},
                     {"print approximatep 2.5 3.4", "TRUE"},
                     {"print approximatep -2.5 -3", "TRUE"},
                     {"caseinsensitive print equalp \"abc \"ABC", "TRUE"},
                     {"nocaseinsensitive print equalp \"abc \"ABC", "FALSE"},
                 });
}

// equalp tells many pairs of words apart by their text alone; every answer is the one the
// comparison operator gives for the same two values, in either case setting.
TEST(ControlLogic, EqualpOfWordsAgreesWithTheOperator) {
  CtlDriver c(true);
  c.Define("twice", {"x"}, {"output :x * 2"});
  struct Case {
    const char* a;
    const char* b;
    const char* equal;  // with case kept
  };
  const Case cases[] = {
      {"first \"12", "last \"21", "TRUE"},
      {"first \"12", "last \"12", "FALSE"},
      {"first \"a1", "last \"1a", "TRUE"},
      {"first \"a", "first \"A", "FALSE"},
      {"first \"7", "\"7", "TRUE"},
      {"first \"7", "7", "TRUE"},
      {"first \"7", "\"7.0", "TRUE"},
      {"\"true", "\"TRUE", "FALSE"},
      {"\"true", "\"false", "FALSE"},
      {"\"true", "\"true", "TRUE"},
      {"\"ee", "\"eE", "TRUE"},
      {"\"e", "\"E", "FALSE"},
      {"\"count", "\"COUNT", "FALSE"},
      {"\"twice", "\"TWICE", "FALSE"},
      {"\"x1", "\"x2", "FALSE"},
      {"\"|a|", "\"a", "FALSE"},
      {"\"é", "\"É", "FALSE"},
      {"butfirst \"a", "\"", "TRUE"},
      {"butfirst \"ab", "butlast \"bb", "TRUE"},
      {"[a]", "\"a", "FALSE"},
  };
  for (const Case& k : cases) {
    for (const char* mode : {"nocaseinsensitive", "caseinsensitive"}) {
      const std::string line = std::string(mode) + " make \"l " + k.a + " make \"r " + k.b +
                               " print equalp :l :r print :l = :r";
      const std::string out = c.Run(line);
      const std::string operatorSays = out.substr(out.rfind(' ') + 1);
      EXPECT_EQ(out, operatorSays + "; " + operatorSays) << line;
      if (std::string_view(mode) == "nocaseinsensitive") {
        EXPECT_EQ(operatorSays, k.equal) << line;
      }
    }
  }
  (void)c.Run("nocaseinsensitive");
}

// Procedure calls, whether statements, inside expressions, inside loop bodies or inside a catch,
// run in the one run loop: a deep recursion needs no native stack, and so runs on a small one.
TEST(ControlErrors, DeepRecursionNeedsNoNativeStack) {
  CtlDriver c;
  c.Define("plain", {"n"}, {"if :n > 20000 [stop]", "plain :n + 1", "if :n = 1 [print :n]"});
  c.Define("inloop", {"n"},
           {"if :n > 20000 [stop]", "repeat 1 [inloop :n + 1 if :n = 1 [print :n]]"});
  c.Define("depth", {"n"}, {"if :n = 0 [output 0]", "output 1 + depth :n - 1"});
  c.Define("caught", {"n"},
           {"if :n > 2000 [stop]", "catch \"x [caught :n + 1]", "if :n = 1 [print :n]"});
  const size_t small = size_t{512} << 10;
  std::string plain, inloop, depth, caught;
  LogoThread(
      [&] {
        plain = c.Run("plain 1");
        inloop = c.Run("inloop 1");
        depth = c.Run("print depth 20000");
        caught = c.Run("caught 1");
      },
      small)
      .Join();
  EXPECT_EQ(plain, "1");
  EXPECT_EQ(inloop, "1");
  EXPECT_EQ(depth, "20000");
  EXPECT_EQ(caught, "1");
  EXPECT_EQ(c.Run("catch \"x [print 1] repeat 2 [print 2]"), "1; 2; 2");
}

// The tag of a finished catch must not swallow later errors of the same procedure.
TEST(ControlErrors, FinishedCatchDoesNotSwallowLaterErrors) {
  CtlDriver c;
  c.Define("later", {}, {"catch \"oops [print 1]", "throw \"oops", "print \"swallowed"});
  c.Define("laterall", {}, {"catch \"error [print 1]", "throw \"other", "print \"swallowed"});
  c.Define("inside", {}, {"catch \"oops [throw \"oops]", "print 2"});
  EXPECT_EQ(c.Run("later"), "1!oops");
  EXPECT_EQ(c.Run("laterall"), "1!other");
  EXPECT_EQ(c.Run("inside"), "2");
}

}  // namespace
}  // namespace gq::logo
