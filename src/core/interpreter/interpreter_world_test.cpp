// The world poll, the paste feed, the boot check and the command buffers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/testing/slot_testutil.h"

namespace gq::interpreter {
namespace {

using namespace std::chrono_literals;

// Converts one code point to one rune, so literals in the tests can hold characters outside ASCII.
RuneString Runes(const std::u32string& s) {
  RuneString r;
  for (char32_t c : s) r.Runes.push_back(static_cast<int32_t>(c));
  return r;
}

class WorldTest : public testing::InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The key buffer is global and may hold keys from an earlier test, which would spoil the exact
    // comparisons of Keys().
    settings::KeyBuffer.Clear();
    // Lets the paste feed run. With this and ForcePureBoot both off, PBPaste leaves its buffer
    // alone.
    settings::PBState[0] = true;
    // 10 characters a second make a gap of 100 ms, the figure the paste test steps around.
    settings::PasteCPS = 10;
    // Replaces the clock with a variable the test moves, so gaps are exact and nothing has to
    // sleep.
    e->Now = [this] { return now; };
    e->Catalog = [this](Interpreter&) {
      ++catalogs;
      // Zero means nothing was chosen; the poll halts on another value.
      return selection;
    };
    e->Help = [this](Interpreter&) { ++helps; };
    e->SlotMenuHook = [this](Interpreter&) { ++menus; };
  }
  // Puts back the global flags the tests switch, so a request left pending here is not served in
  // another test.
  void TearDown() override {
    settings::KeyBuffer.Clear();
    settings::PBState[0] = false;
    settings::ForcePureBoot[0] = false;
    settings::PasteCPS = 10;
    settings::VideoSuspended = false;
    for (auto* f : {&settings::SlotRestart, &settings::SlotMenu, &settings::SlotInterrupt,
                    &settings::HelpInterrupt})
      f->store(false);
    InterpreterTest::TearDown();
  }
  std::vector<uint32_t> Keys() { return settings::KeyBuffer.Codes(); }

  core::testsupport::SlotServicesScope services;
  TimePoint now = TimePoint{} + 10s;
  int catalogs = 0, helps = 0, menus = 0;
  int64_t selection = 0;
};

TEST_F(WorldTest, PasteFeedTranslatesAndMovesOneCharacterPerGap) {
  e->SetPasteBuffer(Runes(U"a\nb\u2018\u2019\u201C\u201D"));
  // Built from a count because a literal starting with a zero would end there when converted to a
  // string. The feed thus receives a 0 in the middle, behind the first text.
  e->AddPasteBuffer(Runes(std::u32string(1, U'\0') + U"z"));
  e->PBPaste();
  e->PBPaste();  // no time has passed
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{'a'}));
  // Exactly 100 ms after the first character, which is not enough; the steps below use 101.
  now += 100ms;
  e->PBPaste();
  EXPECT_EQ(Keys().size(), 1u) << "the gap must be exceeded, not only reached";
  // Eight steps for the eight characters left after 'a'. The 0 uses up a step but yields no key,
  // so nine characters become eight keys. A newline turns into 13, and curly quotes into 39 and
  // 34.
  for (int i = 0; i < 8; ++i) {
    now += 101ms;
    e->PBPaste();
  }
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{'a', 13, 'b', 39, 39, 34, 34, 'z'}))
      << "the 0 is dropped";
  EXPECT_TRUE(e->GetPasteBuffer().Runes.empty());
}

TEST_F(WorldTest, PasteFeedDropsIntoAFullQueueAndWaitsOutsidePureBoot) {
  // Filled to the limit, so the next push has to be refused.
  for (int i = 0; i < settings::MaxKeyBuffer; ++i) ASSERT_TRUE(settings::KeyBuffer.Push('x'));
  e->SetPasteBuffer(Runes(U"ab"));
  e->PBPaste();
  EXPECT_EQ(Keys().size(), static_cast<size_t>(settings::MaxKeyBuffer));
  EXPECT_EQ(e->GetPasteBuffer().Runes.size(), 1u) << "the character is taken and lost";

  settings::KeyBuffer.Clear();
  settings::PBState[0] = false;
  // Enough time for another character, so the empty result below comes from the switch and not
  // from the gap.
  now += 1s;
  e->PBPaste();
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(e->GetPasteBuffer().Runes.size(), 1u);
  // This flag alone is enough. No time is added before the call, so the blocked attempt above did
  // not restart the gap.
  settings::ForcePureBoot[0] = true;
  e->PBPaste();
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{'b'}));
}

// Each row sets its flags, polls once and compares what was served. A restart is taken first and
// ends the poll, so a menu request set with it stays pending. Restart halts but answers false; a
// catalog selection halts and answers true.
TEST_F(WorldTest, PollServesTheRequestsInItsOrder) {
  struct Case {
    const char* name;
    std::function<void()> set;
    int64_t selection;
    bool answer;
    int halts, menus, catalogs, helps;
  };
  const auto restart = [] { settings::SlotRestart = true; };
  const std::vector<Case> cases = {
      {"nothing", [] {}, 0, false, 0, 0, 0, 0},
      {"restart halts", restart, 0, false, 1, 0, 0, 0},
      {"restart before the menu",
       [] {
         settings::SlotRestart = true;
         settings::SlotMenu = true;
       },
       0, false, 1, 0, 0, 0},
      {"menu", [] { settings::SlotMenu = true; }, 0, false, 0, 1, 0, 0},
      {"catalog kept", [] { settings::SlotInterrupt = true; }, 0, false, 0, 0, 1, 0},
      {"catalog selection halts", [] { settings::SlotInterrupt = true; }, 2, true, 1, 0, 1, 0},
      {"help", [] { settings::HelpInterrupt = true; }, 0, false, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menus = catalogs = helps = 0;
    selection = c.selection;
    // A halt clears the video-suspended setting.
    settings::VideoSuspended = true;
    c.set();
    EXPECT_EQ(e->WaitForWorld(), c.answer);
    EXPECT_EQ(settings::VideoSuspended.load() ? 0 : 1, c.halts);
    EXPECT_EQ(menus, c.menus);
    EXPECT_EQ(catalogs, c.catalogs);
    EXPECT_EQ(helps, c.helps);
    // A served request clears its flag; one behind a restart waits for the next poll.
    if (c.catalogs) {
      EXPECT_FALSE(settings::SlotInterrupt.load());
    }
    if (c.helps) {
      EXPECT_FALSE(settings::HelpInterrupt.load());
    }
    // The exchange reads the flag and clears it for the next row. It is still set in just the one
    // row where the restart came first.
    EXPECT_EQ(settings::SlotMenu.exchange(false), std::string(c.name) == "restart before the menu");
    settings::SlotInterrupt = false;
    settings::HelpInterrupt = false;
    const bool restarted = settings::SlotRestart.exchange(false);
    // A restart leaves its flag set for others to see. The halt after a catalog selection does not
    // set it, hence the second condition.
    EXPECT_EQ(restarted, c.halts == 1 && c.catalogs == 0) << "the restart flag stays set";
  }
}

TEST_F(WorldTest, ADyingSlotAnswersFalseAndLeavesTheFlags) {
  // The poll has to give up before it looks at any request, so the pending restart neither halts
  // nor loses its flag.
  vm->Dying = true;
  settings::SlotRestart = true;
  settings::VideoSuspended = true;
  EXPECT_FALSE(e->WaitForWorld());
  EXPECT_TRUE(settings::VideoSuspended.load()) << "no halt";
  EXPECT_TRUE(settings::SlotRestart.load());
  vm->Dying = false;
}

TEST_F(WorldTest, PollFeedsThePasteAndWaitsOutAPause) {
  // With no request pending and no pause, a poll still moves one pasted character and answers
  // false.
  e->SetPasteBuffer(Runes(U"q"));
  EXPECT_FALSE(e->WaitForWorld());
  EXPECT_EQ(Keys(), (std::vector<uint32_t>{'q'}));

  int steps = 0;
  // Called on each round of the pause. The third call resumes the world; without it WaitForWorld
  // would not return.
  e->PauseStep = [&] {
    if (++steps == 3) e->ResumeTheWorld();
  };
  e->StopTheWorld();
  // True tells the caller that the poll was held up by a pause.
  EXPECT_TRUE(e->WaitForWorld());
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(services.Clock->IsRunning()) << "a clock the pause started is stopped again";
  EXPECT_GE(services.Clock->starts_.load(), 1);
}

TEST_F(WorldTest, NeedsClockUnlessTheMachineRuns) {
  using types::EntityState;
  // The two EXEC6502 states need no clock from the interpreter; the two others do, whether a
  // program runs or not.
  for (const auto& [state, needs] :
       std::vector<std::pair<EntityState, bool>>{{EntityState::STOPPED, true},
                                                 {EntityState::RUNNING, true},
                                                 {EntityState::EXEC6502, false},
                                                 {EntityState::DIRECTEXEC6502, false}}) {
    e->SetState(state);
    EXPECT_EQ(e->NeedsClock(), needs) << static_cast<int>(state);
  }
  e->SetState(EntityState::STOPPED);
}

TEST_F(WorldTest, BootCheckClearsTheScreenAndShowsIt) {
  // Taken first because creating the fixture may already have synced, so the check is on the
  // difference of one.
  const int syncs = services.Clock->syncs_.load();
  e->BootCheck();
  EXPECT_EQ(services.Clock->syncs_.load(), syncs + 1);
}

TEST_F(WorldTest, InstantCommandAndBuffers) {
  // Starts from no prompt and no command, so the true answer below comes from SetInstantCommand.
  e->SetNeedsPrompt(false);
  EXPECT_FALSE(e->HasInstantCommand());
  e->SetInstantCommand("print 1");
  EXPECT_TRUE(e->HasInstantCommand());
  e->SetLastCommand(Runes(U"fd 10"));
  EXPECT_EQ(e->GetLastCommand().Runes, Runes(U"fd 10").Runes);
  e->SetPasteBuffer(Runes(U"xy"));
  EXPECT_EQ(e->GetPasteBuffer().Runes, Runes(U"xy").Runes);
}

}  // namespace
}  // namespace gq::interpreter
