#pragma once
// The wake board: threads that wait for a halt, a break key, a resume or the end of a Logo
// routine sleep here instead of polling, and whoever raises one of those wakes them all. A waiter
// still looks at its own flags after each wake (and after its longest sleep, for flags set without
// a wake), so a spurious or missed wake costs a check, never a lost halt.

#include <chrono>
#include <cstdint>

namespace gq::syncmanager {

// The longest sleep of a routine's wait between two looks at its flags. Halts, break keys,
// stops, resumes and ended routines wake the board; the slice only bounds what is set without.
inline constexpr std::chrono::milliseconds kWakeBoardSlice{500};
// The slice of the main program's waits, which also watch for keys other than breaks.
inline constexpr std::chrono::milliseconds kKeyWatchSlice{5};
// The slice of a waiter that watches the key queue (the main program) or only the board.
constexpr std::chrono::milliseconds WaitSlice(bool watchesKeys) {
  return watchesKeys ? kKeyWatchSlice : kWakeBoardSlice;
}

// The board's count of wakes: read it before checking the flags, then sleep with it.
uint64_t WakeGeneration();

// Wakes every sleeper.
void WakeWaiters();

// Sleeps for span or until a wake after the generation seen.
void SleepUntilWoken(uint64_t seen, std::chrono::nanoseconds span);

}  // namespace gq::syncmanager
