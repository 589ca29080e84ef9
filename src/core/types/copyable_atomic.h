#pragma once
// A value read and written whole from several threads, that records holding it may still copy:
// a copy takes the value as it stands. Reads and writes are sequentially consistent.

#include <atomic>

namespace gq::types {

template <class T>
class CopyableAtomic {
 public:
  constexpr CopyableAtomic(T v = T{}) noexcept : v_(v) {}
  CopyableAtomic(const CopyableAtomic& o) noexcept : v_(o.load()) {}
  CopyableAtomic& operator=(const CopyableAtomic& o) noexcept {
    store(o.load());
    return *this;
  }
  CopyableAtomic& operator=(T v) noexcept {
    store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return v_.load(); }
  void store(T v) noexcept { v_.store(v); }
  T exchange(T v) noexcept { return v_.exchange(v); }

 private:
  std::atomic<T> v_;
};

}  // namespace gq::types
