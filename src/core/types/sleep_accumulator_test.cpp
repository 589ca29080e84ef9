/*
 * Checks both accumulators on a fake clock, so sleeps, yields and measured times can be compared
 * exactly. Single calls show the carried remainder and the yield counter; whole loops run through
 * Passes show how one pass's sleep shapes the next.
 */
#include "core/types/sleep_accumulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/errors/error.h"
#include "core/types/testing/fake_pacing_clock.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(SleepAccumulator, GathersSmallRequestsIntoWholeSleeps) {
  auto clock = std::make_shared<FakePacingClock>();
  SleepAccumulator acc(100us, 3, clock);
  EXPECT_EQ(acc.Sleep(40us), 0ns);
  EXPECT_EQ(acc.Sleep(40us), 0ns);
  // 120 us has gathered, so 20 us is left over; the next 350 us makes 370 us, which leaves 70 us.
  EXPECT_EQ(acc.Sleep(40us), 100us);
  EXPECT_EQ(acc.acc, 20us);
  EXPECT_EQ(acc.Sleep(350us), 300us);
  EXPECT_EQ(acc.acc, 70us);
  EXPECT_EQ(clock->Sleeps(), (std::vector<nanoseconds>{100us, 300us}));
}

TEST(SleepAccumulator, EveryThirdSleeplessCallYieldsAcrossSleeps) {
  auto clock = std::make_shared<FakePacingClock>();
  SleepAccumulator acc(100us, 3, clock);
  acc.Sleep(40us);
  acc.Sleep(40us);
  acc.Sleep(40us);  // sleeps; the counter stays at 2
  EXPECT_EQ(acc.yieldCtr, 2);
  EXPECT_EQ(clock->Yields(), 0);
  acc.Sleep(0us);  // third sleepless call
  EXPECT_EQ(clock->Yields(), 1);
  EXPECT_EQ(acc.yieldCtr, 0);
  // Yields come at the third and sixth of these calls; the 20 us left in acc stays below min, so
  // no second sleep follows.
  for (int i = 0; i < 6; ++i) acc.Sleep(0us);
  EXPECT_EQ(clock->Yields(), 3);
  EXPECT_TRUE(clock->Sleeps().size() == 1u);
}

TEST(SleepAccumulator, ZeroMinimumOrYieldIntervalAborts) {
  auto clock = std::make_shared<FakePacingClock>();
  SleepAccumulator noMin(0ns, 3, clock);
  EXPECT_THROW(noMin.Sleep(1ms), gq::Abort);
  SleepAccumulator noYield(100us, 0, clock);
  EXPECT_THROW(noYield.Sleep(1us), gq::Abort);
}

// Runs passes of a loop that does `work` between calls and sleeps each result in full; returns
// the sleeps asked for.
std::vector<nanoseconds> Passes(nanoseconds work, int passes) {
  auto clock = std::make_shared<FakePacingClock>();
  PositionalSleepAccumulator psa(PSAKey{"verire", "loop", 10, 0}, 100ms, clock);
  std::vector<nanoseconds> sleeps;
  for (int i = 0; i < passes; ++i) {
    const auto [delta, proportion, late] = psa.LastSleepDifferential();
    (void)late;
    EXPECT_EQ(delta, psa.AccumulatedDelta);
    sleeps.push_back(proportion);
    psa.Sleep(proportion);
    // The next call measures sleep plus work, so the expected values rely on the clock moving on
    // by its sleeps too.
    clock->Advance(work);
  }
  return sleeps;
}

TEST(PositionalSleepAccumulator, SettlesAtOnePassPerTarget) {
  // Calls come 130, 34, 66, 100 and 100 ms apart, so delta runs 100, 130, 64, 30, 30, 30 and the
  // sleep stays at 70 ms.
  EXPECT_EQ(Passes(30ms, 6), (std::vector<nanoseconds>{100ms, 4ms, 36ms, 70ms, 70ms, 70ms}));
  // Delta runs 100, 100, 4, 0, -96; the last sleep is 100 - 4 + 96 = 192 ms.
  EXPECT_EQ(Passes(0ms, 5), (std::vector<nanoseconds>{100ms, 4ms, 96ms, 4ms, 192ms}));
}

TEST(PositionalSleepAccumulator, FirstPassReportsTargetAndCountsPasses) {
  auto clock = std::make_shared<FakePacingClock>();
  PositionalSleepAccumulator psa(PSAKey{"verire", "p", 1, 2}, 100ms, clock);
  EXPECT_EQ(psa.Target, 100ms);
  EXPECT_EQ(psa.SleepProportion, 100ms);
  EXPECT_EQ(psa.AccumulatedDelta, 0ns);
  EXPECT_FALSE(psa.Triggered);
  ASSERT_NE(psa.SleepAccumulator, nullptr);
  EXPECT_EQ(psa.SleepAccumulator->min, 100ms);
  EXPECT_EQ(psa.SleepAccumulator->yieldMax, 3);

  // These 5 s must not show in the result, because the first pass has no earlier trigger time to
  // measure from.
  clock->Advance(5s);
  const auto first = psa.LastSleepDifferential();
  EXPECT_EQ(first, std::make_tuple(nanoseconds(100ms), nanoseconds(100ms), true));
  EXPECT_TRUE(psa.Triggered);
  EXPECT_EQ(psa.CycleCounter, 1u);
  EXPECT_EQ(psa.LastTriggerTime, clock->Now());

  // An early pass leaves the accumulated difference at or below zero.
  clock->Advance(50ms);
  // Clears the 100 ms the first pass set, so that 50 ms elapsed gives delta -50 ms and a sleep of
  // 100 - 50 + 50 ms.
  psa.AccumulatedDelta = 0ns;
  const auto early = psa.LastSleepDifferential();
  EXPECT_EQ(early, std::make_tuple(nanoseconds(-50ms), nanoseconds(100ms), false));
  EXPECT_EQ(psa.CycleCounter, 2u);
}

}  // namespace
}  // namespace gq::types
