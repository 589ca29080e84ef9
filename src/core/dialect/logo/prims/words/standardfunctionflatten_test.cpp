/*
 * Checks list and word primitives in three ways: Logo lines run through ListkitDriver::Run,
 * handlers called straight from the command table through Call, and functions such as orderList
 * called from C++. Each test builds its own ListkitDriver, so no procedure or captured output
 * passes from one test to another. Printing goes into the vector the fixture shares with its
 * command, which lets a test check that a call ran no code as well as what it gave. Run and Call
 * both empty that vector first, so a check of it speaks for the latest call alone.
 */
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/arith/arith_prims.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/words/list_toolkit.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using types::NewToken;
using types::TokenPtr;
using types::TokenType;

// print and show as one capturing command: print forms or show forms joined by blanks.
class ListkitPrint : public LegacyCommand {
 public:
  ListkitPrint(std::shared_ptr<std::vector<std::string>> out, bool printMode)
      : out_(std::move(out)), printMode_(printMode) {}
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // One execution adds one entry to the capture, even when the line is empty. The blank depends
    // on the line so far being empty, so leading inputs that render as nothing add no blank.
    std::string line;
    for (const auto& t : in.Content)
      line += (line.empty() ? "" : " ") + RenderObject(t, printMode_);
    out_->push_back(line);
    return 0;
  }

 private:
  std::shared_ptr<std::vector<std::string>> out_;
  bool printMode_;
};

// A driver with the list, arithmetic and control primitives bound, plus the capturing command. The
// output vector is shared with that command, so either side may go away first.
struct ListkitDriver {
  std::shared_ptr<std::vector<std::string>> out = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<testsupport::TestDriver> t;

  ListkitDriver() {
    PrimitiveBindings b;
    BindListToolkitPrimitives(b);
    BindArithmeticPrimitives(b);
    BindControlPrimitives(b);
    // The capture copies the shared pointer and not the fixture's address, so the commands built
    // here hold nothing that points back into this object.
    b.CommandClass("StandardCommandSHOW",
                   [out = out](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                     return std::make_shared<ListkitPrint>(out, row.HasFlag("PrintMode"));
                   });
    auto reg = NewPrimitiveRegistry(b);
    // A constructor cannot use ASSERT macros, which return from the function they stand in, so a
    // registry that cannot be built ends the test by an exception.
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    t = std::make_unique<testsupport::TestDriver>(std::move(s));
  }
  LogoDriver& d() { return *t->d; }
  // What the line printed, "; "-joined, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    // Captured lines and driver state from an earlier Run must go before the line runs, or its
    // result would depend on the calls before it.
    out->clear();
    d().Reset();
    auto r = d().RunCommandLines({line});
    std::string s;
    for (const auto& p : *out) s += (s.empty() ? "" : "; ") + p;
    // Lines printed before the failure stay in front of the mark, with no separator: a failure
    // after printing 1 reads as 1! and the message.
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  void Define(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& lines) {
    auto proc = CreateProc(d(), name, args, lines);
    // A failed ASSERT leaves Define alone; the test that called it goes on without the procedure.
    ASSERT_TRUE(proc) << proc.error().Message;
    d().AddProc(*proc);
    // Emptied after the procedure is added, so that later lookups start without entries made
    // before it existed.
    d().resolveCache.clear();
  }
  // Calls the primitive's handler with the inputs as given, bypassing the parser.
  Result<TokenPtr> Call(const std::string& name, std::vector<TokenPtr> inputs) {
    out->clear();
    types::TokenList right;
    right.Content = std::move(inputs);
    // The name must be in the table, since at throws for an unknown one. The inputs go in as the
    // right-hand list, with no turtle, and unlike Run nothing resets the driver first.
    return d().CommandTable.at(name)->Handler(d(), nullptr, name, types::TokenList{}, right);
  }
};

TokenPtr ListkitList(std::vector<TokenPtr> items) { return ListOfTokens(items); }

TEST(ListToolkit, FilterRunsNoTextOfItsItemsOrName) {
  ListkitDriver k;
  // Items holding blanks would run as code if the call were written out and parsed again.
  auto items =
      ListkitList({NewToken(TokenType::IDENTIFIER, "print 5"), NewToken(TokenType::NUMBER, "7"),
                   NewToken(TokenType::WORD, "print 6")});
  auto kept = k.Call("filter", {NewToken(TokenType::IDENTIFIER, "numberp"), items});
  ASSERT_TRUE(kept) << kept.error().Message;
  // Of the three items only the token 7 passes numberp; the two whose text holds a blank are
  // tested whole and dropped.
  EXPECT_EQ(RenderObject(*kept, false), "[7]");
  EXPECT_TRUE(k.out->empty());

  auto named =
      k.Call("filter", {NewToken(TokenType::IDENTIFIER, "print 5"), ListkitList({IntToken(1)})});
  ASSERT_FALSE(named);
  // The whole text, blank included, is looked up as one name, so the message repeats all of it
  // instead of running print.
  EXPECT_EQ(named.error().Message, "i don't know how to print 5");
  EXPECT_TRUE(k.out->empty());

  // A template where the name belongs is named as written.
  auto tmpl = k.Call("filter", {ListkitList({NewToken(TokenType::IDENTIFIER, "?"),
                                             NewToken(TokenType::IDENTIFIER, ">"), IntToken(2)}),
                                ListkitList({IntToken(1), IntToken(3)})});
  ASSERT_FALSE(tmpl);
  EXPECT_EQ(tmpl.error().Message, "i don't know how to [? > 2]");

  // A word is filtered character by character, each character a quoted word.
  auto word = k.Call("filter", {NewToken(TokenType::IDENTIFIER, "numberp"),
                                NewToken(TokenType::IDENTIFIER, "a1 b2")});
  ASSERT_TRUE(word) << word.error().Message;
  // The five characters are a, 1, a blank, b and 2; numberp keeps 1 and 2, and they come back
  // joined as a word, not as a list.
  EXPECT_EQ((*word)->Content, "12");
  EXPECT_TRUE(k.out->empty());
}

TEST(ListToolkit, ApplyBuildsItsProcedureFromTokens) {
  ListkitDriver k;
  // [[x] [output <the word "print 5">]]: the body's text, read again, would print. The procedure
  // runs inside a statement, so a fixture primitive hands apply the template.
  auto body = ListkitList(
      {NewToken(TokenType::IDENTIFIER, "output"), NewToken(TokenType::STRINGFUNC, "print 5")});
  auto tmpl = ListkitList({ListkitList({NewToken(TokenType::IDENTIFIER, "x")}), body});
  // The row must be filed before Run, so that the line can find applyfixture by name. The template
  // is captured by value and handed over as tokens, never passing through the parser.
  FilePrimitiveRow(k.d().CommandTable, Hnd("applyfixture", "", "", kOutputs),
                   [tmpl](LogoDriver& d, types::Turtle*, const std::string&,
                          const types::TokenList&, const types::TokenList&) -> Result<TokenPtr> {
                     types::TokenList in;
                     in.Content = {tmpl, ListkitList({IntToken(1)})};
                     return d.CommandTable.at("apply")->Handler(d, nullptr, "apply",
                                                                types::TokenList{}, in);
                   });
  EXPECT_EQ(k.Run("show applyfixture"), "print 5");
}

TEST(ListToolkit, WordsSplitAtCharactersNotBytes) {
  ListkitDriver k;
  const auto word = [](const char* text) { return NewToken(TokenType::IDENTIFIER, text); };
  struct Case {
    const char* name;
    std::vector<TokenPtr> inputs;
    const char* expected;
  };
  // Positions start at 1. In the word h, e-acute, exclamation mark, position 2 covers two bytes,
  // and replacing it by x must give hx! with no stray byte left. For remove, positions 0 and 6 of
  // a five-character word change nothing, while replace answers a position outside the word with
  // an error.
  const std::vector<Case> cases = {
      // remove and replace count characters, as item and count do.
      {"remove", {IntToken(2), word("h\u00e9llo")}, "hllo"},
      {"remove", {IntToken(3), word("h\u00e9llo")}, "h\u00e9lo"},
      {"remove", {IntToken(5), word("h\u00e9llo")}, "h\u00e9ll"},
      {"remove", {IntToken(6), word("h\u00e9llo")}, "h\u00e9llo"},
      {"remove", {IntToken(0), word("h\u00e9llo")}, "h\u00e9llo"},
      {"remove", {IntToken(2), word("\u00e9\u20ac\U0001F600")}, "\u00e9\U0001F600"},
      {"reverse", {word("h\u00e9")}, "\u00e9h"},
      {"order", {word("\u00e9a")}, "a\u00e9"},
      {"replace", {IntToken(2), word("h\u00e9!"), word("x")}, "hx!"},
      {"replace", {IntToken(3), word("h\u00e9llo"), word("X")}, "h\u00e9Xlo"},
      {"replace", {IntToken(3), word("\u00e9\u20ac\U0001F600"), word("x")}, "\u00e9\u20acx"},
      {"replace", {IntToken(3), word("h\u00e9"), word("x")}, "BAD INDEX IN STRING"},
      {"replace", {IntToken(0), word("h\u00e9"), word("x")}, "BAD INDEX IN STRING"},
      // A pattern that is no regular expression matches nothing.
      {"matches", {word("(a"), ListkitList({word("(a")})}, "[]"},
      {"contains", {word("\u00e9"), word("h\u00e9")}, "2"},
  };
  for (const auto& c : cases) {
    auto r = k.Call(c.name, c.inputs);
    // Results and failures share one comparison, which is why an error message can stand as the
    // expected text of a case.
    EXPECT_EQ(r ? RenderObject(*r, false) : r.error().Message, c.expected) << c.name;
  }
}

TEST(ListToolkit, ShuffleDrawsEveryOrderAlike) {
  ListkitDriver k;
  // The fixed seed makes the counts below the same on each run, so the test cannot fail now and
  // then by chance.
  SeedRandom(12345);
  std::map<std::string, int> seen;
  constexpr int kRuns = 6000;
  for (int i = 0; i < kRuns; ++i) {
    auto r = k.Call("shuffle", {ListkitList({NewToken(TokenType::IDENTIFIER, "a"),
                                             NewToken(TokenType::IDENTIFIER, "b"),
                                             NewToken(TokenType::IDENTIFIER, "c")})});
    ASSERT_TRUE(r);
    ++seen[RenderObject(*r, true)];
  }
  // Three items have 3! = 6 orders. This must be checked first, because the loop below visits just
  // the orders that occurred and would pass over a missing one.
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, count] : seen) {
    // An even draw expects 6000 / 6 = 1000 of each order, with a standard deviation near 29, so
    // the band of 200 either way is wide for chance but narrow enough to show a skewed shuffle.
    EXPECT_GT(count, kRuns / 6 - 200) << order;
    EXPECT_LT(count, kRuns / 6 + 200) << order;
  }
  // Nothing is lost or doubled, in lists and in words.
  auto word = k.Call("shuffle", {NewToken(TokenType::IDENTIFIER, "hello")});
  ASSERT_TRUE(word);
  std::string letters = (*word)->Content;
  std::sort(letters.begin(), letters.end());
  // Sorting removes the random order, and the double l shows that repeated characters both
  // survive.
  EXPECT_EQ(letters, "ehllo");
}

TEST(ListToolkit, ArrayAndCrossmapCapWhatTheyBuild) {
  ListkitDriver k;
  EXPECT_EQ(k.Run("show array 10000001"), "!an array may hold at most 10000000 items");
  EXPECT_EQ(k.Run("show array 0"), "!SIZE MUST BE POSITIVE");
  // The size is cut to 2, not rounded to 3: two empty items show as the single blank between them.
  EXPECT_EQ(k.Run("show array 2.9"), "[ ]");
  // 101 ** 3 combinations: refused before the template runs once.
  auto many = types::NewTokenList();
  // 101 * 101 * 101 is 1030301, just over the limit, whereas 100 items would give exactly 1000000.
  for (int i = 0; i < 101; ++i) many->Push(IntToken(i));
  auto list = NewToken(TokenType::LIST, "");
  list->List = many;
  auto tmpl = ListkitList(
      {NewToken(TokenType::IDENTIFIER, "print"), NewToken(TokenType::IDENTIFIER, "?1")});
  auto r = k.Call("crossmap", {tmpl, list, list, list});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "crossmap may form at most 1000000 combinations");
  EXPECT_TRUE(k.out->empty());
}

// Long work on a list ends with the halt error once a halt is raised while it runs.
TEST(ListToolkit, LongListWorkEndsAtAHalt) {
  ListkitDriver k;
  constexpr int kItems = 20000;
  std::vector<TokenPtr> numbers, nested;
  for (int i = 0; i < kItems; ++i) {
    // Descending numbers, 20000 down to 1, so that ordering them has real work to do.
    numbers.push_back(IntToken(kItems - i));
    nested.push_back(ListkitList({IntToken(i)}));
  }
  const TokenPtr list = ListkitList(numbers);
  const TokenPtr lists = ListkitList(nested);
  const TokenPtr word = NewToken(TokenType::IDENTIFIER, std::string(kItems, 'w'));
  const TokenPtr same = ListkitList({NewToken(TokenType::IDENTIFIER, "?")});
  LogoDriver& d = k.d();
  struct Case {
    const char* name;
    std::function<Result<TokenPtr>()> call;
  };
  // The lambdas capture by reference, so the lists, the driver and the fixture must outlive this
  // table.
  const std::vector<Case> cases = {
      {"order", [&] { return orderList(d, list, false); }},
      {"index", [&] { return orderList(d, list, true); }},
      {"order of a word", [&] { return orderList(d, word, false); }},
      {"reverse", [&] { return tokenReverse(d, list); }},
      {"reverse of a word", [&] { return tokenReverse(d, word); }},
      {"shuffle", [&] { return chaosList(d, list); }},
      {"unique", [&] { return deDupeList(d, list->List); }},
      {"flatten", [&] { return flattenList(d, lists->List); }},
      {"range",
       [&] {
         return k.Call("range", {ListkitList({IntToken(1), IntToken(kItems)})});
       }},
      {"sequence",
       [&] {
         return k.Call("sequence", {ListkitList({IntToken(1), IntToken(2), IntToken(kItems)})});
       }},
      {"map", [&] { return mapExprList(d, same, list); }},
      {"mapse", [&] { return mapExprListSentence(d, same, list); }},
      {"iterate",
       [&] {
         return listIterateExpr(d, list, ListkitList({NewToken(TokenType::VARIABLE, ":item")}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is up before the call begins, so the work has to look at it while running and give
    // up; no second thread or timing is involved.
    d.HaltImmediate = true;
    auto halted = c.call();
    // Lowered before the checks, so the repeat call below and the next case do not start halted.
    d.HaltImmediate = false;
    EXPECT_FALSE(halted);
    // EXPECT does not stop the test, so this guard is needed: error() may not be read from a
    // result that holds a value.
    if (!halted) {
      EXPECT_TRUE(IsHalt(halted.error())) << halted.error().Message;
    }
    // The same call must now succeed, which ties the first failure to the halt and shows that the
    // inputs are still usable.
    auto done = c.call();
    EXPECT_TRUE(done) << done.error().Message;
  }
}

TEST(ListToolkit, NestedCallsKeepTheirOwnInputsAndResults) {
  ListkitDriver k;
  k.Define("twice", {"x"}, {"output :x * 2"});
  // The inner map goes through the characters of each word: a and b give FALSE FALSE, 1 and 2 give
  // TRUE TRUE.
  EXPECT_EQ(k.Run("show map [map \"numberp ?] [ab 12]"), "[[FALSE FALSE] [TRUE TRUE]]");
  // For 12 the digits double to 2 and 4, sum 6; for 345 they double to 6, 8 and 10, sum 24. A
  // reduce or map that shared its inputs with the outer call would mix these up.
  EXPECT_EQ(k.Run("show map [reduce \"sum map \"twice ?] [12 345]"), "[6 24]");
  // The inner calls give ba and dc, and the outer reverse then swaps the two words.
  EXPECT_EQ(k.Run("show reverse map [reverse ?] [ab cd]"), "[dc ba]");
}

}  // namespace
}  // namespace gq::logo
