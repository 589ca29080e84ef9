// run of a literal list of one expression, inside a statement the call machine solves: the list's
// call is a step of the statement itself. Every answer stays run's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/testing/vocabulary_driver.h"

namespace gq::logo {
namespace {

using testsupport::DefineProc;

void DefineHelpers(LogoDriver& d) {
  DefineProc(d, "nothing", {"n"}, {"if :n > 0 [stop]"});
  DefineProc(d, "sq", {"x"}, {"output :x * :x"});
  DefineProc(d, "listy", {"x"}, {"output list :x :x"});
  DefineProc(d, "two", {"a", "b"}, {"output :a + :b"});
  DefineProc(d, "bad", {"x"}, {"output :x + \"q"});
  DefineProc(d, "thrower", {"x"}, {"throw \"t"});
  DefineProc(d, "readn", {"x"}, {"output :n + :x"});
}

// Each line is the body of a procedure of :n, called with 3; twice, so that the second call
// reuses what the first kept.
TEST(RunRoute, ListInAStatementAnswersAsRun) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"output 1 + run [sq :n - 1]", "5"},
      {"output (run [sq :n]) + run [sq :n + 1]", "25"},
      {"output first run [listy :n]", "3"},
      {"output count run [listy :n]", "2"},
      {"output run [sq run [sq :n]]", "81"},
      {"if :n > 2 [output 1 + run [sq :n]] output 0", "10"},
      // The callee does not see the caller's inputs.
      {"output run [readn 1]", "!no such container :n"},
      {"output 1 + RUN [sq :n]", "10"},
      // No output, an error in the callee, inputs missing, an operator taking run's list.
      {"output 1 + run [nothing :n]", "!operation: + has a null operand"},
      {"output 1 + run [bad :n]", "!'+' doesn't like q as input"},
      {"output 1 + run [two :n]", "!not enough inputs to two"},
      {"output 1 + run [sq :n] * 2", "!'*' doesn't like [sq :n] as input"},
      {"catch \"t [output 1 + run [thrower :n]] output \"caught", "caught"},
      {"output 1 + run [thrower :n]", "!t"},
  };
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  for (const Case& k : cases) {
    DefineProc(c.d(), "t", {"n"}, {k.body});
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Run("make \"r t 3"), k.expected) << k.body;
  }
}

// An error in the list's callee names the callee and its line, on the first run and the next.
TEST(RunRoute, ErrorNamesTheCalleeAndLine) {
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  DefineProc(c.d(), "t", {"n"}, {"make \"k 0", "output 1 + run [bad :n]"});
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(c.Run("make \"r t 3"), "!'+' doesn't like q as input");
    ASSERT_TRUE(c.d().Family->Error);
    EXPECT_EQ(c.d().Family->Error->Proc, "bad");
    EXPECT_EQ(c.d().Family->Error->Line, 0);
  }
}

// A statement kept from earlier runs follows the procedure its list calls as it is now.
TEST(RunRoute, ListFollowsTheCalleeRedefined) {
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  DefineProc(c.d(), "t", {"n"}, {"output 1 + run [sq :n]"});
  struct Step {
    std::vector<std::string> sq;  // the new body of sq, if any
    std::vector<std::string> args;
    const char* expected;
  };
  const Step steps[] = {
      {{}, {}, "10"},
      {{"output :x + 100"}, {"x"}, "104"},
      {{"output :x + :y"}, {"x", "y"}, "!not enough inputs to sq"},
      {{"if :x > 2 [output sq :x - 1]", "output :x"}, {"x"}, "3"},
      {{"stop"}, {"x"}, "!operation: + has a null operand"},
  };
  for (const Step& s : steps) {
    if (!s.sq.empty()) DefineProc(c.d(), "sq", s.args, s.sq);
    EXPECT_EQ(c.Run("make \"r t 3"), s.expected) << (s.sq.empty() ? "" : s.sq[0]);
  }
}

// run's list counts against the scope bound while its call runs, as the primitive's own level
// does: near the bound, the depth a recursion reaches through a literal list is the one it
// reaches through the same list held in a variable.
TEST(RunRoute, ListCountsAgainstTheScopeBound) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "inline", {"n"}, {"if :n = 0 [output 0]", "output 1 + run [inline :n - 1]"});
  DefineProc(c.d(), "held", {"n"}, {"if :n = 0 [output 0]", "output 1 + run :l"});
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  std::vector<std::string> inlined, heldRun;
  LogoThread(
      [&] {
        for (int n = 140; n <= 156; n += 2) {
          for (const char* name : {"inline", "held"}) {
            c.d().Reset();
            ASSERT_TRUE(c.d().RunCommandLines({"make \"l [held :n - 1]"}));
            while (c.d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(c.d().Stack->Push(filler));
            auto out =
                c.d().RunCommandLines({"make \"r " + std::string(name) + " " + std::to_string(n)});
            const std::string got = out ? c.d().GetVar("r").Value->Content : out.error().Message;
            (std::string(name) == "inline" ? inlined : heldRun).push_back(got);
          }
        }
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(inlined, heldRun);
  // The range holds both ends.
  EXPECT_EQ(inlined.front(), "140");
  EXPECT_EQ(inlined.back(), std::string(kStackExceeded));
}

}  // namespace
}  // namespace gq::logo
