#include "core/dialect/logo/exec/build_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/pending_call.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

class BuildTrackTest : public ::testing::Test {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
  void SetUp() override {
    PurgeTrackCache();
    w = std::make_unique<testsupport::BufferWorldDriver<>>();
    w->d->ent = nullptr;  // no screen: slot 0
  }
  void TearDown() override {
    w.reset();
    PurgeTrackCache();
    types::ClearModels();
    settings::LogoSuspendRender[0] = false;
  }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    return w->Run(line, as);
  }
  std::shared_ptr<types::Turtle> Scratch(const std::string& caller = "verire") {
    auto t = w->T(caller);
    return t ? t->PreModelTurtle.lock() : nullptr;
  }
  // The first command of the scratch turtle's track: every build gives it a new track, a cached
  // list leaves it alone. Runs of the line entry never purge, so they stand for one command line.
  // Callers keep the command, so that its address is not reused by a later one.
  types::TurtleCommandPtr LastBuild(const std::string& caller = "verire") {
    auto s = Scratch(caller);
    if (!s) return nullptr;
    std::lock_guard lock(s->tm);
    return s->Track.empty() ? nullptr : s->Track.front();
  }
  // The distances of the forward moves of a track.
  static std::vector<double> Moves(const types::TurtleTrack& track) {
    std::vector<double> out;
    for (const auto& c : track)
      if (c && c->Type == types::TURTLE_FD) out.push_back(c->FValue);
    return out;
  }
};

TEST_F(BuildTrackTest, PreModelsAreBuiltOncePerLineAndModelsEveryTime) {
  ASSERT_EQ(Run("setpremodel [fd 10 rt 90 fd 10]"), "");
  const types::TurtleCommandPtr first = LastBuild();
  ASSERT_TRUE(first);
  EXPECT_EQ(Moves(w->T("verire")->PreModel), (std::vector<double>{10, 10}));
  EXPECT_EQ(btcKey(w->T("verire")->PreModelCommands).Text, "[fd 10 rt 90 fd 10]");
  ASSERT_EQ(Run("setpremodel [fd 10 rt 90 fd 10]"), "");
  EXPECT_EQ(LastBuild(), first) << "built again within the line";
  PurgeTrackCache();
  ASSERT_EQ(Run("setpremodel [fd 10 rt 90 fd 10]"), "");
  const types::TurtleCommandPtr second = LastBuild();
  EXPECT_NE(second, first) << "the purge kept the list";
  // setmodel never reads the cache.
  ASSERT_EQ(Run("setmodel [fd 10 rt 90 fd 10]"), "");
  const types::TurtleCommandPtr third = LastBuild();
  EXPECT_NE(third, second);
  ASSERT_EQ(Run("setmodel [fd 10 rt 90 fd 10]"), "");
  EXPECT_NE(LastBuild(), third);
  auto model = w->T("verire")->TurtleDefinition;
  ASSERT_TRUE(model);
  EXPECT_EQ(model->Name.size(), 17u);
  EXPECT_EQ(model->Name[0], '_');
  EXPECT_EQ(Moves(model->Commands), (std::vector<double>{10, 10}));
  for (const std::string& listed : types::ListModels(false)) EXPECT_NE(listed[0], '_');
  const auto all = types::ListModels(true);
  EXPECT_NE(std::find(all.begin(), all.end(), types::LowerCase(model->Name)), all.end());
}

TEST_F(BuildTrackTest, TheSameListIsSharedBetweenCallersAndNeverChanged) {
  ASSERT_EQ(Run("newturtle \"bob"), "");
  ASSERT_EQ(Run("setpremodel [fd 10 rt 90 fd 10]"), "");
  ASSERT_EQ(Run("setpremodel [fd 10 rt 90 fd 10]", "bob"), "");
  EXPECT_FALSE(LastBuild("bob")) << "bob's list came from the cache";
  ASSERT_EQ(w->T("bob")->PreModel.size(), w->T("verire")->PreModel.size());
  EXPECT_EQ(w->T("bob")->PreModel[0], w->T("verire")->PreModel[0]);
  // A later build for verire gives its scratch turtle a new track; the kept list stays whole.
  const auto kept = w->T("bob")->PreModel;
  ASSERT_EQ(Run("setmodel [fd 99]"), "");
  EXPECT_EQ(Moves(kept), (std::vector<double>{10, 10}));
}

TEST_F(BuildTrackTest, ListsThatReadVariablesOrChanceAreNeverCached) {
  for (const std::string list : {"[repeat :n [fd 10 rt 90 fd 10]]", "[fd random 1 fd 10]"}) {
    PurgeTrackCache();
    ASSERT_EQ(Run("make \"n 1 setpremodel " + list), "") << list;
    const types::TurtleCommandPtr first = LastBuild();
    ASSERT_EQ(Run("setpremodel " + list), "") << list;
    EXPECT_NE(LastBuild(), first) << list;
    EXPECT_FALSE(btcKey(w->T("verire")->PreModelCommands).Cacheable) << list;
  }
  EXPECT_EQ(btcKey(nullptr).Text, "[]");
}

TEST_F(BuildTrackTest, ListsFindTheCallersProceduresAndAreNotSharedAcrossOwners) {
  ASSERT_EQ(Run("newturtle \"bob"), "");
  ASSERT_EQ(Run("define \"sq [[] [fd 10 rt 90]]"), "");
  ASSERT_EQ(Run("define \"sq [[] [fd 20 rt 90]]", "bob"), "");
  ASSERT_EQ(Run("setpremodel [sq sq]"), "");
  EXPECT_EQ(Moves(w->T("verire")->PreModel), (std::vector<double>{10, 10}));
  // Same text, another owner's procedure, same command line.
  ASSERT_EQ(Run("setpremodel [sq sq]", "bob"), "");
  EXPECT_EQ(Moves(w->T("bob")->PreModel), (std::vector<double>{20, 20}));
  // The scratch turtles keep no procedures once the builds are over.
  for (const char* caller : {"verire", "bob"}) {
    auto s = Scratch(caller);
    ASSERT_TRUE(s) << caller;
    EXPECT_TRUE(s->Stealth);
    EXPECT_EQ(s->Name.size(), 34u);
    std::shared_lock lock(*w->d->Family->procMutex);
    EXPECT_FALSE(w->d->Family->Procs->contains(types::LowerCase(s->Name))) << caller;
  }
}

TEST_F(BuildTrackTest, AFailedListIsAnErrorAndPutsTheDriverBack) {
  struct Case {
    std::string line, error;
  };
  for (const Case& c : std::vector<Case>{
           // Nothing recorded before the failure: still the failure, no empty model.
           {"setmodel [norender fd :nosuch]", "nosuch"},
           {"setmodel [fd 5 norender fd :nosuch]", "nosuch"},
           {"setpremodel [norender fd 5 fd :nosuch]", "nosuch"},
       }) {
    const auto before = w->T("verire")->TurtleDefinition;
    const std::string got = Run(c.line);
    EXPECT_NE(got.find(c.error), std::string::npos) << c.line << " gave " << got;
    EXPECT_EQ(w->T("verire")->TurtleDefinition, before) << c.line;
    EXPECT_EQ(w->d->GetTurtle(), "verire") << c.line;
    EXPECT_EQ(w->d->turtleId, "verire") << c.line;
    EXPECT_FALSE(settings::LogoSuspendRender[0].load()) << c.line;
  }
  EXPECT_TRUE(w->T("verire")->PreModel.empty());
  // A list that records nothing and fails nowhere is an empty model.
  ASSERT_EQ(Run("setmodel [make \"x 1]"), "");
  EXPECT_TRUE(w->T("verire")->TurtleDefinition->Commands.empty());
}

TEST_F(BuildTrackTest, NoWorldIsAnError) {
  auto verire = w->T("verire");
  auto kept = types::VBuffer();
  types::SetVBuffer(nullptr);
  auto built = BuildTrack(*w->d, *verire, w->d->Parse("fd 10").value(), true);
  types::SetVBuffer(kept);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().Message, "no world");
}

// A tracked primitive that throws leaves no context behind pointing at its freed inputs: the
// next command the thread records must not read them.
TEST_F(BuildTrackTest, TrackedCallThatThrowsLeavesNoContext) {
  auto spec = std::make_shared<CommandSpec>();
  spec->Name = "boomfd";
  spec->Tracked = true;
  spec->RightArgs = {CatAny};
  spec->Handler = [](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                     const types::TokenList&) -> Result<types::TokenPtr> {
    throw std::runtime_error("boom");
  };
  w->d->CommandTable.Set("boomfd", spec);
  w->d->Reset();
  try {
    (void)w->d->RunCommandLines({"boomfd (word \"a \"b)"});
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(types::ThreadPendingContext("verire"), nullptr);
}

}  // namespace
}  // namespace gq::logo
