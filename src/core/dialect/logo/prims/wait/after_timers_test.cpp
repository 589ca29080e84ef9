/*
 * Exercises TimerSet with its real worker thread and the steady clock: firing order, prompt
 * cancellation, the capacity limit and survival of a throwing function.
 */
#include "core/dialect/logo/prims/wait/after_timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done) { return utils::testing::WaitUntil(done); }

TEST(TimerSet, FiresLaterInDeadlineOrder) {
  TimerSet timers;
  std::mutex mu;
  std::vector<int> order;
  std::vector<Clock::duration> when;
  const auto start = Clock::now();
  auto note = [&](int id) {
    return [&, id] {
      std::lock_guard lock(mu);
      order.push_back(id);
      when.push_back(Clock::now() - start);
    };
  };
  // Wide gaps: each deadline counts from its own start, and a slow start must not reorder them.
  ASSERT_TRUE(timers.Start(800ms, note(1)));
  ASSERT_TRUE(timers.Start(300ms, note(2)));
  // A negative delay is due at once, so id 3 comes first although it was armed last.
  ASSERT_TRUE(timers.Start(-5ms, note(3)));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(mu);
    return order.size() == 3;
  }));
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  // Index 1 holds id 2 and index 2 holds id 1. Only lower bounds are checked, since a timer may
  // run late but not early.
  EXPECT_GE(when[1], 300ms);
  EXPECT_GE(when[2], 800ms);
  // An entry leaves the map before its function runs, so nothing is pending once the third note is
  // seen.
  EXPECT_EQ(timers.Pending(), 0u);
}

TEST(TimerSet, CancelDropsWaitingTimersPromptly) {
  std::atomic<bool> fired{false};
  TimerSet timers;
  ASSERT_TRUE(timers.Start(std::chrono::hours(1), [&] { fired = true; }));
  // The largest delay exercises the cap in Start; an overflowing deadline could land in the past
  // and fire.
  ASSERT_TRUE(timers.Start(std::chrono::nanoseconds::max(), [&] { fired = true; }));
  const auto start = Clock::now();
  timers.Cancel();
  EXPECT_LT(Clock::now() - start, utils::testing::kPatience) << "the cancel waited for a timer";
  EXPECT_FALSE(fired.load());
  EXPECT_EQ(timers.Start(1ms, [] {}).error().Message, "timers are stopped");
}

TEST(TimerSet, RefusesTimersBeyondItsCapacity) {
  TimerSet timers;
  // Hour-long delays keep every entry waiting while the set fills, so the call after the loop is
  // the first one refused.
  for (size_t i = 0; i < TimerSet::kMaxPending; ++i)
    ASSERT_TRUE(timers.Start(std::chrono::hours(1), [] {}));
  EXPECT_EQ(timers.Start(std::chrono::hours(1), [] {}).error().Message, "too many timers waiting");
}

TEST(TimerSet, AFailingFunctionLeavesTheOthersRunning) {
  TimerSet timers;
  std::atomic<bool> second{false};
  // The exception must stop inside the worker's loop, because the second timer needs the same
  // thread.
  ASSERT_TRUE(timers.Start(1ms, [] { throw std::runtime_error("boom"); }));
  ASSERT_TRUE(timers.Start(20ms, [&] { second = true; }));
  EXPECT_TRUE(WaitFor([&] { return second.load(); }));
}

}  // namespace
}  // namespace gq::logo
