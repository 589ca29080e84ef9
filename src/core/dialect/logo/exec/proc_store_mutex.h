#pragma once
// The reader/writer lock of a procedure store. It counts the times it was taken for writing, so
// that a driver can keep what it worked out from the store (the statement splits of blocks) for
// as long as no one has written to the store since.

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace gq::logo {

class ProcStoreMutex {
 public:
  void lock() {
    mutex_.lock();
    writes_.fetch_add(1, std::memory_order_acq_rel);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    writes_.fetch_add(1, std::memory_order_acq_rel);
    return true;
  }
  void unlock() { mutex_.unlock(); }
  void lock_shared() { mutex_.lock_shared(); }
  bool try_lock_shared() { return mutex_.try_lock_shared(); }
  void unlock_shared() { mutex_.unlock_shared(); }

  // How many times the lock was taken for writing; a change means the store may have changed.
  uint64_t Writes() const { return writes_.load(std::memory_order_acquire); }

 private:
  std::shared_mutex mutex_;
  std::atomic<uint64_t> writes_{0};
};

}  // namespace gq::logo
