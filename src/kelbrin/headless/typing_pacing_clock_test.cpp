// The headless slot's rests: an idle console sleeps at once, waiting keys end a rest, and once
// keys have come, or from the first prompt, a rest watches the key queue before it sleeps,
// whether the last keys came during a watch or ended a sleep; a slot confined to one processor
// sleeps at once.

#include "kelbrin/headless/typing_pacing_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <vector>

#include "core/settings/input.h"

namespace gq::logo::headless {
namespace {

using namespace std::chrono_literals;

// Records the sleeps asked of it; a sleep can type a key, as the console does while the slot
// sleeps.
class RecordingSleeper : public types::PacingClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::nanoseconds d, std::stop_token) override {
    asked.push_back(d);
    if (typeDuringSleep) (void)settings::KeyBuffer.Push('a');
  }
  void Yield() override {}

  std::vector<std::chrono::nanoseconds> asked;
  bool typeDuringSleep = false;
};

class TypingRests : public ::testing::Test {
 protected:
  void SetUp() override { settings::KeyBuffer.Clear(); }
  void TearDown() override { settings::KeyBuffer.Clear(); }

  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
  TypingPacingClock clock{sleeper, true};
};

TEST_F(TypingRests, AnIdleConsoleSleepsAtOnceAndWaitingKeysEndTheRest) {
  clock.SleepFor(5ms, {});
  ASSERT_EQ(sleeper->asked.size(), 1u);
  EXPECT_GT(sleeper->asked[0], 4900us) << "no watch before the first keys";

  ASSERT_TRUE(settings::KeyBuffer.Push('a'));
  clock.SleepFor(5ms, {});
  EXPECT_EQ(sleeper->asked.size(), 1u) << "keys waiting: no sleep";

  std::stop_source woken;
  woken.request_stop();
  settings::KeyBuffer.Clear();
  clock.SleepFor(5ms, woken.get_token());
  EXPECT_EQ(sleeper->asked.size(), 1u) << "a wake before the rest: no sleep";
}

// Each row: how the last keys came, then a rest with the queue empty must watch before it
// sleeps (the sleep asked is shorter by the watch).
TEST_F(TypingRests, AfterKeysARestWatchesBeforeItSleeps) {
  struct Case {
    const char* name;
    bool keysEndASleep;  // else the keys wait when a rest begins
  };
  for (const Case c : {Case{"keys during a sleep", true}, Case{"keys before a rest", false}}) {
    SCOPED_TRACE(c.name);
    auto sleeper = std::make_shared<RecordingSleeper>();
    TypingPacingClock clock(sleeper, true);
    if (c.keysEndASleep) {
      sleeper->typeDuringSleep = true;
      clock.SleepFor(5ms, {});
      sleeper->typeDuringSleep = false;
      ASSERT_EQ(sleeper->asked.size(), 1u);
    } else {
      ASSERT_TRUE(settings::KeyBuffer.Push('a'));
      clock.SleepFor(5ms, {});
      ASSERT_TRUE(sleeper->asked.empty());
    }
    settings::KeyBuffer.Clear();
    const size_t before = sleeper->asked.size();
    const auto start = std::chrono::steady_clock::now();
    clock.SleepFor(5ms, {});
    ASSERT_EQ(sleeper->asked.size(), before + 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, TypingPacingClock::kWatchBeforeSleep);
    EXPECT_LE(sleeper->asked.back(), 5ms - TypingPacingClock::kWatchBeforeSleep);
  }
}

TEST_F(TypingRests, OnOneProcessorARestSleepsAtOnce) {
  auto sleeper = std::make_shared<RecordingSleeper>();
  TypingPacingClock clock(sleeper, false);
  ASSERT_TRUE(settings::KeyBuffer.Push('a'));
  clock.SleepFor(5ms, {});
  EXPECT_TRUE(sleeper->asked.empty()) << "keys waiting: no sleep";
  settings::KeyBuffer.Clear();
  clock.SleepFor(5ms, {});
  ASSERT_EQ(sleeper->asked.size(), 1u);
  EXPECT_GT(sleeper->asked[0], 4900us) << "no watch";
}

// At the first prompt a rest watches before any keys have come, until the first keys: from then
// on it watches while they keep coming. On one processor it never watches.
TEST_F(TypingRests, AtTheFirstPromptARestWatchesBeforeAnyKeys) {
  for (const bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "several processors" : "one processor");
    auto sleeper = std::make_shared<RecordingSleeper>();
    TypingPacingClock clock(sleeper, watch);
    clock.WatchFirstPrompt();
    const auto start = std::chrono::steady_clock::now();
    clock.SleepFor(5ms, {});
    ASSERT_EQ(sleeper->asked.size(), 1u);
    if (watch) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, TypingPacingClock::kWatchBeforeSleep);
      EXPECT_LE(sleeper->asked[0], 5ms - TypingPacingClock::kWatchBeforeSleep);
    } else {
      EXPECT_GT(sleeper->asked[0], 4900us) << "no watch";
    }
  }
}

}  // namespace
}  // namespace gq::logo::headless
