// Recursion through the primitives that run Logo code (run, catch, map, apply, ...) waits on the
// heap beside the evaluator's own steps, not on the native stack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"

namespace gq::logo {
namespace {

using testsupport::DefineProc;

struct RouteProc {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> lines;
};

// Every route, each a procedure that calls itself through the primitive until its input is 0.
const std::vector<RouteProc>& Routes() {
  static const std::vector<RouteProc> routes = {
      {"viarun", {"n"}, {"if :n = 0 [output 0]", "output 1 + run [viarun :n - 1]"}},
      {"viarunstmt", {"n"}, {"if :n = 0 [make \"r \"done stop]", "run [viarunstmt :n - 1]"}},
      {"viaeval", {"n"}, {"if :n = 0 [output 0]", "output 1 + eval [viaeval :n - 1]"}},
      {"viacatch", {"n"}, {"if :n = 0 [output 0]", "catch \"x [output 1 + viacatch :n - 1]"}},
      {"viamap", {"n"}, {"if :n = 0 [output 0]", "output 1 + first map [viamap ?] (list :n - 1)"}},
      {"viaapply",
       {"n"},
       {"if :n = 0 [output 0]", "output 1 + apply [[x] [output viaapply :x]] (list :n - 1)"}},
      {"viaapplyexpr",
       {"n"},
       {"if :n = 0 [output 0]", "output 1 + apply [[x] viaapplyexpr :x] (list :n - 1)"}},
      {"viareduce", {"n"}, {"if :n = 0 [output 0]", "output 1 + reduce \"reducestep (list :n 0)"}},
      {"reducestep", {"a", "b"}, {"output viareduce :a - 1"}},
      // filter and find keep items, not values: these count their levels in :r.
      {"viafilter",
       {"n"},
       {"if :n = 0 [make \"r 0 output 1 = 1]", "make \"k filter \"viafilter (list :n - 1)",
        "make \"r :r + 1", "output 1 = 1"}},
      {"viafind",
       {"n"},
       {"if :n = 0 [make \"r 0 output 1 = 1]", "make \"k find [viafind ?] (list :n - 1)",
        "make \"r :r + 1", "output 1 = 1"}},
      {"viaiterate",
       {"n"},
       {"if :n = 0 [output 0]", "output 1 + first iterate (list :n - 1) [viaiterate :item]"}},
      {"viamake", {"n"}, {"if :n = 0 [output 0]", "make \"v viamake :n - 1", "output :v + 1"}},
      {"viacrossmap",
       {"n"},
       {"if :n = 0 [output 0]", "output 1 + first crossmap [viacrossmap ?1] (list :n - 1) [0]"}},
      // The conditions of the while family, tested before the first pass and after each pass;
      // these count their levels in :r.
      {"viawhile",
       {"n"},
       {"if :n = 0 [make \"r 0 output 1 = 0]", "while (viawhile :n - 1) [make \"k 0]",
        "make \"r :r + 1", "output 1 = 0"}},
      {"viauntil",
       {"n"},
       {"if :n = 0 [make \"r 0 output 1 = 1]", "until (viauntil :n - 1) [make \"k 0]",
        "make \"r :r + 1", "output 1 = 1"}},
      {"viadowhile",
       {"n"},
       {"if :n = 0 [make \"r 0 output 1 = 0]", "dowhile (viadowhile :n - 1) [make \"k 0]",
        "make \"r :r + 1", "output 1 = 0"}},
  };
  return routes;
}

void DefineRoutes(LogoDriver& d) {
  for (const auto& p : Routes()) DefineProc(d, p.name, p.args, p.lines);
}

// A thousand levels on a thread whose stack would hold only a few levels of native nesting: a
// nested loop on the native stack needs a quarter of a megabyte left below it.
TEST(DeepRecursion, EveryRouteNeedsNoNativeStack) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"make \"r viarun 1000", "1000"},       {"viarunstmt 1000", "done"},
      {"make \"r viaeval 1000", "1000"},      {"make \"r viacatch 1000", "1000"},
      {"make \"r viamap 1000", "1000"},       {"make \"r viaapply 1000", "1000"},
      {"make \"r viaapplyexpr 1000", "1000"}, {"make \"r viareduce 1000", "1000"},
      {"make \"t viafilter 1000", "1000"},    {"make \"t viafind 1000", "1000"},
      {"make \"r viaiterate 1000", "1000"},   {"make \"r viacrossmap 1000", "1000"},
      {"make \"r viamake 1000", "1000"},      {"make \"t viawhile 1000", "1000"},
      {"make \"t viauntil 1000", "1000"},     {"make \"t viadowhile 1000", "1000"},
  };
  testsupport::VocabularyDriver c;
  DefineRoutes(c.d());
  for (const auto& k : cases) {
    std::string got;
    LogoThread([&] { got = c.Run(k.line); }, size_t{512} << 10).Join();
    EXPECT_EQ(got, k.expected) << k.line;
  }
}

// catch's block and map's items run as levels of the call machine: recursions of several depths,
// each twice so that the second reuses the records the first kept, give their depth; after each,
// no tag is left armed and a deeper error still reaches the top.
TEST(DeepRecursion, CatchAndMapLevelsAtSeveralDepths) {
  testsupport::VocabularyDriver c;
  DefineRoutes(c.d());
  DefineProc(c.d(), "both", {"n"},
             {"if :n = 0 [output 0]", "catch \"x [output 1 + first map [both ?] (list :n - 1)]"});
  std::vector<std::string> got, expected;
  LogoThread(
      [&] {
        for (const char* route : {"viacatch", "viamap", "both"}) {
          for (int depth : {1, 200, 3000, 20000}) {
            for (int pass = 0; pass < 2; ++pass) {
              const std::string n = std::to_string(depth);
              got.push_back(std::string(route) + " " +
                            c.Run(std::string("make \"r ") + route + " " + n));
              expected.push_back(std::string(route) + " " + n);
              got.push_back(c.Run("throw \"x"));
              expected.push_back("!x");
            }
          }
        }
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(got, expected);
}

// A throw from the deepest level reaches a catch at the top through every level; an error that
// nothing catches names the procedure and line where it arose.
TEST(DeepRecursion, ErrorsCrossEveryLevel) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "thrower", {"n"},
             {"if :n = 0 [throw \"bottom]", "output 1 + run [thrower :n - 1]"});
  DefineProc(c.d(), "mapfail", {"n"},
             {"if :n = 0 [output 1 / 0]", "output first map [mapfail ?] (list :n - 1)"});
  std::string caught, failed;
  int64_t left = -1;
  std::optional<LogoError> where;
  LogoThread(
      [&] {
        caught = c.Run("catch \"bottom [make \"r thrower 2000] make \"r \"caught");
        failed = c.Run("make \"r mapfail 2000");
        if (c.d().Family->Error) where = *c.d().Family->Error;
        c.d().Reset();
        left = c.d().StackSize();
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(caught, "caught");
  EXPECT_EQ(failed.substr(0, 1), "!");
  ASSERT_TRUE(where);
  EXPECT_EQ(where->Proc, "mapfail");
  EXPECT_EQ(where->Line, 0);
  EXPECT_EQ(left, 0);
}

// An error that crosses many catch blocks, each giving its tag back on the way, looks at each
// scope a bounded number of times: the looks grow with the depth, not with its square.
TEST(DeepRecursion, ErrorsUnwindCatchBlocksInLinearWork) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "rc", {"n"}, {"if :n = 0 [output 1 / 0]", "catch \"x [output 1 + rc :n - 1]"});
  uint64_t looks[2] = {0, 0};
  std::string failed[2];
  LogoThread(
      [&] {
        const int depths[2] = {500, 2000};
        for (int k = 0; k < 2; ++k) {
          const uint64_t before = c.d().HandlerLooks();
          failed[k] = c.Run("make \"r rc " + std::to_string(depths[k]));
          looks[k] = c.d().HandlerLooks() - before;
        }
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(failed[0], "!division by zero");
  EXPECT_EQ(failed[1], failed[0]);
  // Two scopes a level (the procedure and its catch block): a walk of the whole stack at every
  // level would look 2000 * 4000 times.
  EXPECT_LT(looks[1], uint64_t{20} * 2000);
  EXPECT_LT(looks[1], looks[0] * 8);
}

// The step of a recursion through each route, as a line after the procedure's bottom test.
struct RouteStep {
  const char* route;
  const char* step;  // %s stands for the procedure's name
};
const RouteStep kRouteSteps[] = {
    {"expression", "output 1 + %s :n - 1"},
    {"run", "output 1 + run [%s :n - 1]"},
    {"catch", "catch \"x [output 1 + %s :n - 1]"},
    {"map", "output 1 + first map [%s ?] (list :n - 1)"},
    {"apply", "output 1 + apply [[x] [output %s :x]] (list :n - 1)"},
    {"make", "make \"v %s :n - 1 output :v + 1"},
};

std::string StepOf(const RouteStep& r, const std::string& name) {
  std::string step = r.step;
  step.replace(step.find("%s"), 2, name);
  return step;
}

// On every route: an error raised at the deepest level reaches the top with its own text, a
// throw from there reaches a catch above every level, and a recursion that meets the scope bound
// ends with the bound's error and leaves the driver able to run the route again.
TEST(DeepRecursion, DeepFailuresOnEveryRoute) {
  testsupport::VocabularyDriver c;
  for (const RouteStep& r : kRouteSteps) {
    const std::string route = r.route;
    DefineProc(c.d(), "fail" + route, {"n"},
               {"if :n = 0 [output 1 / 0]", StepOf(r, "fail" + route)});
    DefineProc(c.d(), "throw" + route, {"n"},
               {"if :n = 0 [throw \"bottom]", StepOf(r, "throw" + route)});
    DefineProc(c.d(), "deep" + route, {"n"}, {"if :n = 0 [output 0]", StepOf(r, "deep" + route)});
  }
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  for (const RouteStep& r : kRouteSteps) {
    const std::string route = r.route;
    std::string failed, caught, bounded, after;
    std::optional<LogoError> where;
    LogoThread(
        [&] {
          failed = c.Run("make \"r fail" + route + " 1500");
          if (c.d().Family->Error) where = *c.d().Family->Error;
          caught = c.Run("catch \"bottom [make \"r throw" + route + " 1500] make \"r \"caught");
          c.d().Reset();
          while (c.d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(c.d().Stack->Push(filler));
          auto out = c.d().RunCommandLines({"make \"r deep" + route + " 1000"});
          bounded = out ? "ran" : out.error().Message;
          after = c.Run("make \"r deep" + route + " 200");
        },
        size_t{512} << 10)
        .Join();
    EXPECT_EQ(failed, "!division by zero") << route;
    // The error names the procedure and the line where it arose, through every level.
    ASSERT_TRUE(where) << route;
    EXPECT_EQ(where->Proc, "fail" + route) << route;
    EXPECT_EQ(where->Line, 0) << route;
    EXPECT_EQ(caught, "caught") << route;
    EXPECT_EQ(bounded, std::string(kStackExceeded)) << route;
    EXPECT_EQ(after, "200") << route;
  }
}

// Each primitive waiting for its code counts against the scope bound, so a recursion through run
// that makes no scope at all still ends with "stack exceeded".
TEST(DeepRecursion, WaitingPrimitivesCountAgainstTheScopeBound) {
  testsupport::VocabularyDriver c;
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  const auto fill = [&] {
    while (c.d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(c.d().Stack->Push(filler));
  };
  std::string noScopes;
  LogoThread(
      [&] {
        c.d().Reset();
        (void)c.d().RunCommandLines({"make \"x [1 + run :x]"});
        fill();
        auto r = c.d().RunCommandLines({"make \"r run :x"});
        noScopes = r ? "ran" : r.error().Message;
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(noScopes, std::string(kStackExceeded));
}

}  // namespace
}  // namespace gq::logo
