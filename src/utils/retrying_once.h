#pragma once
// Work done once for all threads, as std::call_once does it, except that a run that throws leaves
// the work to the next call in every build. The thread checker's own once-flag stays taken after
// a throw, and the next call there waits forever.

#include <atomic>
#include <mutex>
#include <utility>

namespace gq::utils {

class RetryingOnce {
 public:
  // Runs f unless a run has ended; a caller arriving during a run waits for it.
  template <class F>
  void Call(F&& f) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mu_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<F>(f)();
    done_.store(true, std::memory_order_release);
  }

 private:
  std::mutex mu_;
  std::atomic<bool> done_{false};
};

}  // namespace gq::utils
