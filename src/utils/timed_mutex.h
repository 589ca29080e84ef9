#pragma once
// A mutex whose lock attempts can give up after a time. It keeps its state under a plain mutex
// and a condition variable, so every wait it makes is one that thread checkers understand.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gq::utils {

class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void lock() {
    std::unique_lock guard(m_);
    freed_.wait(guard, [this] { return !held_; });
    held_ = true;
  }

  bool try_lock() {
    std::lock_guard guard(m_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }

  template <class Clock, class Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& until) {
    std::unique_lock guard(m_);
    if (!freed_.wait_until(guard, until, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }

  void unlock() {
    {
      std::lock_guard guard(m_);
      held_ = false;
    }
    freed_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable freed_;
  bool held_ = false;
};

}  // namespace gq::utils
