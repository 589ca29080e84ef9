/*
 * Each holder owns its value through a unique_ptr, with null as the empty state. ListBox and
 * StringBox send writes through assign() or mut() and reads through vec() or str(), which fall
 * back to a shared empty object, so reading never allocates. Assigning them an empty value returns
 * them to null, whereas an OptionalBox can be set and hold an empty value. Moving hands the
 * pointer over and leaves the source empty. References obtained from a holder last only until its
 * value is replaced or cleared.
 */
#pragma once
// Compact holders for the payloads a command rarely carries. Each is one pointer wide and empty
// costs no allocation, so a move or a turn is a small record; a set payload lives on the heap.
// Both copy deeply, as the std::optional and std::vector they stand for do, and offer the part
// of their interface the commands use.

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gq::types {

// An optional value kept behind a pointer.
template <class T>
class OptionalBox {
 public:
  OptionalBox() noexcept = default;
  OptionalBox(std::nullopt_t) noexcept {}                  // NOLINT: converts as an optional does
  OptionalBox(const T& v) : p_(std::make_unique<T>(v)) {}  // NOLINT
  OptionalBox(T&& v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT
  OptionalBox(const std::optional<T>& v) {                       // NOLINT
    if (v) p_ = std::make_unique<T>(*v);
  }
  OptionalBox(const OptionalBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& o) {
    // The copy is finished before it is moved in, so if copying throws, the old value is still
    // there. The value gets a new address.
    if (this != &o) *this = o.p_ ? OptionalBox(*o.p_) : OptionalBox();
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  // The constraints leave other holders and nullopt to the overloads above. Without them,
  // assigning from a non-const OptionalBox would prefer this template to the copy assignment.
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::decay_t<U>, OptionalBox>)&&(
      !std::is_same_v<std::decay_t<U>, std::nullopt_t>)OptionalBox&
  operator=(U&& v) {
    // A set value is overwritten in place, so references to it stay valid, unlike after emplace()
    // or a copy from another holder.
    if (p_) {
      *p_ = T(std::forward<U>(v));
    } else {
      p_ = std::make_unique<T>(std::forward<U>(v));
    }
    return *this;
  }
  ~OptionalBox() = default;

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Unchecked: the holder must be set. value() is the form that throws when it is empty.
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  const T& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  T& value() {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }
  void reset() noexcept { p_.reset(); }
  template <class... A>
  T& emplace(A&&... a) {
    // The new object is built before the old one is freed, so the arguments may refer to the
    // current value.
    p_ = std::make_unique<T>(std::forward<A>(a)...);
    return *p_;
  }
  std::optional<T> get() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    // Two empty holders are equal; an empty one never equals a set one.
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const OptionalBox& a, const T& b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
    if (!a.p_ || !b) return !a.p_ && !b;
    return *a.p_ == *b;
  }
  friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.p_; }

 private:
  std::unique_ptr<T> p_;
};

// A list kept behind a pointer; empty holds nothing. It reads as a const std::vector<T>& wherever
// one is wanted.
template <class T>
class ListBox {
 public:
  using value_type = T;
  using size_type = size_t;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = typename std::vector<T>::iterator;

  ListBox() noexcept = default;
  ListBox(const std::vector<T>& v) { assign(v); }        // NOLINT: converts as a vector does
  ListBox(std::vector<T>&& v) { assign(std::move(v)); }  // NOLINT
  ListBox(std::initializer_list<T> v) { assign(std::vector<T>(v)); }
  ListBox(const ListBox& o) { assign(o.vec()); }
  ListBox(ListBox&&) noexcept = default;
  ListBox& operator=(const ListBox& o) {
    if (this != &o) assign(o.vec());
    return *this;
  }
  ListBox& operator=(ListBox&&) noexcept = default;
  ListBox& operator=(const std::vector<T>& v) {
    assign(v);
    return *this;
  }
  ListBox& operator=(std::vector<T>&& v) {
    assign(std::move(v));
    return *this;
  }
  ListBox& operator=(std::initializer_list<T> v) {
    assign(std::vector<T>(v));
    return *this;
  }
  ~ListBox() = default;

  // The list itself; an empty holder reads as one shared empty vector.
  const std::vector<T>& vec() const { return p_ ? *p_ : Empty(); }
  // Gives a reference into the holder, not a copy, so it must not outlive the holder or its next
  // change.
  operator const std::vector<T>&() const { return vec(); }  // NOLINT

  size_t size() const noexcept { return p_ ? p_->size() : 0; }
  bool empty() const noexcept { return !p_ || p_->empty(); }
  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  // An empty holder gives value-initialized iterators, which compare equal, so a loop runs zero
  // times without making a vector. They must not be compared with iterators taken from vec().
  iterator begin() { return p_ ? p_->begin() : iterator(); }
  iterator end() { return p_ ? p_->end() : iterator(); }
  // Indexing, front() and back() go straight through the pointer, so the list must not be empty.
  // at() goes through vec() and throws std::out_of_range instead.
  const T& operator[](size_t i) const { return (*p_)[i]; }
  T& operator[](size_t i) { return (*p_)[i]; }
  const T& at(size_t i) const { return vec().at(i); }
  const T& front() const { return p_->front(); }
  const T& back() const { return p_->back(); }
  const T* data() const { return p_ ? p_->data() : nullptr; }

  // Frees the vector itself, so the capacity is lost too, unlike with std::vector's own clear().
  void clear() noexcept { p_.reset(); }
  void push_back(const T& v) { mut().push_back(v); }
  void push_back(T&& v) { mut().push_back(std::move(v)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    return mut().emplace_back(std::forward<A>(a)...);
  }
  // Makes the vector even though it stays empty, which is why empty() tests both the pointer and
  // the size.
  void reserve(size_t n) { mut().reserve(n); }
  void resize(size_t n) { n ? mut().resize(n) : clear(); }

  // Compares contents, so a holder that only reserved space equals one that was never touched.
  friend bool operator==(const ListBox& a, const ListBox& b) { return a.vec() == b.vec(); }
  friend bool operator==(const ListBox& a, const std::vector<T>& b) { return a.vec() == b; }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> none;
    return none;
  }
  // Makes the vector on the first write; the growing calls go through here.
  std::vector<T>& mut() {
    if (!p_) p_ = std::make_unique<std::vector<T>>();
    return *p_;
  }
  // Copies from an lvalue and moves from an rvalue. Empty input drops the vector instead of
  // storing it, and a vector already present is reused.
  template <class V>
  void assign(V&& v) {
    if (v.empty()) {
      p_.reset();
    } else if (p_) {
      *p_ = std::forward<V>(v);
    } else {
      p_ = std::make_unique<std::vector<T>>(std::forward<V>(v));
    }
  }

  std::unique_ptr<std::vector<T>> p_;
};

// A string kept behind a pointer; empty holds nothing. It reads as a const std::string&.
class StringBox {
 public:
  StringBox() noexcept = default;
  StringBox(const std::string& s) { assign(s); }        // NOLINT: converts as a string does
  StringBox(std::string&& s) { assign(std::move(s)); }  // NOLINT
  // The pointer must not be null, since std::string is built from it directly.
  StringBox(const char* s) { assign(std::string(s)); }  // NOLINT
  StringBox(const StringBox& o) { assign(o.str()); }
  StringBox(StringBox&&) noexcept = default;
  StringBox& operator=(const StringBox& o) {
    if (this != &o) assign(o.str());
    return *this;
  }
  StringBox& operator=(StringBox&&) noexcept = default;
  StringBox& operator=(const std::string& s) {
    assign(s);
    return *this;
  }
  StringBox& operator=(std::string&& s) {
    assign(std::move(s));
    return *this;
  }
  StringBox& operator=(const char* s) {
    assign(std::string(s));
    return *this;
  }
  ~StringBox() = default;

  // The fallback is static, so the reference returned for an empty holder stays valid.
  const std::string& str() const {
    static const std::string none;
    return p_ ? *p_ : none;
  }
  operator const std::string&() const { return str(); }  // NOLINT
  bool empty() const noexcept { return !p_ || p_->empty(); }
  size_t size() const noexcept { return p_ ? p_->size() : 0; }
  void clear() noexcept { p_.reset(); }

  friend bool operator==(const StringBox& a, const StringBox& b) { return a.str() == b.str(); }
  friend bool operator==(const StringBox& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const StringBox& a, const char* b) { return a.str() == b; }

 private:
  // Storing "" frees the string, so unset and empty cannot be told apart here; where that matters,
  // OptionalBox<std::string> keeps the difference.
  template <class S>
  void assign(S&& s) {
    if (s.empty()) {
      p_.reset();
    } else if (p_) {
      *p_ = std::forward<S>(s);
    } else {
      p_ = std::make_unique<std::string>(std::forward<S>(s));
    }
  }

  std::unique_ptr<std::string> p_;
};

}  // namespace gq::types
