#pragma once
// A thread-safe first-in first-out queue of fixed capacity.
//
// Every blocking wait has a way out: a stop request, a timeout, or Close. After Close, pushes
// fail at once and pops drain what is left, then fail.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace gq::settings {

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

  // Appends without waiting; false when full or closed.
  bool TryPush(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
    }
    not_empty_.notify_one();
    return true;
  }

  // Waits while the queue is full; false when stopped or closed first.
  bool Push(T value, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!not_full_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; }))
      return false;
    return PushLocked(std::move(value), lock);
  }

  // Waits at most the timeout while the queue is full; false when it ran out or was closed.
  template <class Rep, class Period>
  bool PushFor(T value, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    if (!not_full_.wait_for(lock, timeout, [&] { return closed_ || items_.size() < capacity_; }))
      return false;
    return PushLocked(std::move(value), lock);
  }

  std::optional<T> TryPop() {
    std::unique_lock lock(mutex_);
    return PopLocked(lock);
  }

  // Waits for a value; none when stopped, or when closed and drained.
  std::optional<T> Pop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, stop, [&] { return closed_ || !items_.empty(); });
    return PopLocked(lock);
  }

  template <class Rep, class Period>
  std::optional<T> PopFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    not_empty_.wait_for(lock, timeout, [&] { return closed_ || !items_.empty(); });
    return PopLocked(lock);
  }

  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  bool PushLocked(T&& value, std::unique_lock<std::mutex>& lock) {
    if (closed_) return false;
    items_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> PopLocked(std::unique_lock<std::mutex>& lock) {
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

}  // namespace gq::settings
