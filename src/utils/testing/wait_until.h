#pragma once
// Test support: waiting on a condition instead of sleeping for a fixed time.
//
// The limit is generous on purpose: a condition that holds ends the wait at once, so only a
// broken test pays for it, while a loaded machine may need seconds for what usually takes a
// millisecond. A test states what it waits for and never how long that should take.

#include <chrono>
#include <thread>

#include "utils/testing/thread_checker.h"

namespace gq::utils::testing {

inline constexpr std::chrono::milliseconds kPatience{30'000 * kSlowdown};

// Looks at the condition until it holds or the limit passes; true when it held.
template <class Cond>
bool WaitUntil(Cond&& holds, std::chrono::milliseconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return holds();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// True when the condition holds all through the span. A check that something does not happen
// can only be a sample: it looks again and again rather than once at the end, and a loaded
// machine makes it weaker, never false.
template <class Cond>
bool HoldsFor(Cond&& holds, std::chrono::milliseconds span = std::chrono::milliseconds(20)) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!holds()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return holds();
}

}  // namespace gq::utils::testing
