/*
 * Reads numbers out of texts and writes them back in two printed styles. The readers differ in
 * strictness: StrToFloat64 folds the text to ASCII, keeps its number-like front and falls back to
 * 0, while the ones returning an optional want the whole text to be one number. The formatters
 * take a text as well; where they need its value they parse it strictly, count a failure as 0 and
 * pick the notation by magnitude. Floating-point conversions do not depend on the process locale,
 * so the decimal mark is a point everywhere.
 */
#include "utils/numbers.h"

#include <algorithm>

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "utils/utf8.h"

namespace gq::utils {
namespace {

// Enough room for any double in fixed notation (about 310 integer digits) plus the decimals.
std::string ToChars(double f, std::chars_format format, int precision) {
  // A negative precision asks for the shortest digits that read back as the same double. The
  // buffer is cut to the written length afterwards.
  std::string out(400 + static_cast<size_t>(precision > 0 ? precision : 0), '\0');
  auto res = precision < 0
                 ? std::to_chars(out.data(), out.data() + out.size(), f, format)
                 : std::to_chars(out.data(), out.data() + out.size(), f, format, precision);
  out.resize(static_cast<size_t>(res.ptr - out.data()));
  return out;
}

// Overflow and underflow come back from from_chars without a value; strtod in the C locale gives
// the saturated one (infinity, or zero and subnormals).
double SaturatedValue(const std::string& text) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

double ParseOrZero(std::string_view text) { return ParseFloat(text).value_or(0.0); }

}  // namespace

std::string FlattenASCII(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    // DecodeRune moves pos past the code point it read, which is what ends this loop. One byte
    // comes out per code point.
    out.push_back(static_cast<char>(DecodeRune(text, pos) & 0x7F));
  }
  return out;
}

std::string NumberPart(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = DecodeRune(text, pos);
    if (cp == ' ') continue;
    bool keep =
        (cp >= '0' && cp <= '9') || cp == '+' || cp == '-' || cp == '.' || cp == 'E' || cp == 'e';
    if (!keep) break;
    out.push_back(static_cast<char>(cp));
  }
  if (out == "e" || out == "E") out.clear();
  return out;
}

std::optional<double> ParseFloat(std::string_view text) {
  // from_chars takes a leading "-" but not "+"; "+-1" and "++1" must still fail.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double parsed = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // This test comes before the range test: from_chars also consumes the whole pattern of a number
  // out of range, so "1e999x" is refused here while "1e999" goes on to be saturated.
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return SaturatedValue(std::string(text));
  if (ec != std::errc()) return std::nullopt;
  return parsed;
}

std::optional<SignedMagnitude> ReadDecimalOrHex(std::string_view text) {
  SignedMagnitude n;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    n.Negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // At least one digit must follow the prefix. A bare "0x" stays decimal, stops at the "x" and is
  // refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude is unsigned, so from_chars accepts no sign here and "--1" fails on its second
  // one.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n.Magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Folding comes first, so a code point beyond ASCII takes part as the character it folds to:
// U+00E9 becomes "i" and ends the number.
double StrToFloat64(std::string_view text) { return ParseOrZero(NumberPart(FlattenASCII(text))); }

std::string StrToFloatStrApple(std::string_view numericText) {
  double f = ParseOrZero(numericText);
  if (f == 0) return "0";
  double mag = std::fabs(f);
  // The general format turns to an exponent once the value, rounded to 9 digits, reaches 1e9:
  // 150000000 stays plain, 999999999.6 becomes "1e+09".
  if (mag > 100000000.0) return ToChars(f, std::chars_format::general, 9);
  if (mag < 0.01) return ToChars(f, std::chars_format::scientific, -1);
  return SignificantDigits(f, 9);
}

// Works in two passes: the shortest plain form is scanned to find how many decimals fit the limit,
// then f itself is printed with that many. Rounding is thus done once, on the exact binary value.
// For 12.5 and 9 digits the scan counts two integer digits and one decimal, so one decimal is
// printed.
std::string SignificantDigits(double f, int digits) {
  const std::string plain = ToChars(f, std::chars_format::fixed, -1);

  int before = 0, after = 0, significant = 0;
  bool pastPoint = false, nonZeroSeen = false;
  for (char c : plain) {
    if (c == '.') {
      pastPoint = true;
      continue;
    }
    if (c < '0' || c > '9') continue;
    if (!pastPoint) {
      if (c != '0') nonZeroSeen = true;
      if (!nonZeroSeen) continue;
      ++before;  // integer digits beyond the limit still hold places
      if (significant < digits) ++significant;
    } else {
      // Zeros after the point use up the limit too: 0.0123456789 with 9 digits gets nine decimals
      // and gives ".012345679".
      if (significant >= digits) break;
      ++after;
      ++significant;
    }
  }

  std::string out = ToChars(f, std::chars_format::fixed, after);
  if (static_cast<int>(out.size()) < before)
    out.insert(0, static_cast<size_t>(before) - out.size(), ' ');

  // The sign has to stay, so only the zero behind it goes: "-0.25" becomes "-.25".
  if (out.starts_with("-0.")) {
    out.erase(1, 1);
  } else if (out.starts_with("0.")) {
    out.erase(0, 1);
  }
  // Zeros are stripped only behind a point; without this test "100" would shrink to "1".
  // 99999999.99 with 9 digits is printed as "100000000.0" and ends as "100000000".
  if (out.find('.') != std::string::npos) {
    while (out.size() > 1 && out.back() == '0') out.pop_back();
  }
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string StrToFloatStrAppleLogo(std::string_view numericText) {
  // A whole number is written digit for digit: a double would change the digits past 2^53.
  {
    std::string_view digits = numericText;
    const bool negative = digits.starts_with('-');
    if (negative) digits.remove_prefix(1);
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const size_t first = digits.find_first_not_of('0');
      // All digits are zero, so the sign is dropped too: "-000" gives "0".
      if (first == std::string_view::npos) return "0";
      std::string out = negative ? "-" : "";
      out += digits.substr(first);
      return out;
    }
  }
  double f = ParseOrZero(numericText);
  if (std::fabs(f) < 0.0000005) return "0";
  std::string out = ToChars(f, std::chars_format::fixed, 6);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") return "0";  // a negative value that rounds to zero at six places
  return out;
}

std::optional<int64_t> ReadInt32Auto(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  // The hexadecimal prefix is tested before the octal one, since both begin with "0". A lone "0"
  // matches neither and is read as decimal.
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i + 1 < s.size() && s[i] == '0') {
    base = 8;
    i += 1;
  }
  if (i >= s.size()) return std::nullopt;
  constexpr uint64_t kBig = uint64_t{1} << 40;  // past every 32-bit value
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // A digit outside the base refuses the whole text, so "08" gives nothing.
    if (d >= base) return std::nullopt;
    // v stops growing once it reaches 2^40, so a long text cannot overflow it. The loop still runs
    // on to check the remaining characters.
    if (v < kBig) v = v * base + d;
  }
  // The negative side reaches one further. The magnitude 2147483648 fits because the work is done
  // in 64 bits.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  const int64_t magnitude = v > uint64_t(limit) ? limit : int64_t(v);
  return negative ? -magnitude : magnitude;
}

int64_t TextAsInt32(std::string_view text) { return ReadInt32Auto(text).value_or(0); }

}  // namespace gq::utils
