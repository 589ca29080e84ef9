/*
 * Exercises the timed lock from one thread and from several: a held lock refuses and times out,
 * and a release lets a waiter in. Increments made under it must add up.
 */
#include "utils/timed_mutex.h"
#include "utils/testing/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace gq::utils {
namespace {

using namespace std::chrono_literals;

TEST(TimedMutex, AHeldLockTimesOutAndAFreedOneIsTaken) {
  TimedMutex m;
  ASSERT_TRUE(m.try_lock());
  EXPECT_FALSE(m.try_lock());
  // Starts as true, so the false checked after the join can only come from the attempt that timed
  // out.
  std::atomic<bool> got{true};
  std::thread other([&] { got = m.try_lock_for(20ms); });
  other.join();
  EXPECT_FALSE(got.load());
  m.unlock();
  // This constructor calls try_lock_for, which ties the class to the standard lock wrappers.
  std::unique_lock lock(m, 20ms);
  EXPECT_TRUE(lock.owns_lock());
}

TEST(TimedMutex, AWaiterGetsTheLockWhenItIsReleased) {
  TimedMutex m;
  m.lock();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = m.try_lock_for(testing::kPatience);
    if (got) m.unlock();
  });
  EXPECT_TRUE(testing::HoldsFor([&] { return !got.load(); }, 10ms));
  m.unlock();
  waiter.join();
  EXPECT_TRUE(got.load());
}

TEST(TimedMutex, ManyThreadsCountUnderIt) {
  TimedMutex m;
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        std::lock_guard lock(m);
        // A plain int: two threads inside at once could lose a step of the 4 * 1000.
        ++count;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 4000);
}

}  // namespace
}  // namespace gq::utils
