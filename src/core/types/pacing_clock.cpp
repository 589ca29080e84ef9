#include "core/types/pacing_clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/syncmanager/run_gate.h"

namespace gq::types {

namespace {

class SystemClock final : public PacingClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  void SleepFor(std::chrono::nanoseconds d, std::stop_token stop) override {
    if (d <= std::chrono::nanoseconds::zero()) return;
    // A sleeping routine lets others run meanwhile.
    syncmanager::RunSlotReleased away;
    if (!stop.stop_possible()) {
      // The real clock itself: nothing can end this sleep early, so it needs no wake-up.
      std::this_thread::sleep_for(d);
      return;
    }
    // A wait that nothing notifies: it ends on the timeout or on the stop request.
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, stop, d, [] { return false; });
  }

  void Yield() override { SystemYield(); }
};

}  // namespace

void SystemYield() {
  // Constant-initialised: the thread's gate is reached without an initialisation check.
  thread_local constinit YieldGate gate(kSystemYieldInterval);
  if (gate.Skip()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!gate.Due(now)) return;
  // A routine that hands its run slot over has waited its turn: that was its yield.
  if (syncmanager::PaceRunSlot(now)) return;
  // The interval runs from the thread's first offer: a thread that has run a moment gives up
  // nothing, where a yield on a busy machine would cost it a whole time slice.
  thread_local constinit std::chrono::steady_clock::time_point lastYield{};
  if (lastYield == std::chrono::steady_clock::time_point{}) {
    lastYield = now;
    return;
  }
  if (now - lastYield < kProcessorYieldInterval) return;
  lastYield = now;
  std::this_thread::yield();
}

std::shared_ptr<PacingClock> SystemPacingClock() {
  static const std::shared_ptr<PacingClock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace gq::types
