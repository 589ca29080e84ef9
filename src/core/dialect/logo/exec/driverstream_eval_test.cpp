#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/proc_tidy.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/settings/switches.h"

namespace gq::logo {
namespace {

using testsupport::ExecDriver;

using testsupport::LineCase;
using testsupport::RunLineCases;

// The evaluation order: right to left with a value and an operator stack, the head of a
// statement taking every value left over, equal precedence from the left.
TEST(LogoEvaluator, OrderPrecedenceAndInputCounting) {
  ExecDriver d;
  d.Define("a", {}, {"print \"a", "output 1"});
  d.Define("b", {}, {"print \"b", "output 2"});
  RunLineCases(d, {
                      {"print 2 + 3 * 4", "14", ""},
                      {"print 2 * 3 + 4", "10", ""},
                      {"print 10 - 2 - 3", "5", ""},
                      {"print 2 ^ 3 ^ 2", "64", ""},
                      {"print 1 < 2 + 3", "TRUE", ""},
                      {"print sum 2 3 * 4", "14", ""},
                      {"print sum 2 * 3 4", "10", ""},
                      // A typed line is cut into statements first: print takes sum's value.
                      {"print sum 1 2 3", "3", "you don't say what to do with 3"},
                      {"print (sum 1 2 3)", "6", ""},
                      {"print (- 5)", "-5", ""},
                      {"print (list 1)", "1", ""},
                      {"print list 1", "", "not enough inputs to list"},
                      {"print 3 4", "3", "you don't say what to do with 4"},
                      // A group is one stream: its head takes every value left over.
                      {"(print sum 1 2 3)", "3 3", ""},
                      {"(print 3 4)", "3 4", ""},
                      // Inputs are evaluated right to left, side effects included.
                      {"print sum a b", "b; a; 3", ""},
                      {"print seven + 1", "8", ""},
                      {"print 1 + seven", "8", ""},
                      // Inputs taken off a stack that still holds the values of the outer call.
                      {"print list 5 - 2 list 7 9", "3 [7 9]", ""},
                      {"print (list 1 list 2 3 4)", "1 [2 3] 4", ""},
                      {"print (list 1 2 - 7 3)", "1 -5 3", ""},
                  });
}

// A line stored as a procedure body, filed and tidied as a typed definition is, does what it does
// typed at top level: parentheses and the inputs after a closing bracket belong to its statement.
TEST(LogoEvaluator, StoredBodiesReadAsTypedLines) {
  const std::vector<std::string> lines = {
      "if (1 = 1) [print \"a]",
      "if (2 = 1) [print \"a] print \"b",
      "make \"l 3 if (:l + 1) > 2 [print \"big]",
      "if (1 = 1) [print 1] [print 2]",
      "if (1 = 2) [print 1] [print 2]",
      "repeat (1 + 1) [print repcount]",
      "print (1 = 1) + 1",
      "print 2 ^ (1 = 1)",
      "print 5 % (1 = 2)",
      "print (sum 1 2 3)",
      "(print sum 1 2 3)",
      "print (list 1 2 - 7 3)",
      "print (list 1 list 2 3 4)",
      "print (- 5)",
      "if (1 = 1) [if (2 = 2) [print \"deep]]",
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    ExecDriver typed;
    auto want = typed.Run(line);
    ExecDriver stored;
    auto proc = StoreProcForTurtle(*stored, "verire", "body", {}, {line});
    ASSERT_TRUE(proc) << proc.error().Message;
    ASSERT_TRUE(TidyProc(*stored, *proc, 40));
    auto got = stored.Run("body");
    EXPECT_EQ(stored.Printed(), typed.Printed());
    EXPECT_EQ(got ? std::string() : got.error().Message,
              want ? std::string() : want.error().Message);
  }
}

TEST(LogoEvaluator, ArithmeticIsExactDecimal) {
  ExecDriver d;
  RunLineCases(d, {
                      {"print 0.1 + 0.2", "0.3", ""},
                      {"print 2 * 3", "6", ""},
                      {"print 10 / 4", "2.5", ""},
                      {"print 1 / 3", "0.3333333333333333", ""},
                      {"print 2 / 3", "0.6666666666666667", ""},
                      {"print 1 / 0", "", "division by zero"},
                      {"print 7 % 3", "1", ""},
                      {"print -7 % 3", "-1", ""},
                      {"print 7 % -3", "1", ""},
                      {"print 5.5 % 2", "1.5", ""},
                      {"print 5 % 0.5", "0", ""},
                      {"print 5 % 0", "", "division by zero"},
                      {"print 2 ^ 10", "1024", ""},
                      {"print 2 ^ -1", "0.5", ""},
                      {"print 2 ^ 0", "1", ""},
                      {"print 2 ^ 0.5", "1", ""},
                      {"print 2 ^ 2.9", "4", ""},
                      {"print 3 ^ -2", "0.11111111111111108888888888888889", ""},
                      {"print 0 ^ -1", "", "division by zero"},
                      {"print 10 ^ 1000000000", "", "number too large"},
                      {"print 1e60000 * 1e60000", "", "number too large"},
                      {"print 2 ^ 300 + 1",
                       "203703597633448608626844568840937816105146839366593625063614044935438129976"
                       "3336706183397377",
                       ""},
                      {"print 0.0000000000000000000001 * 0.0000000000000000000003",
                       "0.00000000000000000000000000000000000000000003", ""},
                      {"print 2 ^ 100", "1267650600228229401496703205376", ""},
                      {"print 1e3 + 1", "1001", ""},
                      {"print (1 = 1) + 1", "2", ""},
                      {"print 2 ^ (1 = 1)", "2", ""},
                      {"print 5 % (1 = 1)", "0", ""},
                      {"print 5 % (1 = 2)", "", "division by zero"},
                      {"print \"hello + 1", "", "'+' doesn't like hello as input"},
                      {"print 1 # 2", "", "unimplemented operator #"},
                  });
}

TEST(LogoEvaluator, Comparisons) {
  ExecDriver d;
  RunLineCases(d, {
                      {"print 2.4 ~ 2", "TRUE", ""},
                      {"print 2.5 ~ 2", "FALSE", ""},
                      {"print -2.5 ~ -3", "TRUE", ""},
                      {"print 1 = 1.0", "TRUE", ""},
                      {"print 3 < 10", "TRUE", ""},
                      {"print \"10 = 10", "TRUE", ""},
                      {"print 1 < \"a", "FALSE", ""},
                      {"print 1 > \"a", "FALSE", ""},
                      {"print 1 = \"a", "FALSE", ""},
                      {"print 1 <> \"a", "TRUE", ""},
                      {"print [1 2] < [1 2 3]", "TRUE", ""},
                      {"print [1 3] > [1 2]", "TRUE", ""},
                      {"print [1 2] = [1 2]", "TRUE", ""},
                      {"print [1 [2 x]] = [1 [2 x]]", "TRUE", ""},
                      {"print [1 [2 x]] = [1 [2 y]]", "FALSE", ""},
                      {"print \"abc = \"ABC", "FALSE", ""},
                      {"print \"abc < \"abd", "TRUE", ""},
                      {"print 2 >= 2", "TRUE", ""},
                      {"print 2 <= 1", "FALSE", ""},
                      {"print 2 != 1", "TRUE", ""},
                      {"print 2 != 2", "FALSE", ""},
                      {"print 2 == 2", "TRUE", ""},
                      {"print 2 == 3", "FALSE", ""},
                      {"print 2 <> 2", "FALSE", ""},
                      {"print 3 > 3", "FALSE", ""},
                      {"print 3 >= 4", "FALSE", ""},
                      {"print 3 <= 3", "TRUE", ""},
                  });
  settings::CaseInsensitiveCompare = true;
  RunLineCases(d, {{"print \"abc = \"ABC", "TRUE", ""}});
  settings::CaseInsensitiveCompare = false;
}

TEST(LogoEvaluator, VariablesAssignmentAndGroups) {
  ExecDriver d;
  RunLineCases(d, {
                      {"make \"x 5 print :x", "5", ""},
                      {"\"x := 3 + 4 print :x", "7", ""},
                      {":= 5", "", "var name expected in assign"},
                      {"(\"x := 1 2)", "", "value expected in assign"},
                      {"print :nothere", "", "no such container :nothere"},
                      {"make \"w \"abc print -:w", "", "- doesn't like abc as input"},
                      {"make \"v 4 print -:v", "-4", ""},
                      {"make \"n 1 make \"r -{ :n + 1 }- print :r make \"n 5 print :r", "2; 6", ""},
                      {"print {1 + 1 2}", "2 2", ""},
                      {"print foo", "", "i don't know how to foo"},
                      {"raw a \"b 3 :c", "a|\"b|3|:c", ""},
                      {"print -half", "-0.5", ""},
                      {"print -word", "", "- doesn't like hello as input"},
                  });
}

// A group of one expression gives its value to the walk around it at every depth, below and
// beyond the depth its holder's task walks groups itself, with calls inside, errors from inside
// and groups that give no value.
TEST(LogoEvaluator, GroupsGiveTheirValueAtEveryDepth) {
  ExecDriver d;
  d.Define("twice", {"x"}, {"output :x * 2"});
  d.Define("quiet", {}, {});
  RunLineCases(
      d, {
             {"print (1 + 2) * (3 + 4)", "21", ""},
             {"print 2 * (3 + 4) - 1", "13", ""},
             {"print (((((((((2 * 3))))))))) - 1", "5", ""},
             {"print (twice 3) + (twice (twice 2))", "14", ""},
             {"print (twice (twice (twice (twice (twice (twice (twice (twice 1))))))))", "256", ""},
             {"print 1 + ((2 / 0))", "", "division by zero"},
             {"print ((twice)) + 1", "", "not enough inputs to twice"},
             {"print (3 - (quiet))", "-3", ""},
             {"print (quiet) 5", "", "not enough inputs to print"},
             {"print (1 2) + (3 4)", "4", ""},
         });
}

// The driver keeps what the world told it about its turtle only while the world is unchanged.
TEST(LogoEvaluator, ChangesOfTheWorldAreSeenByTheNextCall) {
  ExecDriver d;
  RunLineCases(d, {{"make \"x 5 print :x", "5", ""}});
  // The turtle made again has new tables.
  d.t.world->RemoveTurtle("verire");
  d.t.world->AddTurtle("verire");
  RunLineCases(d, {{"print :x", "", "no such container :x"}, {"make \"x 6 print :x", "6", ""}});
  d.t.world->RemoveTurtle("verire");
  RunLineCases(d, {{"print 1", "", "no such turtle verire"}});
}

// A procedure's words are classified once and kept; a cleared cache makes them new again.
TEST(LogoEvaluator, KeptClassificationsFollowRedefinitions) {
  ExecDriver d;
  d.Define("g", {}, {"output 1"});
  d.Define("h", {}, {"output g + g"});
  RunLineCases(d, {{"print h print h", "2; 2", ""}});
  d.Define("g", {}, {"output 5"});
  RunLineCases(d, {{"print h", "10", ""}});
  // A procedure of one input now: the same words cut differently.
  d.Define("g", {"x"}, {"output :x * 3"});
  d.Define("h", {}, {"output g g 2"});
  RunLineCases(d, {{"print h print h", "18; 18", ""}});
}

// The same words cut again are cut as they count now: a cut kept from an earlier pass goes with
// a change of the procedures it counted, and is kept apart for each start and wanted count.
TEST(LogoEvaluator, StreamsCutAgainFollowInputCounts) {
  ExecDriver d;
  d.Define("g", {"a", "b"}, {"output :a"});
  const auto stream = *d->Parse("g 1 2 3");
  const auto sizes = [&](int64_t start, int64_t wanted) {
    auto collected = d->StreamCollectRight(stream, start, wanted);
    EXPECT_FALSE(collected.Err);
    std::vector<int64_t> out;
    for (const auto& e : collected.Statements) out.push_back(e->Size());
    out.push_back(collected.Position);
    return out;
  };
  using Sizes = std::vector<int64_t>;
  EXPECT_EQ(sizes(0, -1), (Sizes{3, 1, 4}));
  EXPECT_EQ(sizes(0, -1), (Sizes{3, 1, 4}));
  EXPECT_EQ(sizes(0, 1), (Sizes{3, 3}));
  EXPECT_EQ(sizes(1, -1), (Sizes{1, 1, 1, 4}));
  d.Define("g", {"a"}, {"output :a"});
  EXPECT_EQ(sizes(0, -1), (Sizes{2, 1, 1, 4}));
  EXPECT_EQ(sizes(0, 1), (Sizes{2, 2}));
  d.Define("g", {}, {"output 7"});
  EXPECT_EQ(sizes(0, -1), (Sizes{1, 1, 1, 1, 4}));
  // A primitive filed again with another input count, and the words classified anew.
  const auto file = [&](std::string_view inputs) {
    FilePrimitiveRow(d->CommandTable, Hnd("pick2", "", inputs, kOutputs), nullptr);
    d->resolveCache.clear();
  };
  file("AA");
  const auto prim = *d->Parse("pick2 1 2 3");
  const auto primSizes = [&] {
    std::vector<int64_t> out;
    for (const auto& e : d->StreamCollectRight(prim, 0, -1).Statements) out.push_back(e->Size());
    return out;
  };
  EXPECT_EQ(primSizes(), (Sizes{3, 1}));
  EXPECT_EQ(primSizes(), (Sizes{3, 1}));
  file("A");
  EXPECT_EQ(primSizes(), (Sizes{2, 1, 1}));
  // Primitives only, run many times over; quoted words stay words of their own text.
  RunLineCases(d, {
                      {"make \"t 0 repeat 50 [make \"t :t + 1] print :t", "50", ""},
                      {"repeat 3 [make \"w \"ab print :w]", "ab; ab; ab", ""},
                      {"make \"k [make \"u sum 1 2] run :k run :k print :u", "3", ""},
                  });
}

// A procedure filed again with another input count, the classifications left as they were: a
// body run again cuts its statement by the new count, each time it runs.
TEST(LogoEvaluator, BodiesRunAgainCountTheProcedureFiledSince) {
  ExecDriver d;
  d.Define("two", {"a", "b"}, {"output :a + :b"});
  d.Define("one", {"a"}, {"output :a * 10"});
  d.Define("none", {}, {"output 7"});
  d.Define("g", {"a", "b"}, {"output :a + :b"});
  d.Define("h", {}, {"output list g 1 2 3"});
  const auto fileAsG = [&](const std::string& from) {
    auto proc = types::Copy(d->GetProcTurtle(d->GetTurtle(), from));
    proc->Name = "g";
    d->AddProc(proc);
  };
  struct Step {
    std::string filed;  // empty: g as it is
    std::string printed;
  };
  const std::vector<Step> steps = {
      {"", "3 3; 3 3"},
      {"one", "10 2; 10 2"},
      {"none", "7 1; 7 1"},
      {"two", "3 3; 3 3"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.filed);
    const uint64_t generation = d->resolveCache.Generation();
    if (!s.filed.empty()) fileAsG(s.filed);
    d.registry->out->clear();
    auto r = d.Run("print h print h");
    EXPECT_TRUE(r) << (r ? "" : r.error().Message);
    EXPECT_EQ(d.Printed(), s.printed);
    EXPECT_EQ(d->resolveCache.Generation(), generation);
  }
}

TEST(LogoEvaluator, CallingRulesForPrimitives) {
  ExecDriver d;
  RunLineCases(
      d, {
             {"PROBE 1 [a]", "probe/2", ""},
             {"probe2 1 [a]", "probe2/2", ""},
             {"probe [1] [a]", "", "Argument 1 of probe expects number"},
             {"probe 1 2", "", "Argument 2 of probe expects list"},
             {"probe \"x [a]", "probe/2", ""},
             {"print sum 1", "", "not enough inputs to sum"},
             {"fails", "", "this input expects a number"},
             {"snappy:whoami whoami", "snappy; verire", ""},
             {"snappy:whoami", "snappy", ""},
             {"cam:whoami", "snappy", ""},
             // A block pushed by a prefixed call keeps the turtle; the caller gets its own back.
             {"snappy:repeat 2 [whoami] whoami", "snappy; snappy; verire", ""},
             {"sam:whoami", "", "no such turtle sam"},
             {"systemx:whoami", "", "no such turtle systemx"},
         });
  // The turtle of a prefixed statement is current only for that statement, also after an error.
  d.registry->out->clear();
  ASSERT_FALSE(d.Run("snappy:probe [1] [a]"));
  ASSERT_TRUE(d.Run("whoami"));
  EXPECT_EQ(d.Printed(), "verire");
}

// A statement's head that takes its words unevaluated gets exactly the words after it, in order,
// unchecked (its handler cuts and checks them), however the head is written and however often
// the line runs.
TEST(LogoEvaluator, UnevaluatedInputsAreTheStatementsWords) {
  ExecDriver d;
  const auto out = d.registry->out;
  // Shows the turtle, the name the handler gets, and its inputs (a list without its brackets).
  const auto show = [out](LogoDriver& dr, types::Turtle*, const std::string& name,
                          const types::TokenList&,
                          const types::TokenList& in) -> Result<types::TokenPtr> {
    out->push_back(dr.GetTurtle() + " " + name + "/" + std::to_string(in.Size()) + " " +
                   testsupport::ExecJoin(in));
    return types::TokenPtr{};
  };
  FilePrimitiveRow(d->CommandTable, Hnd("rawkinds", "", "LN", kNoOutput, RegOp::FunctionRANR),
                   show);
  FilePrimitiveRow(d->CommandTable, Hnd("rawnone", "", "", kNoOutput, RegOp::FunctionRANR), show);
  RunLineCases(d, {
                      {"rawkinds [a b] 1", "verire rawkinds/2 a b 1", ""},
                      {"RAWKINDS [a] 1", "verire rawkinds/2 a 1", ""},
                      {"snappy:rawkinds [a] 1", "snappy rawkinds/2 a 1", ""},
                      {"rawkinds 1 1", "verire rawkinds/2 1 1", ""},
                      {"rawkinds [a] [b]", "verire rawkinds/2 a b", ""},
                      {"snappy:rawkinds 1 1", "snappy rawkinds/2 1 1", ""},
                      {"sam:rawkinds [a] 1", "", "no such turtle sam"},
                      // In a group every word goes along; a head without inputs gets none.
                      {"(rawkinds [a] 1 x)", "verire rawkinds/3 a 1 x", ""},
                      {"(rawkinds [a])", "", "not enough inputs to rawkinds"},
                      {"(rawnone a b)", "verire rawnone/0 ", ""},
                      {"repeat 3 [raw a :b]", "a|:b; a|:b; a|:b", ""},
                      {"repeat 2 [rawkinds [a] repcount]",
                       "verire rawkinds/2 a repcount; verire rawkinds/2 a repcount", ""},
                  });
}

// The help text turns shortages and "expect" errors into usage lines.
TEST(LogoEvaluator, UsageLinesFromTheHelpText) {
  struct HelpHost : DriverHost {
    std::optional<std::string> SearchHelpUsage(LogoDriver&, const std::string& name) override {
      if (name == "fails" || name == "sum") return name + " input";
      return std::nullopt;
    }
  };
  DriverServices services;
  services.Host = std::make_shared<HelpHost>();
  ExecDriver d(services);
  RunLineCases(d, {
                      {"fails", "", "fails needs fails input"},
                      {"print sum 1", "", "sum needs sum input"},
                      {"print list 1", "", "not enough inputs to list"},
                  });

  // A usage line that names no input would only say "fails needs none": the error stays.
  struct NoInputsHost : DriverHost {
    std::optional<std::string> SearchHelpUsage(LogoDriver&, const std::string&) override {
      return "none";
    }
  };
  DriverServices none;
  none.Host = std::make_shared<NoInputsHost>();
  ExecDriver n(none);
  RunLineCases(n, {{"fails", "", "this input expects a number"}});

  // "Unexpected" tells of what was found, not what an input should be: the error stays, even
  // when it goes on to say what was expected.
  struct EveryInputHost : DriverHost {
    std::optional<std::string> SearchHelpUsage(LogoDriver&, const std::string& name) override {
      return name + " input";
    }
  };
  DriverServices found;
  found.Host = std::make_shared<EveryInputHost>();
  ExecDriver f(found);
  FilePrimitiveRow(f->CommandTable, Hnd("odd", "", "", kNoOutput),
                   [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                      const types::TokenList&) -> Result<types::TokenPtr> {
                     return Fail("Unexpected command pu");
                   });
  FilePrimitiveRow(f->CommandTable, Hnd("unsure", "", "", kNoOutput),
                   [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                      const types::TokenList&) -> Result<types::TokenPtr> {
                     return Fail("Unexpected word; EXPECT LIST");
                   });
  RunLineCases(
      f, {{"odd", "", "Unexpected command pu"}, {"unsure", "", "Unexpected word; EXPECT LIST"}});
}

TEST(LogoEvaluator, SolveStreamExprGivesTheValuesLeftToRight) {
  ExecDriver d;
  // A whole statement headed by a primitive is one expression whose head takes every value.
  ASSERT_TRUE(d->SolveStreamExpr(*d->Parse("print sum 1 2 3"), true));
  EXPECT_EQ(d.Printed(), "3 3");
  auto stream = *d->Parse("3 4 1 + 1");
  auto values = d->SolveStreamExpr(stream, false);
  ASSERT_TRUE(values);
  ASSERT_EQ((*values)->Size(), 3);
  EXPECT_EQ((*values)->Content[0]->Content, "3");
  EXPECT_EQ((*values)->Content[1]->Content, "4");
  EXPECT_EQ((*values)->Content[2]->Content, "2");
  // The stream itself is not changed.
  EXPECT_EQ(stream->Size(), 5);
  auto none = d->SolveStreamExpr(types::NewTokenList(), false);
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)->Size(), 0);
}

// The values of a stream cut into expressions come out left to right after whatever the list
// held, one for each expression and of each kind of word; a stream that fails adds nothing.
TEST(LogoEvaluator, SolveStreamIntoAppendsOneValuePerExpression) {
  ExecDriver d;
  d.Define("g", {"x"}, {"output :x * 10"});
  d.Define("none", {}, {"print \"ran"});
  ASSERT_TRUE(d.Run("make \"v 7 make \"r -{ :v + 1 }-"));
  const auto texts = [](const types::TokenList& list) {
    std::vector<std::string> out;
    for (const auto& t : list.Content) {
      std::string text = t ? t->Content : "-";
      if (t && t->List) {
        for (const auto& item : t->List->Content) text += (text.empty() ? "" : " ") + item->Content;
        text = "[" + text + "]";
      }
      out.push_back(text);
    }
    return out;
  };
  using Texts = std::vector<std::string>;
  struct Case {
    std::string stream;
    Texts values;
  };
  const Case cases[] = {
      {"\"q 1.5 [a b] :v :r -:v {2 * 3} 4 - 1 \"z",
       {"q", "1.5", "[a b]", "7", "8", "-7", "[6]", "3", "z"}},
      {":v + 1 \"a", {"8", "a"}},
      {"\"a sum 2 :v :v", {"a", "9", "7"}},
      {"sum :v - 5 2 list \"x \"y", {"4", "[x y]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const auto stream = *d->Parse(c.stream);
    for (bool held : {false, true}) {
      types::TokenList out;
      if (held) out.Push(types::NewToken(types::TokenType::WORD, "held"));
      auto r = d->SolveStreamInto(*stream, false, out);
      ASSERT_TRUE(r) << r.error().Message;
      Texts want = c.values;
      if (held) want.insert(want.begin(), "held");
      EXPECT_EQ(texts(out), want);
    }
  }
  // Procedures run from statements: the cut of make's inputs.
  RunLineCases(d, {
                      {"make \"w g 2 print :w", "20", ""},
                      {"make \"w g :v - 5 print :w", "20", ""},
                      {"make \"u g", "", "not enough inputs to g"},
                      {"make \"w \"a none print :w", "ran; a", ""},
                  });
  // A word of one input cut on its own takes none of the values after it.
  for (const char* text : {"\"a g", "1 2 g"}) {
    SCOPED_TRACE(text);
    types::TokenList out;
    auto r = d->SolveStreamInto(**d->Parse(text), false, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "not enough inputs to g");
  }
  for (bool held : {false, true}) {
    types::TokenList out;
    if (held) out.Push(types::NewToken(types::TokenType::WORD, "held"));
    auto r = d->SolveStreamInto(**d->Parse("1 :nothere 2 + 3"), false, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "no such container :nothere");
    EXPECT_EQ(texts(out), held ? Texts{"held"} : Texts{});
  }
}

TEST(LogoEvaluator, StreamCollectRightCountsInputs) {
  ExecDriver d;
  auto cond = FilePrimitiveRow(d->CommandTable, Hnd("cond", "", "AL", kOutputs), nullptr);
  cond->AdditionalList = true;
  d->Open.PendingProcName = "Self";
  d->Open.PendingProcArgs = {"n"};
  struct Case {
    std::string stream;
    std::vector<int64_t> sizes;  // tokens per expression
    std::string error;
  };
  const std::vector<Case> cases = {
      {"probe 1 [a] probe 2 [b]", {3, 3}, ""},
      {"cond x [a] [b]", {4}, ""},
      {"cond x [a]", {3}, ""},
      {"cond x [a] [b] [c]", {4, 1}, ""},
      {"raw 1 2 3 print 4", {6}, ""},
      {"self 1 self 2", {2, 2}, ""},
      {"sum 1 2 + 3 print 4", {5, 2}, ""},
      {"1 2 3", {1, 1, 1}, ""},
      {"print", {1}, ""},
      {"print (sum 1 2) 4", {2, 1}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    auto collected = d->StreamCollectRight(*d->Parse(c.stream), 0, -1);
    EXPECT_FALSE(collected.Err);
    std::vector<int64_t> sizes;
    for (const auto& e : collected.Statements) sizes.push_back(e->Size());
    EXPECT_EQ(sizes, c.sizes);
  }
  auto wanted = d->StreamCollectRight(*d->Parse("1 2"), 0, 3);
  ASSERT_TRUE(wanted.Err);
  EXPECT_EQ(wanted.Err->Message, "not enough arguments");
  EXPECT_EQ(wanted.Statements.size(), 2u);
  auto limited = d->StreamCollectRight(*d->Parse("1 2 3"), 1, 1);
  EXPECT_FALSE(limited.Err);
  ASSERT_EQ(limited.Statements.size(), 1u);
  EXPECT_EQ(limited.Position, 2);
}

// Deeply nested groups are evaluated level by level in the evaluator's own frames, not refused
// and not a crash.
TEST(LogoEvaluator, DeeplyNestedGroupsAreEvaluated) {
  ExecDriver d;
  std::string line = "print ";
  for (int i = 0; i < 20000; ++i) line += "(";
  line += "1 + 1";
  for (int i = 0; i < 20000; ++i) line += ")";
  auto r = d.Run(line);
  ASSERT_TRUE(r) << r.error().Message;
  EXPECT_EQ(d.Printed(), "2");
}

// Each level of a deep recursion holds a value in its own scratch list while the next runs; the
// lists are made in chunks and reused by the next, deeper run.
TEST(LogoEvaluator, DeepRecursionKeepsEachLevelsPendingValues) {
  ExecDriver d;
  d.Define("nest", {"n"}, {"if :n = 0 [output 0]", "output (sum :n nest :n - 1 :n)"});
  RunLineCases(d, {
                      {"print nest 5", "30", ""},
                      {"print nest 150", "22650", ""},
                      {"print nest 150", "22650", ""},
                      {"print (list nest 3 nest 200 nest 70)", "12 40200 4970", ""},
                  });
}

// A call inside a parenthesised group, or inside an expression of a group cut into several,
// waits in the evaluator's frames while the callee runs: the recursion takes no native stack, so
// a small one holds it, and each level's value comes back through its group.
TEST(LogoEvaluator, RecursionThroughGroupsNeedsNoNativeStack) {
  ExecDriver d;
  d.Define("viagroup", {"n"}, {"if :n = 0 [output 0]", "output (1 + (viagroup :n - 1))"});
  d.Define("viapart", {"n"}, {"if :n = 0 [output 0]", "output 1 + (viapart :n - 1 5)"});
  d.Define("viasum", {"n"}, {"if :n = 0 [output 0]", "output (sum 1 viasum :n - 1)"});
  std::vector<std::string> printed;
  LogoThread(
      [&] {
        for (const char* line :
             {"print viagroup 3000", "print viapart 3000", "print viasum 3000"}) {
          auto r = d.Run(line);
          printed.push_back(r ? d.Printed() : r.error().Message);
          d.registry->out->clear();
        }
      },
      size_t{512} << 10)
      .Join();
  EXPECT_EQ(printed, (std::vector<std::string>{"3000", "3000", "3000"}));
}

}  // namespace
}  // namespace gq::logo
