/*
 * Checks where the Logo driver finds and writes variables, by pushing scopes by hand and then
 * asking for a name. A fixture builds a driver with a command-line scope and a second turtle; the
 * tests open procedure and block scopes on it without running any procedure body. Two tests are
 * tables of cases, in which a setup function brings the driver into some state and a shared loop
 * checks the result. The others walk through one longer story, where later checks depend on the
 * state left by earlier steps. Shared variables live outside the driver, so the fixture clears
 * them before use.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace variables_test {

using testsupport::MakeProc;
using testsupport::TestDriver;
using types::NewToken;
using types::TokenType;

types::TokenPtr Word(const std::string& text) { return NewToken(TokenType::IDENTIFIER, text); }

// Turns a lookup into a plain string, so that a missing variable can stand in a table of expected
// results. A missing value reads as "none", so no test should store that word as a value.
std::string Seen(LogoDriver& d, const std::string& name) {
  auto found = d.GetVar(name);
  return found.Value ? found.Value->Content : "none";
}

// Member order matters: d refers into t, and a and b are made with d, so t must be declared first
// and d before the procedures.
struct World {
  TestDriver t;
  LogoDriver& d = *t.d;
  types::LogoProcPtr a = MakeProc(d, "a", {}, {{"b"}});
  types::LogoProcPtr b = MakeProc(d, "b", {}, {{"fd 1"}});

  World() {
    // Shared variables are not held by the driver, so without this an "x" shared by one case could
    // turn up in a later case that expects "none".
    ResetSharedVars();
    t.world->AddTurtle("other");
    // The bottom scope, standing for the command line; the calls and blocks of the tests are
    // stacked on it.
    EXPECT_TRUE(d.CreateCommandScope({"a"}));
  }
  // Opens the procedure's scope with no arguments and leaves it open, so what follows in a test
  // happens as if inside the procedure.
  void Call(const types::LogoProcPtr& p) { EXPECT_TRUE(d.CreateProcScope(p, nullptr)); }
  void Block() { EXPECT_TRUE(d.CreateRepeatBlockScope(1, *d.Parse("fd 1"))); }
};

TEST(LogoVariables, VisibilityFollowsScopeProcedureTurtleShared) {
  struct Case {
    std::string what;
    std::function<void(World&)> act;
    std::string name;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a variable made at the command line is a global of the turtle",
       [](World& w) { w.d.SetVar("x", Word("1"), false); }, "x", "1"},
      {"another turtle does not see it",
       [](World& w) {
         // With false this is an ordinary assignment, which updates a variable it can find and
         // otherwise makes a global; the cases pass true when they want the global itself.
         w.d.SetVar("x", Word("1"), false);
         w.d.SetTurtle("other");
       },
       "x", "none"},
      {"a shared variable is seen by every turtle",
       [](World& w) {
         w.d.SetVarShared("x", Word("s"));
         w.d.SetTurtle("other");
       },
       "x", "s"},
      {"a global hides the shared variable",
       [](World& w) {
         w.d.SetVarShared("x", Word("s"));
         w.d.SetVar("x", Word("g"), true);
       },
       "x", "g"},
      {"a procedure does not see its caller's locals",
       [](World& w) {
         w.Call(w.a);
         w.d.SetVarLocal("x", Word("local"));
         w.Call(w.b);
       },
       "x", "none"},
      {"it sees the turtle's global instead",
       [](World& w) {
         w.d.SetVar("x", Word("g"), true);
         w.Call(w.a);
         // Both values exist now, "g" as the global and "local" in the caller; from inside b the
         // lookup must pass over the caller and give "g".
         w.d.SetVarLocal("x", Word("local"));
         w.Call(w.b);
       },
       "x", "g"},
      {"a procedure sees its own locals from inside its blocks",
       [](World& w) {
         w.Call(w.a);
         w.d.SetVarLocal("x", Word("local"));
         w.Block();
       },
       "x", "local"},
      {"scopes between the current one and the procedure's are not searched",
       [](World& w) {
         w.Call(w.a);
         w.Block();
         // The variable belongs to the first block. After the second block opens, the lookup tries
         // that block and then the procedure, so "y" is in neither and reads "none".
         w.d.SetVarScope("y", Word("outer block"));
         w.Block();
       },
       "y", "none"},
      {"a procedure sees its own locals from blocks nested in its blocks",
       [](World& w) {
         w.Call(w.a);
         w.d.SetVarLocal("x", Word("local"));
         w.Block();
         w.Block();
         w.Block();
       },
       "x", "local"},
      {"blocks of a called procedure do not see its caller's locals",
       [](World& w) {
         w.Call(w.a);
         w.d.SetVarLocal("x", Word("local"));
         w.Block();
         w.Call(w.b);
         w.Block();
         w.Block();
       },
       "x", "none"},
      {"blocks nested at the command line see the turtle's globals",
       [](World& w) {
         w.d.SetVar("x", Word("g"), true);
         w.Block();
         w.Block();
         w.Block();
       },
       "x", "g"},
      {"the current block's own variable is found",
       [](World& w) {
         w.Call(w.a);
         w.Block();
         w.d.SetVarScope("y", Word("block"));
       },
       "y", "block"},
      {"an undeclared variable set in a procedure becomes a global",
       [](World& w) {
         w.Call(w.a);
         w.d.SetVar("z", Word("made"), false);
         // Closing the procedure's scope shows that the value was not kept there: "z" is still
         // found from the command line.
         EXPECT_TRUE(w.d.DestroyScope());
       },
       "z", "made"},
      {"a set finds and writes a procedure's argument",
       [](World& w) {
         auto p = MakeProc(w.d, "p", {"n"}, {{"fd :n"}});
         EXPECT_TRUE(w.d.CreateProcScope(p, *w.d.Parse("1")));
         w.d.SetVar("n", Word("2"), false);
         // Without this check, a new global "n" holding 2 could be mistaken for a changed
         // argument.
         EXPECT_FALSE(w.d.HasGlobal("n"));
       },
       "n", "2"},
      {"names match with colons, quotes and any letter case",
       [](World& w) { w.d.SetVar("::Size", Word("5"), false); }, "\"SIZE", "5"},
      {"a pointer variable reads through to its table",
       [](World& w) {
         auto target = types::NewLogoVarTable();
         EXPECT_TRUE(target->Set("v", Word("far")));
         auto pointer = NewToken(TokenType::VARPOINTER, "v");
         // The token's text names the entry to read and the table reference says where, so "v"
         // here leads to the "v" in target.
         pointer->SetTableRef(target);
         // Stores the pointer itself as the global; the ordinary assignment after it then goes
         // through the pointer and changes "far" to "written" in target.
         w.d.SetVar("v", pointer, true);
         w.d.SetVar("v", Word("written"), false);
         EXPECT_EQ((*target->Get("v"))->Content, "written");
       },
       "v", "written"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, since the cases leave their scopes open and their variables
    // set.
    World w;
    c.act(w);
    EXPECT_EQ(Seen(w.d, c.name), c.want) << c.what;
  }
}

// The turtle's globals are asked for by name as the current turtle changes back and forth; each
// answer is that turtle's own.
TEST(LogoVariables, EachTurtleSeesItsOwnGlobalsAsTurtlesAlternate) {
  World w;
  // The lookups start from a block rather than directly from the command-line scope, so the
  // globals are reached from a nested scope.
  w.Block();
  const std::string me = w.d.GetTurtle();
  w.d.SetVar("x", Word("mine"), false);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Seen(w.d, "x"), "mine") << round;
    w.d.SetTurtle("other");
    EXPECT_EQ(Seen(w.d, "x"), "none") << round;
    w.d.SetVar("y", Word("theirs"), false);
    w.d.SetTurtle(me);
    EXPECT_EQ(Seen(w.d, "y"), "none") << round;
  }
  w.d.SetTurtle("other");
  EXPECT_EQ(Seen(w.d, "y"), "theirs");
}

// An assignment's one-access store: where GetVar finds the name, only over a plain value, and
// never anywhere else.
TEST(LogoVariables, ReplaceWritesWhereTheLookUpFindsTheName) {
  auto pointer = [](const types::LogoVarTablePtr& target) {
    auto p = NewToken(TokenType::VARPOINTER, "x");
    p->SetTableRef(target);
    return p;
  };
  struct Case {
    std::string what;
    std::function<void(World&)> setup;
    // The result expected from ReplaceVar: true if it wrote the value, false if it left everything
    // as it was.
    bool stored;
    std::string seen;  // what GetVar gives afterwards
  };
  const std::vector<Case> cases = {
      {"a global", [](World& w) { w.d.SetVar("x", Word("g"), true); }, true, "new"},
      {"a local hides the global",
       [](World& w) {
         w.d.SetVar("x", Word("g"), true);
         w.Call(w.a);
         w.d.SetVarLocal("x", Word("l"));
       },
       true, "new"},
      {"a block's own variable",
       [](World& w) {
         w.Call(w.a);
         w.Block();
         w.d.SetVarScope("x", Word("b"));
       },
       true, "new"},
      {"a private of the procedure",
       [](World& w) {
         w.Call(w.a);
         w.d.SetProcPrivateVar("x", Word("p"), false);
       },
       true, "new"},
      {"a shared variable", [](World& w) { w.d.SetVarShared("x", Word("s")); }, true, "new"},
      {"a name held nowhere", [](World&) {}, false, "none"},
      {"a pointer is left to the full assignment",
       [&](World& w) {
         auto target = types::NewLogoVarTable();
         EXPECT_TRUE(target->Set("x", Word("far")));
         // ReplaceVar must refuse here, and the lookup still follows the pointer and gives "far".
         w.d.SetVar("x", pointer(target), true);
       },
       false, "far"},
  };
  for (const auto& c : cases) {
    World w;
    c.setup(w);
    const bool hadGlobal = w.d.HasGlobal("x");
    // Read straight from the world's table, because a lookup through the driver would give the
    // local that hides the global. The turtle named here has to be the driver's current one.
    const std::string globalBefore =
        hadGlobal ? w.t.world->Globals("verire")->Entry("x")->Content : "";
    EXPECT_EQ(w.d.ReplaceVar(types::VarKey(":X"), Word("new")), c.stored) << c.what;
    EXPECT_EQ(Seen(w.d, "x"), c.seen) << c.what;
    EXPECT_EQ(w.d.HasGlobal("x"), hadGlobal) << c.what << ": no global made";
    // The case text takes part in the logic: in "a global" the global itself is replaced, so it is
    // left out. The check applies to the local that hides a global, where "g" must remain while
    // the lookup gives "new".
    if (hadGlobal && c.stored && c.what != "a global") {
      EXPECT_EQ(w.t.world->Globals("verire")->Entry("x")->Content, globalBefore)
          << c.what << ": the hidden global kept";
    }
  }
}

TEST(LogoVariables, PrivateValuesOutliveTheCall) {
  World w;
  w.Call(w.a);
  // The value goes from 1 to 2 by assignment, is out of sight once the call ends, and is 2 again
  // in the next call of the same procedure.
  w.d.SetProcPrivateVar("count", Word("1"), true);
  EXPECT_TRUE(w.d.HasPrivate("count"));
  w.d.SetVar("count", Word("2"), false);  // found in the private table and updated there
  ASSERT_TRUE(w.d.DestroyScope());
  EXPECT_EQ(Seen(w.d, "count"), "none");
  w.Call(w.a);
  EXPECT_EQ(Seen(w.d, "count"), "2");
  w.d.SetProcPrivateVar("count", Word("1"), true);  // declaring again does not reset it
  EXPECT_EQ(Seen(w.d, "count"), "2");
  // Outside a real procedure there is nowhere to keep it.
  World top;
  top.d.SetProcPrivateVar("p", Word("1"), false);
  EXPECT_EQ(Seen(top.d, "p"), "none");
}

TEST(LogoVariables, ConditionalScopeVariablesAndLocalsAtTheCommandLine) {
  World w;
  w.d.SetVarScope("c", Word("top"));  // at the command line: a global
  EXPECT_TRUE(w.d.HasGlobal("c"));
  EXPECT_EQ(w.d.GetVarScope("c")->Content, "top");
  w.d.SetVarLocal("l", Word("1"));  // no real procedure: a global too
  EXPECT_TRUE(w.d.HasGlobal("l"));
  EXPECT_FALSE(w.d.HasLocal("l"));
  w.Call(w.a);
  w.d.SetVarLocal("l", Word("2"));
  EXPECT_TRUE(w.d.HasLocal("l"));
  // Only "l" is listed: "c" was set at the command line and is a global, not a local of this call.
  EXPECT_EQ(w.d.GetLocalVars()->GetNames(), std::vector<std::string>{"l"});
}

TEST(LogoVariables, NamespacesSwitchAndAreRestored) {
  World w;
  EXPECT_EQ(w.d.GetNamespace(), "default");
  w.d.SetVar("a", Word("1"), true);
  w.d.SetNamespace("smith");
  EXPECT_EQ(w.d.GetNamespace(), "smith");
  EXPECT_TRUE(w.d.GetVarNames().empty());
  w.d.SetVar("b", Word("2"), true);
  EXPECT_EQ(w.d.GetVarNames(), std::vector<std::string>{"b"});
  w.d.SetNamespace("default");

  ASSERT_TRUE(w.d.SetNamespaceVar("jones", "c", Word("3")));
  EXPECT_EQ(w.d.GetNamespace(), "default");
  EXPECT_EQ(w.d.GetNamespaceVar("jones", "c")->Content, "3");
  // "a" exists in the default namespace, so a null here shows that a namespace does not fall back
  // to it.
  EXPECT_EQ(w.d.GetNamespaceVar("jones", "a"), nullptr);
  EXPECT_EQ(w.d.GetNamespace(), "default");

  // A failing write switches back all the same: a pointer that leads to its own table.
  auto self = types::NewLogoVarTable();
  auto loop = NewToken(TokenType::VARPOINTER, "p");
  loop->SetTableRef(self);
  // The entry "p" of this table is a pointer to "p" in the same table, so following it never
  // arrives at a plain value.
  ASSERT_TRUE(self->Set("p", loop));
  w.d.SetVar("p", loop, true);
  w.d.SetNamespace("default");
  auto globals = w.t.world->Globals("verire");
  // Plants the looping pointer in the other namespace directly through the table, then switches
  // back, so that the check below sees only the switching done by SetNamespaceVar.
  globals->SetNamespace("loops");
  ASSERT_TRUE(globals->Set("p", loop));
  globals->SetNamespace("default");
  EXPECT_FALSE(w.d.SetNamespaceVar("loops", "p", Word("x")));
  EXPECT_EQ(w.d.GetNamespace(), "default");
  self->Erase("p");  // the loop holds its own table

  // No turtle of this name was added, so there are no globals to switch or write, and the write
  // reports failure.
  w.d.SetTurtle("ghost");
  EXPECT_EQ(w.d.GetNamespace(), "");
  EXPECT_FALSE(w.d.SetNamespaceVar("x", "y", Word("1")));
}

TEST(LogoVariables, FlattenedViewsLayerProcedureOverGlobals) {
  World w;
  w.d.SetVar("g", Word("global"), true);
  w.d.SetVar("both", Word("global"), true);
  auto t = types::NewToken(TokenType::TABLE, "");
  w.d.SetVar("grid", t, true);
  w.Call(w.a);
  w.d.SetVarLocal("both", Word("local"));
  auto flat = w.d.GetFlattenedVars();
  EXPECT_EQ((*flat->Get("both"))->Content, "local");
  EXPECT_EQ((*flat->Get("g"))->Content, "global");
  // "both" is held as a local and as a global but is listed once.
  EXPECT_EQ(w.d.GetVarNames(), (std::vector<std::string>{"both", "g", "grid"}));
  EXPECT_EQ(w.d.GetTableNames(), std::vector<std::string>{"grid"});
  // An inherited driver can be seeded with them.
  auto child = NewLogoDriverInherit(w.t.d, true, true, nullptr);
  // The child receives the procedure's local only; the globals "g" and "grid" are not copied into
  // its inherited scope.
  EXPECT_EQ(child->InheritedScope->GetNames(), std::vector<std::string>{"both"});
}

}  // namespace variables_test
}  // namespace gq::logo
