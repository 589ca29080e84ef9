#pragma once
// HaltPoll: the halt check of long primitive work (walking or building a large list or word). It
// looks at the driver's halt flag only every few thousand steps, so a step costs a count.

#include <atomic>
#include <cstdint>

namespace gq::logo {

class HaltPoll {
 public:
  static constexpr uint32_t kEvery = 4096;

  explicit HaltPoll(const std::atomic<bool>& flag) : flag_(flag) {}

  // One step of the work: whether a halt has been raised, seen at most kEvery steps late.
  bool Raised() {
    if (--left_ != 0) return false;
    left_ = kEvery;
    return flag_.load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>& flag_;
  uint32_t left_ = kEvery;
};

}  // namespace gq::logo
