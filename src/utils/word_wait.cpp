/*
 * Sleeps and wakes on the address of an atomic word through the Linux futex call. A waiter enters
 * the kernel only if the word still holds the given value; a waker must change the word first, or
 * the woken threads will find the old value and sleep again.
 */
#include "utils/word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace gq::utils {

namespace {

// The kernel reads a bare 32-bit word at this address.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

void Wait(const void* word, uint32_t value) {
  // Private to this process; an interruption or a changed word returns, and the caller looks again.
  (void)syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WakeAll(const void* word) {
  (void)syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void WaitWhileEquals(const std::atomic<uint32_t>& word, uint32_t value) {
  // The kernel compares the word again before sleeping, so a change after this load is not missed.
  if (word.load(std::memory_order_acquire) == value) Wait(&word, value);
}

void WaitWhileEquals(const std::atomic<int32_t>& word, int32_t value) {
  // The cast keeps the bits: -1 is compared as 0xFFFFFFFF.
  if (word.load(std::memory_order_acquire) == value) Wait(&word, static_cast<uint32_t>(value));
}

void WakeAllOn(const std::atomic<uint32_t>& word) { WakeAll(&word); }

void WakeAllOn(const std::atomic<int32_t>& word) { WakeAll(&word); }

}  // namespace gq::utils
