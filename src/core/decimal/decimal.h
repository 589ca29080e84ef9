#pragma once
// Decimal: the one exact decimal number type of the system.
//
// A value is coefficient x 10^exponent with a signed 32-bit exponent. A coefficient that fits 64
// bits is held in one word; one of magnitude below 2^127 in two (wide); a larger one in a shared,
// immutable GMP integer. A Decimal is never changed in place, so copies are cheap and may be
// shared between threads freely.
//
// The form is canonical: the coefficient has no trailing decimal zeros, zero has exponent 0, and
// a coefficient takes the narrowest of the three forms that holds it, so equal values have equal
// representations.
//
// Memory stays bounded: an operation whose exact result would need more than kMaxDigits decimal
// digits (coefficient digits, or characters of plain text) reports an error instead.

#include <bit>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::decimal {

// 10^n for n in [0, 19].
inline constexpr uint64_t kPow10[20] = {1ULL,
                                        10ULL,
                                        100ULL,
                                        1000ULL,
                                        10000ULL,
                                        100000ULL,
                                        1000000ULL,
                                        10000000ULL,
                                        100000000ULL,
                                        1000000000ULL,
                                        10000000000ULL,
                                        100000000000ULL,
                                        1000000000000ULL,
                                        10000000000000ULL,
                                        100000000000000ULL,
                                        1000000000000000ULL,
                                        10000000000000000ULL,
                                        100000000000000000ULL,
                                        1000000000000000000ULL,
                                        10000000000000000000ULL};

// Doubles that hold 10^n exactly, n in [0, 22].
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal digits of v (1 for zero): the bit width gives the count or one less (1233 / 4096 is
// just above log10 2), and one comparison tells which.
inline int DigitCount(uint64_t v) {
  const int bits = 64 - __builtin_clzll(v | 1);
  const int t = (bits * 1233) >> 12;
  return t + (v >= kPow10[t]) + (v == 0);
}

class Decimal {
 public:
  // Largest number of decimal digits a result may hold.
  static constexpr int kMaxDigits = 100000;
  // Digits after the point that Div keeps.
  static constexpr int kDivPlaces = 16;

  Decimal() = default;  // zero
  explicit Decimal(int64_t value) {
    // A value not ending in a zero is canonical as it stands.
    if (value % 10 != 0) {
      small_ = value;
    } else {
      SetStripped(value);
    }
  }

  // Parses plain or exponent text: optional sign, digits with an optional fraction (".5" and "5."
  // are accepted), optional exponent with e or E and an optional sign. Surrounding spaces are not.
  static Result<Decimal> Parse(std::string_view text);
  // The shortest decimal that reads back as the same double; fails for NaN and infinities.
  static Result<Decimal> FromDouble(double value);
  // The double's exact value rounded to `digits` significant digits (1 to 17), halves to even,
  // as printf's "%.*e" rounds it; zero for either zero. Fails for NaN and infinities.
  static Result<Decimal> FromDoubleDigits(double value, int digits);
  // FromDoubleDigits without its result record, for the values its integer way reaches (normal
  // doubles of modest magnitude): true with the value in out; false, out left alone, otherwise.
  // The one-multiplication rounding is in line; the integer way is not.
  [[gnu::always_inline]] static bool FromDoubleDigitsShort(double value, int digits, Decimal& out) {
    int64_t c = 0;
    int32_t e = 0;
    if (RoundQuick(value, digits, c, e)) [[likely]] {
      while (c % 10 == 0) {  // c is not zero
        c /= 10;
        ++e;
      }
      out = Decimal(c, e);
      return true;
    }
    return FromDoubleDigitsExact(value, digits, out);
  }
  // value rounded to `digits` significant digits (1 to 15) in one multiplication, when a power of
  // ten that doubles hold gives it: t = |value| x 10^k is the exact product rounded once, below
  // 2^50, where every whole number and every half is a double. Rounding keeps order, so the exact
  // product lies on t's side of each of them, or t is one: t rounds as the product does unless t is
  // a half (a tie, or a product just beside one), and a whole part more than one inside the digit
  // range is the product's or its neighbour's, which round the same. Other cases decline (false):
  // the caller takes the exact way. The coefficient is not yet stripped of trailing zeros.
  [[gnu::always_inline]] static bool RoundQuick(double value, int digits, int64_t& coefficient,
                                                int32_t& exponent) {
    const auto bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (digits < 1 || digits > 15 || biased == 0 || biased == 0x7ff) return false;
    // floor(E x log10 2) for the binary exponent E: the leading digit's position or one below.
    const int lead = ((biased - 1023) * 78913) >> 18;
    int k = digits - 1 - lead;
    if (k < 1 || k > 22) return false;
    const double magnitude = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
    double t = magnitude * kExactPow10[k];
    if (t >= kExactPow10[digits]) {
      --k;
      t = magnitude * kExactPow10[k];
    }
    if (!(t >= kExactPow10[digits - 1] + 1 && t <= kExactPow10[digits] - 1)) return false;
    const auto whole = static_cast<int64_t>(t);  // the cut and the rest are exact
    const double rest = t - static_cast<double>(whole);
    if (rest == 0.5) return false;
    const int64_t c = whole + (rest > 0.5 ? 1 : 0);
    coefficient = (bits >> 63) != 0 ? -c : c;
    exponent = -k;
    return true;
  }

  bool IsZero() const { return form_ == kSmall && small_ == 0; }
  int Sign() const;
  int32_t Exponent() const { return exp_; }

  Result<Decimal> Add(const Decimal& other) const;
  Result<Decimal> Sub(const Decimal& other) const;
  Result<Decimal> Mul(const Decimal& other) const;
  // Quotient rounded to kDivPlaces places after the point, halves away from zero.
  // Fails with "division by zero" for a zero divisor.
  Result<Decimal> Div(const Decimal& other) const;
  // this - other * t, where t is this / other as Div rounds it, cut towards zero. Fails with
  // "division by zero" for a zero divisor.
  Result<Decimal> Mod(const Decimal& other) const;
  // this raised to the whole power n by halving: a level of exponent k squares the power of k/2
  // (cut towards zero), then multiplies by this when k is odd and positive, or divides by it (as
  // Div rounds) when k is odd and negative. Positive powers are exact. Fails with "division by
  // zero" for a zero base and negative n, and with "number too large" once the plain text of an
  // intermediate result would exceed kMaxDigits characters.
  Result<Decimal> PowInt(int64_t n) const;
  // Characters of the plain text (sign and point included), computed without writing it.
  int64_t TextLength() const;
  Decimal Neg() const;
  Decimal Abs() const;

  // Rounds towards zero / towards minus infinity to a whole number.
  Decimal Trunc() const;
  Decimal Floor() const;
  // Rounds to `places` digits after the point, halves away from zero (places may be negative).
  Result<Decimal> Round(int places) const;

  // Truncates to a whole number; fails when it does not fit 64 bits.
  Result<int64_t> ToInt64() const;
  // Makes this Decimal(value) without a temporary to move from.
  void SetWhole(int64_t value) noexcept {
    if (form_ == kBig) [[unlikely]]
      Drop();
    rest_ = 0;
    form_ = kSmall;
    if (value % 10 != 0 || value == 0) {
      small_ = value;
      exp_ = 0;
    } else {
      SetStripped(value);
    }
  }

  // For a whole number that int64_t holds: true, with the value in out. False for every other
  // value (fractions, wider whole numbers), out left alone.
  [[gnu::always_inline]] bool SmallWhole(int64_t& out) const {
    if (form_ != kSmall || exp_ < 0) return false;
    if (exp_ == 0) {
      out = small_;
      return true;
    }
    int64_t scaled = 0;
    if (exp_ > 18 || __builtin_mul_overflow(small_, static_cast<int64_t>(kPow10[exp_]), &scaled))
      return false;
    out = scaled;
    return true;
  }
  // The nearest double (infinities for magnitudes beyond the double range).
  double ToDouble() const {
    // Converting a 64-bit integer rounds correctly already.
    if (form_ == kSmall && exp_ == 0) return static_cast<double>(small_);
    return ToDoubleSlow();
  }
  // The nearest double when one operation gives it (a coefficient below 2^53 and a power of ten
  // that doubles hold exactly), as ToDouble gives it; false, out left alone, for other values.
  bool QuickDouble(double& out) const {
    // The ranges as one unsigned comparison each: |small_| below 2^53, exp_ in [-22, 22].
    constexpr uint64_t kSpan = uint64_t{1} << 53;
    if (form_ != kSmall || static_cast<uint64_t>(small_) + (kSpan - 1) > 2 * kSpan - 2 ||
        static_cast<uint32_t>(exp_) + 22U > 44U) {
      return false;
    }
    const auto c = static_cast<double>(small_);
    out = exp_ >= 0 ? c * kExactPow10[exp_] : c / kExactPow10[-exp_];
    return true;
  }
  bool IsInteger() const { return exp_ >= 0; }

  // Plain notation: no exponent, no trailing zeros after the point, "-" for negatives, "0" for
  // zero. Fails when the text would exceed kMaxDigits characters.
  Result<std::string> Text() const;
  // The plain text written into out, for values of small coefficient and modest exponent (every
  // value an ordinary calculation gives); its length, or 0 for a value whose text Text must make.
  static constexpr int kShortTextSize = 96;
  int ShortText(char (&out)[kShortTextSize]) const;
  // Whether ShortText writes the value (rather than giving 0).
  bool HasShortText() const {
    return (form_ != kBig && static_cast<uint32_t>(exp_) + 40U <= 60U) || IsZero();
  }

  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

  struct Big;  // the GMP coefficient; defined in decimal.cpp

 private:
  Decimal(int64_t small, int32_t exp) : small_(small), exp_(exp) {}
  friend struct DecimalAccess;

  // Decimal(value) for a value ending in a zero: its trailing zeros move to the exponent.
  void SetStripped(int64_t value);
  double ToDoubleSlow() const;
  // FromDoubleDigitsShort past the quick rounding.
  static bool FromDoubleDigitsExact(double value, int digits, Decimal& out);

  enum Form : uint8_t { kSmall, kWide, kBig };
  bool wide_() const { return form_ == kWide; }
  const Big* big_() const { return form_ == kBig ? reinterpret_cast<const Big*>(rest_) : nullptr; }
  int64_t high_() const { return static_cast<int64_t>(rest_); }
  void Retain() const;
  void Drop() const noexcept;

  int64_t small_ = 0;  // the coefficient, or its low 64 bits when wide
  // The high 64 bits of a wide coefficient (two's complement), or the counted GMP record of a
  // coefficient whose magnitude reaches 2^127.
  uint64_t rest_ = 0;
  int32_t exp_ = 0;
  Form form_ = kSmall;

  void SetFields(const Decimal& other) noexcept {
    small_ = other.small_;
    rest_ = other.rest_;
    exp_ = other.exp_;
    form_ = other.form_;
  }
  // A big value moved from lets go of its record and reads as 0.
  void ForgetBig() noexcept {
    if (form_ == kBig) [[unlikely]]
      SetFields(Decimal());
  }

 public:
  Decimal(const Decimal& other) noexcept {
    SetFields(other);
    if (form_ == kBig) [[unlikely]]
      Retain();
  }
  Decimal(Decimal&& other) noexcept {
    SetFields(other);
    other.ForgetBig();
  }
  Decimal& operator=(const Decimal& other) noexcept {
    if (other.form_ == kBig) [[unlikely]]
      other.Retain();
    if (form_ == kBig) [[unlikely]]
      Drop();
    SetFields(other);
    return *this;
  }
  Decimal& operator=(Decimal&& other) noexcept {
    if (this == &other) return *this;
    if (form_ == kBig) [[unlikely]]
      Drop();
    SetFields(other);
    other.ForgetBig();
    return *this;
  }
  ~Decimal() {
    if (form_ == kBig) [[unlikely]]
      Drop();
  }
};
static_assert(sizeof(void*) != 8 || sizeof(Decimal) == 24, "a decimal grew");

}  // namespace gq::decimal
