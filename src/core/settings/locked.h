#pragma once
// A value behind its own lock, for settings that cannot be read or written in one atomic step
// (text, lists, tables, shared references).
//
// Get and Set copy whole values. Read and Update run a function on the value while the lock is
// held, for lookups and read-modify-write steps that must not interleave with other writers; the
// function must not touch the same Locked again, and its result is returned by value so that
// nothing refers into the value after the lock is released. With std::shared_mutex, Read shares
// the lock.

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace gq::settings {

template <class T, class Mutex = std::mutex>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  T Get() const {
    auto lock = ReadLock();
    return value_;
  }

  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // Stores the new value and hands back the one it replaced.
  T Exchange(T value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);
    return value;
  }

  template <class F>
  auto Read(F&& f) const {
    auto lock = ReadLock();
    return std::forward<F>(f)(std::as_const(value_));
  }

  template <class F>
  auto Update(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  auto ReadLock() const {
    if constexpr (requires(Mutex& m) { m.lock_shared(); }) {
      return std::shared_lock(mutex_);
    } else {
      return std::unique_lock(mutex_);
    }
  }

  mutable Mutex mutex_;
  T value_{};
};

}  // namespace gq::settings
