#pragma once
// TokenVector: the items of a TokenList, a vector of tokens whose storage is shared until changed.
//
// A vector is a window [begin, end) into a buffer that several vectors may share. Copying a vector,
// taking a slice and putting an item in front of or behind it take constant time: they share the
// buffer. Reading (the const members) never copies. A change that only extends the window at an
// end writes a slot nobody else's window covers: the buffer's claimed range [front, back) only
// grows, and a slot outside it is claimed by an atomic step, so two vectors sharing one buffer
// never both write the same slot. Any other change copies the window first while the buffer is
// shared (non-const element access counts as a change: it could write).
//
// Buffers' reference counts are atomic; the vectors themselves carry no lock. Freeing a buffer
// frees the nested lists that only it holds level by level, never by recursion.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "core/types/token.h"

namespace gq::types {

class TokenVector {
 public:
  using value_type = TokenPtr;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = TokenPtr&;
  using const_reference = const TokenPtr&;
  using pointer = TokenPtr*;
  using const_pointer = const TokenPtr*;
  using iterator = TokenPtr*;
  using const_iterator = const TokenPtr*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // A buffer of this many slots comes from a pool: a list of a few items reserves this many.
  static constexpr size_t kSmallCapacity = 5;

  TokenVector() noexcept = default;
  // Copying shares the buffer; both are inline, as lists are copied and moved on every call.
  TokenVector(const TokenVector& other) noexcept {
    if (other.empty()) return;
    buf_ = other.buf_;
    buf_->refs.fetch_add(1, std::memory_order_relaxed);
    begin_ = other.begin_;
    end_ = other.end_;
  }
  TokenVector(TokenVector&& other) noexcept
      : buf_(std::exchange(other.buf_, nullptr)),
        begin_(std::exchange(other.begin_, 0)),
        end_(std::exchange(other.end_, 0)) {}
  TokenVector(std::initializer_list<TokenPtr> items) { assign(items.begin(), items.end()); }
  explicit TokenVector(const std::vector<TokenPtr>& items) { assign(items.begin(), items.end()); }
  explicit TokenVector(std::vector<TokenPtr>&& items) { AssignMoved(items); }
  explicit TokenVector(size_t n, const TokenPtr& value = {}) { assign(n, value); }
  template <std::input_iterator It>
  TokenVector(It first, It last) {
    assign(first, last);
  }
  TokenVector& operator=(const TokenVector& other) noexcept {
    if (this != &other) {
      TokenVector copy(other);
      swap(copy);
    }
    return *this;
  }
  TokenVector& operator=(TokenVector&& other) noexcept {
    if (this != &other) {
      TokenVector moved(std::move(other));
      swap(moved);
    }
    return *this;
  }
  TokenVector& operator=(const std::vector<TokenPtr>& items) {
    assign(items.begin(), items.end());
    return *this;
  }
  TokenVector& operator=(std::vector<TokenPtr>&& items) {
    AssignMoved(items);
    return *this;
  }
  TokenVector& operator=(std::initializer_list<TokenPtr> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  ~TokenVector() {
    if (buf_) Release(buf_);
  }

  // A plain vector of the items, for code that wants one.
  operator std::vector<TokenPtr>() const { return std::vector<TokenPtr>(begin(), end()); }

  // Reading.
  size_t size() const noexcept { return end_ - begin_; }
  bool empty() const noexcept { return end_ == begin_; }
  size_t max_size() const noexcept { return kMaxSlots; }
  // Items that fit from the window's start before the buffer must grow.
  size_t capacity() const noexcept { return buf_ ? buf_->capacity - begin_ : 0; }
  const TokenPtr* data() const noexcept { return buf_ ? buf_->Slots() + begin_ : nullptr; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }
  const TokenPtr& operator[](size_t i) const noexcept { return data()[i]; }
  const TokenPtr& at(size_t i) const;
  const TokenPtr& front() const noexcept { return *begin(); }
  const TokenPtr& back() const noexcept { return end()[-1]; }

  // Element access that may write: the vector owns its items afterwards. Plain element access
  // only reads, on a const vector or not, so that reading a list another one shares never copies.
  TokenPtr* MutableData() {
    Own();
    return buf_ ? buf_->Slots() + begin_ : nullptr;
  }
  iterator MutableBegin() { return MutableData(); }
  iterator MutableEnd() { return MutableData() + size(); }
  TokenPtr& MutableAt(size_t i) { return MutableData()[i]; }
  TokenPtr& MutableFront() { return *MutableBegin(); }
  TokenPtr& MutableBack() { return MutableEnd()[-1]; }

  // Changes.
  void push_back(const TokenPtr& token) { *NextSlot() = token; }
  void push_back(TokenPtr&& token) { *NextSlot() = std::move(token); }
  template <class... Args>
  TokenPtr& emplace_back(Args&&... args) {
    TokenPtr* slot = OpenGap(size(), 1);
    *slot = TokenPtr(std::forward<Args>(args)...);
    return *slot;
  }
  void pop_back() { EraseRange(size() - 1, 1); }
  void push_front(TokenPtr token) { *OpenGap(0, 1, true) = std::move(token); }
  void pop_front() { EraseRange(0, 1); }
  iterator insert(const_iterator pos, TokenPtr token) {
    TokenPtr* slot = OpenGap(Index(pos), 1);
    *slot = std::move(token);
    return slot;
  }
  iterator insert(const_iterator pos, size_t n, const TokenPtr& token) {
    TokenPtr* slots = OpenGap(Index(pos), n);
    std::fill(slots, slots + n, token);
    return slots;
  }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const size_t at = Index(pos);
    if constexpr (std::forward_iterator<It>) {
      const auto n = static_cast<size_t>(std::distance(first, last));
      // The range may lie in this vector's own buffer: take the items before the gap moves them.
      std::vector<TokenPtr> items(first, last);
      TokenPtr* slots = OpenGap(at, n);
      std::move(items.begin(), items.end(), slots);
      return slots;
    } else {
      size_t i = at;
      for (; first != last; ++first) *OpenGap(i++, 1) = *first;
      return MutableData() + at;
    }
  }
  iterator insert(const_iterator pos, std::initializer_list<TokenPtr> items) {
    return insert(pos, items.begin(), items.end());
  }
  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    return insert(pos, TokenPtr(std::forward<Args>(args)...));
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last);
  void clear() noexcept {
    if (!buf_) return;
    // A sole user releases only the slots that still hold an item (a stack's slots are mostly
    // moved out already), and its window starts again at the buffer's first slot.
    if (buf_->refs.load(std::memory_order_acquire) == 1) {
      TokenPtr* slots = buf_->Slots();
      for (uint32_t i = begin_; i < end_; ++i) {
        if (slots[i]) ReleaseSlot(slots[i]);
      }
      begin_ = end_ = 0;
      buf_->front.store(0, std::memory_order_relaxed);
      return;
    }
    ClearItems();
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    // Collected first: the range may be this vector's own items.
    std::vector<TokenPtr> items(first, last);
    AssignMoved(items);
  }
  void assign(size_t n, const TokenPtr& token) {
    clear();
    TokenPtr* slots = OpenGap(0, n);
    std::fill(slots, slots + n, token);
  }
  void assign(std::initializer_list<TokenPtr> items) { assign(items.begin(), items.end()); }
  void reserve(size_t n);
  void resize(size_t n, const TokenPtr& token = {}) {
    // A sole user cutting its end, the common case (a stack dropping a call's inputs), releases
    // the items past the new end here.
    Buffer* const b = buf_;
    const uint32_t end = end_;
    if (b && n <= end - begin_ && b->refs.load(std::memory_order_acquire) == 1) {
      TokenPtr* const slots = b->Slots();
      const uint32_t e = begin_ + static_cast<uint32_t>(n);
      end_ = e;
      for (uint32_t i = e; i < end; ++i) slots[i].reset();
      return;
    }
    ResizeSlow(n, token);
  }
  void shrink_to_fit() {}
  void swap(TokenVector& other) noexcept {
    std::swap(buf_, other.buf_);
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
  }
  friend void swap(TokenVector& a, TokenVector& b) noexcept { a.swap(b); }

  // Removes and returns the first or last item (absent when empty).
  TokenPtr TakeFront();
  TokenPtr TakeBack() {
    // A sole user moves the item out; the slot it leaves is empty, as an erased one is.
    if (end_ != begin_ && buf_->refs.load(std::memory_order_acquire) == 1)
      return std::move(buf_->Slots()[--end_]);
    return TakeBackShared();
  }
  // The last n slots, for working on in place, when this vector alone uses its buffer and holds
  // at least n items; null otherwise (the caller then takes the general way).
  [[gnu::always_inline]] TokenPtr* SoleBack(size_t n) noexcept {
    Buffer* const b = buf_;
    if (!b || end_ - begin_ < n || b->refs.load(std::memory_order_acquire) != 1) return nullptr;
    return b->Slots() + (end_ - n);
  }
  // Drops the last item, for a vector whose SoleBack gave its slots.
  [[gnu::always_inline]] void DropBackSole() noexcept {
    TokenPtr& slot = buf_->Slots()[--end_];
    if (slot) ReleaseSlot(slot);
  }

  // Sharing operations, each in constant time (amortised for the puts).
  //
  // The items from start up to but not including end (both within the size), the same references.
  TokenVector Slice(size_t start, size_t end) const {
    TokenVector out;
    if (start >= end || end > size()) return out;
    out.buf_ = buf_;
    buf_->refs.fetch_add(1, std::memory_order_relaxed);
    out.begin_ = begin_ + static_cast<uint32_t>(start);
    out.end_ = begin_ + static_cast<uint32_t>(end);
    return out;
  }
  // The items with token put in front of them or behind them.
  TokenVector WithFront(TokenPtr token) const;
  TokenVector WithBack(TokenPtr token) const;
  // Whether another vector may see this one's storage now.
  bool StorageShared() const noexcept { return Shared(); }
  // Whether the two vectors share a buffer now.
  bool SharesStorageWith(const TokenVector& other) const noexcept {
    return buf_ && buf_ == other.buf_;
  }

  friend bool operator==(const TokenVector& a, const TokenVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const TokenVector& a, const std::vector<TokenPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr size_t kMaxSlots = UINT32_MAX;

  struct alignas(TokenPtr) Buffer {
    std::atomic<uint32_t> refs;   // vectors viewing the buffer
    std::atomic<uint32_t> front;  // lowest claimed slot
    std::atomic<uint32_t> back;   // one past the highest claimed slot
    uint32_t capacity;
    TokenPtr* Slots() noexcept { return reinterpret_cast<TokenPtr*>(this + 1); }
    const TokenPtr* Slots() const noexcept { return reinterpret_cast<const TokenPtr*>(this + 1); }
  };

  // A new buffer of the capacity, every slot absent, one reference, nothing claimed.
  static Buffer* NewBuffer(size_t capacity);
  // Drops one reference; the last frees the buffer and the nested lists only it holds.
  static void Release(Buffer* buffer) noexcept {
    if (buffer && buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(buffer);
  }
  // Frees a buffer whose last reference went.
  static void Free(Buffer* buffer) noexcept;

  bool Shared() const noexcept { return buf_ && buf_->refs.load(std::memory_order_acquire) != 1; }
  // Makes this vector the only user of its buffer.
  void Own() {
    if (Shared()) Rebuild(size() + 4, 0, size(), 0);
  }
  size_t Index(const_iterator pos) const noexcept {
    return pos ? static_cast<size_t>(pos - begin()) : 0;
  }
  // Opens n slots before position at and returns the first; the caller assigns every one of them.
  // roomInFront asks for spare room in front when the buffer must grow.
  TokenPtr* OpenGap(size_t at, size_t n, bool roomInFront = false);
  // The item in the slot for taking out: moved when this vector alone uses it.
  TokenPtr Taken(TokenPtr& slot) const;
  // Removes n items from position at.
  void EraseRange(size_t at, size_t n);
  // Moves the window into a new buffer of the capacity, starting at slot head, with n absent slots
  // opened before position gapAt.
  void Rebuild(size_t capacity, size_t head, size_t gapAt, size_t gap);
  void AssignMoved(std::vector<TokenPtr>& items);
  // clear for a shared buffer.
  void ClearItems() noexcept;
  // Empties a slot that holds an item; out of line, as the item's last release may free it.
  [[gnu::noinline]] static void ReleaseSlot(TokenPtr& slot) noexcept;
  TokenPtr TakeBackShared();
  void ResizeSlow(size_t n, const TokenPtr& token);
  // The slot a push at the end fills: the next one of a buffer this vector alone uses when it has
  // room (a slot past the window may still hold an item another window put there, which the
  // caller's assignment releases), else OpenGap's.
  TokenPtr* NextSlot() {
    Buffer* const b = buf_;
    const uint32_t e = end_;
    if (b && e < b->capacity && b->refs.load(std::memory_order_acquire) == 1) {
      end_ = e + 1;
      if (b->back.load(std::memory_order_relaxed) <= e)
        b->back.store(e + 1, std::memory_order_relaxed);
      return b->Slots() + e;
    }
    return OpenGap(size(), 1);
  }

  Buffer* buf_ = nullptr;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;

 public:
  // push_back that puts the item straight into the next slot when the buffer is this vector's
  // alone; an empty window of a sole user starts again at the buffer's first slot, so that a
  // stack emptied from the front keeps its room. token is left with what the slot held before
  // (nothing, but for an item another window put there), not with nothing as after a move.
  [[gnu::always_inline]] void PushBackFast(TokenPtr&& token) {
    // The fields are read once into locals: the stores below could otherwise alias them.
    Buffer* const b = buf_;
    if (b && b->refs.load(std::memory_order_acquire) == 1) {
      uint32_t e = end_;
      if (begin_ == e) {
        begin_ = e = 0;
        b->front.store(0, std::memory_order_relaxed);
      }
      if (e < b->capacity) {
        end_ = e + 1;
        if (b->back.load(std::memory_order_relaxed) <= e)
          b->back.store(e + 1, std::memory_order_relaxed);
        // Swapped in: the slot is almost always empty, and whatever it held goes with token.
        b->Slots()[e].swap(token);
        return;
      }
    }
    push_back(std::move(token));
  }
};

}  // namespace gq::types
