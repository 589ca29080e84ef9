#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/compiled_expr.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/statement_memo.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

// A driver with every built primitive.
struct PropDriver {
  testsupport::TestDriver t{[] {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    return s;
  }()};
  testsupport::CapturingConsole console;

  PropDriver() { t->ent = &console; }
  LogoDriver& d() { return *t.d; }

  std::string Run(const std::string& line) {
    d().Reset();
    auto r = d().RunCommandLines({line});
    return r ? "" : "!" + r.error().Message;
  }
  // What the line printed, lines "; "-joined, then "!" and the error.
  std::string Printed(const std::string& line) {
    console.out.clear();
    std::string s, error = Run(line);
    for (size_t from = 0; from < console.out.size();) {
      size_t end = console.out.find("\r\n", from);
      if (end == std::string::npos) end = console.out.size();
      s += (s.empty() ? "" : "; ") + console.out.substr(from, end - from);
      from = end + 2;
    }
    return s + error;
  }
  // The stream's values as print shows them, or "!" and the error.
  std::string Solve(const types::TokenList& stream) {
    types::TokenList values;
    auto r = d().SolveStreamInto(stream, false, values);
    if (!r) return "!" + r.error().Message;
    return testsupport::ExecJoin(values);
  }
  bool Compiled(const types::TokenList& stream) {
    const StatementMemo* memo = StatementMemo::Peek(d(), stream);
    const CompiledExpr* form = memo ? memo->Compiled(d(), false) : nullptr;
    return form && form->Usable();
  }
};

// Property-list reads kept as compiled steps give, run after run, what a fresh reading gives:
// each stream is solved again after every change of the lists (short lists searched, long ones
// read through their index), and its first solving walks it.
TEST(PropertyLists, CompiledReadsFollowEveryChange) {
  PropDriver p;
  const std::vector<std::string> streams = {
      "gprop \"s \"B",      "gprop \"t word \"name 1 + 6",
      "gprop \"T \"NAME40", "count plist \"t",
      "plist \"s",          "gprop \"none \"a",
  };
  struct Step {
    std::string line;
    std::vector<std::string> want;  // one for each stream
  };
  const std::vector<Step> steps = {
      {"pprop \"s \"a 1 pprop \"s \"b [x y] repeat 40 [pprop \"t word \"Name repcount repcount]",
       {"x y", "7", "40", "80", "a 1 b [x y]", ""}},
      {"pprop \"s \"B 2 pprop \"t \"NAME7 77", {"2", "77", "40", "80", "a 1 b 2", ""}},
      {"remprop \"s \"b remprop \"t \"name7 remprop \"t \"name1", {"", "", "40", "76", "a 1", ""}},
      {"pprop \"t \"name7 -0 pprop \"s \"b 010 pprop \"s \"c 1e3",
       {"010", "-0", "40", "78", "a 1 b 010 c 1e3", ""}},
      {"remprop \"t \"name40 pprop \"none \"A \"x",
       {"010", "-0", "", "76", "a 1 b 010 c 1e3", "x"}},
      {"erprops", {"", "", "", "0", "", ""}},
  };
  std::vector<types::TokenListPtr> parsed;
  for (const auto& s : streams) parsed.push_back(*p.d().Parse(s));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    ASSERT_EQ(p.Run(step.line), "");
    for (size_t i = 0; i < streams.size(); ++i) {
      SCOPED_TRACE(streams[i]);
      for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(p.Solve(*parsed[i]), step.want[i]);
    }
  }
  for (size_t i = 0; i < streams.size(); ++i) EXPECT_TRUE(p.Compiled(*parsed[i])) << streams[i];
}

// A compiled read follows the current turtle: each turtle reads its own lists through one form.
TEST(PropertyLists, CompiledReadsFollowTheCurrentTurtle) {
  PropDriver p;
  p.t.world->AddTurtle("other");
  ASSERT_EQ(p.Run("pprop \"t \"a 1"), "");
  p.d().SetTurtle("other");
  ASSERT_EQ(p.Run("pprop \"t \"a 2"), "");
  const auto stream = *p.d().Parse("gprop \"t \"a");
  for (int round = 0; round < 3; ++round) {
    p.d().SetTurtle("verire");
    EXPECT_EQ(p.Solve(*stream), "1");
    p.d().SetTurtle("other");
    EXPECT_EQ(p.Solve(*stream), "2");
  }
  EXPECT_TRUE(p.Compiled(*stream));
}

// The same reads inside a loop body, which runs its compiled statements from its second round on:
// every round sees the change the round before made.
TEST(PropertyLists, LoopReadsSeeTheLastRoundsChange) {
  PropDriver p;
  ASSERT_EQ(p.Run("repeat 40 [pprop \"t repcount repcount] make \"got []"), "");
  ASSERT_EQ(p.Run("repeat 4 [make \"got lput gprop \"t 1 + repcount :got pprop \"t 2 + repcount "
                  "\"x remprop \"t 3 make \"got lput count plist \"t :got]"),
            "");
  ASSERT_EQ(p.Run("show :got"), "");
  EXPECT_EQ(p.console.out, "[2 78 [] 78 x 78 x 78]\r\n");
  // An error met on a later round, by the step after the read, is the one a fresh line gives.
  ASSERT_EQ(p.Run("pprop \"t 5 \"abc"), "");
  const std::string fresh = p.Run("make \"got 1 + gprop \"t 5");
  EXPECT_NE(fresh.find("abc"), std::string::npos) << fresh;
  ASSERT_EQ(p.Run("pprop \"t 5 5"), "");
  EXPECT_EQ(p.Run("repeat 3 [if repcount = 3 [pprop \"t 5 \"abc] make \"got 1 + gprop \"t 5]"),
            fresh);
}

// Puts on a long list find the name through the list's index, in any case: a name put again
// changes its value where it stands, a name taken out and put again goes behind, and a copy taken
// before keeps what it had.
TEST(PropertyLists, PutsOnALongListFindTheNameAlreadyThere) {
  PropDriver p;
  ASSERT_EQ(p.Run("repeat 40 [pprop \"t word \"k repcount repcount]"), "");
  struct Case {
    std::string line, want;
  };
  const std::vector<Case> cases = {
      {"pprop \"t \"K7 70 print count plist \"t print item 14 plist \"t", "80; 70"},
      {"remprop \"t \"k1 pprop \"t \"k1 1 print count plist \"t print item 79 plist \"t", "80; k1"},
      {"make \"copy plist \"t pprop \"t \"k2 22 print item 2 :copy print gprop \"t \"k2", "2; 22"},
      {"repeat 40 [pprop \"t word \"K repcount 0] print count plist \"t print gprop \"t \"k40",
       "80; 0"},
      {"pprop \"t \"k41 41 print count plist \"t print last plist \"t", "82; 41"},
      {"print count :copy print item 80 :copy", "80; 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.Printed(c.line), c.want) << c.line;
}

// A put keeps its own copies of what it stores: a value changed in place afterwards, through the
// variable it came from, stays as it was put; a name keeps the spelling of its first put, and
// numbers keep their written forms, whether the inputs come as three or in parentheses.
TEST(PropertyLists, PutsKeepWhatTheyWereGiven) {
  PropDriver p;
  struct Case {
    std::string line, want;
  };
  const std::vector<Case> cases = {
      {"make \"v [1 2 3] pprop \"t \"p :v setitem 1 \"v 9 show :v show gprop \"t \"p",
       "[9 2 3]; [1 2 3]"},
      {"make \"w [4 5] pprop \"t \"p :w pprop \"t \"q :w setitem 2 \"w 0 show plist \"t",
       "[p [4 5] q [4 5]]"},
      {"pprop \"t \"Q \"x pprop \"t \"q \"y show plist \"t print gprop \"t \"Q",
       "[p [4 5] q y]; y"},
      {"pprop \"t 1.50 2.50 show plist \"t print gprop \"t 1.50", "[p [4 5] q y 1.50 2.50]; 2.5"},
      {"(pprop \"t \"r 7) show gprop \"t \"r", "7"},
      {"(pprop \"t \"r)", "!not enough inputs to pprop"},
      {"(pprop \"t \"r 1 2)", "!I NEED 3 VALUES"},
      {"remprop \"t \"q show plist \"t", "[p [4 5] 1.50 2.50 r 7]"},
      {"make \"n 5 pprop \"t \"n :n make \"n :n + 1 pprop \"t \"m :n * 2 make \"n :n - 1 "
       "print gprop \"t \"n print gprop \"t \"m print :n",
       "5; 12; 5"},
      {"repeat 3 [pprop \"t \"k repcount + 0.5] print gprop \"t \"k", "3.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.Printed(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace gq::logo
