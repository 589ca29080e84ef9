/*
 * Stores floats in a union of four inline slots and a heap pointer, with the capacity telling
 * which of the two is in use. Element access goes through data(), which makes that choice. The
 * constructors first build an empty inline array and then assign to it or steal into it, and
 * growth past the capacity goes through grow. Because a union cannot free what it points to,
 * release and steal carry the ownership rules.
 */
#pragma once
// A float sequence that keeps up to four values in itself and goes to the heap only beyond that.
// A vector record holds five of these (two colours and three coordinate lists); a line's colours
// and points then cost no allocation of their own. The interface is the part of std::vector the
// records use, and it converts to and from std::vector<float>.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace gq::types {

class FloatArray {
 public:
  static constexpr uint32_t kInline = 4;

  using value_type = float;
  using size_type = size_t;
  using iterator = float*;
  using const_iterator = const float*;
  using reference = float&;
  using const_reference = const float&;

  // The other constructors delegate here, so the object already counts as constructed when their
  // bodies run: if an allocation there throws, the destructor still runs.
  FloatArray() noexcept { std::fill_n(in_, kInline, 0.0f); }
  explicit FloatArray(size_t n, float v = 0) : FloatArray() { resize(n, v); }
  FloatArray(std::initializer_list<float> v) : FloatArray() { assign(v.begin(), v.end()); }
  FloatArray(const std::vector<float>& v) : FloatArray() {  // NOLINT: converts as a vector does
    assign(v.begin(), v.end());
  }
  template <std::input_iterator It>
  FloatArray(It first, It last) : FloatArray() {
    assign(first, last);
  }
  FloatArray(const FloatArray& o) : FloatArray() { assign(o.begin(), o.end()); }
  FloatArray(FloatArray&& o) noexcept : FloatArray() { steal(o); }
  FloatArray& operator=(const FloatArray& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  FloatArray& operator=(FloatArray&& o) noexcept {
    if (this != &o) {
      // steal overwrites the union, so a heap array held here must be freed first or its pointer
      // would be lost. The self check matters because release would drop the very values to be
      // moved.
      release();
      steal(o);
    }
    return *this;
  }
  FloatArray& operator=(const std::vector<float>& v) {
    assign(v.begin(), v.end());
    return *this;
  }
  FloatArray& operator=(std::initializer_list<float> v) {
    assign(v.begin(), v.end());
    return *this;
  }
  ~FloatArray() { release(); }

  explicit operator std::vector<float>() const { return std::vector<float>(begin(), end()); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_t capacity() const noexcept { return cap_; }
  float* data() noexcept { return onHeap() ? heap_ : in_; }
  const float* data() const noexcept { return onHeap() ? heap_ : in_; }
  float* begin() noexcept { return data(); }
  float* end() noexcept { return data() + size_; }
  const float* begin() const noexcept { return data(); }
  const float* end() const noexcept { return data() + size_; }
  const float* cbegin() const noexcept { return begin(); }
  const float* cend() const noexcept { return end(); }
  float& operator[](size_t i) noexcept { return data()[i]; }
  const float& operator[](size_t i) const noexcept { return data()[i]; }
  float& at(size_t i) {
    if (i >= size_) throw std::out_of_range("FloatArray::at");
    return data()[i];
  }
  const float& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("FloatArray::at");
    return data()[i];
  }
  float& front() noexcept { return data()[0]; }
  const float& front() const noexcept { return data()[0]; }
  float& back() noexcept { return data()[size_ - 1]; }
  const float& back() const noexcept { return data()[size_ - 1]; }

  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  void resize(size_t n, float v = 0) {
    reserve(n);
    // Only added slots get v. Shrinking just lowers size_ and keeps the storage.
    if (n > size_) std::fill(data() + size_, data() + n, v);
    size_ = static_cast<uint32_t>(n);
  }
  void clear() noexcept { size_ = 0; }
  void push_back(float v) {
    // Doubling takes the capacity from 4 to 8 to 16, so repeated appends copy rarely.
    if (size_ == cap_) grow(static_cast<size_t>(cap_) * 2);
    data()[size_++] = v;
  }
  float& emplace_back(float v) {
    push_back(v);
    return back();
  }
  // The array must not be empty, since size_ is unsigned and would wrap.
  void pop_back() noexcept { --size_; }
  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    // A single-pass range cannot be measured without using it up, so it grows by push_back alone.
    if constexpr (std::forward_iterator<It>)
      reserve(static_cast<size_t>(std::distance(first, last)));
    for (; first != last; ++first) push_back(static_cast<float>(*first));
  }
  void assign(size_t n, float v) {
    clear();
    resize(n, v);
  }
  void assign(std::initializer_list<float> v) { assign(v.begin(), v.end()); }
  // Inserts [first, last) before pos.
  template <std::input_iterator It>
  float* insert(const float* pos, It first, It last) {
    // The range may lie in this array, so it is copied before anything moves.
    const std::vector<float> add(first, last);
    // pos becomes an index because reserve may free the storage it points into.
    const size_t at = static_cast<size_t>(pos - begin());
    const size_t n = add.size();
    reserve(size_ + n);
    float* d = data();
    // Inserting two values at index 1 of three moves the last two from index 1 to index 3. Source
    // and target can overlap, hence memmove.
    std::memmove(d + at + n, d + at, (size_ - at) * sizeof(float));
    std::copy(add.begin(), add.end(), d + at);
    size_ += static_cast<uint32_t>(n);
    return d + at;
  }
  float* erase(const float* first, const float* last) {
    float* d = data();
    const size_t a = static_cast<size_t>(first - d), b = static_cast<size_t>(last - d);
    std::memmove(d + a, d + b, (size_ - b) * sizeof(float));
    size_ -= static_cast<uint32_t>(b - a);
    return d + a;
  }

  friend bool operator==(const FloatArray& a, const FloatArray& b) {
    // The four-iterator form also compares lengths, so a prefix is not equal to the longer array.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const FloatArray& a, const std::vector<float>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool onHeap() const noexcept { return cap_ > kInline; }
  void grow(size_t n) {
    // At least 8, so that a grown array has a capacity above kInline and onHeap recognises it.
    n = std::max<size_t>(n, kInline * 2);
    auto* p = new float[n];
    // The values are copied out before heap_ is written, because heap_ shares its bytes with in_.
    std::copy(begin(), end(), p);
    if (onHeap()) delete[] heap_;
    heap_ = p;
    cap_ = static_cast<uint32_t>(n);
  }
  void release() noexcept {
    if (onHeap()) delete[] heap_;
    cap_ = kInline;
    size_ = 0;
  }
  // Takes o's values and leaves o empty; this array is empty and inline.
  void steal(FloatArray& o) noexcept {
    if (o.onHeap()) {
      heap_ = o.heap_;
      cap_ = o.cap_;
    } else {
      std::copy(o.in_, o.in_ + o.size_, in_);
    }
    size_ = o.size_;
    // Giving up the capacity stops o from freeing the array that now belongs here.
    o.cap_ = kInline;
    o.size_ = 0;
  }

  uint32_t size_ = 0;
  uint32_t cap_ = kInline;
  union {
    float in_[kInline];
    float* heap_;
  };
};

}  // namespace gq::types
