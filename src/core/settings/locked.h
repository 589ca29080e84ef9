#pragma once
// A value behind its own lock, for settings that cannot be read or written in one atomic step
// (text, lists, tables, shared references).
//
// Get and Set copy whole values. Read and Update run a function on the value while the lock is
// held, for lookups and read-modify-write steps that must not interleave with other writers; the
// function must not touch the same Locked again, and its result is returned by value so that
// nothing refers into the value after the lock is released. With std::shared_mutex, Read shares
// the lock.

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "utils/retrying_once.h"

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
    MarkChanged();
  }

  // Stores the new value and hands back the one it replaced.
  T Exchange(T value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);
    MarkChanged();
    return value;
  }

  // False while the value is still the one it was made with (no Set, Exchange or Update has run
  // yet), so that a hot path can skip the lock for a setting nobody has given; a change made
  // concurrently may or may not be seen, as with a Get that comes first.
  bool Changed() const { return changed_.load(std::memory_order_acquire); }

  template <class F>
  auto Read(F&& f) const {
    auto lock = ReadLock();
    return std::forward<F>(f)(std::as_const(value_));
  }

  template <class F>
  auto Update(F&& f) {
    std::lock_guard lock(mutex_);
    MarkChanged();
    return std::forward<F>(f)(value_);
  }

 private:
  auto ReadLock() const {
    if constexpr (requires(Mutex & m) { m.lock_shared(); }) {
      return std::shared_lock(mutex_);
    } else {
      return std::unique_lock(mutex_);
    }
  }

  void MarkChanged() {
    if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_release);
  }

  mutable Mutex mutex_;
  T value_{};
  std::atomic<bool> changed_{false};
};

// A Locked whose start value is made on its first use rather than before main: for a start value
// that asks the system (the executable's path) though few ever read it. Until something reads or
// writes it, the value has not been made; Changed is false while the made value stands.
template <class T, class Mutex = std::mutex>
class LazyLocked {
 public:
  using Maker = T (*)();
  explicit LazyLocked(Maker make) : make_(make) {}
  LazyLocked(const LazyLocked&) = delete;
  LazyLocked& operator=(const LazyLocked&) = delete;

  T Get() const { return Value().Get(); }
  void Set(T value) { Value().Set(std::move(value)); }
  T Exchange(T value) { return Value().Exchange(std::move(value)); }
  bool Changed() const { return Value().Changed(); }
  template <class F>
  auto Read(F&& f) const {
    return Value().Read(std::forward<F>(f));
  }
  template <class F>
  auto Update(F&& f) {
    return Value().Update(std::forward<F>(f));
  }

 private:
  Locked<T, Mutex>& Value() const {
    once_.Call([this] { value_.emplace(make_()); });
    return *value_;
  }

  const Maker make_;
  mutable utils::RetryingOnce once_;
  mutable std::optional<Locked<T, Mutex>> value_;
};

}  // namespace gq::settings
