// run of a literal list of one expression, and apply of a literal template of names and a body,
// inside a statement the call machine solves: the call they stand for is a step of the statement
// itself. catch and map called from a statement the machine walks: their Logo code runs as levels
// of the machine. Every answer stays the primitive's own.

#include <gtest/gtest.h>

#include <span>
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

struct RouteCase {
  const char* body;
  const char* expected;
};

// Each case is the body of a procedure of :n, called with 3; twice, so that the second call
// reuses what the first kept.
void ExpectEveryCase(std::span<const RouteCase> cases) {
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  for (const RouteCase& k : cases) {
    DefineProc(c.d(), "t", {"n"}, {k.body});
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Run("make \"r t 3"), k.expected) << k.body;
  }
}

TEST(RunRoute, ListInAStatementAnswersAsRun) {
  const RouteCase cases[] = {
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
  ExpectEveryCase(cases);
}

// The same for apply of a template of names and a body.
TEST(ApplyRoute, TemplateInAStatementAnswersAsApply) {
  const RouteCase cases[] = {
      {"output 1 + apply [[x] [output sq :x]] (list :n)", "10"},
      {"output 1 + APPLY [[x] [output sq :x]] (list :n)", "10"},
      {"output 1 + apply [[x y] [output :x + :y]] (list :n 2)", "6"},
      {"output apply [[x y z] [output (word :x :y :z)]] (list :n \"b \"c)", "3bc"},
      {"output apply [[x y] [output :x - :y]] (list :n 1)", "2"},
      {"output count sentence apply [[x] [output list :x :x]] (list :n) "
       "apply [[y] [output :y + 1]] (list :n)",
       "3"},
      {"output 1 + apply [[x] [output apply [[z] [output :z * 10]] (list :x)]] (list :n)", "31"},
      {"output 1 + apply [[x] [if :x > 2 [output 100] output 0]] (list :n)", "101"},
      // A word for the inputs, and inputs of another count, take apply's own way.
      {"output 1 + apply [[x] [output :x]] :n", "4"},
      {"output 1 + apply [[x y] [output :x + :y]] (list :n)",
       "!not enough inputs to __tmp_apply_proc, expect 2"},
      // No value, errors in the body and in its callee, an operator taking the value.
      {"output 1 + apply [[x] [stop]] (list :n)", "!value expected"},
      {"output 1 + apply [[x] [output nothing :x]] (list :n)", "!not enough inputs to output"},
      {"output 1 + apply [[x] [output :x + \"q]] (list :n)", "!'+' doesn't like q as input"},
      {"output 1 + apply [[x] [output 1 / 0]] (list :n)", "!division by zero"},
      {"output 1 + apply [[x] [output :n + :x]] (list :n)", "!no such container :n"},
      {"output 1 + apply [[x] [output sq :x - 1]] (list :n) * 2", "!'*' doesn't like [3] as input"},
      {"catch \"t [output 1 + apply [[x] [throw \"t]] (list :n)] output \"caught", "caught"},
  };
  ExpectEveryCase(cases);
}

// A template applied again, from a variable, a loop or a recursion through it, answers as a new
// procedure would: a private variable a call made is not the next call's, a call still running
// is not given to the call it makes, and a call that failed or was thrown out of leaves nothing
// behind. Each step twice: the second time the procedures kept by the first run again.
TEST(ApplyRoute, TemplateAppliedAgainAnswersAsANewProcedure) {
  testsupport::VocabularyDriver c;
  const char* const counted =
      "[[x] [private \"c ifelse emptyp :c [make \"c :x] [make \"c :c + :x] output :c]]";
  const RouteCase steps[] = {
      {"make \"t ~ make \"r apply :t [5]", "5"},
      {"make \"r apply :t [5]", "5"},
      {"make \"r 0 repeat 3 [make \"r :r + apply ~ [5]]", "15"},
      {"make \"u [[x] [if :x = 0 [output 0] output 1 + apply :u (list :x - 1)]] "
       "make \"r apply :u [40]",
       "40"},
      {"make \"r apply :u [3]", "3"},
      {"make \"w [[x] [output 1 / :x]] make \"r apply :w [0]", "!division by zero"},
      {"make \"r apply :w [4]", "0.25"},
      {"make \"z [[x] [if :x > 0 [throw \"up] output 7]] make \"r 0 "
       "catch \"up [make \"r apply :z [1]]",
       "0"},
      {"make \"r apply :z [0]", "7"},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const RouteCase& k : steps) {
      std::string line = k.body;
      if (const size_t at = line.find('~'); at != std::string::npos) line.replace(at, 1, counted);
      EXPECT_EQ(c.Run(line), k.expected) << line;
    }
  }
}

// A recursion through apply of one template, literal or held, whose levels are all running
// when the next one starts: every level answers as a call of a new procedure would, with private
// variables of its own that no other level sees or changes, whichever levels make them. Each
// procedure twice, so that the second time starts from the records the first one kept.
TEST(ApplyRoute, RecursionLevelsKeepTheirOwnPrivates) {
  struct Case {
    const char* tmpl;  // the template, of x; its body calls "p" with :x - 1
    int n;
    const char* expected;
  };
  const Case cases[] = {
      {"[[x] [private \"c make \"c :x output (p :x - 1) + :c]]", 5, "15"},
      {"[[x] [if namep \"c [output 1000] private \"c make \"c :x output (p :x - 1) + :c]]", 4,
       "10"},
      {"[[x] [private \"v make \"v :x output word :v p :x - 1]]", 4, "43210"},
      // Only the odd levels make one; the even ones must not find theirs.
      {"[[x] [local \"a make \"a 0 if 1 = remainder :x 2 [private \"c make \"c :x] "
       "if namep \"c [make \"a :c] output (p :x - 1) + :a]]",
       6, "9"},
      // Privates made after the levels below have run, which made theirs.
      {"[[x] [make \"s p :x - 1 if namep \"c [output 1000] private \"c make \"c :x "
       "output :s + :c]]",
       3, "6"},
  };
  for (const Case& k : cases) {
    for (const bool held : {false, true}) {
      testsupport::VocabularyDriver c;
      const std::string call =
          held ? std::string("apply :tp (list :n)") : "apply " + std::string(k.tmpl) + " (list :n)";
      ASSERT_TRUE(c.d().RunCommandLines({"make \"tp " + std::string(k.tmpl)}));
      DefineProc(c.d(), "p", {"n"}, {"if :n = 0 [output 0]", "output " + call});
      const std::string line = "make \"r p " + std::to_string(k.n);
      for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Run(line), k.expected) << k.tmpl << held;
    }
  }
}

// catch at the head of a statement: its block runs as a level of the machine, and its tag is
// armed only while the block runs.
TEST(CatchRoute, CatchInAStatementAnswersAsCatch) {
  const RouteCase cases[] = {
      {"catch \"x [output 1 + sq :n]", "10"},
      {"CATCH \"x [output 1 + sq :n]", "10"},
      {"catch \"x [output 1 + sq :n] output 7", "10"},
      {"catch \"x [make \"k sq :n] output :k + 1", "10"},
      {"catch \"x [if :n > 2 [output 1 + sq :n]] output 0", "10"},
      // A throw caught, by its tag in any case and by "error; a throw with a value.
      {"catch \"t [output 1 + thrower :n] output \"caught", "caught"},
      {"catch \"T [output 1 + thrower :n] output \"caught", "caught"},
      {"catch \"error [output 1 + thrower :n] output \"caught", "caught"},
      {"catch \"t [throw \"t 5] output 1", "1"},
      {"catch \"t [output 1 + thrower :n] output 7", "7"},
      {"catch \"a [catch \"b [throw \"a] output 1] output 2", "2"},
      {"catch \"a [catch \"b [throw \"b] output 1] output 2", "1"},
      // Catches nested as whole statements, each block run on its caller's level: a throw lands
      // at the catch it names, an output or error crosses them all.
      {"catch \"a [catch \"b [catch \"c [throw \"b] output 9] output 1] output 2", "1"},
      {"catch \"a [catch \"b [catch \"c [throw \"a] output 9] output 1] output 2", "2"},
      {"catch \"a [catch \"b [catch \"c [throw \"C] output 9] output 1] output 2", "9"},
      {"catch \"a [catch \"b [catch \"c [output 3 + :n]]] output 2", "6"},
      {"catch \"error [catch \"b [catch \"c [output 1 / 0]]] output \"outer", "outer"},
      {"catch \"a [catch \"b [catch \"c [output 1 + bad :n]]]", "!'+' doesn't like q as input"},
      // An error caught by "error, and one that passes another tag.
      {"catch \"error [output 1 + bad :n] output \"failed", "failed"},
      {"catch \"error [output 1 / 0] output \"failed", "failed"},
      {"catch \"other [output 1 + thrower :n]", "!t"},
      {"catch \"t [output 1 + bad :n]", "!'+' doesn't like q as input"},
      // The tag is given back once the block has run, however it ended.
      {"catch \"t [make \"k 1] output 1 + thrower :n", "!t"},
      {"catch \"x [throw \"x] output 1 + thrower :n", "!t"},
      {"catch \"error [output 1 / 0] output 1 + thrower :n", "!t"},
      // stop and a value nobody takes inside the block; inputs catch refuses.
      {"catch \"x [stop] output 5", "!not enough inputs to make"},
      {"catch \"x [sq :n] output 5", "!you don't say what to do with 9"},
      {"catch [t] [output 1]", "!EXPECT VALUE"},
      {"catch \"t 5", "!Argument 2 of catch expects list"},
  };
  ExpectEveryCase(cases);
}

// A throw from the bottom of a recursion through catch, each level's tag its depth, is caught by
// the level whose tag it names, however deep the levels above it go; a tag no level holds, or
// "error, passes every other; the same throws again, in another order, answer the same.
TEST(CatchRoute, ThrowsFindTheirLevelThroughDeepCatches) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "dive", {"n", "k"},
             {"if :n = 0 [throw :k]", "catch :n [output 1 + dive :n - 1 :k]", "output 1000 * :n"});
  DefineProc(c.d(), "tagof", {"n"}, {"if :n = 100 [output \"Error]", "output :n"});
  DefineProc(
      c.d(), "divee", {"n"},
      {"if :n = 0 [output 1 / 0]", "catch tagof :n [output 1 + divee :n - 1]", "output 1000 * :n"});
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"make \"r dive 300 125", "125175"}, {"make \"r dive 300 1", "1299"},
      {"make \"r dive 300 300", "300000"}, {"make \"r dive 300 777", "!777"},
      {"make \"r divee 300", "100200"},    {"make \"r dive 300 299", "299001"},
      {"make \"r dive 300 777", "!777"},   {"make \"r dive 300 125", "125175"},
      {"make \"r dive 40 39", "39001"},    {"make \"r divee 50", "!division by zero"},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& k : cases) EXPECT_EQ(c.Run(k.line), k.expected) << k.line;
  }
}

// The block scopes of a recursion through catch show the names catch's own blocks have, each
// with its depth (its index on the stack), in the stack's trace and in the name the current
// scope keys its sleeps on: for one block at every depth, for blocks that alternate, and for
// more blocks in use at once than the records shared among depths.
TEST(CatchRoute, BlockScopesShowTheirDepths) {
  testsupport::VocabularyDriver c;
  std::vector<std::string> trace;
  std::string current;
  FilePrimitiveRow(c.d().CommandTable, Hnd("names", "", "", kNoOutput),
                   [&](LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
                       const types::TokenList&) -> Result<types::TokenPtr> {
                     trace = d.StackTrace();
                     current = d.S ? d.ShownProcName(*d.S) : "";
                     return types::TokenPtr{};
                   });
  DefineProc(c.d(), "one", {"n"},
             {"if :n = 0 [catch \"y [names] output 0]", "catch \"x [output 1 + one :n - 1]"});
  DefineProc(c.d(), "alt", {"n"},
             {"if :n = 0 [catch \"y [names] output 0]",
              "if 0 = remainder :n 2 [catch \"x [output 1 + alt :n - 1]]",
              "catch \"x [output 2 + alt :n - 1]"});
  // Six blocks, each its own list, all running at the bottom.
  for (int k = 1; k <= 6; ++k) {
    const std::string next = k == 6 ? "one 0" : "b" + std::to_string(k + 1) + " :n";
    DefineProc(c.d(), "b" + std::to_string(k), {"n"},
               {"catch \"x [output " + std::to_string(k) + " + " + next + "]"});
  }
  struct Case {
    const char* line;
    const char* expected;
    int blocks;  // the catch blocks on the stack at the bottom
  };
  const Case cases[] = {
      {"make \"r one 40", "40", 41},
      {"make \"r alt 9", "14", 10},
      {"make \"r b1 0", "21", 7},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& k : cases) {
      trace.clear();
      EXPECT_EQ(c.Run(k.line), k.expected) << k.line;
      ASSERT_FALSE(trace.empty()) << k.line;
      EXPECT_EQ(current, trace.front().substr(0, trace.front().find(' '))) << k.line;
      int blocks = 0;
      for (size_t i = 0; i < trace.size(); ++i) {
        const std::string& frame = trace[i];
        if (!frame.starts_with("____catch_block")) continue;
        ++blocks;
        const std::string depth = std::to_string(trace.size() - 1 - i);
        EXPECT_EQ(frame.substr(0, frame.find(' ')), "____catch_block." + depth) << k.line;
      }
      EXPECT_EQ(blocks, k.blocks) << k.line;
    }
  }
}

// A halt from deep inside catch blocks that ran on their callers' levels ends every one of them:
// no tag stays armed, and the same recursions run again from the top.
TEST(CatchRoute, HaltInsideNestedBlocksLeavesNoTagArmed) {
  testsupport::VocabularyDriver c;
  DefineProc(c.d(), "halts", {"n"},
             {"if :n = 0 [throw \"toplevel]", "catch \"x [catch \"y [output 1 + halts :n - 1]]"});
  DefineProc(c.d(), "dive", {"n"},
             {"if :n = 0 [output 0]", "catch \"x [catch \"y [output 1 + dive :n - 1]]"});
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"make \"r halts 50", "!HALT"},
      {"throw \"x", "!x"},
      {"throw \"y", "!y"},
      {"make \"r dive 60", "60"},
      {"catch \"y [make \"r halts 3]", "!HALT"},
      {"throw \"y", "!y"},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& k : cases) EXPECT_EQ(c.Run(k.line), k.expected) << k.line;
  }
}

// map inside a statement: each item's expression is walked as a level of the machine.
TEST(MapRoute, MapInAStatementAnswersAsMap) {
  const RouteCase cases[] = {
      {"output 1 + first map [sq ?] (list :n)", "10"},
      {"output 1 + first MAP [sq ?] (list :n)", "10"},
      {"output count map [sq ?] (list :n :n :n)", "3"},
      {"output last map [sq ? + #] (list :n :n)", "25"},
      {"output last map [word ? count ?rest] (list :n 4)", "40"},
      {"output last map [sq ?] \"34", "16"},
      // Sub-lists, a nested list in the template, a map in the template.
      {"output last map [sq ?1 + ?2] (list (list :n 1) (list 2 3))", "16"},
      {"output first map [first run [sq ?]] (list :n)", "9"},
      {"output first map [first map [sq ?] (list ?)] (list :n)", "9"},
      {"output 1 + first map [(sq ?)] (list :n)", "10"},
      {"output count map [sq ?] []", "0"},
      // No value, errors in the callee and in a later item, a throw, an operator.
      {"output 1 + first map [nothing ?] (list :n)", "!value expected"},
      {"output 1 + first map [bad ?] (list :n)", "!'+' doesn't like q as input"},
      {"output last map [sq ?] (list :n \"q)", "!'*' doesn't like q as input"},
      {"output 1 + first map [thrower ?] (list :n)", "!t"},
      {"catch \"t [output 1 + first map [thrower ?] (list :n)] output \"caught", "caught"},
      {"output first map [readn ?] (list :n)", "!no such container :n"},
      {"output 1 + first map [sq ?] (list :n) * 2", "!'*' doesn't like [3] as input"},
      {"output first map [sq ?1] (list :n)", "!i don't know how to ?1"},
  };
  ExpectEveryCase(cases);
}

// An error in the list's callee names the callee and its line, on the first run and the next.
TEST(RunRoute, ErrorNamesTheCalleeAndLineThroughRunAndApply) {
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  DefineProc(c.d(), "t", {"n"}, {"make \"k 0", "output 1 + run [bad :n]"});
  DefineProc(c.d(), "ta", {"n"},
             {"make \"k 0", "output 1 + apply [[x] [output bad :x]] (list :n)"});
  for (const char* line : {"make \"r t 3", "make \"r ta 3"}) {
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(c.Run(line), "!'+' doesn't like q as input") << line;
      ASSERT_TRUE(c.d().Family->Error) << line;
      EXPECT_EQ(c.d().Family->Error->Proc, "bad") << line;
      EXPECT_EQ(c.d().Family->Error->Line, 0) << line;
    }
  }
}

// A statement kept from earlier runs follows the procedure its list calls as it is now.
TEST(RunRoute, ListFollowsTheCalleeRedefined) {
  testsupport::VocabularyDriver c;
  DefineHelpers(c.d());
  DefineProc(c.d(), "t", {"n"}, {"output 1 + run [sq :n]"});
  DefineProc(c.d(), "ta", {"n"}, {"output 1 + apply [[x] [output sq :x]] (list :n)"});
  struct Step {
    std::vector<std::string> sq;  // the new body of sq, if any
    std::vector<std::string> args;
    const char* run;
    const char* apply;
  };
  const Step steps[] = {
      {{}, {}, "10", "10"},
      {{"output :x + 100"}, {"x"}, "104", "104"},
      {{"output :x + :y"}, {"x", "y"}, "!not enough inputs to sq", "!not enough inputs to sq"},
      {{"if :x > 2 [output sq :x - 1]", "output :x"}, {"x"}, "3", "3"},
      {{"stop"}, {"x"}, "!operation: + has a null operand", "!not enough inputs to output"},
  };
  for (const Step& s : steps) {
    if (!s.sq.empty()) DefineProc(c.d(), "sq", s.args, s.sq);
    EXPECT_EQ(c.Run("make \"r t 3"), s.run) << (s.sq.empty() ? "" : s.sq[0]);
    EXPECT_EQ(c.Run("make \"r ta 3"), s.apply) << (s.sq.empty() ? "" : s.sq[0]);
  }
}

// run's list and apply's template count against the scope bound while their call runs, as the
// primitive's own waiting does: near the bound, the depth a recursion reaches through a literal
// is the one it reaches through the same list held in a variable, which takes the primitive's
// own way.
TEST(RunRoute, LiteralsCountAgainstTheScopeBound) {
  struct Case {
    const char* literal;  // the step of "inline"
    const char* held;     // the step of "held", which reads :l
    const char* list;     // the value of :l
    int from, to;         // the depths tried, which reach the bound
  };
  const Case cases[] = {
      {"output 1 + run [inline :n - 1]", "output 1 + run :l", "[held :n - 1]", 140, 156},
      {"output 1 + apply [[x] [output inline :x]] (list :n - 1)",
       "output 1 + apply :l (list :n - 1)", "[[x] [output held :x]]", 90, 106},
  };
  testsupport::VocabularyDriver c;
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  for (const Case& k : cases) {
    DefineProc(c.d(), "inline", {"n"}, {"if :n = 0 [output 0]", k.literal});
    DefineProc(c.d(), "held", {"n"}, {"if :n = 0 [output 0]", k.held});
    std::vector<std::string> inlined, held;
    LogoThread(
        [&] {
          for (int n = k.from; n <= k.to; n += 2) {
            for (const char* name : {"inline", "held"}) {
              c.d().Reset();
              ASSERT_TRUE(c.d().RunCommandLines({"make \"l " + std::string(k.list)}));
              while (c.d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(c.d().Stack->Push(filler));
              auto out = c.d().RunCommandLines(
                  {"make \"r " + std::string(name) + " " + std::to_string(n)});
              const std::string got = out ? c.d().GetVar("r").Value->Content : out.error().Message;
              (std::string(name) == "inline" ? inlined : held).push_back(got);
            }
          }
        },
        size_t{512} << 10)
        .Join();
    EXPECT_EQ(inlined, held) << k.literal;
    // The range holds both ends.
    EXPECT_EQ(inlined.front(), std::to_string(k.from)) << k.literal;
    EXPECT_EQ(inlined.back(), std::string(kStackExceeded)) << k.literal;
  }
}

// catch's block and map's items count against the scope bound as the primitives' waiting tasks
// do: near the bound, a recursion through each reaches the depth the tasks' way reaches (three
// a level for catch: the procedure's scope, the block's and the waiting; two for map), and fails
// there with the bound's error, on the first run and the next.
TEST(CatchRoute, CatchAndMapLevelsCountAgainstTheScopeBound) {
  struct Case {
    const char* step;
    int reached;
  };
  const Case cases[] = {
      {"catch \"x [output 1 + deep :n + 1]", 98},
      {"output 1 + first map [deep ?] (list :n + 1)", 148},
  };
  testsupport::VocabularyDriver c;
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  for (const Case& k : cases) {
    DefineProc(c.d(), "deep", {"n"}, {"make \"m :n", k.step});
    for (int pass = 0; pass < 2; ++pass) {
      std::string failed, reached;
      LogoThread(
          [&] {
            c.d().Reset();
            while (c.d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(c.d().Stack->Push(filler));
            auto out = c.d().RunCommandLines({"make \"r deep 0"});
            failed = out ? "ran" : out.error().Message;
            reached = c.d().GetVar("m").Value->Content;
          },
          size_t{512} << 10)
          .Join();
      EXPECT_EQ(failed, std::string(kStackExceeded)) << k.step;
      EXPECT_EQ(reached, std::to_string(k.reached)) << k.step;
    }
  }
}

}  // namespace
}  // namespace gq::logo
