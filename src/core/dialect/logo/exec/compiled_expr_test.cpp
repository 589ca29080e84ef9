#include "core/dialect/logo/exec/compiled_expr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverstream_internal.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/dialect/logo/prims/arith/arith_prims.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/variables/variable_primitives.h"
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"
#include "core/dialect/logo/prims/words/word_list_prims.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;

// Keeps what goes to the transcript: the trace lines.
struct TranscriptHost : DriverHost {
  std::string transcript;
  void TsOut(LogoDriver&, const std::string& text) override { transcript += text; }
};

// The numbers, words, lists, variables and control primitives, with a print that keeps its lines.
struct CompiledDriver {
  std::shared_ptr<testsupport::PrintedLines> out = std::make_shared<testsupport::PrintedLines>();
  std::shared_ptr<TranscriptHost> host = std::make_shared<TranscriptHost>();
  std::unique_ptr<TestDriver> t;

  CompiledDriver() {
    PrimitiveBindings b;
    BindArithmeticPrimitives(b);
    BindControlPrimitives(b);
    BindVariablePrimitives(b);
    BindWordListPrimitives(b);
    BindListToolkitPrimitives(b);
    BindWorkspacePrimitives(b);
    testsupport::BindCapturingShow(b, out);
    auto reg = NewPrimitiveRegistry(b);
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = host;
    t = std::make_unique<TestDriver>(std::move(s));
  }
  LogoDriver& d() { return *t->d; }
  std::string Run(const std::string& line) { return testsupport::RunCapturedLine(d(), *out, line); }
  // As Run, with the procedure and line an error names.
  std::string RunWhere(const std::string& line) {
    std::string s = Run(line);
    const LogoError& where = *d().Family->Error;
    if (s.find('!') != std::string::npos && !where.Proc.empty() && where.Proc.front() != '_')
      s += " in " + where.Proc + " line " + std::to_string(where.Line);
    return s;
  }
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    testsupport::DefineProc(d(), name, args, lines);
  }
  // A fresh stack filled with filler up to 300 scopes below the bound.
  void FillStack(const LogoScopePtr& filler) {
    d().Reset();
    while (d().StackSize() < kMaxScopes - 300) ASSERT_TRUE(d().Stack->Push(filler));
  }
  // The line run as command lines: what it printed, then "!" and the error if it failed.
  std::string RunLines(const std::string& line) {
    out->lines.clear();
    auto r = d().RunCommandLines({line});
    std::string s;
    for (const auto& p : out->lines) s += p;
    return r ? s : s + "!" + r.error().Message;
  }
  // The stream's values as print shows them, or "!" and the error.
  std::string Solve(const types::TokenList& stream) {
    types::TokenList values;
    auto r = d().SolveStreamInto(stream, false, values);
    if (!r) return "!" + r.error().Message;
    return testsupport::ExecJoin(values);
  }
  // Whether the stream's memo keeps a compiled form that runs.
  bool Compiled(const types::TokenList& stream) {
    const StatementMemo* memo = StatementMemo::Peek(d(), stream);
    const CompiledExpr* form = memo ? memo->Compiled(d(), false) : nullptr;
    return form && form->Usable();
  }
};

// Each stream is solved three times: the first solving walks it (its list keeps no memo before
// it is asked for one twice), the later ones run its compiled form, whose values and errors must
// be the walk's.
TEST(CompiledExpr, AnswersAndErrorsAreTheWalks) {
  CompiledDriver c;
  ASSERT_EQ(c.Run("make \"n 7 make \"f 2.5 make \"w \"abc make \"l [1 2 3] make \"e []"), "");
  ASSERT_EQ(c.Run("make \"big 123456789012345678901234567890 make \"wide 18446744073709551616"),
            "");
  struct Case {
    std::string stream;
    std::string want;
    bool compiled;
  };
  const Case cases[] = {
      {":n + 1", "8", true},
      {":n * :f - 1 / 4", "17.25", true},
      {"2 ^ 3 ^ 2 - :n", "57", true},
      {"(sin 30) * cos 60", "0.25", true},
      {"sqrt :n + 9", "4", true},
      {"power 2 10", "1024", true},
      {"round ln 10", "2", true},
      {"remainder :n 3", "1", true},
      {":n > 3 :n = 7.0 \"a < \"b", "TRUE TRUE TRUE", true},
      {"first :w butfirst :l item 2 :l", "a 2 3 2", true},
      {"word :w \"x list :n :w", "abcx 7 abc", true},
      {"fput 0 :l lput 4 :l", "0 1 2 3 1 2 3 4", true},
      {"(sum 1 2 3) (list :n)", "6 7", true},
      {"((:n + 1) * 2)", "16", true},
      {":big + 1 :big * :big",
       "123456789012345678901234567891 "
       "15241578753238836750495351562536198787501905199875019052100",
       true},
      {":wide - 1 :wide * 2", "18446744073709551615 36893488147419103232", true},
      {"\"q 1.5 [a b] :n", "q 1.5 a b 7", true},
      {"ln 0 sqrt -4 power 0 -1", "-Inf NaN +Inf", true},
      {"item 9 :l butfirst :e", "3 ", true},
      {"not :n > 3 not 1 = 2 not not :n = 7", "FALSE TRUE TRUE", true},
      {"not \"true not \"False not true", "FALSE TRUE FALSE", true},
      // Outputs land where their inputs lay, with other values below and above them.
      {"1 2 + 3 4 * 5 6", "1 5 20 6", true},
      {":n < 8 :f > 2.5 :f = 2.5 9223372036854775807 + 1", "TRUE FALSE TRUE 9223372036854775808",
       true},
      {"remainder 17 5 power 2 3 sqrt 16 :n", "2 8 4 7", true},
      {"(list 1 2 3) sqrt 9 :n", "1 2 3 3 7", true},
      {"3 - :f * 2 :n ^ 2 :n * :n = 49", "-2 49 TRUE", true},
      {"1 + 2 / 0", "!division by zero", true},
      // Errors come from the walk, word for word.
      {":nosuch + 1", "!no such container :nosuch", true},
      {"remainder 5 0", "!division by zero", true},
      {"1 / 0", "!division by zero", true},
      {":w + 1", "!'+' doesn't like abc as input", true},
      {"not :w", "!abc is not boolean", true},
      {"not :l", "![1 2 3] is not boolean", true},
      {"random 1 (random 1) + 0", "0 0", true},
      {"thing \"n (thing word \"f \" ) + 1 thing \"l", "7 3.5 1 2 3", true},
      {"thing \"nosuch", "!no such container nosuch", true},
      {"and :n > 3 :f < 3 or :n < 3 \"FALSE (and \"true \"True) or true :n = 7",
       "TRUE FALSE TRUE TRUE", true},
      {"and :n 1", "!7 is not boolean", true},
      {"or \"false :l", "![1 2 3] is not boolean", true},
      // A primitive's word negated: its output negated, or the walk's error for one that is no
      // number, at a group's head too.
      {":n + -abs :f", "4.5", true},
      {"10 - -abs :f * 2 :n * -count :l", "15 -21", true},
      {":n + -first :w", "!- doesn't like a as input", true},
      {":n * -butfirst :l", "!- doesn't like [2 3] as input", true},
      {"(-abs :f) (-sum 1 2 :n) + 1", "-2.5 -9", true},
      {"3 * (-difference :n 2)", "-15", true},
      {"(-first :w)", "!- doesn't like a as input", true},
      // A negated variable: its value's negation, or the walk's error.
      {":n + -:f -:n * 2", "4.5 -14", true},
      {"3 - -:f (-:n)", "5.5 -7", true},
      {"-:w", "!- doesn't like abc as input", true},
      {"-:l + 1", "!- doesn't like [1 2 3] as input", true},
      {"-:nosuch", "!no such container -:nosuch", true},
      {":n * :n <= 49 :f * :f >= :n", "TRUE FALSE", true},
      // Words the steps do not take stay with the walk.
      {"sum 1", "!not enough inputs to sum", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stream);
    const auto stream = *c.d().Parse(k.stream);
    ASSERT_FALSE(c.Compiled(*stream));
    const std::string walked = c.Solve(*stream);
    EXPECT_EQ(walked, k.want);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Solve(*stream), walked);
    EXPECT_EQ(c.Compiled(*stream), k.compiled);
  }
}

// A negation made by the system, as a loop's until tests its condition: a word of not that
// carries no record is a step while the table of primitives is as it was, and the walk's once it
// changes; the loop itself runs as before.
TEST(CompiledExpr, UnresolvedNegationsAreTheWalks) {
  CompiledDriver c;
  ASSERT_EQ(c.Run("make \"n 7 make \"w \"abc"), "");
  const auto negated = [&](const std::string& text) {
    auto stream = types::NewTokenList();
    stream->Push(types::NewToken(types::TokenType::FUNCTION, "NOT"));
    const types::TokenListPtr parsed = *c.d().Parse(text);
    for (const types::TokenPtr& t : parsed->Content) stream->Push(t);
    return stream;
  };
  struct Case {
    std::string condition;
    std::string want;
  };
  const Case cases[] = {
      {":n > 3", "FALSE"},
      {":n * :n <= 40", "TRUE"},
      {"-:n = 7", "TRUE"},
      {":w", "!abc is not boolean"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.condition);
    const auto stream = negated(k.condition);
    const std::string walked = c.Solve(*stream);
    EXPECT_EQ(walked, k.want);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Solve(*stream), walked);
    EXPECT_TRUE(c.Compiled(*stream));
  }
  // not filed anew as another primitive: the word's call is that one's.
  const auto stream = negated(":n > 3");
  for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(c.Solve(*stream), "FALSE");
  EXPECT_EQ(c.RunLines("make \"i 0 until [:i * :i > 30] [make \"i :i + 1] print :i"), "6");
  c.d().CommandTable.Set("not", c.d().CommandTable.at("count"));
  EXPECT_EQ(c.Solve(*stream), "4");
}

// Random steps draw the generator's own sequence, and a run the walk takes over from after a draw
// gives the draw back: the walk makes the same draw, and none is lost to later ones.
TEST(CompiledExpr, RandomStepsDrawTheWalksSequence) {
  CompiledDriver c;
  struct Case {
    std::string line;
    size_t first, shown;  // the draws the line shows: from the first (counted from 0), how many
  };
  const Case cases[] = {
      {"repeat 4 [show random 1000000]", 0, 4},
      {"repeat 3 [make \"n random 1000000 show :n]", 0, 3},
      // Each pass fails at :nope, after random has drawn in the form (once it is made).
      {"repeat 3 [catch \"error [make \"y :nope + random 1000000]] show random 1000000 "
       "show random 1000000",
       3, 2},
      {"repeat 3 [catch \"error [show :nope + random 1000000]] show random 1000000", 3, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    SeedRandom(42);
    std::string want;
    for (size_t i = 0; i < k.first + k.shown; ++i) {
      const auto draw = static_cast<int64_t>(RandomFraction() * 1000000);
      if (i >= k.first) want += (want.empty() ? "" : "; ") + std::to_string(draw);
    }
    SeedRandom(42);
    EXPECT_EQ(c.Run(k.line), want);
  }
}

// An operand put just before its operator is worked with the value on top where it lies: every
// kind of operand on either side, each operator, whole numbers at the edge of 64 bits, and the
// errors, as the walk gives them.
TEST(CompiledExpr, OperandsWorkedWithTheTopAreTheWalks) {
  CompiledDriver c;
  ASSERT_EQ(c.Run("make \"n 7 make \"f 2.5 make \"w \"abc make \"l [1 2 3] make \"t \"true"), "");
  ASSERT_EQ(c.Run("make \"max 9223372036854775807 make \"min -9223372036854775808"), "");
  struct Case {
    std::string stream;
    std::string want;
  };
  const Case cases[] = {
      {":n < 8 :n > 8 :n = 7", "TRUE FALSE TRUE"},
      {"8 < :n 8 > :n 7 = :n", "FALSE TRUE TRUE"},
      {":n + 1 :n - 10 :n * 3 1 - :n", "8 -3 21 -6"},
      {":n + :n :n * :n - :n", "14 42"},
      {":n / 2 :n % 4 :n ^ 2", "3.5 3 49"},
      {":f + 1 1 + :f :f * :f :f < 3 :f = 2.5", "3.5 3.5 6.25 TRUE TRUE"},
      {":max + 1 :min - 1 :max * 2",
       "9223372036854775808 -9223372036854775809 18446744073709551614"},
      {":max = 9223372036854775807 :min < :max", "TRUE TRUE"},
      {":n <= 7 :n >= 8 :n <> 7", "TRUE FALSE FALSE"},
      {"2 * :n + 1 :n + 2 * 3 (:n) + 1 (1 + :n) * 2", "15 13 8 16"},
      {"(sum 1 2) + :n :n + sum 1 2 :n < sum 1 2", "10 10 FALSE"},
      {":t = \"true :w = \"abc", "TRUE TRUE"},
      {":n / 0", "!division by zero"},
      {":n % 0", "!division by zero"},
      {":w + 1", "!'+' doesn't like abc as input"},
      {"1 + :w", "!'+' doesn't like abc as input"},
      {":l * 2", "!'*' doesn't like [1 2 3] as input"},
      {":t + 1", "!'+' doesn't like true as input"},
      {":nosuch < 1", "!no such container :nosuch"},
      {":w < \"abd :l = [1 2 3]", "TRUE TRUE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stream);
    const auto stream = *c.d().Parse(k.stream);
    const std::string walked = c.Solve(*stream);
    EXPECT_EQ(walked, k.want);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Solve(*stream), walked);
    EXPECT_TRUE(c.Compiled(*stream));
  }
  // A procedure's inputs, held in its scope, on either side; its errors name it.
  c.Define("cmp", {"x", "y"}, {"output (list :x < :y :x + 1 1 - :y :x * :y)"});
  c.Define("down", {"n"}, {"if :n = 0 [output 0]", "output 1 + down :n - 1"});
  const std::pair<std::string, std::string> calls[] = {
      {"repeat 2 [print cmp 3 4]", "TRUE 4 -3 12; TRUE 4 -3 12"},
      {"repeat 2 [print cmp 2.5 1]", "FALSE 3.5 0 2.5; FALSE 3.5 0 2.5"},
      {"repeat 2 [print cmp 9223372036854775807 2]",
       "FALSE 9223372036854775808 -1 18446744073709551614; "
       "FALSE 9223372036854775808 -1 18446744073709551614"},
      {"repeat 2 [print down 300]", "300; 300"},
      {"repeat 2 [print cmp \"a 1]", "!'*' doesn't like a as input in cmp line 0"},
  };
  for (const auto& [line, want] : calls) {
    SCOPED_TRACE(line);
    EXPECT_EQ(c.RunWhere(line), want);
    EXPECT_EQ(c.RunWhere(line), want);
  }
}

// A primitive's call in the form takes the inputs the walk's call takes: one of a kind the
// primitive refuses at its place leaves the call to the walk, which says why.
TEST(CompiledExpr, InputsOfAKindThePrimitiveRefusesAreTheWalks) {
  CompiledDriver c;
  ASSERT_EQ(c.Run("make \"l [1 2 3] make \"w \"abc"), "");
  struct Case {
    std::string stream;
    std::string want;
  };
  const Case cases[] = {
      {"item :l :l", "!Argument 1 of item expects number"},
      {"item 2 :l item 2 :w", "2 b"},
      {"item :w :l", "1"},
      {"remainder :l 2", "0"},
      {"emptyp :l emptyp :w", "FALSE FALSE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stream);
    const auto stream = *c.d().Parse(k.stream);
    const std::string walked = c.Solve(*stream);
    EXPECT_EQ(walked, k.want);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Solve(*stream), walked);
    EXPECT_TRUE(c.Compiled(*stream));
  }
}

// A form made once follows what changes between its runs: variables made and erased, lists
// changed in place, procedures filed, a primitive filed again.
TEST(CompiledExpr, RunsFollowChangesBetweenThem) {
  CompiledDriver c;
  const auto x = *c.d().Parse(":x + 1");
  const auto item = *c.d().Parse("item 2 :l");
  const auto round = *c.d().Parse("round 2.5");
  struct Step {
    std::string line;  // run before the streams are solved
    std::string x, item, round;
  };
  const Step steps[] = {
      {"", "!no such container :x", "!no such container :l", "3"},
      {"make \"x 1 make \"l [1 2 3]", "2", "2", "3"},
      {"make \"x 5 setitem 2 \"l 9", "6", "9", "3"},
      {"ern \"x", "!no such container :x", "9", "3"},
      {"make \"x [a] make \"l \"pqr", "!'+' doesn't like [a] as input", "q", "3"},
      {"make \"x 2.5", "3.5", "q", "3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    if (!s.line.empty()) {
      ASSERT_EQ(c.Run(s.line), "");
    }
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(c.Solve(*x), s.x);
      EXPECT_EQ(c.Solve(*item), s.item);
      EXPECT_EQ(c.Solve(*round), s.round);
    }
  }
  EXPECT_TRUE(c.Compiled(*x));
  EXPECT_TRUE(c.Compiled(*round));
  // A procedure filed under a word the form read as a variable's name changes nothing; the
  // procedure store's writes make the form again.
  testsupport::DefineProc(c.d(), "x", {}, {"output 100"});
  EXPECT_EQ(c.Solve(*x), "3.5");
  EXPECT_EQ(c.Solve(*x), "3.5");
  // The primitive filed again, with another handler: the words are classified anew.
  EXPECT_EQ(c.Solve(*round), "3");
  EXPECT_EQ(c.Solve(*round), "3");
  ASSERT_TRUE(c.Compiled(*round));
  FilePrimitiveRow(c.d().CommandTable, Hnd("round", "", "A", kOutputs),
                   [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                      const types::TokenList& in) -> Result<types::TokenPtr> {
                     return types::NewToken(types::TokenType::WORD, "r" + in.Content[0]->Content);
                   });
  c.d().resolveCache.clear();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(c.Solve(*round), "r2.5");
}

// One form serves every turtle: each run reads the variables of the turtle current then.
TEST(CompiledExpr, RunsReadTheCurrentTurtlesVariables) {
  CompiledDriver c;
  c.t->world->AddTurtle("snappy");
  const auto use = [&](const std::string& turtle) {
    if (c.d().S) c.d().S->Turtle = turtle;
    c.d().turtleId = turtle;
  };
  ASSERT_EQ(c.Run("make \"x 1"), "");
  use("snappy");
  ASSERT_EQ(c.Run("make \"x 10"), "");
  const auto x = *c.d().Parse(":x + 1");
  for (int pass = 0; pass < 3; ++pass) {
    use("verire");
    EXPECT_EQ(c.Solve(*x), "2");
    use("snappy");
    EXPECT_EQ(c.Solve(*x), "11");
  }
  EXPECT_TRUE(c.Compiled(*x));
}

// Statements whose inputs are compiled run as before: heads that print, test and make, inside
// procedures and loops, errors naming their procedure.
TEST(CompiledExpr, StatementHeadsTakeCompiledInputs) {
  CompiledDriver c;
  c.Define("f", {"a"}, {"if :a < 0 [output 0]", "output :a * 2 + sqrt 16"});
  c.Define("g", {"a"}, {"make \"t :t + item :a [10 20 30]", "output :t"});
  c.Define("h", {"a"}, {"print 10 / :a", "output :a"});
  const std::pair<std::string, std::string> cases[] = {
      {"repeat 3 [print repcount * 10]", "10; 20; 30"},
      {"make \"s 0 repeat 100 [make \"s :s + (sin repcount) * cos repcount] print round :s * 1000",
       "27696"},
      {"make \"c 0 repeat 30 [if (remainder repcount 7) = 0 [make \"c :c + 1]] print :c", "4"},
      {"repeat 3 [print f repcount - 2]", "0; 4; 6"},
      {"make \"t 0 repeat 3 [print g repcount]", "10; 30; 60"},
      {"make \"t 0 repeat 4 [print g repcount]", "10; 30; 60; 70"},
      {"repeat 2 [print :nothere + 1]", "!no such container :nothere"},
      {"repeat 3 [print h 2 - repcount]", "10; 1!division by zero"},
      {"repeat 3 [print (list repcount \"a)]", "1 a; 2 a; 3 a"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(c.Run(line), want);
    EXPECT_EQ(c.Run(line), want);
  }
}

// A statement's head called with the form's values gives what the walk's call gives: else after
// if in a procedure and in a block, output from a list, make of a caller's variable, inputs of
// the wrong kind, names in capitals. The first run of each line walks it.
TEST(CompiledExpr, HeadsCalledDirectlyAreTheWalks) {
  CompiledDriver c;
  c.Define("sign", {"x"}, {"if :x > 0 [output \"pos]", "else [output \"neg]"});
  c.Define("out", {"x"}, {"if :x > 1 [output :x * 10]", "output 0"});
  c.Define("callsout", {"x"}, {"output 1 + out :x"});
  c.Define("bump", {}, {"make \"cv :cv + 1"});
  c.Define("keeps", {}, {"local \"cv", "make \"cv 5", "repeat 3 [bump]", "output :cv"});
  c.Define("badif", {}, {"if [a] [print 1]", "output 1"});
  c.Define("badmake", {"x"}, {"make :x 1", "output 2"});
  c.Define("pick", {"c"}, {"ifelse :c [output \"yes] [output \"no]"});
  c.Define("chain", {"x"},
           {"if :x = 1 [output \"one]", "elsif :x = 2 [output \"two]", "else [output \"many]"});
  c.Define("lists", {"c", "a", "b"}, {"ifelse :c :a :b", "output \"none"});
  c.Define("inloop", {}, {"repeat 5 [if repcount = 3 [output repcount * 10]]", "output 0"});
  c.Define("runout", {"x"}, {"run [output :x * 2]", "output 0"});
  c.Define("listcond", {"l"}, {"if :l [output 1]", "output 2"});
  // An empty answer: only that every run gives the first one's.
  const std::pair<std::string, std::string> cases[] = {
      {"repeat 3 [print sign repcount - 2]", "neg; neg; pos"},
      {"repeat 4 [if 0 = remainder repcount 2 [print \"even] else [print \"odd]]",
       "odd; even; odd; even"},
      {"repeat 3 [print callsout repcount]", "1; 21; 31"},
      {"make \"cv 0 print keeps print :cv", ""},
      {"make \"cv 0 repeat 3 [bump] print :cv", "3"},
      {"print badif", "!a condition is needed here, not the list [a] in badif line 0"},
      {"print badmake [a]", "!name and value lists must be equal in size in badmake line 0"},
      {"repeat 2 [ifelse 1 = 1 \"a [print 2]]", "!Argument 2 of ifelse expects list"},
      {"repeat 2 [if \"maybe [print 2]]", ""},
      {"repeat 2 [PRINT 3 Make \"z 4 IF :z = 4 [print :z]]", "3; 4; 3; 4"},
      {"repeat 2 [output 1]", "!output can only be used inside a procedure"},
      {"make \"vals [true false 0.5 -0.5 \"true 7 abc] repeat 7 [print pick item repcount :vals]",
       "yes; no; no; yes; yes; yes; no"},
      {"repeat 2 [print pick 1 = 1 print pick 1 = 2]", "yes; no; yes; no"},
      {"repeat 3 [print chain repcount]", "one; two; many"},
      {"print lists \"true [output 1] [output 2] print lists \"false [output 1] [output 2]",
       "1; 2"},
      {"print lists \"true [] [output 2] print lists \"false [output 1] []", "none; none"},
      {"print lists \"true [output 1] \"b", "!Argument 3 of ifelse expects list in lists line 0"},
      {"print inloop", "30"},
      {"repeat 2 [print runout repcount]", "2; 4"},
      {"print listcond [1]", "!a condition is needed here, not the list [1] in listcond line 0"},
      {"repeat 3 [if 2 = repcount [print \"two] else [print \"other]]", "other; two; other"},
      {"ifelse 1 = 2 [print 1] [print 2] ifelse 1 = 1 [print 3] [print 4]", "2; 3"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    const std::string walked = c.RunWhere(line);
    if (!want.empty()) {
      EXPECT_EQ(walked, want);
    }
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.RunWhere(line), walked);
  }
  // A procedure that erases itself still hands its output back: its scope holds the last
  // reference to its lines.
  for (int pass = 0; pass < 2; ++pass) {
    c.Define("gone", {"x"}, {"if :x = 3 [erase \"gone]", "output :x + 1"});
    EXPECT_EQ(c.Run("repeat 4 [print gone repcount]"), "2; 3; 4!i don't know how to gone");
  }
}

// A make statement whose inputs are compiled writes as make's own call does, from the second run
// on: the name on top and the value under it, a variable held anywhere in reach replaced, and
// every other case (a new variable, a list of names, an erased one, a wrong count) walked.
TEST(CompiledExpr, MakeStatementsAreTheWalks) {
  CompiledDriver c;
  c.Define("loc", {"a"}, {"local \"t", "make \"t :a", "repeat 3 [make \"t :t * 2]", "output :t"});
  c.Define("divs", {"z"}, {"make \"q 10 / :z", "output :q"});
  c.Define("setx", {"v"}, {"make \"x :v"});
  c.Define("upto", {"n"}, {"make \"k 0", "repeat :n [make \"k :k + 1]", "output :k"});
  const std::pair<std::string, std::string> cases[] = {
      {"make \"s 0 repeat 5 [make \"s :s + repcount] print :s", "15"},
      {"make \"s 0 repeat 4 [make \"s (list :s repcount)] print :s", "[[[0 1] 2] 3] 4"},
      {"repeat 3 [make word \"v repcount repcount * 10] print :v1 + :v2 + :v3", "60"},
      {"make \"e 0 repeat 3 [make \"e :e + 1 ern \"e make \"e 5 print :e]", "5; 5; 5"},
      {"repeat 2 [make [p q] list repcount 7] print :p + :q", "9"},
      {"make \"x 0 make \"y 0 repeat 3 [make \"x \"y] print :x print :y", "y; 0"},
      {"make \"t 1 print loc 3 print :t", "24; 1"},
      {"make \"nm \"target make \"target 0 repeat 4 [make :nm :target + 1] print :target", "4"},
      {"make \"x 0 repeat 3 [setx repcount * 2] print :x", "6"},
      {"print upto 50", "50"},
      {"make \"q 0 repeat 3 [print divs 2 - repcount]", "10!division by zero in divs line 0"},
      {"make \"nm [a b] repeat 2 [make :nm 1]", "!name and value lists must be equal in size"},
      {"repeat 2 [make \"a 1 2]", "!you don't say what to do with 2"},
      {"make \"a 0 repeat 3 [make \"a :a + :nosuch]", "!no such container :nosuch"},
      {"make \"g 1 repeat 3 [make \"g (sum :g 2 3) print :g]", "6; 11; 16"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.RunWhere(line), want);
  }
}

// A make statement whose value calls a procedure runs its form from the second run on: the call
// is a level of the machine, and once it has run make's whole assignment follows on the values,
// with every case and error of make's own call (a new variable, a caller's local, a list of
// names, a call that gives no value, a name the call itself changed, an error inside the call).
TEST(CompiledExpr, MakeStatementsThatCallProcedures) {
  CompiledDriver c;
  c.Define("sq", {"x"}, {"output :x * :x"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("pair", {"x"}, {"output list :x :x"});
  c.Define("setme", {"v"}, {"make \"t 100", "output :v"});
  c.Define("bad", {"x"}, {"output 10 / :x"});
  c.Define("ernme", {"x"}, {"ern \"t", "output :x"});
  c.Define("inc", {"n"}, {"output :n + 1"});
  c.Define("loc", {"n"},
           {"local \"z", "make \"z 0", "repeat :n [make \"z :z + sq 2]", "output :z"});
  c.Define("viamake", {"n"}, {"if :n = 0 [output 0]", "make \"v viamake :n - 1", "output :v + 1"});
  c.Define("thrower", {"x"}, {"throw \"tag"});
  const std::pair<std::string, std::string> cases[] = {
      {"make \"t 0 repeat 5 [make \"t :t + sq repcount] print :t", "55"},
      {"repeat 3 [make \"fresh sq repcount] print :fresh", "9"},
      {"repeat 3 [make word \"n repcount sq repcount] print :n1 + :n2 + :n3", "14"},
      {"repeat 2 [make [a b] pair repcount print :a + :b]", "2; 4"},
      {"repeat 2 [make [a b c] pair repcount]", "!name and value lists must be equal in size"},
      {"print loc 3 print namep \"z", "12; FALSE"},
      {"print viamake 300", "300"},
      // the call changes or erases the very name being made
      {"make \"t 0 repeat 3 [make \"t setme repcount print :t]", "1; 2; 3"},
      {"make \"t 0 repeat 2 [make \"t :t + setme repcount print :t]", "101; 102"},
      {"make \"t 5 repeat 2 [make \"t ernme repcount] print :t", "2"},
      // a call that gives no value
      {"repeat 4 [make \"u 1 + quits repcount print :u]", "2; 3!operation: + has a null operand"},
      {"repeat 4 [make \"w quits repcount print :w]", "1; 2!not enough inputs to make"},
      {"repeat 4 [make \"w sum 1 quits repcount print :w]", "2; 3!not enough inputs to sum"},
      // errors inside and after the call, and inputs left over
      {"repeat 3 [make \"y 1 + bad 2 - repcount print :y]", "11!division by zero in bad line 0"},
      {"repeat 2 [make \"y :nosuch + sq 2]", "!no such container :nosuch"},
      {"repeat 2 [make \"y sq 3 4]", "!you don't say what to do with 4"},
      {"repeat 2 [make \"y sq]", "!not enough inputs to sq"},
      {"print catch \"tag [repeat 3 [make \"y thrower 1] 5]", "!not enough inputs to print"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.RunWhere(line), want);
  }
  // A procedure redefined between runs of the line, or given another count of inputs.
  const std::string line = "make \"r 0 repeat 2 [make \"r :r + inc 1] print :r";
  EXPECT_EQ(c.Run(line), "4");
  EXPECT_EQ(c.Run(line), "4");
  c.Define("inc", {"n"}, {"output :n + 10"});
  EXPECT_EQ(c.Run(line), "22");
  c.Define("inc", {"n", "m"}, {"output :n + :m"});
  EXPECT_EQ(c.Run(line), "!not enough inputs to inc");
}

// While a make statement's call runs it counts against the scope bound, as make's own task does,
// and gives the count back however the call ends: by a throw, an error, or no value at all.
TEST(CompiledExpr, MakeCallsCountAgainstTheScopeBound) {
  CompiledDriver c;
  c.Define("thrower", {"x"}, {"throw \"tag"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("bad", {"x"}, {"output 10 / :x"});
  c.Define("viamake", {"n"}, {"if :n = 0 [output 0]", "make \"v viamake :n - 1", "output :v + 1"});
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  std::string ends, near, over;
  LogoThread(
      [&] {
        for (int i = 0; i < 200; ++i) {
          ends = c.Run("catch \"tag [make \"y thrower 1] make \"y 1 + quits 5");
          ends += c.Run("make \"y bad 0");
        }
        // Each level holds its scope and make's wait: 100 levels fit in 300, 160 do not.
        c.FillStack(filler);
        near = c.RunLines("make \"r viamake 100 print :r");
        c.FillStack(filler);
        over = c.RunLines("make \"r viamake 160 print :r");
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(ends, "!operation: + has a null operand!division by zero");
  EXPECT_EQ(near, "100");
  EXPECT_EQ(over, "!" + std::string(kStackExceeded));
}

// map of a template that calls one procedure on the item runs in the statement's form from the
// second run on, each item's call a level of the machine: its answers, errors and their places
// are those of map's own way, which a template held in a variable always takes.
TEST(CompiledExpr, MapCallsInTheForm) {
  CompiledDriver c;
  c.Define("sq", {"x"}, {"output :x * :x"});
  c.Define("add2", {"a", "b"}, {"output :a + :b"});
  c.Define("bad", {"x"}, {"output 10 / :x"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("thrower", {"x"}, {"if :x = 2 [throw \"tag]", "output :x"});
  c.Define("bang", {"x"}, {"output word :x \"!"});
  c.Define("depth", {"n"},
           {"if :n = 0 [output 0]", "output 1 + first map [depth ?] (list :n - 1)"});
  c.Define("seven", {}, {"output 7"});
  struct Case {
    std::string line;  // with T for the template, if any
    std::string tmpl;
    std::string want;
  };
  const Case cases[] = {
      {"print map T [1 2 3]", "[sq ?]", "1 4 9"},
      {"print map T \"123", "[sq ?]", "1 4 9"},
      {"print map T [a b c]", "[bang ?]", "a! b! c!"},
      {"print map T [3]", "[sq ?]", "9"},
      {"print map T [1 2]", "[add2 ? ?]", "2 4"},
      {"print map T [1 2]", "[seven]", "7 7"},
      {"print 1 + first map T [4 5]", "[sq ?]", "17"},
      {"print se map T [1 2] 9", "[sq ?]", "1 4 9"},
      {"make \"m map T [2 3] print :m", "[sq ?]", "4 9"},
      {"print depth 300", "[sq ?]", "300"},
      {"print map T []", "[sq ?]", ""},
      // errors of the items' calls and of map itself
      {"print map T [1 0 2]", "[bad ?]", "!division by zero in bad line 0"},
      {"print map T [1 a]", "[sq ?]", "!'*' doesn't like a as input in sq line 0"},
      {"print map T [1 5]", "[quits ?]", "!value expected"},
      {"print catch \"tag [map T [1 2 3]]", "[thrower ?]", "!not enough inputs to print"},
      {"print map T [[1] [2]]", "[sq ?]", "!base placeholder for sublists ?"},
      {"print map T [1 [2]]", "[sq ?]", "!cannot mix lists and non lists in map inputs"},
      {"print map T [1 2]", "[sq]", "!not enough inputs to sq"},
      {"print map T [1 2]", "[nosuch ?]", "!i don't know how to nosuch"},
      // the template's procedure erased by an item's call: the items after it see the change
      {"print map T [1 2 3]", "[gone ?]", "!i don't know how to gone"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line + " " + k.tmpl);
    std::string literal = k.line, held = k.line;
    if (const size_t at = k.line.find('T'); at != std::string::npos) {
      literal.replace(at, 1, k.tmpl);
      held.replace(at, 1, ":tm");
    }
    ASSERT_EQ(c.Run("make \"tm " + k.tmpl), "");
    for (int pass = 0; pass < 3; ++pass) {
      c.Define("gone", {"x"}, {"if :x = 2 [erase \"gone]", "output :x"});
      EXPECT_EQ(c.RunWhere(literal), k.want);
      c.Define("gone", {"x"}, {"if :x = 2 [erase \"gone]", "output :x"});
      EXPECT_EQ(c.RunWhere(held), k.want);
    }
  }
}

// map's calls from the form count against the scope bound as map's level does: a recursion
// through map meets "stack exceeded" at the same depth by either way.
TEST(CompiledExpr, MapCallsCountAgainstTheScopeBound) {
  CompiledDriver c;
  c.Define("viamap", {"n"},
           {"if :n = 0 [output 0]", "output 1 + first map [viamap ?] (list :n - 1)"});
  c.Define("viaheld", {"n"}, {"if :n = 0 [output 0]", "output 1 + first map :tm (list :n - 1)"});
  ASSERT_EQ(c.Run("make \"tm [viaheld ?]"), "");
  const LogoScopePtr filler = c.d().NewDummyLogoScope();
  std::vector<std::pair<std::string, std::string>> ends;
  LogoThread(
      [&] {
        // Each level holds its scope and map's wait: about 150 levels fit in 300.
        for (int n = 140; n <= 156; ++n) {
          const std::string depth = std::to_string(n);
          c.FillStack(filler);
          std::string viaForm = c.RunLines("print viamap " + depth);
          viaForm += c.RunLines("print viamap " + depth);
          c.FillStack(filler);
          std::string viaLevel = c.RunLines("print viaheld " + depth);
          viaLevel += c.RunLines("print viaheld " + depth);
          ends.emplace_back(viaForm, viaLevel);
        }
      },
      size_t{512} << 10)
      .Join();
  size_t fit = 0;
  for (const auto& [viaForm, viaLevel] : ends) {
    EXPECT_EQ(viaForm, viaLevel);
    if (viaForm.find('!') == std::string::npos) ++fit;
  }
  // Some depths fit and the deeper ones do not.
  EXPECT_GT(fit, 0u);
  EXPECT_LT(fit, ends.size());
}

// Statements that call procedures run their compiled form from the second run of each on: the
// calls are the machine's levels, and the answers, errors and their places are the walk's.
// A variable read in a form borrows the value from whichever home holds it: an input held in
// the scope (a whole number or another value), a scope's table, the procedure's scope under a
// block, the globals under a procedure, a long name, a local without a value. Each line runs its
// forms three times over, so that the walk's answers and errors and the forms' must agree.
TEST(CompiledExpr, ReadsFromEveryHomeAreTheWalks) {
  CompiledDriver c;
  ASSERT_EQ(c.Run("make \"g 5 make \"averyveryverylongvariablename 40"), "");
  c.Define("own", {"a"}, {"output :a + 1"});
  c.Define("many", {"a", "b", "c", "d", "e"}, {"output :a + :b * :c - :d + :e"});
  c.Define("block", {"a"}, {"if :a > 0 [output :a * 2]", "output :g"});
  c.Define("global", {}, {"output :g + 1"});
  c.Define("shadow", {"g"}, {"output :g + 1"});
  c.Define("long", {}, {"output :averyveryverylongvariablename + :g"});
  c.Define("valueless", {}, {"local \"u", "output :u + 1"});
  const std::pair<std::string, std::string> cases[] = {
      {"repeat 3 [show own repcount]", "2; 3; 4"},
      {"repeat 3 [show own 2.5]", "3.5; 3.5; 3.5"},
      {"repeat 3 [show own 9223372036854775807]",
       "9223372036854775808; "
       "9223372036854775808; 9223372036854775808"},
      {"repeat 2 [show many 1 2 3 4 repcount]", "4; 5"},
      {"repeat 2 [show block repcount - 1]", "5; 2"},
      {"repeat 3 [show global]", "6; 6; 6"},
      {"repeat 3 [show shadow repcount * 10]", "11; 21; 31"},
      {"repeat 3 [show long]", "45; 45; 45"},
      {"repeat 3 [show :g + repcount]", "6; 7; 8"},
      {"repeat 3 [show own \"x]", "!'+' doesn't like x as input"},
      {"repeat 3 [show valueless]", "!'+' doesn't like  as input"},
      {"repeat 3 [show :nosuch + 1]", "!no such container :nosuch"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(c.Run(line), want);
  }
}

TEST(CompiledExpr, ProcedureCallsInTheForm) {
  CompiledDriver c;
  c.Define("sq", {"x"}, {"output :x * :x"});
  c.Define("add3", {"a", "b", "c"}, {"output :a + :b + :c"});
  c.Define("fib", {"n"}, {"if :n < 2 [output :n]", "output (fib :n - 1) + (fib :n - 2)"});
  c.Define("tak", {"x", "y", "z"},
           {"if not :y < :x [output :z]",
            "output tak (tak :x - 1 :y :z) (tak :y - 1 :z :x) (tak :z - 1 :x :y)"});
  c.Define("depth", {"n"}, {"if :n = 0 [output 0]", "output 1 + depth :n - 1"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("inner", {"x"}, {"repeat 3 [if repcount = :x [output repcount * 10]]", "output 0"});
  c.Define("bad", {"x"}, {"make \"u 1", "output 10 / :x"});
  c.Define("twice", {"x"}, {"output 2 * bad :x"});
  c.Define("none", {}, {"output 5"});
  c.Define("w1", {"k"}, {"print 1 + quits :k"});
  c.Define("w2", {"k"}, {"output 1 + quits :k"});
  c.Define("w3", {"k"}, {"output (quits :k) + (quits :k - 1)"});
  c.Define("w4", {"k"}, {"print sq quits :k"});
  const std::pair<std::string, std::string> cases[] = {
      {"repeat 3 [print sq repcount + 1]", "4; 9; 16"},
      {"repeat 3 [print add3 sq repcount 1 repcount]", "3; 7; 13"},
      {"repeat 3 [print (sq repcount) - sq 2]", "-3; 0; 5"},
      {"repeat 2 [print none + none * 2]", "15; 15"},
      {"print fib 15", "610"},
      {"print tak 12 8 4", "5"},
      {"print depth 2000", "2000"},
      {"repeat 2 [print (list sq 3 \"a depth 3)]", "9 a 3; 9 a 3"},
      // output from a list inside the procedure called
      {"repeat 4 [print 100 + inner repcount]", "110; 120; 130; 100"},
      // a procedure that stops gives no value: the walk goes on from there
      {"repeat 4 [print 1 + quits repcount]", "2; 3; 1!operation: + has a null operand"},
      {"repeat 4 [print quits repcount]", "1; 2!not enough inputs to print"},
      {"repeat 4 [make \"v (quits repcount) print :v]", "1; 2!not enough inputs to make"},
      {"repeat 4 [w1 repcount]", "2; 3; 1!operation: + has a null operand"},
      {"repeat 4 [print w2 repcount]", "2; 3!operation: + has a null operand"},
      {"repeat 4 [print w3 repcount]", "1; 3!operation: + has a null operand"},
      {"repeat 4 [w4 repcount]", "1; 4!not enough inputs to sq"},
      // an error inside the procedure called names it and its line
      {"repeat 3 [print 1 + bad 2 - repcount]", "11!division by zero in bad line 1"},
      {"repeat 3 [print twice 2 - repcount]", "20!division by zero in bad line 1"},
      {"repeat 3 [print sq :nosuch]", "!no such container :nosuch"},
      {"repeat 3 [print sq]", "!not enough inputs to sq"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(c.RunWhere(line), want);
    EXPECT_EQ(c.RunWhere(line), want);
  }
}

// A callee that changes the procedures, or clears the workspace, makes its caller's statement
// take a new form while the callers still wait in the old one: each caller goes on in the form
// it started, the walk taking over where a call gives no value.
TEST(CompiledExpr, FormsLetGoDuringTheirCallsGoOn) {
  CompiledDriver c;
  c.Define("redef", {"n"},
           {"if :n = 0 [output 0]", "erase word \"s :n", "output 1 + redef :n - 1"});
  c.Define("redefq", {"n"}, {"if :n = 0 [stop]", "erase word \"s :n", "output 1 + redefq :n - 1"});
  c.Define("selferase", {"n"},
           {"if :n = 0 [erase \"selferase output 0]", "output 1 + selferase :n - 1"});
  const auto spares = [&c] {
    for (int i = 1; i <= 5; ++i) c.Define("s" + std::to_string(i), {}, {"output 1"});
  };
  const std::pair<std::string, std::string> cases[] = {
      {"print redef 5", "5"},
      {"print redefq 3", "!operation: + has a null operand in redefq line 2"},
      {"print selferase 4", "4"},
      {"print selferase 4", "!i don't know how to selferase"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    spares();
    EXPECT_EQ(c.RunWhere(line), want);
  }
}

// Groups headed by a primitive, and other primitives' calls, that run once a procedure's call has
// run: the statement is a form, and its answers, errors and their places are the walk's, which
// the first run of each statement gives.
TEST(CompiledExpr, PrimitivesAfterACallInTheForm) {
  CompiledDriver c;
  c.Define("dotsum", {"a", "b"},
           {"if emptyp :a [output 0]",
            "output (first :a) * (first :b) + dotsum butfirst :a butfirst :b"});
  c.Define("id", {"x"}, {"output :x"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("g1", {"x"}, {"output (first :x) + id 1"});
  c.Define("g2", {"a"}, {"output (sum :a 1 2) * id 2"});
  c.Define("g3", {"a"}, {"output (se :a \"b (word \"c :a \"d)) = id [x b cxd]"});
  c.Define("g4", {"a"}, {"output ((first :a) * 2) + id 1"});
  c.Define("g5", {"c"}, {"output and (not :c) id \"true"});
  c.Define("g6", {"x"}, {"output butfirst id :x"});
  c.Define("g7", {"k"}, {"output (first [5 6]) + quits :k"});
  c.Define("g8", {"l"}, {"output (list count :l) = id [3]"});
  c.Define("g9", {"x"}, {"output (sqrt :x) + id 1"});
  c.Define("g10", {"x"}, {"output (first :x) + id 1 + (last :x)"});
  const std::pair<std::string, std::string> cases[] = {
      {"print dotsum [1 2 3] [4 5 6]", "32"},
      {"repeat 2 [print dotsum [] []]", "0; 0"},
      {"print g1 [4 5]", "5"},
      {"print g2 3", "12"},
      {"print g3 \"x print g3 \"y", "TRUE; FALSE"},
      {"print g4 [7]", "15"},
      {"print g5 \"false print g5 \"true", "TRUE; FALSE"},
      {"print g5 1", "!1 is not boolean in g5 line 0"},
      {"print g6 [a b c] print g6 \"word", "b c; ord"},
      // a call that gives no value: the walk goes on from it
      {"print g7 1", "6"},
      {"print g7 5", "!operation: + has a null operand"},
      {"print g8 [a b c]", "TRUE"},
      {"print g9 16", "5"},
      {"print g9 [4]", "1"},
      {"print g10 [1 2 3]", "5"},
      {"repeat 3 [print repcount + id 10]", "11; 12; 13"},
      {"repeat 2 [print (random 1) + id 0]", "0; 0"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(c.RunWhere(line), want);
  }
  // Each of these statements is a form of its own.
  for (const std::string line : {"output (first :a) * (first :b) + dotsum butfirst :a butfirst :b",
                                 "output (sum :a 1 2) * id 2", "output and (not :c) id \"true",
                                 "output (list count :l) = id [3]"}) {
    SCOPED_TRACE(line);
    const auto stream = *c.d().Parse(line);
    const types::TokenPtr& head = StreamClassify(c.d(), stream->LPeek());
    ASSERT_TRUE(head && head->ResolvedF);
    EXPECT_TRUE(CompiledExpr::Make(c.d(), *stream, true, head->ResolvedF.get())->Usable());
  }
}

// A parenthesised group of several procedure calls, or with steps after its call: a call that
// gives no value, or a procedure changed by an earlier call, hands the rest of the group to its
// walk, and the answers, errors and their places are the walk's.
TEST(CompiledExpr, GroupsOfSeveralCallsInTheForm) {
  CompiledDriver c;
  c.Define("id", {"x"}, {"output :x"});
  c.Define("quits", {"x"}, {"if :x > 2 [stop]", "output :x"});
  c.Define("q1", {"a"}, {"output (sentence id :a (list :a) id :a)"});
  c.Define("q2", {"k"}, {"output (sentence quits :k (list :k) id 7)"});
  c.Define("q3", {"k"}, {"output (sentence id 7 (list :k) quits :k)"});
  c.Define("q4", {"k"}, {"output (quits :k) + (sum id 1 quits :k 3)"});
  c.Define("q5", {"k"}, {"output (sum quits :k 10)"});
  c.Define("q6", {"k"}, {"output 100 + (sum id 1 quits :k) * 2"});
  c.Define("q7", {"k"}, {"print (word id \"a quits :k \"z)", "output 1"});
  c.Define("q8", {"k"}, {"output (list id :k id :k + 1) = [3 4]"});
  c.Define("qs", {"l"},
           {"if emptyp :l [output []]",
            "output (sentence qs below first :l butfirst :l (list first :l) qs above first :l "
            "butfirst :l)"});
  c.Define(
      "below", {"p", "l"},
      {"if emptyp :l [output []]", "if (first :l) < :p [output fput first :l below :p butfirst :l]",
       "output below :p butfirst :l"});
  c.Define("above", {"p", "l"},
           {"if emptyp :l [output []]",
            "if not (first :l) < :p [output fput first :l above :p butfirst :l]",
            "output above :p butfirst :l"});
  const std::pair<std::string, std::string> cases[] = {
      {"print q1 \"x", "x x x"},
      {"print q2 1 print q2 5", "1 1 7; 5 7"},
      {"print q3 1 print q3 5", "7 1 1; 7 5"},
      {"print q4 1", "6"},
      {"print q4 5", "!operation: + has a null operand"},
      {"print q5 1", "11"},
      {"print q6 2", "106"},
      {"print q7 1 print q7 4", "a1z; 1; az; 1"},
      {"print q8 3 print q8 5", "TRUE; FALSE"},
      {"print qs [5 3 8 1 9 2 7]", "1 2 3 5 7 8 9"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(c.RunWhere(line), want);
  }
  // The walk's own errors for a group's sum left without a value.
  for (const std::string line : {"print q5 5", "print q6 4"}) {
    SCOPED_TRACE(line);
    const std::string walked = c.RunWhere(line);
    EXPECT_EQ(walked[0], '!');
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.RunWhere(line), walked);
  }
  // A call that erases the procedure the group calls next: the walk of the group finds it gone.
  c.Define("killg", {"n"}, {"make \"calls :calls + 1", "erase \"g", "output :n"});
  c.Define("both", {}, {"output (sentence g 1 killg 5 3)"});
  for (int pass = 0; pass < 3; ++pass) {
    c.Define("g", {"x"}, {"output :x * 100"});
    EXPECT_EQ(c.RunWhere("make \"calls 0 print both"), "!i don't know how to g in both line 0");
    EXPECT_EQ(c.Run("print :calls"), "1");
  }
  for (const std::string line :
       {"output (sentence id :a (list :a) id :a)", "output (quits :k) + (sum id 1 quits :k 3)"}) {
    SCOPED_TRACE(line);
    const auto stream = *c.d().Parse(line);
    const types::TokenPtr& head = StreamClassify(c.d(), stream->LPeek());
    ASSERT_TRUE(head && head->ResolvedF);
    EXPECT_TRUE(CompiledExpr::Make(c.d(), *stream, true, head->ResolvedF.get())->Usable());
  }
}

// A statement that is one procedure call runs its form from the second run on: the call is the
// form's last step, whether the procedure outputs or not, and its answers, errors and their
// places are the walk's.
TEST(CompiledExpr, BareCallStatements) {
  CompiledDriver c;
  c.Define("walkdown", {"n"}, {"if :n = 0 [stop]", "make \"t :t + :n", "walkdown :n - 1"});
  c.Define("sq", {"x"}, {"output :x * :x"});
  c.Define("badb", {"x"}, {"print 10 / :x"});
  c.Define("stopper", {"n"}, {"repeat 3 [if repcount = :n [stop]]", "print \"end"});
  c.Define("tell", {"x"}, {"print :x"});
  c.Define("both", {"a", "b"}, {"print :a - :b"});
  const std::pair<std::string, std::string> cases[] = {
      {"make \"t 0 repeat 3 [walkdown 10] print :t", "165"},
      {"repeat 3 [tell sq repcount]", "1; 4; 9"},
      {"repeat 2 [tell (sq 2) + 1]", "5; 5"},
      {"repeat 3 [both repcount * 10 sq repcount]", "9; 16; 21"},
      {"repeat 2 [sq 3]", "!you don't say what to do with 9"},
      {"repeat 3 [badb 2 - repcount]", "10!division by zero in badb line 0"},
      {"repeat 3 [stopper repcount + 1]", "end"},
      {"repeat 3 [tell :nosuch]", "!no such container :nosuch"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.RunWhere(line), want);
  }
}

// The procedure of a statement that is one call, redefined or erased between runs, or erased
// by its own third run: the form finds it again, or the walk gives the error.
TEST(CompiledExpr, BareCallsSeeProcedureChanges) {
  CompiledDriver c;
  c.Define("tell", {"x"}, {"print :x"});
  struct Step {
    std::function<void()> change;
    std::string want;
  };
  const Step steps[] = {
      {[] {}, "1; 2; 3"},
      {[&] { c.Define("tell", {"x"}, {"print :x * 10"}); }, "10; 20; 30"},
      {[&] {
         c.Define("tell", {"x", "y"}, {"print :x + :y"});
       },
       "!not enough inputs to tell"},
      {[&] { c.Define("tell", {}, {"print 7"}); }, "7!you don't say what to do with 1"},
      {[&] { ASSERT_EQ(c.Run("erase \"tell"), ""); }, "!i don't know how to tell"},
  };
  for (const Step& s : steps) {
    s.change();
    SCOPED_TRACE(s.want);
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c.Run("repeat 3 [tell repcount]"), s.want);
  }
  for (int pass = 0; pass < 2; ++pass) {
    c.Define("once", {"k"}, {"if :k = 3 [erase \"once]", "print :k"});
    EXPECT_EQ(c.Run("repeat 5 [once repcount]"), "1; 2; 3!i don't know how to once");
  }
}

// A procedure redefined with another body or input count, or erased, between the runs of a form
// that calls it, or by a call the same statement made before.
TEST(CompiledExpr, ProcedureChangesAreSeen) {
  CompiledDriver c;
  c.Define("f", {"x"}, {"output :x + 1"});
  c.Define("use", {}, {"output 10 * f 3"});
  struct Step {
    std::function<void()> change;
    std::string want;
  };
  const Step steps[] = {
      {[] {}, "40; 40; 40"},
      {[&] { c.Define("f", {"x"}, {"output :x - 1"}); }, "20; 20; 20"},
      {[&] {
         c.Define("f", {"x", "y"}, {"output :x + :y"});
       },
       "!not enough inputs to f"},
      // the 3 is left over, as the walk leaves it
      {[&] { c.Define("f", {}, {"output 7"}); }, "70; 70; 70"},
      {[&] { c.Define("f", {"x"}, {"output :x * :x"}); }, "90; 90; 90"},
      {[&] { ASSERT_EQ(c.Run("erase \"f"), ""); }, "!i don't know how to f"},
  };
  for (const Step& s : steps) {
    s.change();
    SCOPED_TRACE(s.want);
    EXPECT_EQ(c.Run("repeat 3 [print use]"), s.want);
    EXPECT_EQ(c.Run("repeat 3 [print use]"), s.want);
  }
  // The call made first erases the procedure of the second: the second is not found, and the
  // first is not made again.
  c.Define("killg", {"n"}, {"make \"calls :calls + 1", "erase \"g", "output :n"});
  c.Define("both", {}, {"output (g 1) + killg 5"});
  for (int pass = 0; pass < 3; ++pass) {
    c.Define("g", {"x"}, {"output :x * 100"});
    EXPECT_EQ(c.RunWhere("make \"calls 0 print both"), "!i don't know how to g in both line 0");
    EXPECT_EQ(c.Run("print :calls"), "1");
  }
}

// Trace lines of procedures called from forms are the walk's: the first run of each statement
// walks it.
TEST(CompiledExpr, TracedCallsFromTheForm) {
  CompiledDriver c;
  c.Define("depth", {"n"}, {"if :n = 0 [output 0]", "output 1 + depth :n - 1"});
  c.d().GetProcTurtle(c.d().GetTurtle(), "depth")->Trace = true;
  std::vector<std::string> runs;
  for (int pass = 0; pass < 3; ++pass) {
    c.host->transcript.clear();
    EXPECT_EQ(c.Run("print depth 2"), "2");
    runs.push_back(c.host->transcript);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_NE(runs[0].find("(depth 2)"), std::string::npos) << runs[0];
  EXPECT_NE(runs[0].find("(depth 0)"), std::string::npos) << runs[0];
}

// A halt asked for while a loop of compiled statements runs ends the loop.
TEST(CompiledExpr, AHaltEndsALoopOfCompiledStatements) {
  CompiledDriver c;
  std::atomic<bool> returned{false};
  std::thread halter([&] {
    (void)utils::testing::WaitUntil([&] { return c.out->printed >= 1; });
    // Let the loop run a while before the halt, and ask again until the run ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!returned) {
      c.d().HaltImmediate = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::string r =
      c.Run("print 1 make \"s 0 repeat 1000000000 [make \"s :s + sqrt repcount print :s + 1]");
  returned = true;
  halter.join();
  EXPECT_TRUE(r.starts_with("1; 2; ")) << r.substr(0, 100);
  EXPECT_TRUE(r.ends_with("!HALT")) << r.substr(r.size() > 100 ? r.size() - 100 : 0);
}

// A halt deep in procedure calls made from forms ends them all, and the next line runs.
TEST(CompiledExpr, AHaltEndsDeepCallsFromTheForm) {
  CompiledDriver c;
  c.Define("spin", {"n"}, {"if :n = 0 [output 0]", "output 1 + spin :n - 1"});
  // A statement whose head prints the call's value, and a make whose value is the call.
  const std::pair<std::string, std::string> lines[] = {
      {"print 1 repeat 1000000000 [print spin 300]", "print spin 30"},
      {"print 1 repeat 1000000000 [make \"v spin 300 print :v]", "make \"v spin 30 print :v"},
      // run's list and apply's template, whose calls are the form's.
      {"print 1 repeat 1000000000 [print run [spin 300]]", "print run [spin 30]"},
      {"print 1 repeat 1000000000 [print apply [[x] [output spin :x]] (list 300)]",
       "print apply [[x] [output spin :x]] (list 30)"},
      // catch's block and map's items, run as levels of the machine.
      {"print 1 repeat 1000000000 [catch \"x [print spin 300]]", "catch \"x [print spin 30]"},
      {"print 1 repeat 1000000000 [print first map [spin ?] [300]]",
       "print first map [spin ?] [30]"},
  };
  for (const auto& [line, after] : lines) {
    SCOPED_TRACE(line);
    std::atomic<bool> returned{false};
    c.out->printed = 0;
    std::thread halter([&] {
      // Once a pass has printed, the next pass is soon deep in its calls.
      (void)utils::testing::WaitUntil([&] { return c.out->printed >= 2; });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      while (!returned) {
        c.d().HaltImmediate = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const std::string r = c.Run(line);
    returned = true;
    halter.join();
    EXPECT_TRUE(r.starts_with("1; 300")) << r.substr(0, 100);
    EXPECT_TRUE(r.ends_with("!HALT")) << r.substr(r.size() > 100 ? r.size() - 100 : 0);
    c.d().HaltImmediate = false;
    EXPECT_EQ(c.Run(after), "30");
  }
}

}  // namespace
}  // namespace gq::logo
