/*
 * Turns UTF-8 into a vector of code points and back, and cuts, compares and searches that vector.
 * Text enters through Append, which Assign and Xerox also use, and leaves through String.
 * SubString and Copy reduce their arguments to a half-open range clamped to the length and hand it
 * to Slice; Delete computes the same range as Copy but keeps what lies outside it.
 */
#include "runestring/runestring.h"

#include <algorithm>
#include <cstddef>

#include "core/errors/error.h"
#include "utils/utf8.h"

namespace gq::runestring {

namespace {

// Only a to z move: 'e' (101) becomes 'E' (69), while '{' (123) stays as it is and so does not
// match '['.
int32_t FoldAscii(int32_t r) { return (r >= 'a' && r <= 'z') ? r - ('a' - 'A') : r; }

// Checks nothing itself: from must not exceed to, nor to the length, so callers clamp first.
RuneString Slice(const RuneString& s, size_t from, size_t to) {
  RuneString out;
  out.Runes.assign(s.Runes.begin() + static_cast<std::ptrdiff_t>(from),
                   s.Runes.begin() + static_cast<std::ptrdiff_t>(to));
  return out;
}

void RequireStart(int start) {
  if (start < 1) throw Abort("rune string position below 1");
}

}  // namespace

void RuneString::Assign(std::string_view text) {
  Runes.clear();
  Append(text);
}

void RuneString::Append(std::string_view text) {
  // A text has no more code points than bytes; an empty string takes room for all of them at
  // once, a longer one grows as it would. ASCII bytes are their own code points.
  if (Runes.empty()) Runes.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      Runes.push_back(byte);
      ++pos;
    } else {
      // DecodeRune moves pos past the bytes it used; the loop depends on that to reach the end.
      Runes.push_back(static_cast<int32_t>(utils::DecodeRune(text, pos)));
    }
  }
}

void RuneString::AppendRunes(const RuneString& other) {
  // Index-based so that appending a string to itself copies only its original code points.
  const size_t n = other.Runes.size();
  Runes.reserve(Runes.size() + n);
  for (size_t i = 0; i < n; ++i) Runes.push_back(other.Runes[i]);
}

void RuneString::AppendSlice(std::span<const int32_t> list) {
  // The span may view this string's own storage, which reserve could move.
  if (!list.empty() && list.data() >= Runes.data() && list.data() < Runes.data() + Runes.size()) {
    const std::vector<int32_t> copy(list.begin(), list.end());
    Runes.insert(Runes.end(), copy.begin(), copy.end());
    return;
  }
  Runes.insert(Runes.end(), list.begin(), list.end());
}

int RuneString::Length() const { return static_cast<int>(Runes.size()); }

std::string RuneString::String() const {
  // The ASCII code points before the first other one are a byte each.
  const size_t n = Runes.size();
  std::string out(n, '\0');
  size_t i = 0;
  // The unsigned cast makes a negative code point large (-1 becomes 0xFFFFFFFF), so it ends the
  // ASCII run like any other value from 0x80 up.
  for (; i < n && static_cast<uint32_t>(Runes[i]) < 0x80; ++i) out[i] = static_cast<char>(Runes[i]);
  if (i == n) return out;
  // Drops the zero bytes that were not filled, so that the encoded code points follow directly
  // after the ASCII run.
  out.resize(i);
  for (; i < n; ++i) {
    const int32_t r = Runes[i];
    utils::AppendRune(out, r < 0 ? utils::kReplacement : static_cast<char32_t>(r));
  }
  return out;
}

RuneString RuneString::SubString(int a, int b) const {
  if (a < 0) throw Abort("rune string position below 0");
  // b is raised to 0 before the cast, since a negative int would turn into a huge size_t and
  // select everything up to the end. For "abc", (1, 10) gives end 3 and the result "bc".
  const size_t end = std::min(static_cast<size_t>(std::max(b, 0)), Runes.size());
  if (static_cast<size_t>(a) >= end) return RuneString{};
  return Slice(*this, static_cast<size_t>(a), end);
}

bool RuneString::HasPrefix(const RuneString& prefix) const {
  if (prefix.Runes.empty() || prefix.Runes.size() > Runes.size()) return false;
  for (size_t i = 0; i < prefix.Runes.size(); ++i) {
    if (FoldAscii(prefix.Runes[i]) != FoldAscii(Runes[i])) return false;
  }
  return true;
}

RuneString RuneString::Xerox() const {
  RuneString out;
  out.Append(String());
  return out;
}

RuneString Copy(const RuneString& s, int start, int count) {
  RequireStart(start);
  const size_t from = static_cast<size_t>(start) - 1;
  // A from equal to the length passes and gives an empty slice: in "hello", start 6 makes both
  // from and to 5. A negative count has to be turned away before it is cast to size_t.
  if (from > s.Runes.size() || count < 0) return RuneString{};
  const size_t to = std::min(s.Runes.size(), from + static_cast<size_t>(count));
  return Slice(s, from, to);
}

RuneString Delete(const RuneString& s, int start, int count) {
  RequireStart(start);
  const size_t from = static_cast<size_t>(start) - 1;
  if (from > s.Runes.size() || count < 0) return s;
  const size_t to = std::min(s.Runes.size(), from + static_cast<size_t>(count));
  RuneString out;
  // The exact final size. For "hello" with start 2 and count 3, from is 1 and to is 4, so 5 - 3 =
  // 2 code points remain, "ho".
  out.Runes.reserve(s.Runes.size() - (to - from));
  out.Runes.insert(out.Runes.end(), s.Runes.begin(),
                   s.Runes.begin() + static_cast<std::ptrdiff_t>(from));
  out.Runes.insert(out.Runes.end(), s.Runes.begin() + static_cast<std::ptrdiff_t>(to),
                   s.Runes.end());
  return out;
}

int Pos(int32_t ch, const RuneString& s) {
  const auto it = std::find(s.Runes.begin(), s.Runes.end(), ch);
  // The iterator offset counts from 0; adding 1 leaves 0 free to mean that nothing was found.
  return it == s.Runes.end() ? 0 : static_cast<int>(it - s.Runes.begin()) + 1;
}

}  // namespace gq::runestring
