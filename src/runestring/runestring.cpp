#include "runestring/runestring.h"

#include <algorithm>
#include <cstddef>

#include "core/errors/error.h"

namespace gq::runestring {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the code point at text[pos] and advances pos past it. A byte that does not begin a
// well-formed sequence (overlong forms, surrogates and values above U+10FFFF included) gives
// U+FFFD and consumes only itself.
int32_t DecodeRune(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  const size_t left = text.size() - pos;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // Lower and upper bounds of the second byte exclude overlong forms, surrogates and values above
  // U+10FFFF, so only the second byte needs a range of its own.
  size_t need = 0;
  int32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacementRune;
  }
  if (left < need || byte(pos + 1) < lo || byte(pos + 1) > hi) {
    ++pos;
    return kReplacementRune;
  }
  for (size_t i = 1; i < need; ++i) {
    if (!IsContinuation(byte(pos + i))) {
      ++pos;
      return kReplacementRune;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  pos += need;
  return cp;
}

void AppendUtf8(std::string& out, int32_t r) {
  if (r < 0 || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementRune;
  const auto cp = static_cast<uint32_t>(r);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int32_t FoldAscii(int32_t r) { return (r >= 'a' && r <= 'z') ? r - ('a' - 'A') : r; }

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
  size_t pos = 0;
  while (pos < text.size()) Runes.push_back(DecodeRune(text, pos));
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
  std::string out;
  out.reserve(Runes.size());
  for (int32_t r : Runes) AppendUtf8(out, r);
  return out;
}

RuneString RuneString::SubString(int a, int b) const {
  if (a < 0) throw Abort("rune string position below 0");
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
  out.Runes.reserve(s.Runes.size() - (to - from));
  out.Runes.insert(out.Runes.end(), s.Runes.begin(),
                   s.Runes.begin() + static_cast<std::ptrdiff_t>(from));
  out.Runes.insert(out.Runes.end(), s.Runes.begin() + static_cast<std::ptrdiff_t>(to),
                   s.Runes.end());
  return out;
}

int Pos(int32_t ch, const RuneString& s) {
  const auto it = std::find(s.Runes.begin(), s.Runes.end(), ch);
  return it == s.Runes.end() ? 0 : static_cast<int>(it - s.Runes.begin()) + 1;
}

}  // namespace gq::runestring
