#pragma once
// A short watch for something another thread is about to finish: it keeps its processor for the
// first part of the watch (a yield on a loaded machine can hand the processor to another program
// for a millisecond and more) and yields after that, so that a long wait gives the processor back.
// With no processor to spare there is no watch: the thread awaited may be waiting for this one's
// processor, and a thread that has spun past its share waits longer for its turn once woken.

#include <chrono>
#include <thread>

#include "utils/thread_start.h"

namespace gq::utils {

// A moment of a spinning wait that keeps the processor.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Watches until done() holds or the watch has lasted `watch`, spinning for the first `spin` of it.
template <class Done>
void WatchSpinningFirst(Done&& done, std::chrono::steady_clock::duration watch,
                        std::chrono::steady_clock::duration spin) {
  if (!SpareProcessor()) return;
  const auto start = std::chrono::steady_clock::now();
  for (auto now = start; !done() && now - start < watch; now = std::chrono::steady_clock::now()) {
    if (now - start < spin) {
      for (int i = 0; i < 64; ++i) SpinPause();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace gq::utils
