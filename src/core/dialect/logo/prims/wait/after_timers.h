#pragma once
// TimerSet: one-shot timers that run a function on the set's own thread once their delay has
// passed. The timer primitive of Logo arms them; the console's dialect owns the set and cancels
// it when its driver stops, so nothing fires after shutdown.
//
// Threads: one worker thread, started with the first timer and stopped and joined by Cancel (or
// the destructor). The functions run on it one at a time, without the set's lock held.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/errors/error.h"

namespace gq::logo {

class TimerSet {
 public:
  // At most this many timers wait at once; more are refused.
  static constexpr std::size_t kMaxPending = 4096;

  TimerSet() = default;
  ~TimerSet();
  TimerSet(const TimerSet&) = delete;
  TimerSet& operator=(const TimerSet&) = delete;

  // Arms a timer; a delay of 0 or less fires at once. Fails once cancelled or when full.
  Status Start(std::chrono::nanoseconds delay, std::function<void()> fire);
  // Drops every waiting timer, waits for a running one to end and stops the thread; later
  // starts fail. Must not be called from a timer's own function.
  void Cancel();
  // Drops every waiting timer; the set stays usable. A function already running goes on.
  void DropPending();
  std::size_t Pending() const;

 private:
  void Run(std::stop_token stop);

  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
  bool cancelled_ = false;
  std::jthread worker_;
};

}  // namespace gq::logo
