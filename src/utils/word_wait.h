#pragma once
// Waits on an atomic word that sleep at once in the kernel. The standard library's atomic wait
// first yields the processor a few times, and on a machine whose every core is busy each yield
// hands another program a whole time slice: a wait that the notify would have ended at once took
// milliseconds. These go straight to the kernel's wait on the word's address.
//
// Threads: any thread may wait or wake; a wake reaches the threads asleep on the word then.

#include <atomic>
#include <cstdint>

namespace gq::utils {

// Sleeps while word holds value; returns at once when it does not. A return without a change
// (a wake for another reason) can happen: callers test the word again.
void WaitWhileEquals(const std::atomic<uint32_t>& word, uint32_t value);
void WaitWhileEquals(const std::atomic<int32_t>& word, int32_t value);

// Wakes every thread asleep on word.
void WakeAllOn(const std::atomic<uint32_t>& word);
void WakeAllOn(const std::atomic<int32_t>& word);

}  // namespace gq::utils
