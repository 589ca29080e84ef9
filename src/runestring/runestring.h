#pragma once
// Text held as a sequence of Unicode code points, so that editing moves by character rather than
// by byte.
//
// Methods count positions from 0; the free functions Copy, Delete and Pos count from 1. Nothing
// here reports an error: requests out of range give empty or unchanged results. The two limits
// callers keep (SubString never gets a negative start, Copy and Delete never a start below 1) are
// enforced with gq::Abort.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gq::runestring {

inline constexpr int32_t kReplacementRune = 0xFFFD;

struct RuneString {
  std::vector<int32_t> Runes;

  // Empties the string, then appends text.
  void Assign(std::string_view text);
  // Decodes text as UTF-8 and appends its code points; a byte that does not begin a valid
  // sequence appends one U+FFFD and decoding resumes at the next byte.
  void Append(std::string_view text);
  // Appends the code points of other (which may be this string itself).
  void AppendRunes(const RuneString& other);
  void AppendSlice(std::span<const int32_t> list);

  int Length() const;
  // The UTF-8 text; a surrogate or a value above U+10FFFF is written as U+FFFD.
  std::string String() const;
  // The code points from a up to but not including min(b, Length()); empty when a is not below
  // that bound.
  RuneString SubString(int a, int b) const;
  // True when prefix is not empty, not longer than this string, and matches its start with the
  // ASCII letters a to z folded to upper case on both sides.
  bool HasPrefix(const RuneString& prefix) const;
  // An independent copy made through UTF-8, so invalid code points come back as U+FFFD.
  RuneString Xerox() const;

  bool operator==(const RuneString&) const = default;
};

// At most count code points from the 1-based position start; empty when start - 1 exceeds the
// length or count is negative.
RuneString Copy(const RuneString& s, int start, int count);
// s without the count code points from the 1-based position start (cut at the end); s itself when
// start - 1 exceeds the length or count is negative.
RuneString Delete(const RuneString& s, int start, int count);
// The 1-based position of the first code point equal to ch, or 0.
int Pos(int32_t ch, const RuneString& s);

}  // namespace gq::runestring
