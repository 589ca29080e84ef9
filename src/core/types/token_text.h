#pragma once
// TokenText: the text of a token, held as a std::string or, for a long text built by appends, in a
// counted buffer that copies share.
//
// Most texts are plain strings, so the many readers that want a const std::string& get one for
// free. An append that makes a text of kShareFrom bytes or more moves it into a buffer: copying it
// then costs a count, and the copies view the same bytes as windows [0, size). The bytes a window
// covers are never written while another text may see them: appending writes only past the
// buffer's claimed end, claimed by an atomic step, so a text whose size is the buffer's end grows
// in place (amortised) while the texts sharing its start keep theirs. Every other change makes the
// text a plain string of its own first. A reader that asks a buffered text for a std::string gets
// one made once for that text and kept beside it. Element access is read-only: WritableData is the
// one way to write bytes in place.
//
// The shape (characters, ASCII) is worked out once and kept; an append of ASCII to an ASCII text
// keeps it known. Texts carry no lock: one text may be read by several threads at once, and
// whoever changes a text is its only user at the time.
//
// A number's text may be left unwritten when it is set (SetNumber): the first reader writes it
// from the value, once, as a buffered text's string is made. A text of that kind reads exactly as
// if it had been written when it was set; copying or moving it writes it first.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>

namespace gq::decimal {
class Decimal;
}  // namespace gq::decimal

namespace gq::types {

class TokenText {
 public:
  using value_type = char;
  using traits_type = std::char_traits<char>;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const char&;
  using reference = const char&;
  using const_pointer = const char*;
  using const_iterator = const char*;
  using iterator = const char*;
  using const_reverse_iterator = std::reverse_iterator<const char*>;
  using reverse_iterator = const_reverse_iterator;
  static constexpr size_t npos = std::string_view::npos;
  // Appends that make a text at least this long put it in a buffer.
  static constexpr size_t kShareFrom = 64;
  // The longest text; longer ones fail as an allocation does.
  static constexpr size_t kMaxSize = 0x7FFFFFFF;

  TokenText() noexcept = default;
  explicit TokenText(std::string_view text) : str_(text), state_(0) {}
  // Implicit, so that a literal stands for a text (cond ? token->Content : "").
  TokenText(const char* text) : str_(text), state_(0) {}  // NOLINT
  TokenText(size_t n, char c) : str_(n, c), state_(0) {}
  TokenText(const TokenText& other);
  TokenText(TokenText&& other) noexcept;
  TokenText& operator=(const TokenText& other);
  TokenText& operator=(TokenText&& other) noexcept;
  TokenText& operator=(std::string_view text) { return assign(text); }
  TokenText& operator=(const char* text) { return assign(std::string_view(text)); }
  TokenText& operator=(char c) { return assign(1, c); }
  ~TokenText() {
    if (buf_ && !Pending()) Release(buf_);
    DropIndex();
  }

  // Reading.
  size_t size() const noexcept { return buf_ ? (Pending() ? Made().size() : size_) : str_.size(); }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  size_t max_size() const noexcept { return kMaxSize; }
  // Bytes this text could hold before an append moves it.
  size_t capacity() const noexcept {
    return buf_ ? (Pending() ? Made().capacity() : buf_->capacity) : str_.capacity();
  }
  std::string_view view() const noexcept {
    if (!buf_) return std::string_view(str_);
    return Pending() ? std::string_view(Made()) : std::string_view(buf_->Chars(), size_);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads as a string
  // The text as a string; made once for a buffered text.
  const std::string& str() const { return buf_ ? Made() : str_; }
  operator const std::string&() const { return str(); }  // NOLINT: reads as a string
  // Terminated by a NUL, as a string's.
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  const char* begin() const noexcept { return view().data(); }
  const char* end() const noexcept { return begin() + size(); }
  const char* cbegin() const noexcept { return begin(); }
  const char* cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }
  const char& operator[](size_t i) const noexcept { return begin()[i]; }
  const char& at(size_t i) const;
  const char& front() const noexcept { return begin()[0]; }
  const char& back() const noexcept { return begin()[size() - 1]; }
  std::string substr(size_t pos = 0, size_t n = npos) const {
    return std::string(view().substr(pos, n));
  }
  size_t copy(char* dest, size_t n, size_t pos = 0) const { return view().copy(dest, n, pos); }

  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
  size_t find(const char* s, size_t pos, size_t n) const noexcept { return view().find(s, pos, n); }
  size_t rfind(std::string_view s, size_t pos = npos) const noexcept {
    return view().rfind(s, pos);
  }
  size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  size_t find_first_of(std::string_view s, size_t pos = 0) const noexcept {
    return view().find_first_of(s, pos);
  }
  size_t find_first_of(char c, size_t pos = 0) const noexcept {
    return view().find_first_of(c, pos);
  }
  size_t find_last_of(std::string_view s, size_t pos = npos) const noexcept {
    return view().find_last_of(s, pos);
  }
  size_t find_last_of(char c, size_t pos = npos) const noexcept {
    return view().find_last_of(c, pos);
  }
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_t find_first_not_of(char c, size_t pos = 0) const noexcept {
    return view().find_first_not_of(c, pos);
  }
  size_t find_last_not_of(std::string_view s, size_t pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  size_t find_last_not_of(char c, size_t pos = npos) const noexcept {
    return view().find_last_not_of(c, pos);
  }
  int compare(std::string_view s) const noexcept { return view().compare(s); }
  int compare(size_t pos, size_t n, std::string_view s) const { return view().compare(pos, n, s); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view s) const noexcept { return view().find(s) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }

  // Changes. Each but append leaves the text a plain string of its own.
  TokenText& assign(std::string_view text);
  TokenText& assign(const char* s, size_t n) { return assign(std::string_view(s, n)); }
  TokenText& assign(size_t n, char c);
  template <std::input_iterator It>
  TokenText& assign(It first, It last) {
    return assign(std::string_view(std::string(first, last)));
  }
  TokenText& append(std::string_view text) { return append(text.data(), text.size()); }
  TokenText& append(const char* s, size_t n);
  TokenText& append(size_t n, char c) { return append(std::string(n, c)); }
  TokenText& operator+=(std::string_view text) { return append(text); }
  TokenText& operator+=(char c) { return append(&c, 1); }
  void push_back(char c) { append(&c, 1); }
  void pop_back() { erase(size() - 1, 1); }
  TokenText& insert(size_t pos, std::string_view text);
  TokenText& insert(size_t pos, size_t n, char c) { return insert(pos, std::string(n, c)); }
  const char* insert(const char* at, char c) {
    const size_t pos = static_cast<size_t>(at - begin());
    insert(pos, std::string_view(&c, 1));
    return begin() + pos;
  }
  TokenText& erase(size_t pos = 0, size_t n = npos);
  const char* erase(const char* at) {
    const size_t pos = static_cast<size_t>(at - begin());
    erase(pos, 1);
    return begin() + pos;
  }
  const char* erase(const char* first, const char* last) {
    const size_t pos = static_cast<size_t>(first - begin());
    erase(pos, static_cast<size_t>(last - first));
    return begin() + pos;
  }
  TokenText& replace(size_t pos, size_t n, std::string_view text);
  void clear() noexcept;
  void resize(size_t n, char c = '\0');
  void reserve(size_t n);
  void shrink_to_fit() noexcept {}
  // As std::string's.
  template <class Op>
  void resize_and_overwrite(size_t n, Op op) {
    Own().resize_and_overwrite(n, std::move(op));
  }
  // The bytes for writing in place, after making them this text's alone; the shape is forgotten.
  char* WritableData() { return Own().data(); }
  void swap(TokenText& other) noexcept;
  friend void swap(TokenText& a, TokenText& b) noexcept { a.swap(b); }

  // The length in characters (a byte that starts no well-formed sequence counts as one) and
  // whether every byte is ASCII, worked out on the first call after a change.
  struct Shape {
    int64_t Chars = 0;
    bool Ascii = true;
  };
  Shape GetShape() const;
  // Drops the kept shape; for a writer that read it between writes through WritableData.
  void ForgetShape() const noexcept {
    state_.fetch_and(kMadeMask, std::memory_order_relaxed);
    DropIndex();
  }

  // The byte offset where the character at the 0-based position starts; the size past the end.
  // A long text that is not ASCII keeps an index of every kIndexStep-th character's offset, made
  // on the first call after a change, so that a position costs at most that many steps.
  size_t CharOffset(size_t index) const;
  static constexpr size_t kIndexStep = 32;
  // Texts from this many bytes on keep the index.
  static constexpr size_t kIndexFrom = 256;

  // Whether the text is in a buffer that copies share.
  bool InBuffer() const noexcept { return buf_ != nullptr && !Pending(); }
  // Whether the two texts view one buffer now (their bytes are then one run's prefixes).
  bool SharesBufferWith(const TokenText& other) const noexcept {
    return InBuffer() && buf_ == other.buf_;
  }

  // Makes the text the plain notation of *value (Decimal::ShortText, which must write it), written
  // when first read. The value must stay unchanged for as long as the text is not changed.
  void SetNumber(const decimal::Decimal* value) noexcept {
    if (buf_ && !Pending()) Release(buf_);
    DropIndex();
    buf_ = reinterpret_cast<Buffer*>(reinterpret_cast<uintptr_t>(value) | 1);
    size_ = 0;
    // Plain notation is ASCII; the string is left as it is, for its room.
    state_.store(kKnown | kAscii | kNotMade, std::memory_order_relaxed);
  }
  // Whether the text was set by SetNumber (and has not changed since), written yet or not.
  bool FromNumber() const noexcept { return Pending(); }

  friend bool operator==(const TokenText& a, const TokenText& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const TokenText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const std::string& b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const TokenText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TokenText& a, const TokenText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TokenText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const TokenText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TokenText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  struct Buffer {
    std::atomic<uint32_t> refs;  // texts viewing the buffer
    std::atomic<uint32_t> end;   // one past the last claimed byte: no text views beyond it
    uint32_t capacity;
    uint32_t unused;
    char* Chars() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  // state_ holds the shape: no bits while unknown; else kKnown, kAscii when every byte is, and
  // the character count in kCharsMask of a text that is not ASCII. And, in kMadeMask, whether
  // str_ holds a buffered text's bytes (being made by one reader, or made).
  static constexpr uint32_t kKnown = 0x80000000u;
  static constexpr uint32_t kAscii = 0x40000000u;
  static constexpr uint32_t kMadeMask = 0x30000000u;
  static constexpr uint32_t kNotMade = 0, kMaking = 0x10000000u, kMade = 0x20000000u;
  static constexpr uint32_t kCharsMask = 0x0FFFFFFFu;
  static constexpr uint32_t kShapeMask = ~kMadeMask;

  // For the text's only user: the kept shape and made state replaced (the index goes with the
  // shape).
  void SetShape(uint32_t shape) noexcept {
    DropIndex();
    state_.store((state_.load(std::memory_order_relaxed) & kMadeMask) | shape,
                 std::memory_order_relaxed);
  }
  void SetMade(uint32_t made) noexcept {
    state_.store((state_.load(std::memory_order_relaxed) & kShapeMask) | made,
                 std::memory_order_relaxed);
  }
  uint32_t ShapeBits() const noexcept {
    return state_.load(std::memory_order_relaxed) & kShapeMask;
  }
  uint32_t MadeBits() const noexcept { return state_.load(std::memory_order_acquire) & kMadeMask; }

  static Buffer* NewBuffer(size_t capacity);
  static void Release(Buffer* buffer) noexcept;
  // A text set by SetNumber: buf_ then holds the value's address with its lowest bit set.
  bool Pending() const noexcept { return (reinterpret_cast<uintptr_t>(buf_) & 1) != 0; }
  const decimal::Decimal* Number() const noexcept {
    return reinterpret_cast<const decimal::Decimal*>(reinterpret_cast<uintptr_t>(buf_) &
                                                     ~uintptr_t{1});
  }
  // str_ for a buffered or pending text, made on the first call.
  const std::string& Made() const;
  // Writes a buffered or pending text's bytes into str_.
  void Fill() const;
  // A pending text made a plain string, for its only user; the string.
  std::string& Settled();
  // The text as a plain string of its own, for a change; the shape is forgotten.
  std::string& Own();
  // Lets the buffer go, leaving str_ as it is.
  void DropBuffer() noexcept;

  mutable std::string str_;  // the text, unless buf_ is set; then empty or made from it
  Buffer* buf_ = nullptr;    // or the tagged address of a pending text's value
  uint32_t size_ = 0;        // the size of a buffered text
  mutable std::atomic<uint32_t> state_{kKnown | kAscii};
  // The character index of a long text that is not ASCII, published once by the reader that made
  // it; dropped by every change, whose maker is then the text's only user.
  struct CharIndex;
  mutable std::atomic<const CharIndex*> index_{nullptr};
  void DropIndex() const noexcept {
    if (index_.load(std::memory_order_relaxed)) FreeIndex();
  }
  void FreeIndex() const noexcept;
  const CharIndex* MadeIndex() const;
};

std::string operator+(const TokenText& a, std::string_view b);
std::string operator+(std::string_view a, const TokenText& b);
std::string operator+(const TokenText& a, const TokenText& b);
std::string operator+(const TokenText& a, const std::string& b);
std::string operator+(const std::string& a, const TokenText& b);
std::string operator+(const TokenText& a, const char* b);
std::string operator+(const char* a, const TokenText& b);
std::string operator+(const TokenText& a, char b);
std::string operator+(char a, const TokenText& b);
std::ostream& operator<<(std::ostream& out, const TokenText& text);
// For test failure messages: the text, not its bytes one by one.
void PrintTo(const TokenText& text, std::ostream* out);

// How many text buffers have been made, in the whole process: a text built by appends makes a
// few, one made by copying at every append one per append.
uint64_t TextBuffersMade();
// How many times a long text has been looked through for its shape, in the whole process.
uint64_t TextShapeScans();
// How many character indexes have been made, in the whole process.
uint64_t TextIndexesMade();

}  // namespace gq::types

template <>
struct std::hash<gq::types::TokenText> {
  size_t operator()(const gq::types::TokenText& text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
