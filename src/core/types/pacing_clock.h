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

// Lets a real yield through at most once per interval. A yield is a system call that costs a
// microsecond or more even when no other thread wants the processor, and the Logo driver asks
// for one every few statements; a clock read costs a few nanoseconds.
class YieldGate {
 public:
  explicit YieldGate(std::chrono::nanoseconds interval) : interval_(interval) {}
  // Whether a yield asked for at now is to be made; when it is, the next one waits an interval.
  bool Due(PacingClock::TimePoint now) {
    if (now - last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  std::chrono::nanoseconds interval_;
  PacingClock::TimePoint last_{};
};

// The interval of the real clock's yield gate.
inline constexpr std::chrono::milliseconds kSystemYieldInterval{1};

// The real clock's yield: through the calling thread's own yield gate, so a thread gives up
// the processor at most once per kSystemYieldInterval. Clocks that yield for real use it too.
void SystemYield();

// The real clock (steady clock, real sleeps, SystemYield). It has no state of its own, so one
// instance serves everyone.
std::shared_ptr<PacingClock> SystemPacingClock();

}  // namespace gq::types
