/*
 * Moves a token's text between three forms told apart by buf_: null for a plain string in str_, a
 * pointer for a window on a counted buffer, and a pointer with its lowest bit set for a number not
 * yet turned into a plain string. Growing by append can carry a plain text into a buffer; other
 * edits bring it back to a plain string through DropBuffer or Own. Const readers may run side by
 * side, so what they work out late (the string, the shape, the character index) is published by
 * atomic steps on state_ and index_. Changing methods rely on being the text's only user and
 * replace those fields with plain stores.
 */
#include "core/types/token_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/decimal/decimal.h"
#include "utils/utf8.h"

namespace gq::types {
namespace {

// Process-wide tallies, bumped and read with relaxed order: they order no other memory, so a
// reader may see a count slightly behind the work it counts.
std::atomic<uint64_t> g_buffers_made{0};
std::atomic<uint64_t> g_shape_scans{0};
std::atomic<uint64_t> g_indexes_made{0};

// Texts from this size on count as long for WordShapeScans.
constexpr size_t kLongTextFrom = 64;

// A byte is ASCII when its top bit is clear, so one mask tests eight bytes whatever the machine's
// byte order. The memcpy allows s to have any alignment.
bool TextAllAscii(const char* s, size_t n) noexcept {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t block;
    std::memcpy(&block, s + i, 8);
    if (block & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Room for a text grown by appends to need bytes: half as much again, so that a run of appends
// moves the text a logarithmic number of times.
size_t TextGrownCapacity(size_t need) {
  // Adding 16 and then rounding down by at most 15 keeps the result above need: 100 gives 166,
  // rounded to 160. Near the top kMaxSize caps it, which still holds need because append has
  // refused anything longer.
  const size_t grown = need + need / 2 + 16;
  return std::min(grown & ~size_t{15}, TokenText::kMaxSize);
}

}  // namespace

uint64_t TextBuffersMade() { return g_buffers_made.load(std::memory_order_relaxed); }

uint64_t TextShapeScans() { return g_shape_scans.load(std::memory_order_relaxed); }

uint64_t TextIndexesMade() { return g_indexes_made.load(std::memory_order_relaxed); }

// Header and bytes share one block, the bytes starting right after the header where Chars()
// points. The caller gets the first reference and must set end once it has written its bytes.
TokenText::Buffer* TokenText::NewBuffer(size_t capacity) {
  // The limit also keeps every capacity, size and offset within the 32-bit fields.
  if (capacity > kMaxSize) throw std::bad_alloc();
  void* block = ::operator new(sizeof(Buffer) + capacity);
  auto* buffer = new (block) Buffer{};
  buffer->refs.store(1, std::memory_order_relaxed);
  buffer->end.store(0, std::memory_order_relaxed);
  buffer->capacity = static_cast<uint32_t>(capacity);
  g_buffers_made.fetch_add(1, std::memory_order_relaxed);
  return buffer;
}

void TokenText::Release(Buffer* buffer) noexcept {
  // Only the caller that takes the count from 1 to 0 frees the block. Acquire-release order makes
  // the other holders' last uses of the bytes happen before that.
  if (buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    buffer->~Buffer();
    ::operator delete(static_cast<void*>(buffer));
  }
}

// A copy of a buffered text shares the buffer and starts without a string made from it; a copy
// of a pending text is its written text.
TokenText::TokenText(const TokenText& other)
    : str_(other.buf_ ? (other.Pending() ? other.Made() : std::string()) : other.str_),
      buf_(other.Pending() ? nullptr : other.buf_),
      size_(other.Pending() ? 0 : other.size_),
      state_(other.ShapeBits()) {
  // Relaxed is enough, since other holds a reference of its own and the count cannot reach zero
  // meanwhile.
  if (buf_) buf_->refs.fetch_add(1, std::memory_order_relaxed);
}

// A pending text is written first and its string taken: the value it would be written from may
// not outlive it.
TokenText::TokenText(TokenText&& other) noexcept
    : str_(std::move(other.Pending() ? other.Settled() : other.str_)),
      buf_(other.buf_),
      size_(other.size_),
      state_(other.state_.load(std::memory_order_relaxed)),
      index_(other.index_.exchange(nullptr, std::memory_order_relaxed)) {
  // A moved-from text is a valid empty one: no buffer, and a shape known to be ASCII. The
  // reference passes over with the pointer, so the count is not touched.
  other.str_.clear();
  other.buf_ = nullptr;
  other.size_ = 0;
  other.state_.store(kKnown | kAscii, std::memory_order_relaxed);
}

TokenText& TokenText::operator=(const TokenText& other) {
  if (this == &other) return *this;
  if (!other.buf_ || other.Pending()) {
    str_ = other.str();  // may throw: nothing is changed before it
    if (buf_ && !Pending()) Release(buf_);
    buf_ = nullptr;
    size_ = 0;
  } else {
    other.buf_->refs.fetch_add(1, std::memory_order_relaxed);
    if (buf_ && !Pending()) Release(buf_);
    buf_ = other.buf_;
    str_.clear();
    size_ = other.size_;
  }
  // ShapeBits leaves out the made bits, so the text starts as not made, which fits both branches:
  // str_ is either the text itself or empty.
  state_.store(other.ShapeBits(), std::memory_order_relaxed);
  DropIndex();
  return *this;
}

TokenText& TokenText::operator=(TokenText&& other) noexcept {
  if (this == &other) return *this;
  // Settling comes first because it clears other's buf_ and fills its str_, both of which are
  // taken below.
  if (other.Pending()) other.Settled();
  if (buf_ && !Pending()) Release(buf_);
  str_ = std::move(other.str_);
  buf_ = other.buf_;
  size_ = other.size_;
  state_.store(other.state_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  DropIndex();
  index_.store(other.index_.exchange(nullptr, std::memory_order_relaxed),
               std::memory_order_relaxed);
  other.str_.clear();
  other.buf_ = nullptr;
  other.size_ = 0;
  other.state_.store(kKnown | kAscii, std::memory_order_relaxed);
  return *this;
}

void TokenText::swap(TokenText& other) noexcept {
  TokenText held(std::move(other));
  other = std::move(*this);
  *this = std::move(held);
}

const char& TokenText::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("TokenText::at");
  return begin()[i];
}

// The made bits work as a small lock: one reader moves them from not made to making, writes str_
// and publishes it, while the rest spin. The returned reference holds until the text is changed.
const std::string& TokenText::Made() const {
  uint32_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    const uint32_t made = state & kMadeMask;
    if (made == kMade) return str_;
    if (made == kMaking) {
      // Another reader is making it: a copy of at most the text's size.
      state = state_.load(std::memory_order_acquire);
      continue;
    }
    if (state_.compare_exchange_weak(state, state | kMaking, std::memory_order_acquire,
                                     std::memory_order_acquire))
      break;
  }
  try {
    Fill();
  } catch (...) {
    // A failed Fill puts the state back to not made, so a spinning or later reader can try again
    // instead of waiting forever.
    state_.fetch_and(kShapeMask, std::memory_order_release);
    throw;
  }
  // Flips both made bits in one step, 0x10000000 to 0x20000000, and leaves the shape bits alone,
  // which another reader may be setting through GetShape at that moment. Release order lets
  // whoever sees kMade read str_.
  state_.fetch_xor(kMaking ^ kMade, std::memory_order_release);
  return str_;
}

// Expects a buffered or pending text and sole right to write str_: Made gets that by claiming the
// making state, Settled and Own by being the text's only user.
void TokenText::Fill() const {
  if (!Pending()) {
    str_.assign(buf_->Chars(), size_);
    return;
  }
  char text[decimal::Decimal::kShortTextSize];
  const decimal::Decimal& value = *Number();
  // A whole number of 64 bits is written as its digits, which is what ShortText writes for it,
  // without the wide arithmetic.
  if (int64_t whole = 0; value.SmallWhole(whole)) {
    const auto written = std::to_chars(text, text + sizeof text, whole);
    str_.assign(text, static_cast<size_t>(written.ptr - text));
    return;
  }
  const int n = value.ShortText(text);
  str_.assign(text, static_cast<size_t>(n));
}

// Unlike Own, keeps the shape, because the bytes stay the same and only the place they are held
// changes.
std::string& TokenText::Settled() {
  if (MadeBits() != kMade) Fill();
  DropBuffer();
  return str_;
}

// An alignment of at least 2 leaves the lowest address bit zero, so SetNumber can set it as a mark
// and Number can mask it off again.
static_assert(alignof(decimal::Decimal) > 1, "a pending text tags the value's address");

std::string& TokenText::Own() {
  if (buf_) {
    // The bytes have to be copied out before DropBuffer, which may free the buffer. A string
    // already made is reused.
    if (MadeBits() != kMade) Fill();
    DropBuffer();
  }
  SetShape(0);
  return str_;
}

TokenText& TokenText::assign(std::string_view text) {
  // Checked before anything is touched, so a refused text leaves the old one whole.
  if (text.size() > kMaxSize) throw std::bad_alloc();
  if (buf_) {
    // The text may be a part of this one's buffer: taken before the buffer is let go.
    std::string taken(text);
    DropBuffer();
    str_.swap(taken);
  } else {
    str_.assign(text.data(), text.size());
  }
  SetShape(0);
  return *this;
}

TokenText& TokenText::assign(size_t n, char c) {
  if (n > kMaxSize) throw std::bad_alloc();
  DropBuffer();
  str_.assign(n, c);
  SetShape(0);
  return *this;
}

// Tries the cheapest way first: a short result stays in str_, a longer one moves to a new buffer,
// and a buffered text grows in place if it can claim the bytes after its end, or else is copied.
TokenText& TokenText::append(const char* s, size_t m) {
  // Also keeps a null pointer from an empty view away from the memcpy calls.
  if (m == 0) return *this;
  if (Pending()) {
    Own();
    // Own forgot the shape, but a number's notation is ASCII, so it can be put back without a
    // scan.
    SetShape(kKnown | kAscii);
  }
  const size_t n = size();
  // Compared by subtraction, because n + m could wrap around for a huge m.
  if (m > kMaxSize - n) throw std::bad_alloc();
  const size_t need = n + m;
  const uint32_t shape = ShapeBits();
  // Only ASCII added to known ASCII keeps the shape, which stores no count and so stays right at
  // the new size. Otherwise 0 marks it unknown, to be worked out by the next GetShape.
  const uint32_t after = (shape & kAscii) && TextAllAscii(s, m) ? shape : 0;
  if (!buf_) {
    if (need < kShareFrom) {
      str_.append(s, m);
      SetShape(after);
      return *this;
    }
    // Long enough to be worth sharing: into a buffer with room to grow.
    Buffer* fresh = NewBuffer(TextGrownCapacity(need));
    // s may point into str_, so both copies are done before str_ is given up.
    std::memcpy(fresh->Chars(), str_.data(), n);
    std::memcpy(fresh->Chars() + n, s, m);
    fresh->end.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
    // Swapping with an empty string frees the old storage, which clear() could keep.
    std::string().swap(str_);
    buf_ = fresh;
    size_ = static_cast<uint32_t>(need);
    state_.store(after, std::memory_order_relaxed);
    DropIndex();
    return *this;
  }
  Buffer* buffer = buf_;
  if (need <= buffer->capacity) {
    // The bytes past this text's end are free to write when nobody else views the buffer, or
    // when nobody has claimed them yet: then this append claims them.
    bool claimed = buffer->refs.load(std::memory_order_acquire) == 1;
    if (claimed) {
      buffer->end.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
    } else {
      // Say two texts of 100 bytes share a buffer whose end is 100. The first to append 10 moves
      // end to 110 and writes bytes 100 to 109; the second still expects 100, fails, and copies
      // its bytes to a new buffer.
      uint32_t expected = static_cast<uint32_t>(n);
      claimed =
          buffer->end.compare_exchange_strong(expected, static_cast<uint32_t>(need),
                                              std::memory_order_acq_rel, std::memory_order_relaxed);
    }
    if (claimed) {
      // s lies before this text's end if it lies in the buffer at all: no overlap.
      std::memcpy(buffer->Chars() + n, s, m);
      size_ = static_cast<uint32_t>(need);
      // A string made earlier holds the shorter text, so it is emptied, and the store below resets
      // the made bits with the shape.
      if (MadeBits() != kNotMade) str_.clear();
      state_.store(after, std::memory_order_relaxed);
      DropIndex();
      DropIndex();
      return *this;
    }
  }
  Buffer* fresh = NewBuffer(TextGrownCapacity(need));
  std::memcpy(fresh->Chars(), buffer->Chars(), n);
  std::memcpy(fresh->Chars() + n, s, m);
  fresh->end.store(static_cast<uint32_t>(need), std::memory_order_relaxed);
  // Let go only after both copies, since s may lie in the old buffer. NewBuffer may throw, and up
  // to there this text is unchanged.
  Release(buffer);
  buf_ = fresh;
  size_ = static_cast<uint32_t>(need);
  if (MadeBits() != kNotMade) str_.clear();
  state_.store(after, std::memory_order_relaxed);
  return *this;
}

TokenText& TokenText::insert(size_t pos, std::string_view text) {
  if (pos > size()) throw std::out_of_range("TokenText::insert");
  std::string joined;
  joined.reserve(size() + text.size());
  // The result is built apart before anything is dropped, so text may be a view of this very text.
  joined.append(view().substr(0, pos)).append(text).append(view().substr(pos));
  DropBuffer();
  str_.swap(joined);
  SetShape(0);
  return *this;
}

TokenText& TokenText::erase(size_t pos, size_t n) {
  // Also catches pop_back on an empty text: size() - 1 wraps to the largest size_t, which is past
  // the end.
  if (pos > size()) throw std::out_of_range("TokenText::erase");
  Own().erase(pos, n);
  return *this;
}

TokenText& TokenText::replace(size_t pos, size_t n, std::string_view text) {
  if (pos > size()) throw std::out_of_range("TokenText::replace");
  std::string joined;
  // Cut to what is left, so that npos works: with 10 bytes and pos 4, n becomes 6. Without it the
  // size sum and pos + n below could wrap.
  n = std::min(n, size() - pos);
  joined.reserve(size() - n + text.size());
  joined.append(view().substr(0, pos)).append(text).append(view().substr(pos + n));
  DropBuffer();
  str_.swap(joined);
  SetShape(0);
  return *this;
}

// The caller has either filled str_ already or is about to replace it. Shape and index are not
// touched here; callers that change the bytes follow with SetShape, which replaces one and drops
// the other.
void TokenText::DropBuffer() noexcept {
  if (!buf_) return;
  // A pending text holds a tagged address of a value it does not own, so there is no count to give
  // back.
  if (!Pending()) Release(buf_);
  buf_ = nullptr;
  size_ = 0;
  SetMade(kNotMade);
}

void TokenText::clear() noexcept {
  DropBuffer();
  str_.clear();
  SetShape(kKnown | kAscii);
}

// Growing goes through append and may stay in a shared buffer; shrinking makes a plain string; an
// equal size changes nothing.
void TokenText::resize(size_t n, char c) {
  const size_t old = size();
  if (n > old) {
    append(n - old, c);
  } else if (n < old) {
    // Read before Own, which resets the shape.
    const uint32_t shape = ShapeBits();
    Own().resize(n);
    // A prefix of an ASCII text is ASCII.
    SetShape(shape & kAscii ? shape : 0);
  }
}

void TokenText::reserve(size_t n) {
  // In a buffered or pending text str_ is at most a made copy, so room there would not help an
  // append.
  if (buf_ || n <= str_.capacity()) return;
  str_.reserve(n);
}

TokenText::Shape TokenText::GetShape() const {
  const uint32_t kept = ShapeBits();
  if (kept & kKnown) {
    // An ASCII text has one character per byte, so its count comes from the size and is not
    // stored.
    if (kept & kAscii) return Shape{static_cast<int64_t>(size()), true};
    return Shape{static_cast<int64_t>(kept & kCharsMask), false};
  }
  const std::string_view text = view();
  if (text.size() >= kLongTextFrom) g_shape_scans.fetch_add(1, std::memory_order_relaxed);
  Shape shape;
  size_t i = 0;
  // Eight bytes at a time while the text is ASCII.
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t block;
    std::memcpy(&block, text.data() + i, 8);
    if (block & 0x8080808080808080ull) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  shape.Chars = static_cast<int64_t>(i);
  if (i == text.size()) {
    // Or-ing the bits in, rather than storing, keeps the made bits another reader may be changing.
    // Readers that race here set the same bits.
    state_.fetch_or(kKnown | kAscii, std::memory_order_relaxed);
    return shape;
  }
  shape.Ascii = false;
  // The ASCII prefix is already counted, one character per byte; each further decode moves pos on
  // and adds one.
  for (size_t pos = i; pos < text.size(); ++shape.Chars) (void)utils::DecodeRune(text, pos);
  // A count too large for its 28 bits would spill into the flags, so it is returned but not kept,
  // and the next call scans again.
  if (static_cast<uint64_t>(shape.Chars) <= kCharsMask) {
    state_.fetch_or(kKnown | static_cast<uint32_t>(shape.Chars), std::memory_order_relaxed);
  }
  return shape;
}

// Immutable once published, so readers use it without a lock.
struct TokenText::CharIndex {
  size_t Chars = 0;
  // The byte offset of characters 0, kIndexStep, 2 * kIndexStep ...
  std::vector<uint32_t> Starts;
};

void TokenText::FreeIndex() const noexcept {
  delete index_.exchange(nullptr, std::memory_order_relaxed);
}

const TokenText::CharIndex* TokenText::MadeIndex() const {
  if (const CharIndex* kept = index_.load(std::memory_order_acquire)) return kept;
  const std::string_view text = view();
  auto made = std::make_unique<CharIndex>();
  // A character takes at least one byte, so this many entries is enough: 256 bytes need at most 9.
  made->Starts.reserve(text.size() / kIndexStep + 1);
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size(); ++chars) {
    if (chars % kIndexStep == 0) made->Starts.push_back(static_cast<uint32_t>(pos));
    (void)utils::DecodeRune(text, pos);
  }
  made->Chars = chars;
  g_indexes_made.fetch_add(1, std::memory_order_relaxed);
  // Readers on other threads may race to make it: the first published stays.
  const CharIndex* expected = nullptr;
  if (index_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    // Ownership passes to index_, to be freed by FreeIndex. A reader that loses the race returns
    // the published index, and its own is deleted on return.
    return made.release();
  }
  return expected;
}

size_t TokenText::CharOffset(size_t index) const {
  const std::string_view text = view();
  const Shape shape = GetShape();
  if (shape.Ascii) return std::min(index, text.size());
  size_t pos = 0;
  size_t walk = index;
  if (text.size() >= kIndexFrom) {
    const CharIndex* kept = MadeIndex();
    // Guards the lookup below: with 64 characters Starts has entries for 0 and 32 only, and index
    // 64 would ask for a third.
    if (index >= kept->Chars) return text.size();
    // For index 70 this starts at entry 2, the offset of character 64, and leaves 6 characters to
    // walk.
    pos = kept->Starts[index / kIndexStep];
    walk = index % kIndexStep;
  }
  for (size_t i = 0; i < walk && pos < text.size(); ++i) (void)utils::DecodeRune(text, pos);
  return pos;
}

// Gives a plain std::string, reserved once at its full size. The overloads below pass their
// operands on as views, so a buffered text needs no string made for it.
std::string operator+(const TokenText& a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  return out.append(a.view()).append(b);
}
std::string operator+(std::string_view a, const TokenText& b) {
  std::string out;
  out.reserve(a.size() + b.size());
  return out.append(a).append(b.view());
}
std::string operator+(const TokenText& a, const TokenText& b) { return a + b.view(); }
std::string operator+(const TokenText& a, const std::string& b) { return a + std::string_view(b); }
std::string operator+(const std::string& a, const TokenText& b) { return std::string_view(a) + b; }
std::string operator+(const TokenText& a, const char* b) { return a + std::string_view(b); }
std::string operator+(const char* a, const TokenText& b) { return std::string_view(a) + b; }
// The one-character view points at the parameter, which lives until the sum has been copied into
// the result.
std::string operator+(const TokenText& a, char b) { return a + std::string_view(&b, 1); }
std::string operator+(char a, const TokenText& b) { return std::string_view(&a, 1) + b; }

std::ostream& operator<<(std::ostream& out, const TokenText& text) { return out << text.view(); }

void PrintTo(const TokenText& text, std::ostream* out) { *out << '"' << text.view() << '"'; }

}  // namespace gq::types
