#include "core/dialect/logo/prims/system/reset_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/settings.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"
#include "core/types/turtle.h"
#include "utils/testing/thread_checker.h"

namespace gq::logo {
namespace resetworld_test {

using namespace std::chrono_literals;

// The world's side of the reset, as a log of what was asked.
class ResetWorldLog : public testsupport::TurtleTestWorld {
 public:
  std::vector<std::string> log;
  bool settled = true;
  bool blocked = false;

  void BlockHatching(bool on) override {
    blocked = on;
    log.push_back(on ? "block" : "unblock");
  }
  void ResetAll(bool system) override { log.push_back(system ? "resetall system" : "resetall"); }
  void RestoreFrozen(const std::string& t) override { log.push_back("frozen " + t); }
  void ResetSpace(const std::string& space, bool system) override {
    log.push_back("resetspace " + space + (system ? " system" : ""));
  }
  void ResetModel(const std::string& t) override { log.push_back("model " + t); }
  bool Settled(bool) override { return settled; }
  void FinishReset() override { log.push_back("finish"); }
  void EraseTurtle(const std::string& t) override {
    log.push_back("erase " + t);
    TurtleTestWorld::EraseTurtle(t);
  }
  Status GetTurtleOrCreate(const std::string& t) override {
    log.push_back("make " + t);
    return TurtleTestWorld::GetTurtleOrCreate(t);
  }
  bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

// The full vocabulary over the logging world, with the workspace host.
struct ResetDriver {
  std::shared_ptr<ResetWorldLog> world = std::make_shared<ResetWorldLog>();
  std::shared_ptr<testsupport::PrintingRegistry> registry = std::make_shared<testsupport::PrintingRegistry>();
  LogoDriverPtr d;

  ResetDriver() {
    registry->inner = LanguageRegistry();
    for (const char* name : {"verire", "snappy", "libby"}) world->Add(name);
    DriverServices s;
    s.Registry = registry;
    s.World = world;
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SetTurtle("verire");
    settings::WindowDrawing = false;
  }
  ~ResetDriver() { settings::WindowDrawing = false; }

  std::shared_ptr<types::Turtle> T(const std::string& name) { return world->Lookup(name).Turtle; }
  void SetVar(const std::string& turtle, const std::string& value) {
    auto g = world->Globals(turtle);
    ASSERT_TRUE(g) << turtle;
    (void)g->Set("x", types::NewToken(types::TokenType::NUMBER, value));
  }
  bool HasVar(const std::string& turtle) {
    auto g = world->Globals(turtle);
    return g && !g->GetNames().empty();
  }
};

TEST(Reset, EveryKindReturnsWithoutAWindow) {
  for (const char* name : {"reset", "initialize", "resetspace"}) {
    ResetDriver r;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), name).has_value()) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << name;
  }
}

TEST(Reset, WaitsOnAStillWindowAreBounded) {
  ResetDriver r;
  settings::WindowDrawing = true;  // a window that never draws a frame
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, kResetFrameWait * 3);
  // A world that never settles holds initialize only until a halt.
  r.world->settled = false;
  r.d->HaltImmediate = true;
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
}

TEST(Reset, ClosingStepsRunLast) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  ASSERT_FALSE(r.world->log.empty());
  EXPECT_EQ(r.world->log.front(), "block");
  EXPECT_EQ(r.world->log.back(), "unblock");
  EXPECT_EQ(r.world->log[r.world->log.size() - 2], "finish");
  EXPECT_FALSE(r.world->blocked);
  EXPECT_FALSE(settings::ForceNoReuse.load());
}

TEST(Reset, DottedTurtlesAreErasedAndNotMadeAgain) {
  for (const char* name : {"reset", "initialize"}) {
    ResetDriver r;
    r.world->Add(".tmp");
    ASSERT_TRUE(RunReset(*r.d, r.T("verire"), name).has_value());
    EXPECT_TRUE(r.world->Has("erase .tmp")) << name;
    EXPECT_FALSE(r.world->Has("make .tmp")) << name;
    EXPECT_TRUE(r.world->Has("make verire")) << name;
  }
}

TEST(Reset, SystemTurtlesOnlyForASystemCaller) {
  ResetDriver r;
  auto sys = r.world->Add("systemx");
  sys->System = true;
  r.SetVar("verire", "1");
  r.SetVar("systemx", "2");
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  EXPECT_FALSE(r.HasVar("verire"));
  EXPECT_TRUE(r.HasVar("systemx")) << "an ordinary caller leaves system turtles alone";
  EXPECT_FALSE(r.world->Has("make systemx"));
  EXPECT_TRUE(r.world->Has("resetall"));

  r.world->log.clear();
  ASSERT_TRUE(RunReset(*r.d, sys, "reset").has_value());
  EXPECT_FALSE(r.HasVar("systemx"));
  EXPECT_TRUE(r.world->Has("make systemx"));
  EXPECT_TRUE(r.world->Has("resetall system"));
}

TEST(Reset, FrozenTracksComeBackOnlyAfterReset) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  EXPECT_TRUE(r.world->Has("frozen verire"));
  r.world->log.clear();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "initialize").has_value());
  EXPECT_FALSE(r.world->Has("frozen verire"));
  EXPECT_TRUE(r.world->Has("resetall system"));
}

TEST(Reset, ResetspaceWithoutACallerResetsHome) {
  ResetDriver r;
  ASSERT_TRUE(RunReset(*r.d, nullptr, "resetspace").has_value());
  EXPECT_TRUE(r.world->Has("resetspace home"));
  EXPECT_FALSE(r.world->Has("resetall"));
  EXPECT_FALSE(r.world->Has("finish")) << "resetspace has no closing step of its own";
}

TEST(Reset, AThousandTurtlesPauseOnce) {
  ResetDriver r;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "t" + std::to_string(i);
    r.world->Add(name);
    r.SetVar(name, "1");
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunReset(*r.d, r.T("verire"), "reset").has_value());
  // A pause per turtle would take 50 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s * utils::testing::kSlowdown);
  EXPECT_FALSE(r.HasVar("t0"));
  EXPECT_FALSE(r.HasVar("t999"));
}

TEST(Reset, ResetallRunsEveryStepWhateverOneAnswers) {
  ResetDriver r;
  std::vector<std::string> ran;
  for (const char* step : {"reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain"}) {
    auto it = r.d->CommandTable.find(step);
    ASSERT_NE(it, r.d->CommandTable.end()) << step;
    const std::string name = step;
    auto spec = std::make_shared<CommandSpec>(*it->second);
    spec->Handler = [&ran, name](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                                       const types::TokenList&) -> Result<types::TokenPtr> {
      ran.push_back(name);
      if (name == "resettext") return Fail("broken");
      return types::TokenPtr{};
    };
    r.d->CommandTable.Set(name, spec);
  }
  auto out = r.d->RunCommandLines({"resetall"});
  EXPECT_TRUE(out.has_value());
  EXPECT_EQ(ran, (std::vector<std::string>{"reset", "resettext", "cleartext", "clearallfrozen", "clearallterrain"}));
}

TEST(Reset, ThePrimitivesReachTheReset) {
  ResetDriver r;
  r.SetVar("libby", "1");
  ASSERT_TRUE(r.d->RunCommandLines({"reset"}).has_value());
  EXPECT_FALSE(r.HasVar("libby"));
  EXPECT_TRUE(r.world->Has("resetall"));
  r.world->log.clear();
  ASSERT_TRUE(r.d->RunCommandLines({"resetspace"}).has_value());
  EXPECT_TRUE(r.world->Has("resetspace home"));
}

}  // namespace resetworld_test
}  // namespace gq::logo
