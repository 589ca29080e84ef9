#include "utils/escapes.h"

#include <fmt/format.h>

#include "utils/utf8.h"

namespace gq::utils {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A signed hexadecimal number filling the whole text.
bool ParseSignedHex(std::string_view s, long& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  long v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + d;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

std::string Hex4(int64_t value) { return fmt::format("{:04X}", value); }

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = DecodeRune(text, pos);
    if (cp < 256) {
      AppendRune(out, cp);
    } else {
      out += "\\u";
      out += Hex4(cp);
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 5 < text.size()) {
      long value = 0;
      if (ParseSignedHex(text.substr(i + 2, 4), value)) {
        AppendRune(out, value < 0 ? kReplacement : static_cast<char32_t>(value));
        i += 6;
        continue;
      }
    }
    AppendRune(out, static_cast<unsigned char>(text[i]));
    ++i;
  }
  return out;
}

}  // namespace gq::utils
