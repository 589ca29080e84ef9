#include "core/syncmanager/wake_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace gq::syncmanager {
namespace {

using namespace std::chrono_literals;

// A sleep of an hour ends only through a wake: the test would hang without one.
TEST(WakeBoard, AWakeEndsEverySleeperAndNoWakeIsLost) {
  std::atomic<int> awake{0};
  std::atomic<int> asleep{0};
  auto sleeper = [&] {
    const uint64_t seen = WakeGeneration();
    asleep.fetch_add(1);
    SleepUntilWoken(seen, 1h);
    awake.fetch_add(1);
  };
  std::thread a(sleeper);
  std::thread b(sleeper);
  while (asleep.load() < 2) std::this_thread::yield();
  // A wake raised after the generation was read but before the wait began still counts.
  WakeWaiters();
  a.join();
  b.join();
  EXPECT_EQ(awake.load(), 2);

  // A wake between the look and the sleep: the sleep returns at once.
  const uint64_t seen = WakeGeneration();
  WakeWaiters();
  SleepUntilWoken(seen, 1h);
  EXPECT_NE(WakeGeneration(), seen);
}

}  // namespace
}  // namespace gq::syncmanager
