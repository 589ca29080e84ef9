#include "core/types/token_vector.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/types/token_blocks.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

[[noreturn]] void TooLong() { throw std::length_error("token list too long"); }

// The capacity a first put into an empty vector gives it; buffers of it are made and dropped most
// often (an evaluator's operand stacks, short lists), so they come from a pool.
constexpr size_t kPooledSlots = TokenVector::kSmallCapacity;

// Buffers of a few capacities besides it come from pools too. A buffer gets exactly the capacity
// asked for: room past a window lets a put on a shared buffer claim the slot instead of copying,
// which a larger capacity than asked would bring to lists that never had it.
template <size_t Bytes, size_t Slots, size_t Keep>
struct PoolOf {
  using Blocks = internal::TokenBlocks<Bytes + Slots * sizeof(TokenPtr), Keep>;
};

constexpr bool Pooled(size_t capacity) {
  return capacity == kPooledSlots || capacity == 8 || capacity == 16 || capacity == 32;
}

template <size_t Header, class F>
decltype(auto) WithPool(size_t capacity, F&& f) {
  if (capacity == kPooledSlots) return f(PoolOf<Header, kPooledSlots, 4096>{});
  if (capacity == 8) return f(PoolOf<Header, 8, 1024>{});
  if (capacity == 16) return f(PoolOf<Header, 16, 512>{});
  return f(PoolOf<Header, 32, 256>{});
}

}  // namespace

TokenVector::Buffer* TokenVector::NewBuffer(size_t capacity) {
  if (capacity > kMaxSlots) TooLong();
  void* memory = nullptr;
  if (Pooled(capacity)) {
    memory = WithPool<sizeof(Buffer)>(capacity, []<class P>(P) { return P::Blocks::Take(); });
  } else {
    memory = ::operator new(sizeof(Buffer) + capacity * sizeof(TokenPtr));
  }
  auto* buffer = ::new (memory) Buffer;
  buffer->refs.store(1, std::memory_order_relaxed);
  buffer->front.store(0, std::memory_order_relaxed);
  buffer->back.store(0, std::memory_order_relaxed);
  buffer->capacity = static_cast<uint32_t>(capacity);
  std::uninitialized_value_construct_n(buffer->Slots(), capacity);
  return buffer;
}

void TokenVector::Free(Buffer* buffer) noexcept {
  // The last reference went: the items go one at a time, and a nested list whose last holder goes
  // with an item is taken out of it first, so that a deep nest is freed level by level. Going one
  // at a time matters: a token or list held twice by this buffer (a list of x and x) has its last
  // holder in the later slot, which sees the count the earlier release left.
  std::vector<TokenListPtr> pending;
  auto destroy = [&pending](Buffer* b) {
    TokenPtr* slots = b->Slots();
    // Only claimed slots were ever written: the rest are still empty, and an empty slot needs no
    // destructor before its storage goes.
    const uint32_t back = std::min(b->back.load(std::memory_order_relaxed), b->capacity);
    for (uint32_t i = b->front.load(std::memory_order_relaxed); i < back; ++i) {
      TokenPtr& item = slots[i];
      if (!item) continue;
      if (item.use_count() == 1 && item->List && item->List.use_count() == 1) {
        pending.push_back(std::move(item->List));
      }
      item.reset();
    }
    const uint32_t capacity = b->capacity;
    b->~Buffer();
    if (Pooled(capacity)) {
      WithPool<sizeof(Buffer)>(capacity, [b]<class P>(P) { P::Blocks::Give(b); });
    } else {
      ::operator delete(b);
    }
  };
  destroy(buffer);
  while (!pending.empty()) {
    TokenListPtr list = std::move(pending.back());
    pending.pop_back();
    // A memo sharing the items would otherwise free them, a level deeper, when the list goes.
    list->DropMemos();
    TokenVector& items = list->Content;
    Buffer* inner = std::exchange(items.buf_, nullptr);
    items.begin_ = items.end_ = 0;
    if (inner && inner->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(inner);
  }
}

const TokenPtr& TokenVector::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("token list position out of range");
  return (*this)[i];
}

void TokenVector::Rebuild(size_t capacity, size_t head, size_t gapAt, size_t gap) {
  const size_t n = size();
  if (head + n + gap > capacity) TooLong();
  Buffer* fresh = NewBuffer(capacity);
  if (buf_) {
    TokenPtr* from = buf_->Slots() + begin_;
    TokenPtr* to = fresh->Slots() + head;
    if (Shared()) {
      std::copy(from, from + gapAt, to);
      std::copy(from + gapAt, from + n, to + gapAt + gap);
    } else {
      std::move(from, from + gapAt, to);
      std::move(from + gapAt, from + n, to + gapAt + gap);
    }
  }
  begin_ = static_cast<uint32_t>(head);
  end_ = static_cast<uint32_t>(head + n + gap);
  fresh->front.store(begin_, std::memory_order_relaxed);
  fresh->back.store(end_, std::memory_order_relaxed);
  Release(std::exchange(buf_, fresh));
}

TokenPtr* TokenVector::OpenGap(size_t at, size_t n, bool roomInFront) {
  const size_t count = size();
  if (n > kMaxSlots - count) TooLong();
  if (n == 0) return buf_ ? buf_->Slots() + begin_ + at : nullptr;
  if (buf_) {
    const bool shared = Shared();
    const uint32_t b = begin_;
    const uint32_t e = end_;
    const auto k = static_cast<uint32_t>(n);
    TokenPtr* slots = buf_->Slots();
    // At an end the window grows into slots that no other window covers: claimed atomically while
    // the buffer is shared, taken directly (the claim widened) when it is not.
    if (at == 0 && b >= k) {
      uint32_t expected = b;
      if (!shared) {
        begin_ = b - k;
        if (buf_->front.load(std::memory_order_relaxed) > begin_) {
          buf_->front.store(begin_, std::memory_order_relaxed);
        }
        return slots + begin_;
      }
      if (buf_->front.compare_exchange_strong(expected, b - k, std::memory_order_acq_rel)) {
        begin_ = b - k;
        return slots + begin_;
      }
    }
    if (at == count && buf_->capacity - e >= k) {
      uint32_t expected = e;
      if (!shared) {
        end_ = e + k;
        if (buf_->back.load(std::memory_order_relaxed) < end_) {
          buf_->back.store(end_, std::memory_order_relaxed);
        }
        return slots + e;
      }
      if (buf_->back.compare_exchange_strong(expected, e + k, std::memory_order_acq_rel)) {
        end_ = e + k;
        return slots + e;
      }
    }
    // Inside the window only the sole user may move items, towards whichever end has room.
    if (!shared && at > 0 && at < count) {
      if (buf_->capacity - e >= k) {
        std::move_backward(slots + b + at, slots + e, slots + e + k);
        end_ = e + k;
        if (buf_->back.load(std::memory_order_relaxed) < end_) {
          buf_->back.store(end_, std::memory_order_relaxed);
        }
        return slots + b + at;
      }
      if (b >= k) {
        std::move(slots + b, slots + b + at, slots + b - k);
        begin_ = b - k;
        if (buf_->front.load(std::memory_order_relaxed) > begin_) {
          buf_->front.store(begin_, std::memory_order_relaxed);
        }
        return slots + begin_ + at;
      }
    }
  }
  // A new buffer with as much room again as the items, in front when they go in front, so that a
  // run of puts at one end copies the items only now and then.
  const size_t spare = std::min(std::max<size_t>(count + n, 4), kMaxSlots - count - n);
  const size_t head = roomInFront || (at == 0 && count > 0) ? spare : 0;
  Rebuild(count + n + spare, head, at, n);
  return buf_->Slots() + begin_ + at;
}

void TokenVector::EraseRange(size_t at, size_t n) {
  if (n == 0 || !buf_) return;
  const bool shared = Shared();
  TokenPtr* slots = buf_->Slots();
  if (at == 0 || at + n == size()) {
    const uint32_t from = begin_ + static_cast<uint32_t>(at);
    if (!shared) std::fill(slots + from, slots + from + n, nullptr);
    if (at == 0) {
      begin_ += static_cast<uint32_t>(n);
    } else {
      end_ -= static_cast<uint32_t>(n);
    }
    if (shared && begin_ == end_) clear();
    return;
  }
  if (shared) Rebuild(size() + 4, 0, size(), 0);
  slots = buf_->Slots();
  const uint32_t b = begin_;
  const uint32_t e = end_;
  std::move(slots + b + at + n, slots + e, slots + b + at);
  std::fill(slots + e - n, slots + e, nullptr);
  end_ = e - static_cast<uint32_t>(n);
}

TokenVector::iterator TokenVector::erase(const_iterator first, const_iterator last) {
  const size_t at = Index(first);
  EraseRange(at, static_cast<size_t>(last - first));
  return MutableData() + at;
}

void TokenVector::ClearItems() noexcept {
  if (!buf_) return;
  if (Shared()) {
    Release(std::exchange(buf_, nullptr));
    begin_ = end_ = 0;
    return;
  }
  TokenPtr* slots = buf_->Slots();
  std::fill(slots + begin_, slots + end_, nullptr);
  // Alone on the buffer, the window starts again at its first slot, so that a list filled and
  // emptied over and over keeps its buffer. Slot 0 is claimed with it.
  begin_ = end_ = 0;
  buf_->front.store(0, std::memory_order_relaxed);
}

void TokenVector::AssignMoved(std::vector<TokenPtr>& items) {
  clear();
  TokenPtr* slots = OpenGap(0, items.size());
  std::move(items.begin(), items.end(), slots);
}

void TokenVector::reserve(size_t n) {
  if (n > kMaxSlots) TooLong();
  if (n > capacity()) Rebuild(n, 0, size(), 0);
}

void TokenVector::ResizeSlow(size_t n, const TokenPtr& token) {
  const size_t count = size();
  // A sole user growing within the buffer assigns every slot it takes (one may still hold an item
  // another window put there before it went).
  if (buf_ && buf_->refs.load(std::memory_order_acquire) == 1 && n > count &&
      n - count <= buf_->capacity - end_) {
    TokenPtr* slots = buf_->Slots();
    const uint32_t e = end_;
    end_ = begin_ + static_cast<uint32_t>(n);
    std::fill(slots + e, slots + end_, token);
    if (buf_->back.load(std::memory_order_relaxed) < end_) {
      buf_->back.store(end_, std::memory_order_relaxed);
    }
    return;
  }
  if (n < count) {
    EraseRange(n, count - n);
  } else if (n > count) {
    TokenPtr* slots = OpenGap(count, n - count);
    std::fill(slots, slots + (n - count), token);
  }
}

TokenPtr TokenVector::Taken(TokenPtr& slot) const {
  if (Shared()) return slot;
  return std::move(slot);
}

TokenPtr TokenVector::TakeFront() {
  if (empty()) return nullptr;
  TokenPtr& slot = buf_->Slots()[begin_];
  TokenPtr item = Taken(slot);
  EraseRange(0, 1);
  return item;
}

void TokenVector::ReleaseSlot(TokenPtr& slot) noexcept { slot.reset(); }

TokenPtr TokenVector::TakeBackShared() {
  if (empty()) return nullptr;
  TokenPtr& slot = buf_->Slots()[end_ - 1];
  TokenPtr item = Taken(slot);
  EraseRange(size() - 1, 1);
  return item;
}

// The copy shares this vector's buffer, so the slot beside the window is claimed as any shared put
// claims it; the usual put, a claim that holds, takes no other step.
TokenVector TokenVector::WithFront(TokenPtr token) const {
  TokenVector out(*this);
  if (Buffer* const b = out.buf_; b && out.begin_ > 0) {
    uint32_t expected = out.begin_;
    if (b->front.compare_exchange_strong(expected, out.begin_ - 1, std::memory_order_acq_rel)) {
      --out.begin_;
      b->Slots()[out.begin_] = std::move(token);
      return out;
    }
  }
  *out.OpenGap(0, 1, true) = std::move(token);
  return out;
}

TokenVector TokenVector::WithBack(TokenPtr token) const {
  TokenVector out(*this);
  if (Buffer* const b = out.buf_; b && out.end_ < b->capacity) {
    uint32_t expected = out.end_;
    if (b->back.compare_exchange_strong(expected, out.end_ + 1, std::memory_order_acq_rel)) {
      b->Slots()[out.end_] = std::move(token);
      ++out.end_;
      return out;
    }
  }
  *out.OpenGap(out.size(), 1) = std::move(token);
  return out;
}

}  // namespace gq::types
