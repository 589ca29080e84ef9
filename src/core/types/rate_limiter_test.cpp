#include "core/types/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/types/testing/fake_pacing_clock.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(RateLimiter, FeederSleepsOnePeriodPerTokenAtTheRateOfEachCycle) {
  auto clock = std::make_shared<FakePacingClock>();
  auto limiter = NewRateLimiter(100, clock);
  for (int i = 0; i < 3; ++i) limiter->Limit();
  limiter->AdjustRate(1000);
  for (int i = 0; i < 4; ++i) limiter->Limit();
  limiter->Done();

  // The feeder reads the rate at the start of a cycle and may be up to two cycles ahead of the
  // takers, so the switch shows after at most two more 10 ms periods.
  const std::vector<nanoseconds> sleeps = clock->Sleeps();
  ASSERT_GE(sleeps.size(), 7u);
  size_t i = 0;
  while (i < sleeps.size() && sleeps[i] == 10ms) ++i;
  EXPECT_GE(i, 3u);
  EXPECT_LE(i, 5u);
  for (; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], 1ms) << "sleep " << i;
}

TEST(RateLimiter, StoreHoldsOneTokenSoAnIdleFeederStopsAhead) {
  auto clock = std::make_shared<FakePacingClock>();
  auto limiter = NewRateLimiter(100, clock);
  // One token stored, one held by the feeder waiting for room: two sleeps, then nothing more.
  ASSERT_TRUE(clock->WaitForSleeps(2, 1s));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(clock->Sleeps().size(), 2u);
  limiter->Limit();
  ASSERT_TRUE(clock->WaitForSleeps(3, 1s));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(clock->Sleeps().size(), 3u);
}

TEST(RateLimiter, AdjustRateZeroOrBelowMeansOne) {
  auto limiter = NewRateLimiter(100, std::make_shared<FakePacingClock>());
  EXPECT_EQ(limiter->GetRate(), 100);
  for (int rate : {0, -1, -1000}) {
    limiter->AdjustRate(250);
    limiter->AdjustRate(rate);
    EXPECT_EQ(limiter->GetRate(), 1) << rate;
  }
  limiter->AdjustRate(250);
  EXPECT_EQ(limiter->GetRate(), 250);
}

TEST(RateLimiter, ZeroOrNegativeRateAtCreationIsPacedAsOnePerSecond) {
  for (int rate : {0, -5}) {
    auto clock = std::make_shared<FakePacingClock>();
    auto limiter = NewRateLimiter(rate, clock);
    limiter->Limit();
    limiter->Done();
    ASSERT_FALSE(clock->Sleeps().empty()) << rate;
    EXPECT_EQ(clock->Sleeps().front(), 1s) << rate;
  }
}

TEST(RateLimiter, EachTokenReleasesExactlyOneOfManyWaiters) {
  auto clock = std::make_shared<FakePacingClock>();
  auto limiter = NewRateLimiter(1000, clock);
  std::atomic<int> passed = 0;
  {
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 8; ++i) {
      waiters.emplace_back([&] {
        limiter->Limit();
        ++passed;
      });
    }
  }
  EXPECT_EQ(passed.load(), 8);
  limiter->Done();
  EXPECT_GE(clock->Sleeps().size(), 8u);
}

TEST(RateLimiter, DoneReleasesWaitersAndLaterCallsReturnAtOnce) {
  // A real clock at one per second: without Done the waiter below would wait about a second.
  auto limiter = NewRateLimiter(1, nullptr);
  std::atomic<bool> released = false;
  std::jthread waiter([&] {
    limiter->Limit();
    released = true;
  });
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10ms);
  limiter->Done();
  waiter.join();
  EXPECT_TRUE(released.load());
  for (int i = 0; i < 5; ++i) limiter->Limit();
  limiter->Done();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(RateLimiter, StopTokenEndsAWaitingLimit) {
  auto limiter = NewRateLimiter(1, nullptr);
  std::jthread waiter([&](std::stop_token stop) {
    limiter->Limit(stop);
    limiter->Limit(stop);
  });
  std::this_thread::sleep_for(10ms);
  const auto start = std::chrono::steady_clock::now();
  waiter.request_stop();
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(RateLimiter, RealClockPacesAboutOnePerPeriod) {
  auto limiter = NewRateLimiter(1000, nullptr);
  std::this_thread::sleep_for(20ms);  // idle: the store fills
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 22; ++i) limiter->Limit();
  const auto took = std::chrono::steady_clock::now() - start;
  // Two tokens were ready; the other twenty each waited at least a millisecond.
  EXPECT_GE(took, 20ms);
  EXPECT_LT(took, 500ms);

  limiter->AdjustRate(100);
  std::this_thread::sleep_for(40ms);
  // The two ready tokens pass; the third waits a full period at the new rate.
  const auto again = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) limiter->Limit();
  EXPECT_GE(std::chrono::steady_clock::now() - again, 9ms);
}

}  // namespace
}  // namespace gq::types
