#pragma once
// Number texts: the extractors behind every numeric conversion of tokens, and the two formatters
// that decide how numbers look when printed (retro BASIC style and Logo style).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace gq::utils {

// Every code point replaced by the character whose code is its lowest 7 bits (U+00E9 gives 'i').
std::string FlattenASCII(std::string_view text);

// The number-like front of a text: digits and "+-.Ee" are kept, spaces skipped, and the walk stops
// at the first other character. A lone "e" or "E" gives the empty text. The order of the kept
// characters is not checked ("1-2" stays "1-2").
std::string NumberPart(std::string_view text);

// NumberPart of FlattenASCII of the text, parsed as a decimal number; 0 when that does not parse.
double StrToFloat64(std::string_view text);

// Parses the whole text as a decimal floating-point number (a leading "+" is accepted, as are
// "inf" and "nan"). Nothing when the text is not exactly one number.
std::optional<double> ParseFloat(std::string_view text);

// A whole number in decimal or "0x"/"0X" hexadecimal with an optional sign, read to the end of
// the text; nothing when the text is anything else or the magnitude passes 64 bits.
struct SignedMagnitude {
  bool Negative = false;
  std::uint64_t Magnitude = 0;
};
std::optional<SignedMagnitude> ReadDecimalOrHex(std::string_view text);

// ReadDecimalOrHex narrowed to T; nothing when the number does not fit T.
template <class T>
std::optional<T> ParseDecimalOrHex(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  const std::optional<SignedMagnitude> n = ReadDecimalOrHex(text);
  if (!n) return std::nullopt;
  constexpr std::uint64_t max = std::uint64_t(std::numeric_limits<T>::max());
  if (!n->Negative) {
    if (n->Magnitude > max) return std::nullopt;
    return static_cast<T>(n->Magnitude);
  }
  if constexpr (std::is_signed_v<T>) {
    if (n->Magnitude > max + 1) return std::nullopt;
    return static_cast<T>(-static_cast<std::int64_t>(n->Magnitude - 1) - 1);
  } else {
    if (n->Magnitude != 0) return std::nullopt;
    return T{0};
  }
}

// The whole text as a signed 32-bit integer whose base follows its prefix ("0x" or "0X"
// hexadecimal, a leading "0" octal, otherwise decimal), after an optional sign. A text that does
// not parse, spaces and line ends included, gives 0; a value past the 32-bit range gives the
// nearest limit.
int64_t TextAsInt32(std::string_view text);
// The same rule, with nothing where TextAsInt32 gives 0 for a text that does not parse.
std::optional<int64_t> ReadInt32Auto(std::string_view text);

// The double nearest v in single precision, as the track keeps its values. The round trip sits
// behind a barrier, so that no optimisation drops it as a pair of conversions that cancel.
inline double SingleRounded(double v) {
  float f = static_cast<float>(v);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  asm volatile("" : "+x"(f));
#else
  volatile float barrier = f;
  f = barrier;
#endif
  return static_cast<double>(f);
}

// Number output in the style of the retro BASIC values: "0"; 9 significant digits above 1e8
// (exponent form from 1e9); shortest exponent form below 0.01; otherwise SignificantDigits(f, 9).
// A text that does not parse counts as 0.
std::string StrToFloatStrApple(std::string_view numericText);

// f cut to the given number of significant digits, without a leading zero before the point and
// without trailing zeros after it (0.5 gives ".5", 99999999.99 with 9 digits gives "100000000").
std::string SignificantDigits(double f, int digits);

// Number output for Logo: "0" below 0.0000005 in magnitude, otherwise six decimals with trailing
// zeros and then a trailing point removed (3.14159265 gives "3.141593", 100 gives "100").
std::string StrToFloatStrAppleLogo(std::string_view numericText);

}  // namespace gq::utils
