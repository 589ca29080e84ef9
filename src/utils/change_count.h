#pragma once
// A count of changes that threads can sleep on: read the count, look at what changed, then wait
// for the count to move past what was read. A change between the read and the wait ends the wait
// at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gq::utils {

class ChangeCount {
 public:
  uint64_t Seen() {
    std::lock_guard lock(mu_);
    return changes_;
  }

  // One more change; every waiter wakes.
  void Note() {
    {
      std::lock_guard lock(mu_);
      ++changes_;
    }
    cv_.notify_all();
  }

  // Sleeps until the count differs from seen or until the deadline; true on a change.
  bool WaitPast(uint64_t seen, std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mu_);
    return cv_.wait_until(lock, until, [&] { return changes_ != seen; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t changes_ = 0;
};

}  // namespace gq::utils
