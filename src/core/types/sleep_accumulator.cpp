/*
 * Turns many small delays into fewer whole sleeps and, separately, works out how long a loop
 * should sleep to hold a target period. SleepAccumulator carries what it has not slept into the
 * next call. LastSleepDifferential measures the time since its previous call and sleeps nothing
 * itself, so the caller hands its result to Sleep.
 */
#include "core/types/sleep_accumulator.h"

#include <algorithm>
#include <utility>

#include "core/errors/error.h"

namespace gq::types {

using std::chrono::nanoseconds;

SleepAccumulator::SleepAccumulator(nanoseconds min, int64_t yieldMax,
                                   std::shared_ptr<PacingClock> clock)
    : min(min), yieldMax(yieldMax), clock(clock ? std::move(clock) : SystemPacingClock()) {}

nanoseconds SleepAccumulator::Sleep(nanoseconds d) {
  if (min == nanoseconds::zero() || yieldMax == 0) {
    throw Abort("sleep accumulator without a minimum sleep or yield interval");
  }
  acc += d;
  // Asked on every Logo statement: no division until a whole interval has gathered.
  if (min > nanoseconds::zero() ? acc >= min : acc / min > 0) {
    // Division drops the fraction, which stays in acc: at min 100 us, 250 us sleeps 200 us and
    // keeps 50 us.
    const nanoseconds slept = (acc / min) * min;
    acc -= slept;
    clock->SleepFor(slept, {});
    return slept;
  }
  // A call that slept has returned already, so it neither counts towards a yield nor resets the
  // counter.
  ++yieldCtr;
  if (yieldMax > 0 ? yieldCtr >= yieldMax : yieldCtr % yieldMax == 0) {
    yieldCtr = 0;
    clock->Yield();
  }
  return nanoseconds::zero();
}

PositionalSleepAccumulator::PositionalSleepAccumulator(PSAKey key, nanoseconds target,
                                                       std::shared_ptr<PacingClock> clock)
    : Key(std::move(key)),
      Target(target),
      SleepProportion(target),
      clock(clock ? std::move(clock) : SystemPacingClock()) {
  // The parameter clock may be moved from or null here, hence this->clock; the member of the same
  // name hides the type, hence struct.
  SleepAccumulator = std::make_shared<struct SleepAccumulator>(target, 3, this->clock);
}

std::tuple<nanoseconds, nanoseconds, bool> PositionalSleepAccumulator::LastSleepDifferential() {
  using namespace std::chrono_literals;
  const PacingClock::TimePoint now = clock->Now();
  if (CycleCounter == 0) {
    Triggered = true;
    AccumulatedDelta = Target;
    SleepProportion = Target;
  } else {
    const nanoseconds elapsed = now - LastTriggerTime;
    // Lateness carries over: at Target 100 ms, a delta of 64 ms and a 66 ms pass leave 30 ms, so
    // 70 ms is slept.
    AccumulatedDelta += elapsed - Target;
    if (AccumulatedDelta > nanoseconds::zero()) {
      // A late pass still sleeps at least 4 ms.
      SleepProportion = Target - std::min<nanoseconds>(AccumulatedDelta, Target - 4ms);
    } else {
      SleepProportion = Target - elapsed - AccumulatedDelta;
    }
  }
  ++CycleCounter;
  LastTriggerTime = now;
  return {AccumulatedDelta, SleepProportion, AccumulatedDelta > nanoseconds::zero()};
}

void PositionalSleepAccumulator::Sleep(nanoseconds d) { clock->SleepFor(d, {}); }

}  // namespace gq::types
