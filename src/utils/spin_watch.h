#pragma once
// A short watch for something another thread is about to finish, before the watcher sleeps on it:
// the watch keeps its processor throughout, since a yield on a loaded machine can hand the
// processor to another program for a millisecond and more. With no processor to spare there is no
// watch: the thread awaited may be waiting for this one's processor, and a thread that has spun
// past its share waits longer for its turn once woken. A watch for a thread known to run on
// another processor meanwhile (WatchSpinningBeside) is kept even then.

#include <chrono>

#include "utils/thread_start.h"

namespace gq::utils {

// A moment of a spinning wait that keeps the processor.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

namespace detail {
template <class Done>
void SpinFor(Done& done, std::chrono::steady_clock::duration watch) {
  const auto start = std::chrono::steady_clock::now();
  while (!done() && std::chrono::steady_clock::now() - start < watch) {
    for (int i = 0; i < 64; ++i) SpinPause();
  }
}
}  // namespace detail

// Spins until done() holds or the watch has lasted `watch`; the caller then sleeps if need be.
template <class Done>
void WatchSpinning(Done&& done, std::chrono::steady_clock::duration watch) {
  if (!SpareProcessor()) return;
  detail::SpinFor(done, watch);
}

// The same watch for a thread that runs on a processor of its own meanwhile: it spins even when no
// processor is spare, since on a busy machine the wake after a short sleep comes a time slice late.
// Only a thread confined to one processor has no such watch.
template <class Done>
void WatchSpinningBeside(Done&& done, std::chrono::steady_clock::duration watch) {
  if (!SeveralProcessors()) return;
  detail::SpinFor(done, watch);
}

}  // namespace gq::utils
