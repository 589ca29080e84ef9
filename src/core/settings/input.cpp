/*
 * Keeps the key queue as a ring: head_ is the oldest code and count_ the number waiting. The push
 * methods all end in PushSomeBelow, and removals move head_ forward. Each change is made under the
 * mutex and then published through size_, which readers may load without the lock.
 */
#include "core/settings/input.h"

#include <algorithm>

#include "core/settings/key_codes.h"
#include "core/syncmanager/wake_board.h"

namespace gq::settings {

bool KeyQueue::Push(uint32_t code) { return PushBelow(code, ring_.size()); }

bool KeyQueue::PushBelow(uint32_t code, std::size_t limit) {
  return PushSomeBelow(std::span<const uint32_t>(&code, 1), limit) == 1;
}

std::size_t KeyQueue::PushSome(std::span<const uint32_t> codes) {
  return PushSomeBelow(codes, ring_.size());
}

std::size_t KeyQueue::PushSomeBelow(std::span<const uint32_t> codes, std::size_t limit) {
  // A limit above the ring's size must not let a push overwrite codes still waiting.
  const std::size_t room = std::min(limit, ring_.size());
  std::size_t n = 0;
  // Set under the lock but acted on after it is released, so woken waiters do not find the queue
  // still held. A break key that was dropped wakes nobody.
  bool breaks = false;
  {
    std::lock_guard lock(mutex_);
    for (; n < codes.size() && count_ < room; ++n) {
      // The index wraps: with head_ on the last slot and one code waiting, the next code goes to
      // slot 0.
      ring_[(head_ + count_) % ring_.size()] = codes[n];
      ++count_;
      breaks = breaks || codes[n] == static_cast<uint32_t>(kKeyEscape) ||
               codes[n] == static_cast<uint32_t>(kKeyBreak);
    }
    if (n > 0) size_.store(count_, std::memory_order_release);
  }
  // Waits of Logo routines end on a break key: they sleep until woken.
  if (breaks) syncmanager::WakeWaiters();
  return n;
}

std::optional<uint32_t> KeyQueue::Front() const {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return std::nullopt;
  return ring_[head_];
}

std::optional<uint32_t> KeyQueue::Pop() {
  return PopIf([](uint32_t) { return true; });
}

std::optional<uint32_t> KeyQueue::PopIf(bool (*accept)(uint32_t)) {
  std::lock_guard lock(mutex_);
  // accept runs while the mutex is held, so it must not call back into this queue: the mutex is
  // not recursive.
  if (count_ == 0 || !accept(ring_[head_])) return std::nullopt;
  const uint32_t code = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  --count_;
  size_.store(count_, std::memory_order_release);
  taken_.fetch_add(1, std::memory_order_release);
  return code;
}

std::optional<uint32_t> KeyQueue::PopWhile(bool (*accept)(uint32_t), std::vector<int32_t>& out) {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // count_ stays unchanged during the loop, so n alone bounds it; both counters are then moved
  // once for the whole run.
  while (n < count_ && accept(ring_[head_])) {
    out.push_back(static_cast<int32_t>(ring_[head_]));
    head_ = (head_ + 1) % ring_.size();
    ++n;
  }
  if (n > 0) {
    count_ -= n;
    size_.store(count_, std::memory_order_release);
    taken_.fetch_add(n, std::memory_order_release);
  }
  if (count_ == 0) return std::nullopt;
  return ring_[head_];
}

bool KeyQueue::Contains(uint32_t code) const {
  // An empty queue is answered without the lock; a push running at the same moment may be seen
  // only by the next call.
  if (size_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < count_; ++i) {
    if (ring_[(head_ + i) % ring_.size()] == code) return true;
  }
  return false;
}

void KeyQueue::Clear() {
  std::lock_guard lock(mutex_);
  // Cleared codes count as taken, so this must come before count_ is zeroed.
  taken_.fetch_add(count_, std::memory_order_release);
  head_ = 0;
  count_ = 0;
  size_.store(0, std::memory_order_release);
}

std::vector<uint32_t> KeyQueue::Codes() const {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> codes;
  codes.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) codes.push_back(ring_[(head_ + i) % ring_.size()]);
  return codes;
}

KeyClickSettings DefaultKeyClickSettings() {
  KeyClickSettings settings;
  settings.Codes = {
      {0, {2000, 2}},  // any key without an entry
      {kKeyReturn, {1000, 4}}, {kKeyEscape, {200, 4}}, {kKeyBackspace, {1500, 2}},
      {kKeyLeft, {500, 2}},    {kKeyRight, {500, 2}},  {kKeyUp, {500, 2}},
      {kKeyDown, {500, 2}},
  };
  return settings;
}

}  // namespace gq::settings
