#pragma once
// A first-in first-out queue of fixed capacity shared between threads (mutex + condition
// variables).
//
// Producers wait for room and consumers wait for an entry; every wait ends when the queue is
// closed, when the caller's std::stop_token is stopped, or (for the timed forms) when the time is
// up, so no wait lacks a way out. After Close, pushes fail and pops hand out what is left, then
// report the queue empty. A push that fails leaves its argument untouched, so move-only values are
// not lost.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace gq::syncmanager {

template <class T>
class BoundedQueue {
 public:
  // A capacity below 1 is taken as 1.
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  std::size_t Capacity() const { return capacity_; }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  bool Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  // Appends when there is room; false when the queue is full or closed.
  template <class U>
  bool TryPush(U&& value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.emplace_back(std::forward<U>(value));
    }
    not_empty_.notify_one();
    return true;
  }

  // Waits for room, then appends. False when the queue was closed or the stop was requested first.
  template <class U>
  bool Push(U&& value, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!not_full_.wait(lock, stop, [this] { return closed_ || items_.size() < capacity_; }) ||
        closed_) {
      return false;
    }
    items_.emplace_back(std::forward<U>(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // As Push, but gives up (false) when no room came within the timeout.
  template <class U, class Rep, class Period>
  bool PushFor(U&& value, std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!not_full_.wait_for(lock, stop, timeout,
                            [this] { return closed_ || items_.size() < capacity_; }) ||
        closed_) {
      return false;
    }
    items_.emplace_back(std::forward<U>(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // The front entry, or nothing when the queue is empty.
  std::optional<T> TryPop() {
    std::unique_lock lock(mutex_);
    return TakeFront(lock);
  }

  // Waits for an entry. Nothing when the queue is closed and empty, or the stop was requested
  // while it was empty.
  std::optional<T> Pop(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, stop, [this] { return closed_ || !items_.empty(); });
    return TakeFront(lock);
  }

  // As Pop, but also gives up (nothing) when no entry came within the timeout.
  template <class Rep, class Period>
  std::optional<T> PopFor(std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    not_empty_.wait_for(lock, stop, timeout, [this] { return closed_ || !items_.empty(); });
    return TakeFront(lock);
  }

  // Wakes every waiter; later pushes fail, pops drain what is left.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  std::optional<T> TakeFront(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    std::optional<T> value(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return value;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable_any not_empty_;
  std::condition_variable_any not_full_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace gq::syncmanager
