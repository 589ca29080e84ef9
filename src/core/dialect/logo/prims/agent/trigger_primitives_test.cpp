/*
 * Runs the trigger words through a driver with the full vocabulary and checks them by error text,
 * by printed output and by the objects in the registry. TriggerPrimFixture gives each test a
 * turtle named verire and a capturing console. Run returns a line's error, Value the printed
 * result of an expression, and Define plays a whole on ... end definition.
 */
#include "core/dialect/logo/prims/agent/trigger_primitives.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/settings/settings.h"
#include "files/testing/testutil.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using testsupport::TestDriver;
using utils::testing::WaitUntil;

struct TriggerPrimConsole : interfaces::StubInterpretable {
  std::mutex mu;
  // Output piles up until a test clears it, so a check for an exact text has to clear it first.
  std::string out, workDir;
  void PutStr(const std::string& text) override {
    std::lock_guard lock(mu);
    out += text;
  }
  std::string GetWorkDir() override { return workDir; }
  std::string Text() {
    std::lock_guard lock(mu);
    return out;
  }
};

// A driver with the whole vocabulary over fresh registries.
struct TriggerPrimFixture {
  // Declared before the driver, so it is destroyed after it: the driver holds a bare pointer to
  // this console.
  TriggerPrimConsole console;
  TestDriver t{Services()};
  TriggerPrimFixture() {
    SetTriggerRegistries(nullptr, nullptr);
    settings::SuppressHaltWarnings = false;
    d().ent = &console;
    d().SetTurtle("verire");
    (void)t.world->GetTurtleOrCreate("verire");
  }
  ~TriggerPrimFixture() {
    // Order matters: the coroutines are stopped and joined before the console is detached, so none
    // of them can still print through it, and the registries are replaced last.
    TRIGGERS()->ClearAllTriggers();
    StopAndJoinAllCoroutines(d());
    d().ent = nullptr;
    SetTriggerRegistries(nullptr, nullptr);
  }
  // Static because it is called to initialise t, before the constructor's body has run.
  static DriverServices Services() {
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.Collector = std::make_shared<StatementCollector>();
    s.Host = std::make_shared<WorkspaceHost>();
    return s;
  }
  LogoDriver& d() { return *t.d; }
  // The line's error text, or "" when it ran.
  std::string Run(const std::string& line) {
    d().Reset();
    d().HaltImmediate = false;
    auto r = d().RunCommandLines({line});
    return r ? "" : r.error().Message;
  }
  std::string Value(const std::string& expr) {
    d().Reset();
    // The value goes through a variable first, so an error in the expression is returned with a
    // leading "!" and cannot be taken for a result.
    auto r = d().RunCommandLines({"make \"out " + expr});
    if (!r) return "!" + r.error().Message;
    // Drops whatever evaluating the expression printed, so only the text of show is read back; its
    // line end is stripped below.
    console.out.clear();
    (void)d().RunCommandLines({"show :out"});
    std::string text = console.Text();
    console.out.clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // Defines a trigger as the console would: on, the body lines, end.
  std::string Define(const std::string& header, const std::vector<std::string>& body) {
    if (auto e = Run(header); !e.empty()) return e;
    // on with an unknown kind succeeds without opening anything, so that case needs its own
    // message.
    if (!OpenTriggerOf(d())) return "no definition open";
    // Body lines are put straight into the pending list instead of being run; end then closes the
    // definition over them.
    for (const auto& line : body) d().Open.PendingTriggerStatements.push_back(line);
    return Run("end");
  }
};

TEST(TriggerPrimitives, OnLowerCasesAndBeginsADefinitionOnlyForTheEightKinds) {
  TriggerPrimFixture p;
  ASSERT_EQ(p.Run("on \"Click \"Mouse \"Queue []"), "");
  auto open = OpenTriggerOf(p.d());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Name, "click");
  EXPECT_EQ(open->Key, "mouse");
  EXPECT_EQ(open->Queue, "queue");
  EXPECT_EQ(open->Turtle, "verire");
  // Without closing, the next check for no open definition would find this one.
  CloseTriggerDefinition(p.d());

  ASSERT_EQ(p.Run("on \"t \"tick \"queue []"), "");
  EXPECT_FALSE(OpenTriggerOf(p.d())) << "another kind starts nothing";

  ASSERT_EQ(p.Run("on \"m \"keyp \"Whenever [a]"), "");
  ASSERT_TRUE(OpenTriggerOf(p.d()));
  EXPECT_EQ(OpenTriggerOf(p.d())->Queue, "whenever") << "the mode word is carried as given";
  CloseTriggerDefinition(p.d());
}

TEST(TriggerPrimitives, DefinedTriggersAreListedTestedAndAskedAbout) {
  TriggerPrimFixture p;
  ASSERT_EQ(p.Define("on \"Click \"Mouse \"Queue []", {"fd 10"}), "");
  // The message names owner and trigger, the latter already in lower case.
  EXPECT_NE(p.console.Text().find("DEFINED TRIGGER verire:click"), std::string::npos);
  ASSERT_EQ(p.Define("on \"k \"keyp \"block [a b]", {"rt 90"}), "");
  EXPECT_EQ(p.Value("onp \"click"), "TRUE");
  EXPECT_EQ(p.Value("onp \"Click"), "FALSE") << "names compare exactly";
  const std::string ons = p.Value("ons");
  EXPECT_TRUE(ons == "[keyp [k] mouse [click]]" || ons == "[mouse [click] keyp [k]]") << ons;
  p.console.out.clear();
  ASSERT_EQ(p.Run("listons"), "");
  EXPECT_EQ(p.console.Text(), fmt::format("{:<16} {:<20}\r\n{:<16} {:<20}\r\n{:<16} {:<20}\r\n",
                                          "Type", "Name", "keyp", "k", "mouse", "click"));
  // Kind, mode, the argument list, then the single body line as a list.
  EXPECT_EQ(p.Value("texton \"k"), "[keyp block [a b] [rt 90]]");
  EXPECT_EQ(p.Value("texton \"none"), "!no such trigger");
}

// The questions answer FALSE, an empty list or nothing, and copyon and saveon quietly do nothing,
// but toggle and eraseon are errors.
TEST(TriggerPrimitives, QuestionsOfATurtleWithoutTriggers) {
  TriggerPrimFixture p;
  EXPECT_EQ(p.Value("onp \"k"), "FALSE");
  EXPECT_EQ(p.Value("ons"), "[]");
  EXPECT_EQ(p.Value("texton \"k"), "FALSE");
  p.console.out.clear();
  EXPECT_EQ(p.Run("listons"), "");
  EXPECT_EQ(p.console.Text(), "");
  EXPECT_EQ(p.Run("toggle \"k"), "no such trigger(s) ");
  EXPECT_EQ(p.Run("eraseon \"k"), "no such trigger(s) ");
  // verire serves as the target because it exists: the turtle check passes and the call gets as
  // far as the empty snapshot.
  EXPECT_EQ(p.Run("copyon \"k \"verire"), "") << "nothing to copy";
  EXPECT_EQ(p.Run("saveon \"k \"f"), "");
  EXPECT_EQ(p.Run("off"), "not in trigger") << "the bottom scope was started by no trigger";
}

TEST(TriggerPrimitives, ToggleEraseonAndTheTurtleSwitch) {
  TriggerPrimFixture p;
  ASSERT_EQ(p.Define("on \"k \"keyp \"queue []", {"fd 1"}), "");
  ASSERT_EQ(p.Define("on \"j \"mouse \"queue []", {"fd 1"}), "");
  // The pointer is kept for the whole test: it is the registry's own object, so its flags show
  // each change and can still be read after the erase.
  auto k = TRIGGERS()->GetTrigger("verire", "keyp", "k");
  ASSERT_TRUE(k);
  EXPECT_EQ(p.Run("toggle \"k"), "");
  EXPECT_TRUE(k->Disabled.load());
  EXPECT_EQ(p.Run("toggle \"k"), "");
  EXPECT_FALSE(k->Disabled.load()) << "twice is as before";
  // The turtle has other triggers, so the message names the one that is missing.
  EXPECT_EQ(p.Run("toggle \"nope"), "no such trigger nope");
  EXPECT_EQ(p.Run("triggers"), "");
  EXPECT_FALSE(k->Disabled.load());
  EXPECT_EQ(p.Run("notriggers"), "");
  // The turtle-wide switch shows in each trigger's own flag, the same one toggle flips.
  EXPECT_TRUE(k->Disabled.load());
  EXPECT_TRUE(TRIGGERS()->GetTrigger("verire", "mouse", "j")->Disabled.load());

  EXPECT_EQ(p.Run("eraseon \"k"), "");
  EXPECT_FALSE(TRIGGERS()->GetTrigger("verire", "keyp", "k"));
  EXPECT_TRUE(k->Destroyed.load()) << "the registry ends its wait";
  EXPECT_FALSE(k->Awaiting.load());
  // j is still there, so this is the error for a single name and not the one for a turtle without
  // triggers.
  EXPECT_EQ(p.Run("eraseon \"k"), "no such trigger k");
}

TEST(TriggerPrimitives, DefineonBuildsFromACopyOfTheList) {
  TriggerPrimFixture p;
  // Five items: kind, mode and arguments, then two body lines.
  ASSERT_EQ(p.Run("make \"spec [keyp queue [a] [forward 10] [right 90]]"), "");
  EXPECT_EQ(p.Run("defineon \"T :spec"), "");
  auto t = TRIGGERS()->GetTrigger("verire", "keyp", "t");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Mode, "queue");
  // Each line lost its brackets and gained two spaces of indent.
  EXPECT_EQ(t->Action->RawDef, (std::vector<std::string>{"  forward 10", "  right 90"}));
  ASSERT_TRUE(t->TriggerArgs && t->TriggerArgs->List);
  EXPECT_EQ(t->TriggerArgs->List->Content.size(), 1u);
  EXPECT_EQ(p.Value("count :spec"), "5") << "the caller's list keeps its items";

  // The executor gives an input error the primitive's usage line from help.
  EXPECT_EQ(p.Run("defineon \"u [keyp queue [a]]"), "defineon needs name instructions");
  // fd is the fourth item, so the count is enough and the check of each line is what refuses it.
  EXPECT_EQ(p.Run("defineon \"u [keyp queue [a] fd]"), "defineon: each line must be a list");
  EXPECT_FALSE(TRIGGERS()->GetTrigger("verire", "keyp", "u")) << "nothing is stored";
}

TEST(TriggerPrimitives, CopyonReplacesAndChecksTheTurtle) {
  TriggerPrimFixture p;
  ASSERT_EQ(p.Define("on \"k \"keyp \"queue []", {"fd 1"}), "");
  // k exists, so only the missing turtle can cause this error.
  EXPECT_EQ(p.Run("copyon \"k \"nobody"), "no such turtle nobody");
  p.t.world->AddTurtle("bob");
  EXPECT_EQ(p.Run("copyon \"zz \"bob"), "no such trigger zz");
  EXPECT_EQ(p.Run("copyon \"k \"bob"), "");
  // Held so that the second copy can be told apart: it must be a new object, and the replaced one
  // must be marked destroyed.
  auto first = TRIGGERS()->GetTrigger("bob", "keyp", "k");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Turtle, "bob");
  EXPECT_EQ(p.Run("copyon \"k \"bob"), "");
  EXPECT_NE(TRIGGERS()->GetTrigger("bob", "keyp", "k"), first);
  EXPECT_TRUE(first->Destroyed.load());
}

class TriggerSaveOn : public files::testsupport::UserAreaTest {};

TEST_F(TriggerSaveOn, WritesTheTextFormUnderTheWorkingFolder) {
  TriggerPrimFixture p;
  ASSERT_EQ(p.Define("on \"k \"keyp \"queue [a]", {"fd 1"}), "");
  Put("games/keep");
  struct Case {
    std::string work, file, written;
  };
  // In order: the extension is added, an extension already there is not doubled, the working
  // folder goes in front with its outer slashes trimmed, and a leading slash ignores that folder.
  for (const Case& c : {Case{"", "trig", "trig.lgo"},
                        {"", "two.lgo", "two.lgo"},
                        {"/games/", "three", "games/three.lgo"},
                        {"/games", "/four", "four.lgo"}}) {
    SCOPED_TRACE(c.file);
    p.console.workDir = c.work;
    ASSERT_EQ(p.Run("saveon \"k \"" + c.file), "");
    // The text is the same in all four cases, since only the path depends on the folder and the
    // file name.
    EXPECT_EQ(files::testsupport::Slurp(Guest(c.written)), "ON \"k \"keyp \"queue [a]\nfd 1\nEND");
  }
  // The path is acceptable and the turtle has a trigger, so the error comes from the unknown name.
  EXPECT_EQ(p.Run("saveon \"zz \"f"), "no such trigger");
}

}  // namespace
}  // namespace gq::logo
