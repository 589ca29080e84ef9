#include "core/types/lower_case.h"

#include <unicase.h>
#include <unistr.h>

namespace gq::types {
namespace {

bool IsASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string LowerCase(std::string_view text) {
  if (IsASCII(text)) {
    std::string out(text);
    for (char& c : out) c = LowerASCII(c);
    return out;
  }
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t pos = 0;
  while (pos < text.size()) {
    ucs4_t cp = 0;
    int len = u8_mbtoucr(&cp, bytes + pos, text.size() - pos);
    if (len <= 0) {  // malformed or cut short: keep the byte
      out.push_back(text[pos]);
      ++pos;
      continue;
    }
    uint8_t buf[6];
    int outLen = u8_uctomb(buf, uc_tolower(cp), sizeof buf);
    if (outLen > 0) {
      out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(outLen));
    } else {
      out.append(text.substr(pos, static_cast<size_t>(len)));
    }
    pos += static_cast<size_t>(len);
  }
  return out;
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (IsASCII(a) && IsASCII(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
    }
    return true;
  }
  return LowerCase(a) == LowerCase(b);
}

int CompareFold(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = a[i], y = b[i];
    // Each ASCII byte is a whole character that lowers to one byte, so the lowered copies agree
    // up to here and the rest decides.
    if (static_cast<unsigned char>(x | y) >= 0x80)
      return LowerCase(a.substr(i)).compare(LowerCase(b.substr(i)));
    const char lx = LowerASCII(x), ly = LowerASCII(y);
    if (lx != ly) return static_cast<unsigned char>(lx) < static_cast<unsigned char>(ly) ? -1 : 1;
  }
  // No text lowers to an empty one: the longer one comes after.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

namespace detail {

bool EqualsFoldedFrom(std::string_view text, std::string_view folded, size_t from) {
  return from <= folded.size() && LowerCase(text.substr(from)) == folded.substr(from);
}

}  // namespace detail

}  // namespace gq::types
