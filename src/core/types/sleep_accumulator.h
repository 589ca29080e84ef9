#pragma once
// Pacing of small sleeps.
//
// SleepAccumulator gathers requested delays and sleeps only whole multiples of its smallest sleep
// (min), yielding the processor on every yieldMax-th call that slept nothing. A
// PositionalSleepAccumulator paces a loop against a target period from how long the previous
// passes took. Both belong to the one thread that runs their Logo driver; they have no lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "core/types/pacing_clock.h"

namespace gq::types {

struct SleepAccumulator {
  // min and yieldMax must not be 0; Sleep aborts when they are.
  SleepAccumulator(std::chrono::nanoseconds min, int64_t yieldMax,
                   std::shared_ptr<PacingClock> clock = nullptr);

  // Adds d to the requested time and sleeps the whole multiples of min now due; returns the time
  // slept (0 when nothing was due).
  std::chrono::nanoseconds Sleep(std::chrono::nanoseconds d);

  std::chrono::nanoseconds min;
  std::chrono::nanoseconds acc{0};
  int64_t yieldMax;
  int64_t yieldCtr = 0;
  std::shared_ptr<PacingClock> clock;
};

// The code position a positional accumulator belongs to.
struct PSAKey {
  std::string ScopeTurtle;
  std::string ScopeProc;
  int64_t ScopeLine = 0;
  int64_t ScopeStmt = 0;

  bool operator==(const PSAKey&) const = default;
};

struct PositionalSleepAccumulator {
  // Target and SleepProportion start at target; the inner accumulator has min target and
  // yieldMax 3.
  PositionalSleepAccumulator(PSAKey key, std::chrono::nanoseconds target,
                             std::shared_ptr<PacingClock> clock = nullptr);

  // Records a pass and works out the sleep to take now: (AccumulatedDelta, SleepProportion,
  // AccumulatedDelta > 0).
  std::tuple<std::chrono::nanoseconds, std::chrono::nanoseconds, bool> LastSleepDifferential();
  // Sleeps d.
  void Sleep(std::chrono::nanoseconds d);

  std::shared_ptr<struct SleepAccumulator> SleepAccumulator;
  PSAKey Key;
  bool Triggered = false;
  PacingClock::TimePoint LastTriggerTime{};
  std::chrono::nanoseconds Target;
  std::chrono::nanoseconds AccumulatedDelta{0};
  std::chrono::nanoseconds SleepProportion;
  uint64_t CycleCounter = 0;
  std::shared_ptr<PacingClock> clock;
};

}  // namespace gq::types
