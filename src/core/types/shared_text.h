#pragma once
// An immutable string shared by count, one pointer wide. Records made by the hundred thousand
// (turtle commands, vectors) carry the same few names and tags: each copy of a SharedText is a
// count step, never a copy of the text. The empty text holds nothing. Any thread may copy and
// drop a SharedText; its text never changes once made.

#include <atomic>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace gq::types {

class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string s) { Set(std::move(s)); }             // NOLINT: converts
  SharedText(std::string_view s) { Set(std::string(s)); }      // NOLINT
  SharedText(const char* s) { Set(std::string(s ? s : "")); }  // NOLINT
  SharedText(const SharedText& o) noexcept : p_(o.p_) { Hold(); }
  SharedText(SharedText&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  SharedText& operator=(const SharedText& o) noexcept {
    if (p_ != o.p_) {
      Drop();
      p_ = o.p_;
      Hold();
    }
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    if (this != &o) {
      Drop();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  // Assigning the text already held keeps the shared one.
  SharedText& operator=(std::string_view s) {
    if (str() != s) *this = SharedText(s);
    return *this;
  }
  SharedText& operator=(const std::string& s) { return *this = std::string_view(s); }
  SharedText& operator=(std::string&& s) {
    if (str() != s) *this = SharedText(std::move(s));
    return *this;
  }
  SharedText& operator=(const char* s) { return *this = std::string_view(s ? s : ""); }
  void clear() noexcept {
    Drop();
    p_ = nullptr;
  }
  ~SharedText() { Drop(); }

  const std::string& str() const noexcept { return p_ ? p_->text : Empty(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT: reads as a string
  const char* c_str() const noexcept { return str().c_str(); }
  bool empty() const noexcept { return !p_; }
  size_t size() const noexcept { return str().size(); }
  // Both hold the very same text (a copy of one another), or both are empty.
  bool SameAs(const SharedText& o) const noexcept { return p_ == o.p_; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.p_ == b.p_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept {
    return a.str() == b;
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept {
    return a.str() == std::string_view(b ? b : "");
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.str() <=> b.str();
  }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }

 private:
  struct Block {
    explicit Block(std::string t) : text(std::move(t)) {}
    std::atomic<uint32_t> refs{1};
    const std::string text;
  };
  static const std::string& Empty() noexcept {
    static const std::string none;
    return none;
  }
  void Set(std::string s) {
    if (!s.empty()) p_ = new Block(std::move(s));
  }
  void Hold() noexcept {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Drop() noexcept {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }

  Block* p_ = nullptr;
};

}  // namespace gq::types
