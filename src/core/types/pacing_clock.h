#pragma once
// The time source of the pacing devices (rate limiter, sleep accumulators). Logic that sleeps or
// reads the time goes through this interface so that tests can substitute a clock they control;
// only SystemPacingClock touches real time.

#include <algorithm>
#include <chrono>
#include <cstdint>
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
// for one every few statements. Even the clock read that decides costs more than the statement
// loop around it, so requests that come fast skip the read: Skip says which, and the number it
// skips doubles while the reads come less than a sixteenth of an interval apart, and drops to
// none once two are a quarter of an interval apart. At a steady rate the reads stay under a
// quarter of an interval apart; a sudden slowdown is read within kMaxSkip + 1 requests.
class YieldGate {
 public:
  static constexpr uint32_t kMaxSkip = 63;

  constexpr explicit YieldGate(std::chrono::nanoseconds interval) : interval_(interval) {}
  // Whether this request is let go without a clock read (and so without a yield).
  bool Skip() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }
  // Whether a yield asked for at now is to be made; when it is, the next one waits an interval.
  bool Due(PacingClock::TimePoint now) {
    const std::chrono::nanoseconds gap = now - read_;
    read_ = now;
    if (gap < interval_ / 16) {
      skip_ = std::min(skip_ * 2 + 1, kMaxSkip);
    } else if (gap >= interval_ / 4) {
      skip_ = 0;
    }
    left_ = skip_;
    if (now - last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  std::chrono::nanoseconds interval_;
  PacingClock::TimePoint last_{};
  PacingClock::TimePoint read_{};
  uint32_t skip_ = 0;
  uint32_t left_ = 0;
};

// The interval of the real clock's yield gate.
inline constexpr std::chrono::milliseconds kSystemYieldInterval{1};
// A thread gives the processor itself up at most once per this interval. The system's own
// preemption shares the processors; on a machine whose every core is busy, each yield hands a
// whole time slice to another program, and a loop that yielded every millisecond ran at a
// quarter of its speed.
inline constexpr std::chrono::milliseconds kProcessorYieldInterval{20};

// The real clock's yield: through the calling thread's own yield gate, so a routine's run slot
// is offered at most once per kSystemYieldInterval and the processor given up at most once per
// kProcessorYieldInterval. Clocks that yield for real use it too.
void SystemYield();

// The real clock (steady clock, real sleeps, SystemYield). It has no state of its own, so one
// instance serves everyone.
std::shared_ptr<PacingClock> SystemPacingClock();

}  // namespace gq::types
