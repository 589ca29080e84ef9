#pragma once
// The time source of the pacing devices (rate limiter, sleep accumulators). Logic that sleeps or
// reads the time goes through this interface so that tests can substitute a clock they control;
// only SystemPacingClock touches real time.

#include <chrono>
#include <memory>
#include <stop_token>

namespace gq::types {

class PacingClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~PacingClock() = default;

  virtual TimePoint Now() = 0;
  // Sleeps d, returning at once when d is not positive and early when stop is requested.
  virtual void SleepFor(std::chrono::nanoseconds d, std::stop_token stop) = 0;
  // Gives the processor to other threads without sleeping.
  virtual void Yield() = 0;
};

// The real clock (steady clock, real sleeps). It has no state, so one instance serves everyone.
std::shared_ptr<PacingClock> SystemPacingClock();

}  // namespace gq::types
