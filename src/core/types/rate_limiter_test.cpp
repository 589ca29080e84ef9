#include "core/types/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/types/testing/fake_pacing_clock.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using utils::testing::HoldsFor;
using utils::testing::WaitUntil;

// A clock on which time never passes: a sleep ends only on its stop, so no token ever comes.
class FrozenClock final : public PacingClock {
 public:
  TimePoint Now() override { return {}; }
  void SleepFor(nanoseconds, std::stop_token stop) override {
    std::mutex m;
    std::condition_variable_any never;
    std::unique_lock lock(m);
    never.wait(lock, stop, [] { return false; });
  }
  void Yield() override {}
};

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
  ASSERT_TRUE(clock->WaitForSleeps(2, utils::testing::kPatience));
  EXPECT_TRUE(HoldsFor([&] { return clock->Sleeps().size() == 2u; }));
  limiter->Limit();
  ASSERT_TRUE(clock->WaitForSleeps(3, utils::testing::kPatience));
  EXPECT_TRUE(HoldsFor([&] { return clock->Sleeps().size() == 3u; }));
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
  // No token ever comes: only Done lets the waiter and the later calls through.
  auto limiter = NewRateLimiter(1000, std::make_shared<FrozenClock>());
  std::atomic<bool> entered = false, released = false;
  std::jthread waiter([&] {
    entered = true;
    limiter->Limit();
    released = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  EXPECT_TRUE(HoldsFor([&] { return !released.load(); })) << "a token came on a frozen clock";
  limiter->Done();
  waiter.join();
  EXPECT_TRUE(released.load());
  for (int i = 0; i < 5; ++i) limiter->Limit();
  limiter->Done();
}

TEST(RateLimiter, StopTokenEndsAWaitingLimit) {
  auto limiter = NewRateLimiter(1000, std::make_shared<FrozenClock>());
  std::atomic<int> passed = 0;
  std::atomic<bool> entered = false;
  std::jthread waiter([&](std::stop_token stop) {
    entered = true;
    limiter->Limit(stop);
    ++passed;
    limiter->Limit(stop);
    ++passed;
  });
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  EXPECT_TRUE(HoldsFor([&] { return passed.load() == 0; }));
  waiter.request_stop();
  waiter.join();
  EXPECT_EQ(passed.load(), 2);
}

TEST(RateLimiter, RealClockPacesAboutOnePerPeriod) {
  auto limiter = NewRateLimiter(1000, nullptr);
  // Idle: the store fills (one token stored, one held by the feeder).
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 22; ++i) limiter->Limit();
  const auto took = std::chrono::steady_clock::now() - start;
  // Two tokens were ready; the other twenty each waited at least a millisecond. How close the
  // pace comes to the period is measured in bench/pacing_bench.cpp.
  EXPECT_GE(took, 20ms);

  limiter->AdjustRate(100);
  std::this_thread::sleep_for(40ms);
  // The two ready tokens pass; the third waits a full period at the new rate.
  const auto again = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) limiter->Limit();
  EXPECT_GE(std::chrono::steady_clock::now() - again, 9ms);
}

}  // namespace
}  // namespace gq::types
