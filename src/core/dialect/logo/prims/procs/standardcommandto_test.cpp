/*
 * Drives the definition commands against a test driver whose host and console record what reaches
 * them. Most checks look at three things: the pending definition in the driver's Open state, the
 * record found by GetProc, and the ordered list of host events. The suppress flag and the define
 * counter are process-wide, so the tests that touch them restore the flag or compare with an
 * earlier count.
 */
#include "core/dialect/logo/prims/procs/standardcommandto.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/procs/standardcommandaddto.h"
#include "core/dialect/logo/prims/procs/standardcommandcopyto.h"
#include "core/dialect/logo/prims/procs/standardcommanddefine.h"
#include "core/dialect/logo/prims/procs/standardcommandend.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

// Writes every overridden host call down as a short string, so that one vector comparison checks
// both the calls and their order.
struct DefinitionHost : DriverHost {
  std::vector<std::string> events;
  void PublishWorkspace(LogoDriver&, bool save) override {
    events.push_back(save ? "publish-save" : "publish");
  }
  void PublishProc(LogoDriver&, const std::string& name, const std::string& turtle) override {
    events.push_back("proc " + turtle + ":" + name);
  }
  void SaveSpace(LogoDriver&) override { events.push_back("save"); }
  void SendUICommand(LogoDriver&, const std::string& c) override { events.push_back("ui " + c); }
  Status RegisterTrigger(LogoDriver&, const std::string& key, const std::string& name,
                         const std::string&, const types::LogoProcPtr& action,
                         const std::string& turtle, const types::TokenPtr&) override {
    // Includes the action's first argument, which end makes from the trigger's name; at(0) throws
    // if the action has none.
    events.push_back("trigger " + key + " " + turtle + ":" + name + " " + action->Arguments.at(0));
    return {};
  }
};

// Member order matters: host must exist before d, whose initializer copies it into the driver's
// services.
struct DefineFixture {
  std::shared_ptr<DefinitionHost> host = std::make_shared<DefinitionHost>();
  testsupport::TestDriver d{[this] {
    DriverServices s;
    s.Collector = std::make_shared<testsupport::ArityCollector>();
    s.Host = host;
    return s;
  }()};
  LogoDriver& dr = *d.d;
  // Remembers the last prompt, next to the output the base console captures.
  struct PromptConsole : testsupport::CapturingConsole {
    std::string prompt;
    void SetPrompt(const std::string& p) override { prompt = p; }
  } console;
  StandardCommandTO to;
  StandardCommandEND end;
  StandardCommandDEFINE define;
  StandardCommandADDTO addto;
  StandardCommandCOPYTO copyproc;

  // The commands set a prompt only when the driver has a console, so one is attached before any
  // test body runs.
  DefineFixture() { dr.ent = &console; }

  Result<int64_t> To(const std::string& rest) {
    return to.Execute(dr, nullptr, **dr.Parse(rest), "to");
  }
  // Types a whole definition: the head line, the body lines, then END.
  Result<int64_t> Type(const std::string& head, const std::vector<std::string>& body) {
    // A refused head returns at once, so the caller sees the error of to and not the silent
    // success of an end with nothing pending.
    if (auto r = To(head); !r) return r;
    // Stands in for the console's line entry by adding the text straight to the pending
    // statements.
    for (const auto& l : body) dr.Open.PendingProcStatements.push_back(l);
    return end.Execute(dr, nullptr, {}, "end");
  }
  Result<int64_t> Run(LegacyCommand& c, const std::string& args) {
    // The calling name is arbitrary, because define, addto and copyproc ignore that parameter.
    return c.Execute(dr, nullptr, **dr.Parse(args), "x");
  }
};

TEST(ProcedureDefinition, HeadsNamesAndInputs) {
  struct Case {
    std::string head;
    std::string error;  // empty: pending
    std::string name;
    std::vector<std::string> args;
  };
  // The refused numeric heads include "ee", while a lone "e" and "e2e2x" are accepted as names;
  // "Square" shows that to keeps the case as typed.
  const std::vector<Case> cases = {
      {"square :size", "", "square", {":size"}},
      {"foo :a 5 :b", "", "foo", {":a"}},
      {"e", "", "e", {}},
      {"e2e2x", "", "e2e2x", {}},
      {"Square", "", "Square", {}},
      {"12", "invalid plan name", "", {}},
      {"-3.5", "invalid plan name", "", {}},
      {"ee", "invalid plan name", "", {}},
      {"1e5", "invalid plan name", "", {}},
      {":x", "invalid plan name", "", {}},
      {"", "TO EXPECTS A PROCEDURE NAME", "", {}},
  };
  for (const auto& c : cases) {
    DefineFixture f;
    auto r = f.To(c.head);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.head;
      EXPECT_EQ(r.error().Message, c.error) << c.head;
      // The head is validated before anything is opened, so a refusal leaves no half-made
      // definition behind.
      EXPECT_TRUE(f.dr.Open.PendingProcName.empty()) << c.head;
      continue;
    }
    ASSERT_TRUE(r) << c.head << ": " << r.error().Message;
    EXPECT_EQ(f.dr.Open.PendingProcName, c.name);
    EXPECT_EQ(f.dr.Open.PendingProcArgs, c.args) << c.head;
    EXPECT_EQ(f.dr.Open.PendingProcTurtle, "verire");
    EXPECT_EQ(f.console.prompt, ">");
  }
}

TEST(ProcedureDefinition, EndFilesAnnouncesTidiesAndPublishes) {
  DefineFixture f;
  // The counter outlives a single test, so the check below is for a rise of one and not for a
  // fixed value.
  const int64_t defines = settings::DefinesCount.load();
  ASSERT_TRUE(f.Type("square :size", {"repeat 4 [fd :size rt 90]"}));
  EXPECT_EQ(f.console.out, "DEFINED square\r\n");
  // Found although the name was typed in lower case, so the lookup ignores case.
  auto p = GetProc(f.dr, "SQUARE");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Arguments, std::vector<std::string>{":size"});
  // One typed line comes back as four because end tidies a new procedure before filing it.
  EXPECT_EQ(p->RawDef,
            (std::vector<std::string>{"  repeat 4 [", "    fd :size ", "    rt 90 ", "  ]"}));
  // The publishing call with its flag set and the separate save are both expected, in this order.
  EXPECT_EQ(f.host->events, (std::vector<std::string>{"publish-save", "save"}));
  EXPECT_EQ(settings::DefinesCount.load(), defines + 1);
  EXPECT_TRUE(f.dr.Open.PendingProcName.empty());

  // Nothing pending: accepted silently.
  f.console.out.clear();
  ASSERT_TRUE(f.end.Execute(f.dr, nullptr, {}, "end"));
  EXPECT_TRUE(f.console.out.empty());
}

TEST(ProcedureDefinition, CommentsInATypedDefinitionAreKept) {
  DefineFixture f;
  // The bracket opened in the second line closes in the third, so the body balances only as a
  // whole. The filed lines must equal the typed ones, breaks and comments included.
  const std::vector<std::string> body = {"; draws a square", "repeat 4 [fd 10 ; one side",
                                         "rt 90]"};
  ASSERT_TRUE(f.Type("square", body));
  EXPECT_EQ(GetProc(f.dr, "square")->RawDef, body);
}

TEST(ProcedureDefinition, DotProceduresAreQuietAndFailuresEndTheDefinition) {
  DefineFixture f;
  const int64_t defines = settings::DefinesCount.load();
  ASSERT_TRUE(f.Type(".setup", {"fd 1 rt 2"}));
  EXPECT_TRUE(f.console.out.empty());
  // Announced nowhere, but saved like any other procedure.
  EXPECT_EQ(f.host->events, std::vector<std::string>{"save"});
  EXPECT_EQ(GetProc(f.dr, ".setup")->RawDef, std::vector<std::string>{"fd 1 rt 2"});  // not tidied
  EXPECT_EQ(settings::DefinesCount.load(), defines + 1);

  // The missing bracket makes the store fail, yet end still closes the definition through its
  // scope guard, so nothing stays pending and nothing is filed.
  auto bad = f.Type("f", {"print [a"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message, "proc 'f' has unbalanced brackets, near: print [a");
  EXPECT_TRUE(f.dr.Open.PendingProcName.empty());
  EXPECT_FALSE(GetProc(f.dr, "f"));

  // Suppressed, end neither announces, counts, publishes nor saves. Tidying depends on publishing,
  // so the body also stays a single line, but the procedure is filed all the same.
  settings::LogoSuppressDefines[0] = true;
  ASSERT_TRUE(f.Type("loaded", {"fd 1 rt 2"}));
  settings::LogoSuppressDefines[0] = false;
  EXPECT_TRUE(f.console.out.empty());
  EXPECT_EQ(GetProc(f.dr, "loaded")->RawDef.size(), 1u);
}

TEST(ProcedureDefinition, EndRegistersAPendingTriggerFirst) {
  DefineFixture f;
  f.dr.Open.PendingTriggerName = "onkey";
  f.dr.Open.PendingTriggerKey = "keyp";
  f.dr.Open.PendingTriggerTurtle = "verire";
  // An unbalanced body makes the action fail to build. Unlike a procedure, the trigger then stays
  // open, so the body can be replaced and end called again.
  f.dr.Open.PendingTriggerStatements = {"print [a"};
  EXPECT_FALSE(f.end.Execute(f.dr, nullptr, {}, "end"));
  EXPECT_EQ(f.dr.Open.PendingTriggerName, "onkey");  // still pending
  f.dr.Open.PendingTriggerStatements = {"fd 1"};
  ASSERT_TRUE(f.end.Execute(f.dr, nullptr, {}, "end"));
  EXPECT_EQ(f.console.out, "DEFINED TRIGGER verire:onkey\r\n");
  // Registration has to be the first event, ahead of publishing and saving; the trailing :onkey is
  // the action's one input.
  EXPECT_EQ(f.host->events.front(), "trigger keyp verire:onkey :onkey");
  EXPECT_TRUE(f.dr.Open.PendingTriggerName.empty());
}

TEST(ProcedureDefinition, DefineBuildsFromAList) {
  struct Case {
    std::string args;
    std::string error;
    std::vector<std::string> inputs, lines;
  };
  const std::vector<Case> cases = {
      {"sq [[n] [fd :n] [rt 90]]", "", {":n"}, {"fd :n", "rt 90"}},
      {"sq [[a :b] [fd :a]]", "", {":a", ":b"}, {"fd :a"}},
      {"sq word", "Expect LIST as input", {}, {}},
      {"sq [[n]]", "Not enough inputs in LIST", {}, {}},
      {"sq [n [fd 1]]", "Expect first element of LIST to be LIST", {}, {}},
      {"sq [[n] fd]", "Expect second element of LIST to be LIST", {}, {}},
      {"sq [[] [fd 1] x]", "", {}, {"fd 1", "x"}},
  };
  {
    DefineFixture f;  // a failed store still publishes
    auto inputs = *f.dr.Parse("sq [[] [fd 1]]");
    // The stray bracket is pushed in as a token after parsing. It passes define's own shape checks
    // and is turned down only by the store, which is the path wanted here.
    inputs->Content[1]->List->Push(types::NewToken(types::TokenType::IDENTIFIER, "]"));
    auto r = f.define.Execute(f.dr, nullptr, *inputs, "define");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "missing [");
    EXPECT_EQ(f.host->events, (std::vector<std::string>{"publish", "save"}));
  }
  for (const auto& c : cases) {
    DefineFixture f;
    auto r = f.Run(f.define, c.args);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << c.args;
      EXPECT_EQ(r.error().Message, c.error);
      // Shape errors return before the store, so unlike the failed store above they reach no host
      // call.
      EXPECT_TRUE(f.host->events.empty());
      continue;
    }
    EXPECT_EQ(f.host->events, (std::vector<std::string>{"publish", "save"})) << c.args;
    ASSERT_TRUE(r) << c.args << ": " << r.error().Message;
    auto p = GetProc(f.dr, "SQ");
    ASSERT_TRUE(p) << c.args;
    EXPECT_EQ(p->Arguments, c.inputs);
    EXPECT_EQ(p->RawDef, c.lines);
    EXPECT_TRUE(f.console.out.empty());
  }
}

TEST(ProcedureDefinition, AddtoReopensAndEndKeepsTheRecordsAttributes) {
  DefineFixture f;
  ASSERT_TRUE(f.Type("walk :n", {"fd :n"}));
  auto first = GetProc(f.dr, "walk");
  // Set directly on the filed record to find out whether redefining carries the attribute over.
  first->Buried = true;
  f.console.out.clear();
  ASSERT_TRUE(f.Run(f.addto, "WALK"));
  // Tidying filed the line as "  fd :n " with two leading spaces, and addto prints one more in
  // front, which makes three.
  EXPECT_EQ(f.console.out, "TO walk :n\r\n   fd :n \r\n");
  EXPECT_EQ(f.dr.Open.PendingProcName, "walk");
  f.dr.Open.PendingProcStatements.push_back("rt 90");
  ASSERT_TRUE(f.end.Execute(f.dr, nullptr, {}, "end"));
  auto second = GetProc(f.dr, "walk");
  // The reopened definition already held the first line, so one added line gives two.
  EXPECT_EQ(second->RawDef.size(), 2u);
  EXPECT_TRUE(second->Buried);
  EXPECT_EQ(second->SortOrder, first->SortOrder);

  f.console.out.clear();
  ASSERT_TRUE(f.Run(f.addto, "fresh"));
  // An unknown name has no inputs or lines, which leaves the space after the name at the end of
  // the head.
  EXPECT_EQ(f.console.out, "TO fresh \r\n");
  EXPECT_FALSE(f.Run(f.addto, "[a]"));
}

TEST(ProcedureDefinition, CopyprocNeedsTheTargetTurtle) {
  DefineFixture f;
  ASSERT_TRUE(f.Type("square", {"fd 1"}));
  // Defining square has already left events behind; they are dropped so that the last comparison
  // sees the copy alone.
  f.host->events.clear();
  auto missing = f.Run(f.copyproc, "square bob");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "TURTLE NOT FOUND");
  f.d.world->AddTurtle("bob");
  // The target is lower-cased before the lookup, so BOB reaches the turtle bob.
  ASSERT_TRUE(f.Run(f.copyproc, "square BOB"));
  auto copy = GetProcTurtleOnly(f.dr, "bob", "square");
  ASSERT_TRUE(copy);
  // The target must hold a record of its own with equal lines, not a second pointer to the source.
  EXPECT_NE(copy, GetProc(f.dr, "square"));
  EXPECT_EQ(copy->RawDef, GetProc(f.dr, "square")->RawDef);
  EXPECT_TRUE(copy->PVars);
  EXPECT_EQ(f.host->events, (std::vector<std::string>{"proc bob:square", "save"}));
  EXPECT_EQ(f.Run(f.copyproc, "nothing bob").error().Message, "I DON'T KNOW HOW TO nothing");
  EXPECT_EQ(f.Run(f.copyproc, "square").error().Message, "COPYTO EXPECTS 2 ARGUMENTS");
}

}  // namespace
}  // namespace gq::logo
