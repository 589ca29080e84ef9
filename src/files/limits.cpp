/*
 * Holds three independent byte limits in atomics and stores a negative setting as 0.
 */
#include "files/limits.h"

#include <algorithm>
#include <atomic>

namespace gq::files {
namespace {

std::atomic<int64_t> read_cap{kDefaultSizeCap};
std::atomic<int64_t> entry_cap{kDefaultSizeCap};
std::atomic<int64_t> archive_cap{kDefaultSizeCap};

// A negative cap counts as 0: nothing is taken.
int64_t Clamp(int64_t bytes) { return std::max<int64_t>(bytes, 0); }

}  // namespace

// Relaxed order is enough because no other data is published along with a cap. A reader sees
// either the old or the new value, and two caps set together may be seen one at a time.
int64_t MaxReadSize() { return read_cap.load(std::memory_order_relaxed); }
void SetMaxReadSize(int64_t bytes) { read_cap.store(Clamp(bytes), std::memory_order_relaxed); }
int64_t MaxEntrySize() { return entry_cap.load(std::memory_order_relaxed); }
void SetMaxEntrySize(int64_t bytes) { entry_cap.store(Clamp(bytes), std::memory_order_relaxed); }
int64_t MaxArchiveSize() { return archive_cap.load(std::memory_order_relaxed); }
void SetMaxArchiveSize(int64_t bytes) {
  archive_cap.store(Clamp(bytes), std::memory_order_relaxed);
}

}  // namespace gq::files
