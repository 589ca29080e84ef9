#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/types/testing/fake_pacing_clock.h"

namespace gq::logo {
namespace {

using testsupport::ExecDriver;

// Fills the stack with one idle scope until only room scopes are left: a recursion then reaches
// the stack's bound in a few hundred calls.
void FillStackLeaving(LogoDriver& d, int64_t room) {
  const LogoScopePtr filler = d.NewDummyLogoScope();
  while (d.StackSize() < kMaxScopes - room) ASSERT_TRUE(d.Stack->Push(filler));
}

struct Proc {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> lines;
};

struct Scenario {
  std::string name;
  std::vector<Proc> procs;
  std::string line;
  std::string printed;
  std::string error;       // empty: none
  std::string value = "";  // the run's value as text; "-" for none
};

// A host whose break keys are counted: with none queued the run loop never asks it.
struct WatchedHost : DriverHost {
  std::atomic<std::size_t> keys{0};
  WatchedHost() { BreakWatch = &keys; }
  bool HasCBreak(LogoDriver&) override { return keys.load() != 0; }
};

DriverServices WatchedServices(std::shared_ptr<DriverHost> host = nullptr) {
  DriverServices services;
  services.Host = host ? std::move(host) : std::make_shared<WatchedHost>();
  return services;
}

void RunScenarios(const std::vector<Scenario>& scenarios, bool watched = false) {
  for (const auto& sc : scenarios) {
    SCOPED_TRACE(sc.name + ": " + sc.line + (watched ? " (break keys watched)" : ""));
    ExecDriver d(watched ? WatchedServices() : DriverServices{});
    for (const auto& p : sc.procs) d.Define(p.name, p.args, p.lines);
    auto r = d.Run(sc.line);
    EXPECT_EQ(d.Printed(), sc.printed);
    EXPECT_EQ(r ? std::string() : r.error().Message, sc.error);
    if (r && !sc.value.empty()) EXPECT_EQ(*r ? (*r)->Content : "-", sc.value);
    EXPECT_EQ(d->StackSize(), r ? 0 : d->StackSize());
  }
}

TEST(LogoRunLoop, ProceduresOutputAndLoops) {
  RunScenarios({
      {"output reaches the caller", {{"dbl", {"x"}, {"output :x * 2"}}}, "print dbl 21", "42", ""},
      {"inputs are found whatever the case or colon of their names",
       {{"f", {":N", "Mixed", "x"}, {"print (list :n :MIXED :X)"}}},
       "f 1 2 3",
       "1 2 3",
       ""},
      {"recursion",
       {{"fact", {"n"}, {"if :n < 2 [output 1]", "output :n * fact :n - 1"}}},
       "print fact 20",
       "2432902008176640000",
       ""},
      {"locals stay with their procedure",
       {{"inner", {"x"}, {"print :x"}}, {"outer", {"x"}, {"inner :x + 1", "print :x"}}},
       "outer 1",
       "2; 1",
       ""},
      {"stop ends the procedure",
       {{"s", {}, {"print 1", "stop", "print 2"}}},
       "s print 3",
       "1; 3",
       ""},
      {"output in a loop leaves the procedure",
       {{"f", {}, {"repeat 3 [if repcount = 2 [output 99]]", "output 0"}}},
       "print f",
       "99",
       ""},
      {"output two lists deep gives the call its value",
       {{"o7", {}, {"repeat 3 [if repcount = 2 [output repcount]]"}}},
       "print o7",
       "2",
       ""},
      {"output in nested conditions",
       {{"o5", {}, {"if 1 = 1 [if 2 = 2 [output 5]]"}}},
       "print o5",
       "5",
       ""},
      {"output in nested loops",
       {{"o6", {}, {"repeat 1 [repeat 1 [output 6]]"}}},
       "print o6",
       "6",
       ""},
      {"output in a foreach body",
       {{"of", {}, {"foreach \"x [1 2 3] [if :x = 2 [output :x * 10]]"}}},
       "print of",
       "20",
       ""},
      {"stop in a loop ends loop and procedure",
       {{"g", {}, {"repeat 3 [print repcount if repcount = 2 [stop]]", "print \"after"}}},
       "g print \"next",
       "1; 2; next",
       ""},
      {"break crosses a procedure",
       {{"brk", {}, {"break", "print \"no"}}},
       "repeat 5 [print repcount brk] print \"done",
       "1; done",
       ""},
      {"break outside a loop", {}, "break", "", "not in loop"},
      {"output outside procedures ends the line with it", {}, "output 5 print 6", "", "", "5"},
      {"output inside run leaves the procedure that runs it",
       {{"r1", {}, {"run [output 7]", "print \"no"}}},
       "print r1",
       "7",
       ""},
      {"break inside run ends only the block",
       {},
       "run [print 1 break print 2] print 3",
       "1; 3",
       ""},
      {"a list value runs as a block",
       {},
       "if 1 = 1 [print \"yes] print \"after",
       "yes; after",
       ""},
      {"a number value is refused", {}, "seven", "", "you don't say what to do with 7"},
      {"repeat passes", {}, "repeat 3 [print repcount]", "1; 2; 3", ""},
      {"a loop body that only calls a procedure",
       {{"pc", {}, {"make \"c :c + 1", "print :c"}}},
       "make \"c 0 repeat 3 [pc] make \"k 0 while [:k < 2] [make \"k :k + 1 pc]",
       "1; 2; 3; 4; 5",
       ""},
      {"nested repeats", {}, "repeat 2 [repeat 2 [print repcount]]", "1; 2; 1; 2", ""},
      {"while tests after each pass",
       {},
       "make \"n 0 while [:n < 3] [make \"n :n + 1 print :n]",
       "1; 2; 3",
       ""},
      {"while on a false start", {}, "while [1 = 2] [print 1] print 2", "2", ""},
      {"for up", {}, "for [i 1 3] [print :i]", "1; 2; 3", ""},
      {"for down", {}, "for [i 3 1] [print :i]", "3; 2; 1", ""},
      {"for once", {}, "for [i 1 1] [print :i]", "1", ""},
      {"for by tenths reaches the end exactly",
       {},
       "for [i 0 0.3 0.1] [print :i]",
       "0; 0.1; 0.2; 0.3",
       ""},
      {"for by quarters", {}, "for [i 0 1 0.25] [print :i]", "0; 0.25; 0.5; 0.75; 1", ""},
      {"foreach", {}, "foreach \"x [a b c] [print :x]", "a; b; c", ""},
      {"foreach one item", {}, "foreach \"x [a] [print :x]", "a", ""},
      {"foreach nothing", {}, "foreach \"x [] [print :x] print 1", "1", ""},
      {"procedure with no body keeps the caller's locals",
       {{"noop", {}, {}}, {"user", {"x"}, {"(print :x noop)"}}},
       "user 5",
       "5",
       ""},
      {"too many inputs for a procedure",
       {{"one", {"a"}, {"print :a"}}},
       "(one 1 2)",
       "1",
       "you don't say what to do with 2"},
      {"too few inputs for a procedure",
       {{"two", {"a", "b"}, {"print :a"}}},
       "two 1",
       "",
       "not enough inputs to two"},
      {"a negated procedure call",
       {{"five", {}, {"output 5"}}},
       "print -five print 1 - five",
       "-5; -4",
       ""},
      {"a negated call with inputs", {{"dbl", {"x"}, {"output :x * 2"}}}, "print -dbl 4", "-8", ""},
      {"too few inputs for a negated call",
       {{"two", {"a", "b"}, {"print :a"}}},
       "print -two 1",
       "",
       "not enough inputs to two"},
  });
}

// Scope records and variable tables are reused from one call to the next: nothing of an earlier
// call may show in a later one, and a record something still holds is not taken.
TEST(LogoRunLoop, LaterCallsSeeNothingOfEarlierOnes) {
  RunScenarios({
      {"a later call does not see an earlier call's locals",
       {{"g", {"a"}, {"local \"x", "make \"x :a"}}, {"h", {"a"}, {"print :x"}}},
       "make \"x \"top g 1 h 2 g 3 h 4",
       "top; top",
       ""},
      {"inputs of a deep recursion come back in order",
       {{"down", {"n"}, {"if :n = 0 [stop]", "down :n - 1", "print :n"}}},
       "down 3 down 2",
       "1; 2; 3; 1; 2",
       ""},
      {"output from a catch block leaves the procedure each time",
       {{"f", {"a"}, {"catch \"x [output :a]", "output 0"}}},
       "print f 1 print f 2 print sum f 3 f 4",
       "1; 2; 7",
       ""},
      {"output from a block inside a loop, called again",
       {{"pick", {"n"}, {"repeat 5 [if repcount = :n [output repcount]]", "output 0"}}},
       "print pick 2 print pick 4 print pick 9",
       "2; 4; 0",
       ""},
      {"a tail call replaces a scope whose statement is still running",
       {{"count", {"n"}, {"if :n = 0 [stop]", "print :n", "count :n - 1"}}},
       "count 3 count 1",
       "3; 2; 1; 1",
       ""},
      // An input is the procedure's own, whether it was a variable's value or a value made for the
      // call: changing it changes nothing the caller holds.
      {"changing an input leaves the caller's variable",
       {{"bump", {"n"}, {"make \"n :n + 1", "print :n"}}},
       "make \"k 5 bump :k bump :k + 1 print :k",
       "6; 7; 5",
       ""},
      {"one value given for two inputs",
       {{"two", {"x", "y"}, {"make \"x 0", "print :y"}}},
       "make \"k 5 two :k :k two :k + 1 :k",
       "5; 5",
       ""},
      {"a procedure called after a loop sees no loop",
       {{"rc", {}, {"print repcount"}}},
       "repeat 2 [rc] rc repeat 3 [rc] rc",
       "1; 2; 0; 1; 2; 3; 0",
       ""},
  });
}

// Calls by plain words run as levels of one loop; each case mixes them with what makes a level
// wait (a primitive that runs Logo code, a group, a while test, a prefixed call) or leave early.
TEST(LogoRunLoop, NestedCallsKeepTheirPlaceInTheCallersExpression) {
  const Proc dbl{"dbl", {"x"}, {"output :x * 2"}};
  const Proc inc{"inc", {"x"}, {"output :x + 1"}};
  RunScenarios({
      {"calls inside operators on both sides",
       {dbl, inc},
       "print (dbl 3) + inc dbl 4 - 1",
       "13",
       ""},
      {"calls in groups deeper than the walk's own",
       {dbl},
       "print (((((((dbl 1) + 1) + 1) + 1) + 1) + 1) + dbl 2)",
       "11",
       ""},
      {"a level whose statement waits for catch, between plain levels",
       {{"a", {"n"}, {"if :n = 0 [output 0]", "catch \"x [make \"v b :n - 1]", "output 1 + :v"}},
        {"b", {"n"}, {"if :n = 0 [output 0]", "output 10 + a :n - 1"}}},
       "print a 5",
       "23",
       ""},
      {"a call in a statement of several expressions",
       {dbl},
       "print (list dbl 1 dbl 2 dbl 3)",
       "2 4 6",
       ""},
      {"a while test calls a procedure at each pass",
       {{"small", {"x"}, {"output :x < 3"}}},
       "make \"i 0 while [small :i] [make \"i :i + 1] print :i",
       "3",
       ""},
      {"stop in a level that a deeper level's output fed",
       {dbl, {"s", {"n"}, {"if (dbl :n) > 4 [print \"big stop]", "print \"small"}}},
       "s 1 s 3",
       "small; big",
       ""},
      {"an error at the bottom of a deep chain",
       {{"down", {"n"}, {"if :n = 0 [output nosuch]", "output 1 + down :n - 1"}}},
       "print down 50",
       "",
       "i don't know how to nosuch"},
      {"too few inputs for a level",
       {dbl, {"f", {}, {"output 1 + dbl"}}},
       "print f",
       "",
       "not enough inputs to dbl"},
      {"a throw from a deep level caught below the chain",
       {{"down", {"n"}, {"if :n = 0 [throw \"deep]", "output 1 + down :n - 1"}}},
       "catch \"deep [print down 40] print \"caught",
       "caught",
       ""},
      {"the same procedure at every level, then again",
       {{"fib", {"n"}, {"if :n < 2 [output :n]", "output (fib :n - 1) + fib :n - 2"}}},
       "print fib 15 print fib 10",
       "610; 55",
       ""},
  });
}

TEST(LogoRunLoop, ErrorsCatchAndTry) {
  RunScenarios({
      {"catch matches the lower-cased text",
       {},
       "catch \"Oops [throw \"OOPS print 1] print \"after",
       "after",
       ""},
      {"catch of another error", {}, "catch \"other [throw \"oops]", "", "oops"},
      {"catch \"error takes any error", {}, "catch \"error [throw \"whatever] print 1", "1", ""},
      {"catch across a procedure",
       {{"deep", {}, {"throw \"oops", "print \"no"}}},
       "catch \"oops [deep print \"no] print \"yes",
       "yes",
       ""},
      {"the tag is disarmed when the block ends",
       {},
       "catch \"oops [print 1] throw \"oops",
       "1",
       "oops"},
      {"a caught error disarms the tag too",
       {},
       "catch \"oops [throw \"oops] print 2 throw \"oops",
       "2",
       "oops"},
      {"try runs its handler and goes on",
       {},
       "try [print 1 throw \"x print 2] [print \"h]",
       "1; h; 2",
       ""},
      {"try serves one error", {}, "try [throw \"a throw \"b] [print \"h]", "h", "b"},
      {"try above a procedure",
       {{"p2", {}, {"throw \"x", "print \"p2after"}}},
       "try [p2 print \"tryafter] [print \"h]",
       "h; p2after; tryafter",
       ""},
      {"error reads the last error", {}, "catch \"error [throw \"Boom] print error", "Boom", ""},
      {"halt passes every handler", {}, "catch \"error [halt print 1]", "", "HALT"},
      {"halt passes try", {}, "try [halt] [print \"h]", "", "HALT"},
      {"halt inside a procedure", {{"h", {}, {"halt", "print 1"}}}, "h print 2", "", "HALT"},
  });
}

TEST(LogoRunLoop, AnUnhandledErrorRecordsWhereItHappened) {
  ExecDriver d;
  d.Define("bad", {}, {"print 1", "throw \"oops"});
  auto r = d.Run("bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "oops");
  EXPECT_EQ(d->State, lsHalt);
  EXPECT_EQ(d->Family->Error->Proc, "bad");
  EXPECT_EQ(d->Family->Error->Line, 1);
  ASSERT_TRUE(d->LastErr);
  EXPECT_EQ(d->LastErr->Message, "oops");
  // The failed scopes stay for inspection.
  EXPECT_GT(d->StackSize(), 0);
  ASSERT_TRUE(d->ErrScope);
  EXPECT_EQ(d->ErrScope->ProcName(), "bad");
}

// An error names the line of the procedure that was running when it arose: a call that cannot be
// made names the calling line. The driver runs on a thread of small stack, which a recursion uses
// up in a few hundred calls.
TEST(LogoRunLoop, ErrorsNameTheLineTheyArose) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string error;
    int64_t line;
  };
  const std::vector<Case> cases = {
      {"a call past the stack's bound",
       {"make \"x 1", "p", "make \"x 2"},
       std::string(kStackExceeded),
       1},
      {"a call past the bound inside a loop",
       {"make \"x 1", "repeat 2 [p]", "make \"x 2"},
       std::string(kStackExceeded),
       1},
      {"a call past the bound in an expression",
       {"make \"x 1", "make \"y 1 + p", "output 1"},
       std::string(kStackExceeded),
       1},
      // The definition is tidied as end tidies it; the lines named are the lines as typed.
      {"break after a loop", {"repeat 2 [make \"x repcount]", "break"}, "not in loop", 1},
      {"after a loop over several lines",
       {"repeat 2 [", "make \"x repcount", "]", "break"},
       "not in loop",
       3},
      {"two statements on a line", {"make \"x 1 make \"y 2", "break"}, "not in loop", 1},
      {"inside a block",
       {"make \"x 1", "if 1 = 1 [make \"x 2 fails]"},
       "this input expects a number",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<types::TokenPtr> r;
    std::optional<LogoError> where;
    LogoThread(
        [&] {
          ExecDriver d;
          auto p = StoreProcForTurtle(*d, "verire", "p", {}, c.lines);
          if (!p || !TidyProc(*d, *p, 40)) return;
          if (c.error == kStackExceeded) FillStackLeaving(*d, 300);
          r = d.Run("p");
          if (d->Family->Error) where = *d->Family->Error;
        },
        size_t{4} << 20)
        .Join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, c.error);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->Proc, "p");
    EXPECT_EQ(where->Line, c.line);
  }
}

// A self-call as the last statement replaces its scope, so the stack does not grow.
TEST(LogoRunLoop, TailSelfCallsReplaceTheirScope) {
  ExecDriver d;
  d.Define("cd", {"n"}, {"if :n = 0 [print depth stop]", "cd :n - 1"});
  ASSERT_TRUE(d.Run("cd 3000"));
  ASSERT_EQ(d.registry->out->size(), 1u);
  EXPECT_LT(std::stoi(d.registry->out->front()), 10);
}

// A self-call that is all the input of the procedure's output takes its caller's place, unless
// something could tell the callers apart: then each level keeps its scope as before.
TEST(LogoRunLoop, OutputSelfCallsTakeTheirCallersPlaceOnlyWhereNothingTells) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> lines;
    std::string call;
    bool replaced;
    std::string error;  // empty: none
  };
  const std::vector<Case> cases = {
      {"plain",
       {"n"},
       {"if :n = 0 [output depth]", "output down :n - 1"},
       "print down 200",
       true,
       ""},
      {"two inputs and an operator",
       {"n", "acc"},
       {"if :n = 0 [output depth]", "output down :n - 1 :acc + :n"},
       "print down 200 0",
       true,
       ""},
      {"a stop leaves the output without a value",
       {"n"},
       {"if :n = 0 [print depth stop]", "output down :n - 1"},
       "ignore down 200",
       false,
       "not enough inputs to output"},
      {"the body may end without output",
       {"n"},
       {"if :n = 0 [output depth]", "if :n > 0 [output down :n - 1]"},
       "print down 200",
       false,
       ""},
      {"a local the callee could read",
       {"n"},
       {"if :n = 0 [output depth]", "local \"y", "output down :n - 1"},
       "print down 200",
       false,
       ""},
      {"a local of an internal name",
       {"n"},
       {"if :n = 0 [output depth]", "local \"__y", "output down :n - 1"},
       "print down 200",
       true,
       ""},
      {"the call is not all the input",
       {"n"},
       {"if :n = 0 [output depth]", "output 0 + down :n - 1"},
       "print down 200",
       false,
       ""},
      {"an input whose name folds keeps its scope",
       {"Count"},
       {"if :Count = 0 [output depth]", "output down :Count - 1"},
       "print down 200",
       false,
       ""},
      {"a make of the second input",
       {"n", "acc"},
       {"if :n = 0 [output depth]", "make \"acc :acc + 1", "output down :n - 1 :acc"},
       "print down 200 0",
       true,
       ""},
      {"a make of a global",
       {"n", "acc"},
       {"if :n = 0 [output depth]", "make \"other 1", "output down :n - 1 :acc"},
       "print down 200 0",
       true,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecDriver d;
    d.Define("down", c.args, c.lines);
    auto r = d.Run(c.call);
    EXPECT_EQ(r ? std::string() : r.error().Message, c.error);
    ASSERT_EQ(d.registry->out->size(), 1u);
    const int depth = std::stoi(d.registry->out->front());
    if (c.replaced) {
      EXPECT_LT(depth, 10);
    } else {
      EXPECT_GT(depth, 200);
    }
  }
}

// Each caller whose place a call took ends its statement when the call is over, and the value
// reaches the first caller, however that caller's statement waits for it. Where the break keys
// are watched, such a call pushes no level of its own; where the host is asked, it does.
TEST(LogoRunLoop, CallsThatTookTheirCallersPlaceEndTheCallersStatements) {
  const Proc build{
      "build", {"n", "acc"}, {"if :n = 0 [output :acc]", "output build :n - 1 :acc + :n"}};
  const Proc down{"down", {"n"}, {"if :n = 0 [print depth stop]", "down :n - 1"}};
  const std::vector<Scenario> scenarios{
      {"a printed value", {build}, "print build 3 0", "6", ""},
      {"a made value", {build}, "make \"x build 300 0 print :x", "45150", ""},
      {"a value inside a group", {build}, "print (list build 2 0 \"b)", "3 b", ""},
      {"a value in another procedure's output",
       {build, {"twice", {"n"}, {"output list build :n 0 build :n 0"}}},
       "print twice 2",
       "3 3",
       ""},
      {"a tail command recursion", {down}, "down 300 print \"after", "3; after", ""},
      {"a throw from the bottom",
       {{"deep", {"n"}, {"if :n = 0 [throw \"t]", "output deep :n - 1"}}},
       "catch \"t [print deep 50] print \"caught",
       "caught",
       ""},
      {"an error from the bottom",
       {{"deep", {"n"}, {"if :n = 0 [fails]", "output deep :n - 1"}}},
       "print deep 50",
       "",
       "this input expects a number"},
      {"a value made at each level",
       {{"made", {"n"}, {"if :n = 0 [output 7]", "make \"v made :n - 1", "output :v"}}},
       "print made 30",
       "7",
       ""},
  };
  RunScenarios(scenarios);
  RunScenarios(scenarios, true);
}

// A break key queued during an output recursion whose calls take their callers' places halts it
// at the next statement.
TEST(LogoRunLoop, ABreakHaltsARecursionThatTakesItsCallersPlaces) {
  struct TickHost : WatchedHost {
    int statements = 0;
  };
  auto host = std::make_shared<TickHost>();
  ExecDriver d(WatchedServices(host));
  FilePrimitiveRow(d->CommandTable, Hnd("tick", "", "", kNoOutput),
                   [host](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                          const types::TokenList&) -> Result<types::TokenPtr> {
                     if (++host->statements == 50) host->keys = 1;
                     return types::TokenPtr{};
                   });
  d.Define("spin", {"n"}, {"tick", "output spin :n + 1"});
  auto r = d.Run("print spin 0");
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsHalt(r.error()));
  EXPECT_EQ(host->statements, 50);
  EXPECT_EQ(d.Printed(), "");
}

// The callers taken the place of still count: output recursion without end reaches the stack's
// bound, and a deep one that ends gives its value.
TEST(LogoRunLoop, OutputSelfCallsStillCountAgainstTheStack) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "break keys watched" : "host asked");
    ExecDriver d(watched ? WatchedServices() : DriverServices{});
    d.Define("count", {"n"}, {"if :n = 0 [output \"done]", "output count :n - 1"});
    auto r = d.Run("print count 30000");
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(d.Printed(), "done");
    // The stack filled but for a few hundred scopes: a self-call that did not count would run on
    // without end.
    d.Define("runaway", {"n"}, {"output runaway :n"});
    FillStackLeaving(*d, 300);
    r = d.Run("print runaway 1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, std::string(kStackExceeded));
  }
}

// An error at the stack's bound reaches every level of a deep recursion as it unwinds: each
// level looks for a handler once, not through the whole stack again (a million scopes, for each
// of the levels, never finished). A catch below the recursion still catches it.
TEST(LogoRunLoop, AnErrorAtTheBoundUnwindsADeepRecursionInLinearTime) {
  struct Case {
    std::string line;
    std::string error;  // empty: the line runs to its end
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"print down 1", std::string(kStackExceeded), ""},
      {"catch \"error [print down 1] print \"caught", "", "caught"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ExecDriver d;
    d.Define("down", {"n"}, {"output 1 + down :n + 1"});
    FillStackLeaving(*d, 20000);
    auto r = d.Run(c.line);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().Message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message, c.error);
    }
    EXPECT_EQ(d.Printed(), c.printed);
  }
}

// Deep recursion that cannot be replaced ends with an error, not a crash.
TEST(LogoRunLoop, DeepRecursionIsBounded) {
  ExecDriver d;
  d.Define("down", {"n"}, {"output 1 + down :n + 1"});
  FillStackLeaving(*d, 300);
  auto r = d.Run("print down 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, std::string(kStackExceeded));
}

// A large for value advances although its text has 12 significant digits.
TEST(LogoRunLoop, ForLoopsKeepTheirExactValue) {
  ExecDriver d;
  auto r = d.Run("for [i 1e12 1e12 + 3] [if repcount > 10 [throw \"runaway] print :i]");
  ASSERT_TRUE(r) << r.error().Message;
  EXPECT_EQ(d.registry->out->size(), 4u);
  d.registry->out->clear();
  r = d.Run("for [i 0 0.000001 0.0000001] [if repcount > 20 [throw \"runaway] print :i]");
  ASSERT_TRUE(r) << r.error().Message;
  EXPECT_GE(d.registry->out->size(), 10u);
  EXPECT_LE(d.registry->out->size(), 11u);
}

TEST(LogoRunLoop, PoppingSeveralScopesLetsTheLastReturnValueWin) {
  ExecDriver d;
  ASSERT_TRUE(d->CreateCommandScope({"print 1"}));
  ASSERT_TRUE(d->CreateCustomScope("a", *d->Parse("print 2")));
  ASSERT_TRUE(d->CreateCustomScope("b", *d->Parse("print 3")));
  d->Stack->Get(1)->ReturnValue = types::NewToken(types::TokenType::WORD, "middle");
  d->Stack->Get(2)->ReturnValue = types::NewToken(types::TokenType::WORD, "top");
  d->Stack->Get(0)->ReturnValue = types::NewToken(types::TokenType::WORD, "bottom");
  // The top block runs its one statement; it and the block under it end in the same cycle.
  // The top block runs its one statement. Each scope under it is advanced past the statement
  // that pushed the one above, so all three end in the same cycle, and the last one's value wins.
  Result<types::TokenPtr> result;
  ASSERT_TRUE(d->StepCycle(0, result));
  EXPECT_EQ(d->StackSize(), 0);
  EXPECT_EQ(d->LastReturn->Content, "bottom");
  EXPECT_FALSE(d->StepCycle(0, result));
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)->Content, "bottom");
  EXPECT_EQ(d.Printed(), "3");
}

TEST(LogoRunLoop, AnEmptyListStatementTakesNoCycleAndLeavesNoValue) {
  ExecDriver d;
  ASSERT_TRUE(d->CreateCommandScope({"[]", "print 1"}));
  d->LastReturn = types::NewToken(types::TokenType::WORD, "stale");
  Result<types::TokenPtr> result;
  ASSERT_TRUE(d->StepCycle(0, result));
  EXPECT_EQ(d->StackSize(), 1);
  EXPECT_EQ(d->LastReturn, nullptr);
  EXPECT_EQ(d->S->ProcLine, 1);
  ASSERT_TRUE(d->StepCycle(0, result));
  EXPECT_EQ(d.Printed(), "1");
  // Stepping that waits for a scope to be entered still sees the block.
  d->Reset();
  d->StepExecMode = stepContinueTillEnterScope;
  ASSERT_TRUE(d->CreateCommandScope({"[]", "print 2"}));
  d->StepExecMode = stepContinueTillEnterScope;
  ASSERT_TRUE(d->StepCycle(0, result));
  EXPECT_EQ(d->StackSize(), 2);
  EXPECT_EQ(d->StepExecMode, stepPaused);
}

TEST(LogoRunLoop, EntryCases) {
  ExecDriver d;
  // Nothing runnable: no value, nothing popped.
  auto empty = std::make_shared<types::LogoProc>();
  empty->Name = "empty";
  ASSERT_TRUE(d->CreateProcScope(empty, types::NewTokenList()));
  auto r = d->ExecTillStackLevelReached(0);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(d->StackSize(), 1);
  d->Reset();
  // A target at or above the depth runs nothing and gives the last value.
  d->LastReturn = types::NewToken(types::TokenType::WORD, "kept");
  ASSERT_TRUE(d->CreateCommandScope({"print 1"}));
  r = d->ExecTillStackLevelReached(5);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)->Content, "kept");
  EXPECT_EQ(d.Printed(), "");
  // A halting driver runs nothing.
  d->HaltImmediate = true;
  r = d->ExecTillStackLevelReached(0);
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsHalt(r.error()));
  EXPECT_EQ(d.Printed(), "");
}

// Files the command `tick`, which counts its runs on the host.
template <typename Host>
void FileTick(ExecDriver& d, const std::shared_ptr<Host>& host) {
  FilePrimitiveRow(d->CommandTable, Hnd("tick", "", "", kNoOutput),
                   [host](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                          const types::TokenList&) -> Result<types::TokenPtr> {
                     ++host->statements;
                     return types::TokenPtr{};
                   });
}

TEST(LogoRunLoop, TheBreakKeyHaltsEveryNestedRun) {
  struct BreakHost : DriverHost {
    int statements = 0;
    bool HasCBreak(LogoDriver&) override { return statements >= 3; }
  };
  auto host = std::make_shared<BreakHost>();
  DriverServices services;
  services.Host = host;
  ExecDriver d(services);
  FileTick(d, host);
  d.Define("loop", {}, {"repeat 100 [tick]"});
  auto r = d.Run("catch \"error [loop] print 1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsHalt(r.error()));
  EXPECT_EQ(host->statements, 3);
  EXPECT_EQ(d.Printed(), "");
}

TEST(LogoRunLoop, ARebootIsLookedForAtTheYieldStepAndEndsEveryNestedRun) {
  struct RebootHost : DriverHost {
    int statements = 0, looks = 0;
    bool HasReboot(LogoDriver&) override {
      ++looks;
      return statements >= 30;
    }
  };
  auto host = std::make_shared<RebootHost>();
  DriverServices services;
  services.Host = host;
  ExecDriver d(services);
  FileTick(d, host);
  d.Define("loop", {}, {"repeat 100 [tick]"});
  auto r = d.Run("catch \"error [loop] print 1");
  ASSERT_TRUE(r);
  // Seen by the next yield step: at most one yield interval of statements more.
  EXPECT_GE(host->statements, 30);
  EXPECT_LE(host->statements, 30 + d->SleepAccumulator.yieldMax);
  EXPECT_LT(host->looks * 2, host->statements);
  // The levels below end too: nothing after the loop runs.
  EXPECT_EQ(d.Printed(), "");
}

TEST(LogoRunLoop, EveryThirdStepYieldsWithoutSleeping) {
  struct Case {
    std::string name;
    std::vector<Proc> procs;
    std::string line;
    int stepsPerTick;  // each statement counts, and so does the end of a procedure's body
  };
  const std::vector<Case> cases = {
      {"a loop of ticks", {{"loop", {}, {"repeat 90 [tick]"}}}, "loop", 1},
      {"a call per tick", {{"t", {}, {"tick"}}, {"loop", {}, {"repeat 90 [t]"}}}, "loop", 3},
      {"a call and a test per tick",
       {{"t", {"n"}, {"if :n < 0 [stop]", "tick"}}, {"loop", {}, {"repeat 90 [t repcount]"}}},
       "loop",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecDriver d;
    auto clock = std::make_shared<types::FakePacingClock>();
    d->SleepAccumulator.clock = clock;
    std::vector<int> yields;
    FilePrimitiveRow(d->CommandTable, Hnd("tick", "", "", kNoOutput),
                     [&](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                         const types::TokenList&) -> Result<types::TokenPtr> {
                       yields.push_back(clock->Yields());
                       return types::TokenPtr{};
                     });
    for (const auto& p : c.procs) d.Define(p.name, p.args, p.lines);
    ASSERT_TRUE(d.Run(c.line));
    ASSERT_EQ(yields.size(), 90u);
    // One yield for each three steps, wherever the count stands; nothing slept.
    ASSERT_EQ(d->SleepAccumulator.yieldMax, 3);
    for (size_t i = 0; i + 3 < yields.size(); ++i) {
      EXPECT_EQ(yields[i + 3] - yields[i], c.stepsPerTick) << "tick " << i;
    }
    EXPECT_TRUE(clock->Sleeps().empty());
  }
}

TEST(LogoRunLoop, LibraryTurtlesOnlyDefine) {
  ExecDriver d;
  d->SetTurtle("libby");
  auto r = d.Run("print 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, std::string(kLibraryTurtlesDoNotExecute));
  d->Reset();
  d->S = d->NewDummyLogoScope();
  d->SetTurtle("libby");
  r = d.Run("[1 2]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, std::string(kLibraryTurtlesDoNotExecute));
}

TEST(LogoRunLoop, SingleStepPromptsAndWatches) {
  struct StepHost : DriverHost {
    std::vector<std::string> answers;
    std::string GetCRTLine(LogoDriver&) override {
      if (answers.empty()) return "";
      auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
  };
  auto host = std::make_shared<StepHost>();
  DriverServices services;
  services.Host = host;
  ExecDriver d(services);
  testsupport::CapturingConsole console;
  d->ent = &console;
  d->StepExecMode = stepPaused;
  d->S->StepExec = true;
  host->answers = {"n", "x", "", "n", "x", "q"};
  auto r = d.Run("make \"x 1 print :x print 2 print 3");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "stepexec quit");
  EXPECT_EQ(d.Printed(), "1; 2");
  EXPECT_EQ(
      console.out,
      "[make \"x 1] >>> var? vars: :x = 1\r\n[print :x] >>> vars: :x = 1\r\n[print 2] >>> var? "
      "[print 3] >>> ");
  EXPECT_TRUE(d->StepMonitorVars.empty());
}

// A list result whose block cannot be pushed fails the statement with the push error.
TEST(LogoRunLoop, AListResultThatCannotBePushedFails) {
  ExecDriver d;
  ASSERT_TRUE(d->CreateCommandScope({"if 1 = 1 [print 1]"}));
  auto filler = d->S;
  while (d->StackSize() < kMaxScopes) ASSERT_TRUE(d->Stack->Push(filler));
  auto r = d->ExecTillStackLevelReached(kMaxScopes - 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, std::string(kStackExceeded));
  d->Stack->Empty();
}

TEST(TokenListRendering, OneLineOfListNotation) {
  using types::NewToken;
  using types::TokenType;
  const auto list = [](std::vector<types::TokenPtr> items) {
    auto t = NewToken(TokenType::LIST, "");
    t->List = types::NewTokenList();
    t->List->Content = std::move(items);
    return t;
  };
  const auto word = [](const char* w) { return NewToken(TokenType::WORD, w); };
  struct Case {
    types::TokenPtr value;
    std::string want;
  };
  auto cmdlist = NewToken(TokenType::COMMANDLIST, "(fd 1)");
  cmdlist->List = types::NewTokenList();
  cmdlist->List->Push(word("ignored"));
  const Case cases[] = {
      {list({}), " "},
      {list({word("a")}), "a "},
      {list({word("a"), list({word("b"), word("c")}), list({})}), "a [b c] [] "},
      {list({list({list({word("x")})})}), "[[x]] "},
      {list({word("\"Quote"), word(":Colon"), NewToken(TokenType::NUMBER, "3.50")}),
       "\"Quote :Colon 3.50 "},
      {list({cmdlist}), "(fd 1) "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tlistStr("", *c.value->List), c.want);
    EXPECT_EQ(tlistStr(">", *c.value->List), ">" + c.want);
  }
  EXPECT_EQ(tokenStr("x=", list({word("a"), list({})})), "x=[a []]");
  auto bare = NewToken(TokenType::LIST, "");
  EXPECT_EQ(tokenStr("", bare), "[]");
  // Deep nesting renders without native recursion.
  auto deep = list({word("x")});
  for (int i = 0; i < 200000; ++i) deep = list({deep});
  EXPECT_EQ(tokenStr("", deep).size(), 400001u + 2);
  auto top = deep;
  deep.reset();
}

}  // namespace
}  // namespace gq::logo

namespace gq::logo {
namespace {

TEST(LogoRunLoop, SystemWorkersRunAsLogoroutinesAndBlockingWaitsForThem) {
  struct WorkerHost : DriverHost {
    std::string spawnedTurtle;
    int polls = 0;
    Result<std::string> SpawnCoroutine(LogoDriver& d, const types::TokenListPtr& commands,
                                       bool system) override {
      spawnedTurtle =
          d.GetTurtle() + (system ? "/system/" : "/") + std::to_string(types::Size(commands));
      return std::string("co1");
    }
    bool GetCoroutine(LogoDriver&, const std::string& id) override {
      return id == "co1" && ++polls < 3;
    }
  };
  auto host = std::make_shared<WorkerHost>();
  DriverServices services;
  services.Host = host;
  testsupport::ExecDriver d(services);
  auto id = d->ExecuteSystemWorker("system", "print 1", true);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "co1");
  EXPECT_EQ(host->spawnedTurtle, "system/system/2");
  EXPECT_EQ(host->polls, 3);
  EXPECT_EQ(d->GetTurtle(), "verire");
  // Without the host's logoroutines the start fails and says so.
  testsupport::ExecDriver plain;
  EXPECT_FALSE(plain->ExecuteSystemWorker("system", "print 1", false));
}

TEST(LogoRunLoop, RestrictedTurtles) {
  struct RestrictedWorld : SimpleTurtleWorld {
    TurtleLookup Lookup(const std::string& turtle) override {
      auto l = SimpleTurtleWorld::Lookup(turtle);
      l.Restricted = turtle == "snappy";
      return l;
    }
    bool Allows(const std::string&, const std::string& primitive) override {
      return primitive == "whoami";
    }
  };
  DriverServices services;
  testsupport::ExecDriver d(services);
  d->services.World = std::make_shared<RestrictedWorld>();
  // Another turtle that is restricted cannot be addressed.
  auto r = d.Run("print snappy:seven");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "turtle is restricted and cannot exec commands on others");
  d->Reset();
  d->S = d->NewDummyLogoScope();
  d->SetTurtle("snappy");
  // A restricted turtle runs what its table allows, nothing else, and addresses no other turtle.
  EXPECT_TRUE(d.Run("whoami"));
  d->Reset();
  d->S = d->NewDummyLogoScope();
  d->SetTurtle("snappy");
  r = d.Run("print 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "restricted");
  d->Reset();
  d->S = d->NewDummyLogoScope();
  d->SetTurtle("snappy");
  r = d.Run("verire:whoami");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "restricted no delegation");
}

// A line run again after the world changed sees the change, by whatever way its statement
// reaches the turtle's answers: a plain call, an expression's calls, an if at its head.
TEST(LogoRunLoop, ARunAgainAfterTheWorldChangedSeesTheChange) {
  struct Case {
    bool remove;  // else restricted to whoami
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {true, "print 1", "no such turtle bob"},
      {true, "make \"y 1 + 2", "no such turtle bob"},
      {true, "if 1 = 1 [make \"y 2]", "no such turtle bob"},
      {false, "print 1", "restricted"},
      {false, "make \"y 1 + 2", "restricted"},
      {false, "if 1 = 1 [make \"y 2]", "restricted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto world = std::make_shared<SimpleTurtleWorld>();
    world->AddTurtle("bob");
    DriverServices services;
    testsupport::ExecDriver d(services);
    d->services.World = world;
    const auto runAsBob = [&] {
      d->Reset();
      d->S = d->NewDummyLogoScope();
      d->SetTurtle("bob");
      return d.Run(c.line);
    };
    // Twice as it stands: the second run takes the answers kept by the first.
    for (int k = 0; k < 2; ++k) {
      auto ran = runAsBob();
      ASSERT_TRUE(ran) << ran.error().Message;
    }
    if (c.remove) {
      world->RemoveTurtle("bob");
    } else {
      ASSERT_TRUE(world->Restrict("bob", "whoami"));
    }
    auto r = runAsBob();
    EXPECT_FALSE(r);
    if (!r) EXPECT_EQ(r.error().Message, c.error);
  }
}

// What one driver learnt of a turtle serves another driver of the world while the world stands
// unchanged; once it changed, the answers kept from before are refused.
TEST(LogoRunLoop, TurtleAnswersServeAnotherDriverOnlyWhileTheWorldStands) {
  struct CountingWorld : SimpleTurtleWorld {
    std::atomic<int> searches{0};
    types::LogoVarTablePtr Globals(const std::string& turtle) override {
      ++searches;
      return SimpleTurtleWorld::Globals(turtle);
    }
    TurtleLookup Lookup(const std::string& turtle) override {
      ++searches;
      return SimpleTurtleWorld::Lookup(turtle);
    }
  };
  auto world = std::make_shared<CountingWorld>();
  world->AddTurtle("bob");
  DriverServices services;
  testsupport::ExecDriver a(services), b(services);
  a->services.World = world;
  b->services.World = world;
  const auto runAsBob = [](testsupport::ExecDriver& d, const TurtleAnswers* given) {
    d->Reset();
    d->S = d->NewDummyLogoScope();
    d->SetTurtle("bob");
    if (given) d->LoadTurtleAnswers("bob", *given);
    return d.Run("make \"x 1").has_value();
  };
  ASSERT_TRUE(runAsBob(a, nullptr));
  TurtleAnswers kept;
  ASSERT_TRUE(a->SaveTurtleAnswers("bob", kept));
  EXPECT_FALSE(a->SaveTurtleAnswers("snappy", kept));
  world->searches = 0;
  ASSERT_TRUE(runAsBob(b, &kept));
  EXPECT_EQ(world->searches, 0);
  EXPECT_TRUE(types::Exists(world->Globals("bob"), "x"));

  world->RemoveTurtle("bob");
  EXPECT_FALSE(a->SaveTurtleAnswers("bob", kept)) << "the world changed since a asked";
  b->LoadTurtleAnswers("bob", kept);
  EXPECT_FALSE(b->LookupTurtle("bob").Exists);
}

}  // namespace
}  // namespace gq::logo
