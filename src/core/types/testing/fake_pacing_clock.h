#pragma once
// A PacingClock for tests: time stands still until something sleeps or the test advances it.
// Every sleep returns at once, moves the clock on by its length and is recorded, so code that
// paces itself runs at full speed while tests check what it asked for. A hook run after each
// sleep, on the sleeping thread, lets the test make something happen during a wait.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/types/pacing_clock.h"

namespace gq::types {

class FakePacingClock final : public PacingClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void SleepFor(std::chrono::nanoseconds d, std::stop_token) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(d);
      if (d > std::chrono::nanoseconds::zero()) now_ += d;
      hook = onSleep_;
    }
    changed_.notify_all();
    if (hook) hook();
  }

  // Runs after every later sleep; an empty function removes it.
  void OnSleep(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onSleep_ = std::move(hook);
  }

  // The time all sleeps so far asked for.
  std::chrono::nanoseconds Slept() const {
    std::lock_guard lock(mutex_);
    std::chrono::nanoseconds sum{0};
    for (auto s : sleeps_) sum += s;
    return sum;
  }

  void Yield() override {
    std::lock_guard lock(mutex_);
    ++yields_;
  }

  void Advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }

  std::vector<std::chrono::nanoseconds> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  int Yields() const {
    std::lock_guard lock(mutex_);
    return yields_;
  }

  // Waits until at least n sleeps were recorded; false when that took longer than timeout.
  bool WaitForSleeps(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sleeps_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_{};
  std::vector<std::chrono::nanoseconds> sleeps_;
  std::function<void()> onSleep_;
  int yields_ = 0;
};

}  // namespace gq::types
