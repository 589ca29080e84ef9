// The halt: the order of its steps against recording fakes, and what it leaves behind.

#include "core/dialect/logo/workspace/halt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

using Steps = std::vector<std::string>;

struct PromptConsole : testsupport::CapturingConsole {
  std::vector<std::string>* steps = nullptr;
  void SetNeedsPrompt(bool on) override { steps->push_back(on ? "prompt" : "noprompt"); }
};

struct Recorder : WorkspaceServices {
  Steps steps;
  LogoDriver* main = nullptr;
  void PauseContState(bool on) override { steps.push_back(on ? "pause on" : "pause off"); }
  void SetBlockHatchesFor(const std::string& who, bool block) override {
    steps.push_back((block ? "block " : "unblock ") + who);
  }
  void DisableAllTriggers(LogoDriver&) override { steps.push_back("triggers off"); }
  void ClearHatchlingManagers() override { steps.push_back("drop managers"); }
  void StopAllBales(bool system) override { steps.push_back(system ? "bales+sys" : "bales"); }
  void StopAudio() override { steps.push_back("audio"); }
  void StopMusic() override { steps.push_back("music"); }
  void StopAllHatchlings(bool system) override {
    steps.push_back(system ? "hatchlings+sys" : "hatchlings");
  }
  void HaltAllCoroutines(LogoDriver&) override {
    steps.push_back(std::string("coroutines") + (main && main->HaltImmediate ? " (halting)" : ""));
  }
  void RenderTurtles(bool camera) override {
    steps.push_back(camera ? "render camera" : "render all");
  }
  // Settled once this many polls have answered no; -1 never.
  int unsettledPolls = 0;
  bool HaltSettled(LogoDriver&) override {
    if (unsettledPolls == 0) return true;
    if (unsettledPolls > 0) --unsettledPolls;
    return false;
  }
  // Waits in a row count as one, so a wait reads as the time it took in all.
  void Sleep(std::chrono::milliseconds ms) override {
    if (!steps.empty() && steps.back().starts_with("wait ")) {
      steps.back() = "wait " + std::to_string(std::stoll(steps.back().substr(5)) + ms.count());
    } else {
      steps.push_back("wait " + std::to_string(ms.count()));
    }
  }
};

class Halt : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = std::make_shared<Recorder>();
    rec->main = t.d.get();
    console.steps = &rec->steps;
    t.d->ent = &console;
    SetWorkspaceServices(rec);
  }
  void TearDown() override {
    t.d->ent = nullptr;
    SetWorkspaceServices(nullptr);
    settings::KeyBuffer.Clear();
  }
  testsupport::TestDriver t;
  PromptConsole console;
  std::shared_ptr<Recorder> rec;
};

// With threads that never stop, every wait runs its whole bound (5 and 50 ms back to back).
TEST_F(Halt, FullHaltRunsItsStepsInOrder) {
  rec->unsettledPolls = -1;
  settings::KeyBuffer.Push(65);
  t.d->Paused = true;
  t.d->savedRunState = t.d->GetRunState();
  settings::LogoSuspendThreads = true;
  settings::LogoCameraControl[0] = false;
  HaltWorkspace(*t.d);
  EXPECT_EQ(rec->steps,
            (Steps{"pause off", "block *", "triggers off", "drop managers", "bales+sys", "audio",
                   "music", "wait 55", "hatchlings", "coroutines (halting)", "wait 50",
                   "coroutines (halting)", "prompt", "render all", "unblock *"}));
  EXPECT_TRUE(settings::KeyBuffer.Empty());
  EXPECT_FALSE(t.d->Paused.load());
  EXPECT_FALSE(t.d->GetSavedRunState());
  EXPECT_FALSE(settings::LogoSuspendThreads.load());
  EXPECT_TRUE(settings::LogoCameraControl[0].load());
  // A new command runs at once, on a stack holding nothing of the halted run.
  EXPECT_FALSE(t.d->HaltImmediate.load());
  EXPECT_EQ(t.d->StackSize(), 0);
  ASSERT_TRUE(t.d->S);
  EXPECT_EQ(t.d->S->ProcName(), "__dummy");
}

TEST_F(Halt, ShortHaltKeepsTheFlagAndThePause) {
  rec->unsettledPolls = -1;
  t.d->Paused = true;
  HaltWorkspaceIncSys(*t.d, false);
  EXPECT_EQ(rec->steps, (Steps{"bales", "audio", "wait 5", "block *", "wait 50", "hatchlings",
                               "coroutines (halting)", "wait 50", "coroutines (halting)",
                               "unblock *", "prompt", "render camera", "drop managers"}));
  EXPECT_TRUE(t.d->HaltImmediate.load());
  EXPECT_TRUE(t.d->Paused.load());
  rec->steps.clear();
  HaltWorkspaceIncSys(*t.d, true);
  EXPECT_EQ(rec->steps.front(), "bales+sys");
  EXPECT_EQ(rec->steps[5], "hatchlings+sys");
}

// The waits are upper bounds: they end as soon as every thread has stopped, so a halt with
// nothing running does not wait at all, and one whose threads stop after three polls waits 3 ms.
TEST_F(Halt, WaitsEndOnceEverythingHasStopped) {
  struct Case {
    int unsettledPolls;
    Steps full;
  };
  const std::vector<Case> cases = {
      {0,
       {"pause off", "block *", "triggers off", "drop managers", "bales+sys", "audio", "music",
        "hatchlings", "coroutines (halting)", "coroutines (halting)", "prompt", "render all",
        "unblock *"}},
      {3,
       {"pause off", "block *", "triggers off", "drop managers", "bales+sys", "audio", "music",
        "wait 3", "hatchlings", "coroutines (halting)", "coroutines (halting)", "prompt",
        "render all", "unblock *"}},
      // Still running after the first wait's bound: the later waits go on from there.
      {8,
       {"pause off", "block *", "triggers off", "drop managers", "bales+sys", "audio", "music",
        "wait 8", "hatchlings", "coroutines (halting)", "coroutines (halting)", "prompt",
        "render all", "unblock *"}},
  };
  for (const auto& c : cases) {
    rec->steps.clear();
    rec->unsettledPolls = c.unsettledPolls;
    HaltWorkspace(*t.d);
    EXPECT_EQ(rec->steps, c.full) << c.unsettledPolls;
    EXPECT_FALSE(t.d->HaltImmediate.load());
  }
  rec->steps.clear();
  rec->unsettledPolls = 0;
  HaltWorkspaceIncSys(*t.d, false);
  EXPECT_EQ(rec->steps, (Steps{"bales", "audio", "block *", "hatchlings", "coroutines (halting)",
                               "coroutines (halting)", "unblock *", "prompt", "render camera",
                               "drop managers"}));
}

// From another thread the halt leaves the stack to its driver and clears the flag only once the
// driver has stopped; a driver that goes on running keeps the flag raised.
TEST_F(Halt, HaltFromElsewhereWaitsForTheDriverToStop) {
  ASSERT_TRUE(t.d->CreateCommandScope({"print 1"}).has_value());
  const int64_t depth = t.d->StackSize();
  ASSERT_GT(depth, 0);
  HaltWorkspace(*t.d, nullptr, HaltFrom::OtherThread);
  EXPECT_EQ(t.d->StackSize(), depth);
  EXPECT_TRUE(t.d->HaltImmediate.load());
  t.d->Reset();
  EXPECT_FALSE(t.d->HaltImmediate.load());
  HaltWorkspace(*t.d, nullptr, HaltFrom::OtherThread);
  EXPECT_FALSE(t.d->HaltImmediate.load());
}

}  // namespace
}  // namespace gq::logo
