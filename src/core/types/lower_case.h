#pragma once
// Letter-case folding for names and comparisons of interpreter values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gq::types {

// The text with every letter mapped to lower case, code point by code point (ASCII text takes a
// fast path). Bytes that are not well-formed UTF-8 are kept as they are.
std::string LowerCase(std::string_view text);

// True when both texts are equal after LowerCase.
bool EqualsFold(std::string_view a, std::string_view b);

// The order of LowerCase(a) and LowerCase(b) as std::string orders them: negative, zero or
// positive. Their ASCII beginnings are compared in place; lowered copies are made only from the
// first other byte on.
int CompareFold(std::string_view a, std::string_view b);

namespace detail {
// LowerCase(text.substr(from)) == folded.substr(from).
bool EqualsFoldedFrom(std::string_view text, std::string_view folded, size_t from);

inline constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes from p.
inline uint64_t Load8(const char* p) {
  uint64_t w;
  __builtin_memcpy(&w, p, 8);
  return w;
}
// The n bytes from p (1 to 8) in one word, from two loads that may overlap: two texts give the
// same word exactly when their n bytes are the same.
inline uint64_t LoadUpTo8(const char* p, size_t n) {
  if (n == 8) return Load8(p);
  if (n >= 4) {
    uint32_t lo, hi;
    __builtin_memcpy(&lo, p, 4);
    __builtin_memcpy(&hi, p + n - 4, 4);
    return lo | static_cast<uint64_t>(hi) << 32;
  }
  const auto at = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
  return at(0) | at(n / 2) << 8 | at(n - 1) << 16;
}
// The word's bytes, all ASCII, each with 'A' to 'Z' lowered.
inline uint64_t FoldASCIIWord(uint64_t w) {
  // A byte's top bit set from 'A' up and from the byte after 'Z' up; no ASCII byte carries over.
  const uint64_t upper = (w + 0x3f3f3f3f3f3f3f3full) & ~(w + 0x2525252525252525ull) & kHighBits;
  return w | upper >> 2;
}
}  // namespace detail

// True when LowerCase(text) == folded, for a folded text made once and compared with many texts:
// an ASCII text is compared in place, eight bytes at a time, without making its lower-case copy.
inline bool EqualsFolded(std::string_view text, std::string_view folded) {
  const size_t n = text.size();
  const char* t = text.data();
  if (n != folded.size()) {
    // Only a text with other bytes than ASCII folds to a text of another length.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (detail::Load8(t + i) & detail::kHighBits)
        return detail::EqualsFoldedFrom(text, folded, 0);
    }
    if (i < n && detail::LoadUpTo8(t + i, n - i) & detail::kHighBits) {
      return detail::EqualsFoldedFrom(text, folded, 0);
    }
    return false;
  }
  // Each ASCII byte folds to one byte, so the folded form of an ASCII prefix sits at the same
  // place in LowerCase(text); from the first other byte on, the rest is folded and compared whole.
  const char* f = folded.data();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = detail::Load8(t + i);
    if (w & detail::kHighBits) return detail::EqualsFoldedFrom(text, folded, i);
    if (detail::FoldASCIIWord(w) != detail::Load8(f + i)) return false;
  }
  if (i == n) return true;
  const uint64_t w = detail::LoadUpTo8(t + i, n - i);
  if (w & detail::kHighBits) return detail::EqualsFoldedFrom(text, folded, i);
  return detail::FoldASCIIWord(w) == detail::LoadUpTo8(f + i, n - i);
}

}  // namespace gq::types
