#include "core/decimal/decimal.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/decimal/decimal_internal.h"

namespace gq::decimal {

struct Decimal::Big {
  mpz_class Value;
  mutable std::atomic<uint32_t> Refs{1};  // the values holding it
};

void Decimal::Retain() const {
  reinterpret_cast<const Big*>(rest_)->Refs.fetch_add(1, std::memory_order_relaxed);
}

void Decimal::Drop() const noexcept {
  const Big* big = reinterpret_cast<const Big*>(rest_);
  if (big->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete big;
}

using i128 = __int128;
using u128 = unsigned __int128;

// -2^127, the one 128-bit coefficient without a 128-bit negation; it is held in GMP.
constexpr i128 kWideMin = -static_cast<i128>((static_cast<u128>(1) << 127) - 1) - 1;

// Builds and reads Decimal's private representation for the helpers below.
struct DecimalAccess {
  // The coefficient of a value that has no GMP integer.
  static i128 Inline(const Decimal& d) {
    if (!d.wide_()) return d.small_;
    return static_cast<i128>((static_cast<u128>(static_cast<uint64_t>(d.high_())) << 64) |
                             static_cast<uint64_t>(d.small_));
  }
  static mpz_class Coefficient(const Decimal& d) {
    if (d.big_()) return d.big_()->Value;
    mpz_class out;
    if (!d.wide_()) {
      mpz_set_si(out.get_mpz_t(), d.small_);
      return out;
    }
    const i128 c = Inline(d);
    const u128 m = c < 0 ? 0 - static_cast<u128>(c) : static_cast<u128>(c);
    const uint64_t words[2] = {static_cast<uint64_t>(m),
                               static_cast<uint64_t>(m >> 64)};  // low first
    mpz_import(out.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0, words);
    if (c < 0) mpz_neg(out.get_mpz_t(), out.get_mpz_t());
    return out;
  }
  static Decimal Small(int64_t coefficient, int32_t exp) { return Decimal(coefficient, exp); }
  // c beyond 64 bits, of magnitude below 2^127.
  static Decimal Wide(i128 c, int32_t exp) {
    Decimal d(static_cast<int64_t>(static_cast<uint64_t>(static_cast<u128>(c))), exp);
    d.rest_ = static_cast<uint64_t>(static_cast<u128>(c) >> 64);
    d.form_ = Decimal::kWide;
    return d;
  }
  // c of magnitude 2^127 or more.
  static Decimal WithBig(mpz_class coefficient, int32_t exp) {
    auto* big = new Decimal::Big{std::move(coefficient)};
    Decimal d(0, exp);
    d.rest_ = reinterpret_cast<uintptr_t>(big);
    d.form_ = Decimal::kBig;
    return d;
  }
  static bool IsSmall(const Decimal& d) { return d.form_ == Decimal::kSmall; }
  static bool IsInline(const Decimal& d) { return d.form_ != Decimal::kBig; }
  static bool BothSmall(const Decimal& a, const Decimal& b) {
    return a.form_ == Decimal::kSmall && b.form_ == Decimal::kSmall;
  }
  static bool BothInline(const Decimal& a, const Decimal& b) {
    return a.form_ != Decimal::kBig && b.form_ != Decimal::kBig;
  }
  static int64_t SmallValue(const Decimal& d) { return d.small_; }
};

namespace {

using A = DecimalAccess;

constexpr int64_t kMinExp = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxExp = std::numeric_limits<int32_t>::max();

std::unexpected<Error> TooLarge() { return Fail("number too large"); }
std::unexpected<Error> OutOfRange() { return Fail("number out of range"); }

// Digits of |v| in base 10; may exceed the true count by one, never fall short.
int64_t DigitsUpper(const mpz_class& v) {
  return static_cast<int64_t>(mpz_sizeinbase(v.get_mpz_t(), 10));
}

mpz_class Pow10(int64_t n) {
  mpz_class out;
  mpz_ui_pow_ui(out.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return out;
}

// c x p, for p below 2^64, when its magnitude stays below 2^127: two word products, where the
// signed 128-bit multiplication would take a longer way to tell an overflow.
bool ScaleWide(i128 c, uint64_t p, i128& out) {
  const u128 m = c < 0 ? 0 - static_cast<u128>(c) : static_cast<u128>(c);
  const u128 low = static_cast<u128>(static_cast<uint64_t>(m)) * p;
  const u128 high = static_cast<u128>(static_cast<uint64_t>(m >> 64)) * p + (low >> 64);
  if ((high >> 63) != 0) return false;
  const auto product = static_cast<i128>((high << 64) | static_cast<uint64_t>(low));
  out = c < 0 ? -product : product;
  return true;
}

// Strips a trailing zero run from a small coefficient.
void StripSmall(int64_t& c, int64_t& e) {
  if (c == 0) {
    e = 0;
    return;
  }
  while (c % 10 == 0) {
    c /= 10;
    ++e;
  }
}

// base^0 .. base^(N-1) as 128-bit numbers.
template <size_t N>
constexpr std::array<u128, N> PowersOf(u128 base) {
  std::array<u128, N> table{};
  u128 v = 1;
  for (auto& entry : table) {
    entry = v;
    v *= base;
  }
  return table;
}

// 10^n for n in [0, 38]; 5^n for n in [0, 55], the powers that fit 128 bits (those to 27 fit 64).
constexpr auto kPow10Wide = PowersOf<39>(10);
constexpr auto kPow5 = PowersOf<56>(5);

i128 Pow10Wide(int n) { return static_cast<i128>(kPow10Wide[static_cast<size_t>(n)]); }

uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}
u128 Magnitude(i128 v) { return v < 0 ? 0 - static_cast<u128>(v) : static_cast<u128>(v); }

bool FitsInt64(i128 c) {
  return c >= std::numeric_limits<int64_t>::min() && c <= std::numeric_limits<int64_t>::max();
}

// Decimal digits of v (1 for zero), as DigitCount does for 64 bits.
int DigitCountWide(u128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  if (high == 0) return DigitCount(static_cast<uint64_t>(v));
  const int bits = 128 - __builtin_clzll(high);
  const int t = (bits * 1233) >> 12;
  return t + (v >= kPow10Wide[static_cast<size_t>(t)]);
}

mpz_class FromWide(i128 v) {
  const u128 m = Magnitude(v);
  const uint64_t words[2] = {static_cast<uint64_t>(m),
                             static_cast<uint64_t>(m >> 64)};  // low first
  mpz_class out;
  mpz_import(out.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0, words);
  if (v < 0) mpz_neg(out.get_mpz_t(), out.get_mpz_t());
  return out;
}

// The Decimal of a coefficient without trailing zeros (not zero) in the narrowest form that holds
// it; the exponent is in range.
Decimal Pack(i128 c, int32_t e) {
  if (FitsInt64(c)) return A::Small(static_cast<int64_t>(c), e);
  if (c != kWideMin) return A::Wide(c, e);
  return A::WithBig(FromWide(c), e);
}

// The canonical Decimal for coefficient x 10^exp, or an error when it is too big to hold.
Result<Decimal> Make(mpz_class c, int64_t e) {
  if (c == 0) return Decimal();
  mpz_class stripped;
  mp_bitcnt_t zeros = mpz_remove(stripped.get_mpz_t(), c.get_mpz_t(), mpz_class(10).get_mpz_t());
  e += static_cast<int64_t>(zeros);
  if (e < kMinExp || e > kMaxExp) return OutOfRange();
  if (mpz_fits_slong_p(stripped.get_mpz_t())) {
    return A::Small(mpz_get_si(stripped.get_mpz_t()), static_cast<int32_t>(e));
  }
  if (mpz_sizeinbase(stripped.get_mpz_t(), 2) <= 127) {
    uint64_t words[2] = {0, 0};
    mpz_export(words, nullptr, -1, sizeof(uint64_t), 0, 0, stripped.get_mpz_t());
    const auto m = static_cast<i128>((static_cast<u128>(words[1]) << 64) | words[0]);
    return A::Wide(sgn(stripped) < 0 ? -m : m, static_cast<int32_t>(e));
  }
  if (DigitsUpper(stripped) > Decimal::kMaxDigits + 1) return TooLarge();
  return A::WithBig(std::move(stripped), static_cast<int32_t>(e));
}

Result<Decimal> MakeSmall(int64_t c, int64_t e) {
  StripSmall(c, e);
  if (e < kMinExp || e > kMaxExp) return OutOfRange();
  return A::Small(c, static_cast<int32_t>(e));
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Whether a 128-bit coefficient ends in a zero, without a 128-bit division: it is even, and its
// magnitude hi x 2^64 + lo is a multiple of five, as hi + lo is (2^64 leaves 1 divided by five).
bool EndsInZero(i128 c) {
  if ((c & 1) != 0) return false;
  const u128 m = c < 0 ? 0 - static_cast<u128>(c) : static_cast<u128>(c);
  const auto hi = static_cast<uint64_t>(m >> 64), lo = static_cast<uint64_t>(m);
  return (hi % 5 + lo % 5) % 5 == 0;
}

// The canonical Decimal for a 128-bit coefficient x 10^e.
Result<Decimal> MakeWide(i128 c, int64_t e) {
  if (FitsInt64(c)) return MakeSmall(static_cast<int64_t>(c), e);  // zero too
  // A coefficient that ends in no zero is canonical as it stands: the test spares the 128-bit
  // divisions.
  if (EndsInZero(c)) [[unlikely]] {
    do {
      c /= 10;
      ++e;
    } while (EndsInZero(c));
    if (FitsInt64(c)) return MakeSmall(static_cast<int64_t>(c), e);
  }
  if (e < kMinExp || e > kMaxExp) [[unlikely]]
    return OutOfRange();
  if (c == kWideMin) [[unlikely]]
    return A::WithBig(FromWide(c), static_cast<int32_t>(e));
  return A::Wide(c, static_cast<int32_t>(e));
}

// coefficient scaled by 10^shift, refusing results beyond the digit cap.
Result<mpz_class> Scaled(const mpz_class& c, int64_t shift) {
  if (shift == 0 || c == 0) return c;
  if (DigitsUpper(c) + shift > Decimal::kMaxDigits + 1) return TooLarge();
  return mpz_class(c * Pow10(shift));
}

// num / den rounded to the nearest integer, halves away from zero.
mpz_class DivRound(const mpz_class& num, const mpz_class& den) {
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  mpz_class twice = abs(r) * 2;
  if (twice >= abs(den)) q += (sgn(num) * sgn(den) < 0) ? -1 : 1;
  return q;
}

// The exact number of decimal digits of |v| (v not zero).
int64_t ExactDigits(const mpz_class& v) {
  int64_t n = DigitsUpper(v);
  if (n > 1 && mpz_cmpabs(v.get_mpz_t(), Pow10(n - 1).get_mpz_t()) < 0) --n;
  return n;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

void Decimal::SetStripped(int64_t value) {
  int64_t e = 0;
  StripSmall(value, e);
  small_ = value;
  exp_ = static_cast<int32_t>(e);
}

int Decimal::Sign() const {
  if (big_()) return sgn(big_()->Value);
  if (wide_()) return high_() < 0 ? -1 : 1;  // a wide coefficient is never zero
  return (small_ > 0) - (small_ < 0);
}

namespace {

// Parse for plain text of at most 18 significant digits without an exponent, or nullopt for the
// general path.
std::optional<Result<Decimal>> ParseShort(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t c = 0;
  int significant = 0;
  int64_t fraction = 0;
  bool any = false, point = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(ch)) return std::nullopt;
    any = true;
    if (point) ++fraction;
    if (c != 0 || ch != '0') {
      if (++significant > 18) return std::nullopt;
      c = c * 10 + (ch - '0');
    }
  }
  if (!any) return std::nullopt;
  return MakeSmall(negative ? -c : c, -fraction);
}

}  // namespace

Result<Decimal> Decimal::Parse(std::string_view text) {
  if (auto quick = ParseShort(text)) return *quick;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  int64_t fraction = 0;
  bool any = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    any = true;
    if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      any = true;
      ++fraction;
      if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
    }
  }
  if (!any) return Fail("invalid number");
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return Fail("invalid number");
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Saturate far beyond the exponent range; the range check below reports it.
      if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (text[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != text.size()) return Fail("invalid number");
  if (digits.empty()) return Decimal();

  int64_t e = exponent - fraction;
  size_t last = digits.find_last_not_of('0');
  e += static_cast<int64_t>(digits.size() - 1 - last);
  digits.resize(last + 1);
  if (static_cast<int64_t>(digits.size()) > kMaxDigits) return TooLarge();
  if (digits.size() <= 18) {
    int64_t c = 0;
    for (char ch : digits) c = c * 10 + (ch - '0');
    return MakeSmall(negative ? -c : c, e);
  }
  if (digits.size() <= 38) {  // below 10^38, so within 127 bits
    i128 c = 0;
    for (char ch : digits) c = c * 10 + (ch - '0');
    return MakeWide(negative ? -c : c, e);
  }
  mpz_class c(digits, 10);
  if (negative) c = -c;
  return Make(std::move(c), e);
}

Result<Decimal> Decimal::FromDouble(double value) {
  if (value != value || value == std::numeric_limits<double>::infinity() ||
      value == -std::numeric_limits<double>::infinity()) {
    return Fail("invalid number");
  }
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;  // shortest round trip
  return Parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

namespace {

// 5^n for n in [0, 27], the powers below 2^64.
constexpr auto kPow5Narrow = [] {
  std::array<uint64_t, 28> table{};
  uint64_t v = 1;
  for (auto& entry : table) {
    entry = v;
    v *= 5;
  }
  return table;
}();

// p / 2^shift cut to a whole number that uint64_t holds, for 0 < shift < 128, with whether the
// rest is above or exactly half of 2^shift; false when the quotient needs more than 64 bits.
bool ShiftRound(u128 p, int shift, uint64_t& whole, bool& above, bool& exactHalf) {
  const auto hi = static_cast<uint64_t>(p >> 64), lo = static_cast<uint64_t>(p);
  if (shift < 64) {
    if ((hi >> shift) != 0) return false;
    whole = (hi << (64 - shift)) | (lo >> shift);
    const uint64_t rest = lo & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
    above = rest > half;
    exactHalf = rest == half;
  } else if (shift == 64) {
    whole = hi;
    above = lo > (uint64_t{1} << 63);
    exactHalf = lo == (uint64_t{1} << 63);
  } else {
    const int s = shift - 64;
    whole = hi >> s;
    const uint64_t rest = hi & ((uint64_t{1} << s) - 1), half = uint64_t{1} << (s - 1);
    above = rest > half || (rest == half && lo != 0);
    exactHalf = rest == half && lo == 0;
  }
  return true;
}

// FromDoubleDigits in integers for the common range: |value| x 10^k as p / q in 128 bits, its
// quotient rounded, giving the coefficient and exponent (not yet stripped of trailing zeros); false
// where the operands would not fit, and for zero, subnormals, infinities and NaN.
bool RoundDoubleShort(double value, int digits, int64_t& coefficient, int64_t& exponent) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0 || biased == 0x7ff) return false;  // zero, subnormal, infinite or NaN
  m |= uint64_t{1} << 52;
  const int e2 = biased - 1075;  // |value| = m x 2^e2
  // The position of the leading digit, perhaps one too low; corrected below.
  int lead = ((e2 + 52) * 78913) >> 18;  // floor((e2 + 52) x log10 2); 78913 / 2^18 is just below
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = digits - 1 - lead;  // |value| x 10^k should hold `digits` digits before the point
    const int twos = e2 + k, fives = k;
    if (fives > 27 || fives < -27) return false;
    uint64_t whole;
    bool above = false, exactHalf = false;
    if (fives >= 0 && twos < 0) {
      // The usual case, a power of two below: one 64-bit product, and the quotient and remainder
      // are shifts.
      if (-twos >= 128) return false;
      const u128 p = static_cast<u128>(m) * kPow5Narrow[static_cast<size_t>(fives)];
      if (!ShiftRound(p, -twos, whole, above, exactHalf)) return false;
    } else {
      u128 p = m, q = 1;
      if (fives >= 0) {
        p *= kPow5Narrow[static_cast<size_t>(fives)];  // 5^27 is below 2^63, so p below 2^116
      } else {
        q = kPow5Narrow[static_cast<size_t>(-fives)];
      }
      if (twos >= 0) {
        if (twos >= 64 || (p >> (127 - twos)) != 0) return false;
        p <<= twos;
      } else {
        if (-twos >= 127 || (q >> (127 + twos)) != 0) return false;
        q <<= -twos;
      }
      const u128 w = p / q, r = p % q;
      if ((w >> 64) != 0) return false;
      whole = static_cast<uint64_t>(w);
      above = r > q - r;
      exactHalf = r == q - r;
    }
    if (whole < kPow10[digits - 1]) {
      --lead;
      continue;
    }
    if (whole >= kPow10[digits]) {
      ++lead;
      continue;
    }
    if (above || (exactHalf && (whole & 1) != 0)) ++whole;
    const auto c = static_cast<int64_t>(whole);
    coefficient = negative ? -c : c;
    exponent = -k;
    return true;
  }
  return false;
}

// The quick rounding with the integer way behind it, digits in [1, 17].
bool RoundDoubleDigits(double value, int digits, int64_t& coefficient, int64_t& exponent) {
  int32_t e = 0;
  if (Decimal::RoundQuick(value, digits, coefficient, e)) {
    exponent = e;
    return true;
  }
  return RoundDoubleShort(value, digits, coefficient, exponent);
}

}  // namespace

bool Decimal::FromDoubleDigitsExact(double value, int digits, Decimal& out) {
  digits = std::clamp(digits, 1, 17);
  int64_t c = 0, e = 0;
  if (!RoundDoubleDigits(value, digits, c, e)) return false;
  StripSmall(c, e);
  out = A::Small(c, static_cast<int32_t>(e));
  return true;
}

Result<Decimal> Decimal::FromDoubleDigits(double value, int digits) {
  digits = std::clamp(digits, 1, 17);
  int64_t c = 0, e = 0;
  if (RoundDoubleDigits(value, digits, c, e)) {
    // Of at most 17 digits and an exponent within 27 of zero: in range once stripped.
    StripSmall(c, e);
    return A::Small(c, static_cast<int32_t>(e));
  }
  if (value != value || value == std::numeric_limits<double>::infinity() ||
      value == -std::numeric_limits<double>::infinity()) {
    return Fail("invalid number");
  }
  if (value == 0) return Decimal();
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                           digits - 1)
                 .ptr;
  return Parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

namespace internal {

Result<Decimal> AddExact(const Decimal& x, const Decimal& y) {
  if (y.IsZero()) return x;
  if (x.IsZero()) return y;
  int64_t e = std::min(x.Exponent(), y.Exponent());
  auto a = Scaled(A::Coefficient(x), int64_t{x.Exponent()} - e);
  if (!a) return std::unexpected(a.error());
  auto b = Scaled(A::Coefficient(y), int64_t{y.Exponent()} - e);
  if (!b) return std::unexpected(b.error());
  return Make(*a + *b, e);
}

Result<Decimal> MulExact(const Decimal& x, const Decimal& y) {
  if (x.IsZero() || y.IsZero()) return Decimal();
  int64_t e = int64_t{x.Exponent()} + y.Exponent();
  mpz_class a = A::Coefficient(x), b = A::Coefficient(y);
  if (DigitsUpper(a) + DigitsUpper(b) > Decimal::kMaxDigits + 2) return TooLarge();
  return Make(a * b, e);
}

}  // namespace internal

Result<Decimal> Decimal::Add(const Decimal& other) const {
  if (other.IsZero()) return *this;
  if (IsZero()) return other;
  if (A::BothSmall(*this, other)) {
    if (exp_ == other.exp_) {
      int64_t sum;
      if (!__builtin_add_overflow(small_, other.small_, &sum)) return MakeSmall(sum, exp_);
      return MakeWide(i128{small_} + other.small_, exp_);
    }
    // Align the operand of the larger exponent; below 10^19 the product stays within 127 bits.
    // The sum then ends in the other operand's last digit, which is not zero.
    const Decimal& hi = exp_ > other.exp_ ? *this : other;
    const Decimal& lo = exp_ > other.exp_ ? other : *this;
    int64_t shift = int64_t{hi.exp_} - lo.exp_;
    if (shift <= 18) {
      int64_t scaled;
      if (!__builtin_mul_overflow(hi.small_, static_cast<int64_t>(kPow10[shift]), &scaled)) {
        int64_t sum;
        if (!__builtin_add_overflow(scaled, lo.small_, &sum)) return A::Small(sum, lo.exp_);
      }
      return Pack(i128{hi.small_} * static_cast<int64_t>(kPow10[shift]) + lo.small_, lo.exp_);
    }
  }
  if (A::BothInline(*this, other)) {
    // The same in 128 bits, while the aligned operand and the sum fit.
    const Decimal& hi = exp_ > other.exp_ ? *this : other;
    const Decimal& lo = exp_ > other.exp_ ? other : *this;
    const int64_t shift = int64_t{hi.exp_} - lo.exp_;
    i128 scaled, sum;
    if (shift == 0) {
      if (!__builtin_add_overflow(A::Inline(hi), A::Inline(lo), &sum))
        return MakeWide(sum, lo.exp_);
    } else if (!hi.wide_() && shift <= 18) {
      // A 64-bit coefficient times 10^18 at most stays below 2^123.
      scaled = i128{hi.small_} * static_cast<int64_t>(kPow10[shift]);
      if (!__builtin_add_overflow(scaled, A::Inline(lo), &sum)) return Pack(sum, lo.exp_);
    } else if (shift <= 19 && ScaleWide(A::Inline(hi), kPow10[shift], scaled) &&
               !__builtin_add_overflow(scaled, A::Inline(lo), &sum)) {
      return Pack(sum, lo.exp_);
    } else if (shift <= 38 &&
               !__builtin_mul_overflow(A::Inline(hi), Pow10Wide(static_cast<int>(shift)),
                                       &scaled) &&
               !__builtin_add_overflow(scaled, A::Inline(lo), &sum)) {
      return Pack(sum, lo.exp_);
    }
  }
  return internal::AddExact(*this, other);
}

Result<Decimal> Decimal::Sub(const Decimal& other) const {
  if (A::BothSmall(*this, other) && exp_ == other.exp_) {
    int64_t difference;
    if (!__builtin_sub_overflow(small_, other.small_, &difference))
      return MakeSmall(difference, exp_);
  }
  return Add(other.Neg());
}

Result<Decimal> Decimal::Mul(const Decimal& other) const {
  if (IsZero() || other.IsZero()) return Decimal();
  if (A::BothInline(*this, other)) {
    // Canonical factors can still make trailing zeros (25 x 4), so the product is stripped.
    int64_t e = int64_t{exp_} + other.exp_;
    if (A::BothSmall(*this, other)) {
      int64_t product;
      if (!__builtin_mul_overflow(small_, other.small_, &product)) return MakeSmall(product, e);
      return MakeWide(i128{small_} * other.small_, e);
    }
    i128 product;
    if (!__builtin_mul_overflow(A::Inline(*this), A::Inline(other), &product))
      return MakeWide(product, e);
  }
  return internal::MulExact(*this, other);
}

namespace internal {

Result<Decimal> DivExact(const Decimal& x, const Decimal& y) {
  if (y.IsZero()) return Fail("division by zero");
  if (x.IsZero()) return Decimal();
  constexpr int64_t kDivPlaces = Decimal::kDivPlaces;
  constexpr int64_t kMaxDigits = Decimal::kMaxDigits;
  mpz_class ca = A::Coefficient(x), cb = A::Coefficient(y);
  int64_t e = int64_t{x.Exponent()} - y.Exponent();

  // A divisor made only of the factors 2 and 5 gives a terminating quotient: compute it exactly,
  // so that huge but exact results (1e999999999 / 4) stay cheap.
  mpz_class rest = abs(cb), tmp;
  int64_t twos =
      static_cast<int64_t>(mpz_remove(tmp.get_mpz_t(), rest.get_mpz_t(), mpz_class(2).get_mpz_t()));
  rest = tmp;
  int64_t fives =
      static_cast<int64_t>(mpz_remove(tmp.get_mpz_t(), rest.get_mpz_t(), mpz_class(5).get_mpz_t()));
  rest = tmp;
  if (rest == 1) {
    int64_t m = std::max(twos, fives);
    if (e - m >= -kDivPlaces) {
      auto num = Scaled(ca, m);
      if (!num) return std::unexpected(num.error());
      mpz_class q;
      mpz_divexact(q.get_mpz_t(), num->get_mpz_t(), cb.get_mpz_t());
      return Make(std::move(q), e - m);
    }
  }

  // Otherwise: round(ca * 10^(e+16) / cb) x 10^-16.
  int64_t s = e + kDivPlaces;
  mpz_class num = ca, den = cb;
  if (s >= 0) {
    if (DigitsUpper(ca) + s - DigitsUpper(cb) > kMaxDigits + 2) return TooLarge();
    num = ca * Pow10(s);
  } else {
    // The quotient is far below one half of the last place: it rounds to zero.
    if (-s > DigitsUpper(ca) + 2) return Decimal();
    den = cb * Pow10(-s);
  }
  return Make(DivRound(num, den), -kDivPlaces);
}

}  // namespace internal

namespace {

// n / d with its remainder, for n below d x 2^64 (so that the quotient fits a word): one
// instruction where the processor has it, rather than a call for a 128-bit division.
inline uint64_t DivideWide(u128 n, uint64_t d, uint64_t& rest) {
#if defined(__x86_64__)
  uint64_t q, r;
  asm("divq %4"
      : "=a"(q), "=d"(r)
      : "a"(static_cast<uint64_t>(n)), "d"(static_cast<uint64_t>(n >> 64)), "rm"(d)
      : "cc");
  rest = r;
  return q;
#else
  rest = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

// round(a x 10^s / b) x 10^-16 for the magnitudes of two one-word coefficients (a, b not zero,
// 0 <= s <= 19), signed: q0 x 10^s + round(r0 x 10^s / b), where q0 and r0 are a's quotient and
// remainder by b. The fraction is below 10^s, so its trailing zeros go in 64 bits and the sum
// needs no stripping: a quotient such as 7 / 10 costs no run of 128-bit divisions.
Result<Decimal> DivWords(uint64_t a, uint64_t b, int s, bool negative) {
  constexpr int64_t kPlaces = Decimal::kDivPlaces;
  const uint64_t q0 = a / b, r0 = a % b;
  const auto scale = static_cast<uint64_t>(kPow10Wide[static_cast<size_t>(s)]);
  uint64_t f = 0;
  if (r0 != 0) {
    // r0 < b and scale < 2^64, so the quotient fits a word.
    uint64_t r = 0;
    f = DivideWide(static_cast<u128>(r0) * scale, b, r);
    if (r >= b - r) ++f;  // twice the remainder reaches the divisor: halves away from zero
  }
  const auto sign = [negative](u128 m) {
    const auto c = static_cast<i128>(m);
    return negative ? -c : c;
  };
  if (f == 0) return MakeWide(sign(q0), s - kPlaces);
  if (f == scale) return MakeWide(sign(u128{q0} + 1), s - kPlaces);
  int z = 0;
  while (f % 10 == 0) {
    f /= 10;
    ++z;
  }
  // q0 < 2^63 here (b > 1), so the sum stays below 2^127; it ends in f's last digit, not a zero,
  // so it is canonical as it stands.
  return Pack(sign(u128{q0} * static_cast<uint64_t>(kPow10Wide[static_cast<size_t>(s - z)]) + f),
              static_cast<int32_t>(z - kPlaces));
}

}  // namespace

// Every quotient is round(ca x 10^(e+16) / cb) x 10^-16 (an exact quotient of at most 16 places
// is its own rounding), computed in 128 bits while the scaled operands fit.
Result<Decimal> Decimal::Div(const Decimal& other) const {
  if (other.IsZero()) return Fail("division by zero");
  if (IsZero()) return Decimal();
  if (A::BothSmall(*this, other)) {
    const int64_t s = int64_t{exp_} - other.exp_ + kDivPlaces;
    if (s >= 0 && s <= 19) {
      return DivWords(Magnitude(small_), Magnitude(other.small_), static_cast<int>(s),
                      (small_ < 0) != (other.small_ < 0));
    }
  }
  if (A::BothInline(*this, other)) {
    const int64_t s = int64_t{exp_} - other.exp_ + kDivPlaces;
    if (s >= -38 && s <= 38) {
      u128 num = Magnitude(A::Inline(*this)), den = Magnitude(A::Inline(other));
      const u128 scale = kPow10Wide[static_cast<size_t>(s >= 0 ? s : -s)];
      // Operands too wide to scale in 128 bits take the exact path.
      if (!__builtin_mul_overflow(s >= 0 ? num : den, scale, s >= 0 ? &num : &den)) {
        u128 q, r;
        if ((num >> 64) == 0 && (den >> 64) == 0) {
          uint64_t n64 = static_cast<uint64_t>(num), d64 = static_cast<uint64_t>(den);
          q = n64 / d64;
          r = n64 % d64;
        } else if ((den >> 64) == 0 && (num >> 64) < den) {
          uint64_t rest = 0;
          q = DivideWide(num, static_cast<uint64_t>(den), rest);
          r = rest;
        } else {
          q = num / den;
          r = num % den;
        }
        if (r >= den - r) ++q;  // twice the remainder reaches the divisor: halves away from zero
        if ((q >> 127) == 0) {
          i128 signedQ = static_cast<i128>(q);
          if ((Sign() < 0) != (other.Sign() < 0)) signedQ = -signedQ;
          return MakeWide(signedQ, -kDivPlaces);
        }
      }
    }
  }
  return internal::DivExact(*this, other);
}

Result<Decimal> Decimal::Mod(const Decimal& other) const {
  auto q = Div(other);
  if (!q) return q;
  auto t = q->Trunc().Mul(other);
  if (!t) return t;
  return Sub(*t);
}

int64_t Decimal::TextLength() const {
  if (IsZero()) return 1;
  int64_t digits = 0;
  if (big_()) {
    digits = DigitsUpper(big_()->Value);  // may count one too many
  } else {
    digits = DigitCountWide(Magnitude(A::Inline(*this)));
  }
  const int64_t sign = Sign() < 0 ? 1 : 0;
  if (exp_ >= 0) return sign + digits + exp_;
  const int64_t frac = -int64_t{exp_};
  return sign + (digits > frac ? digits + 1 : frac + 2);
}

Result<Decimal> Decimal::PowInt(int64_t n) const {
  if (n == 0) return Decimal(1);
  if (n < 0 && IsZero()) return Fail("division by zero");
  // The exponents of the halving levels, outermost first; at most 64 of them.
  int64_t levels[64];
  int depth = 0;
  for (int64_t k = n; k != 0; k /= 2) levels[depth++] = k;
  Decimal r(1);
  for (int i = depth - 1; i >= 0; --i) {
    auto sq = r.Mul(r);
    if (!sq) return sq;
    r = *sq;
    if (levels[i] % 2 != 0) {
      auto step = levels[i] > 0 ? r.Mul(*this) : r.Div(*this);
      if (!step) return step;
      r = *step;
    }
    if (r.TextLength() > kMaxDigits) return TooLarge();
  }
  return r;
}

Decimal Decimal::Neg() const {
  if (IsZero()) return *this;
  if (!big_() && !wide_() && small_ != std::numeric_limits<int64_t>::min())
    return A::Small(-small_, exp_);
  // Negation keeps the magnitude, so the form stays but for -2^63, which needs two words.
  if (!big_()) return Pack(-A::Inline(*this), exp_);
  return A::WithBig(-A::Coefficient(*this), exp_);
}

Decimal Decimal::Abs() const { return Sign() < 0 ? Neg() : *this; }

Decimal Decimal::Trunc() const {
  if (exp_ >= 0) return *this;
  if (!big_()) {
    // A coefficient below 2^127 has at most 39 digits: a larger divisor leaves nothing.
    if (-exp_ > 38) return Decimal();
    return *MakeWide(A::Inline(*this) / Pow10Wide(-exp_), 0);
  }
  mpz_class c = A::Coefficient(*this);
  if (-int64_t{exp_} > DigitsUpper(c)) return Decimal();
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), c.get_mpz_t(), Pow10(-int64_t{exp_}).get_mpz_t());
  return *Make(std::move(q), 0);
}

Decimal Decimal::Floor() const {
  if (exp_ >= 0) return *this;
  if (!big_() && !wide_()) {
    // Fast path: the divisor fits 64 bits whenever the quotient can be non-zero.
    if (-exp_ <= 18) {
      int64_t d = 1;
      for (int i = 0; i < -exp_; ++i) d *= 10;
      int64_t q = small_ / d;
      if (small_ % d != 0 && small_ < 0) --q;
      return Decimal(q);
    }
    return Decimal(small_ < 0 ? -1 : 0);
  }
  if (!big_()) {
    const i128 c = A::Inline(*this);
    if (-exp_ > 38) return Decimal(c < 0 ? -1 : 0);
    const i128 d = Pow10Wide(-exp_);
    i128 q = c / d;
    if (c % d != 0 && c < 0) --q;
    return *MakeWide(q, 0);
  }
  mpz_class c = A::Coefficient(*this);
  if (-int64_t{exp_} > DigitsUpper(c)) return Decimal(c < 0 ? -1 : 0);
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), c.get_mpz_t(), Pow10(-int64_t{exp_}).get_mpz_t());
  return *Make(std::move(q), 0);
}

Result<Decimal> Decimal::Round(int places) const {
  int64_t target = -int64_t{places};
  if (exp_ >= target) return *this;
  mpz_class c = A::Coefficient(*this);
  int64_t shift = target - exp_;
  if (shift > DigitsUpper(c) + 1) return Decimal();
  return Make(DivRound(c, Pow10(shift)), target);
}

Result<int64_t> Decimal::ToInt64() const {
  Decimal t = Trunc();
  if (!t.big_() && !t.wide_() && t.exp_ == 0) return t.small_;
  if (t.IsZero()) return 0;
  mpz_class c = A::Coefficient(t);
  if (t.exp_ > 19) return OutOfRange();
  c *= Pow10(t.exp_);
  if (!mpz_fits_slong_p(c.get_mpz_t())) return OutOfRange();
  return static_cast<int64_t>(mpz_get_si(c.get_mpz_t()));
}

namespace {

// ToDouble for a coefficient or exponent beyond the one-operation range, through the text.
[[gnu::noinline]] double SmallToDoubleByText(int64_t coefficient, int32_t exp) {
  char buffer[48];
  auto end = std::to_chars(buffer, buffer + 24, coefficient).ptr;
  *end++ = 'e';
  end = std::to_chars(end, buffer + sizeof buffer, exp).ptr;
  double out = 0;
  auto [ptr, ec] = std::from_chars(buffer, end, out);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtod saturates.
    std::string text(buffer, end);
    return std::strtod(text.c_str(), nullptr);
  }
  return out;
}

}  // namespace

namespace {

int BitLength(u128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  return 64 - __builtin_clzll(static_cast<uint64_t>(v) | 1) - (v == 0);
}

// floor(n x 2^t / d) and whether it leaves a remainder, for t at least 0 and a quotient below
// 2^64: in 128 bits while n x 2^t fits, else in three GMP limbs.
uint64_t ShiftedQuotient(u128 n, int t, u128 d, bool& inexact) {
  if (BitLength(n) + t <= 128) {
    n <<= t;
    if ((n >> 64) == 0 && (d >> 64) == 0) {
      inexact = static_cast<uint64_t>(n) % static_cast<uint64_t>(d) != 0;
      return static_cast<uint64_t>(n) / static_cast<uint64_t>(d);
    }
    inexact = n % d != 0;
    return static_cast<uint64_t>(n / d);
  }
  // Here d is wider than 74 bits, so the quotient is below 2^55 and n x 2^t below 2^182.
  uint64_t num64[5] = {0, 0, 0, 0, 0};
  const uint64_t part[2] = {static_cast<uint64_t>(n), static_cast<uint64_t>(n >> 64)};
  const int word = t / 64, bit = t % 64;
  for (int i = 0; i < 2; ++i) {
    num64[word + i] |= part[i] << bit;
    if (bit != 0) num64[word + i + 1] |= part[i] >> (64 - bit);
  }
  const mp_limb_t num[3] = {static_cast<mp_limb_t>(num64[0]), static_cast<mp_limb_t>(num64[1]),
                            static_cast<mp_limb_t>(num64[2])};
  const mp_limb_t den[2] = {static_cast<mp_limb_t>(static_cast<uint64_t>(d)),
                            static_cast<mp_limb_t>(static_cast<uint64_t>(d >> 64))};
  mp_limb_t quotient[2] = {0, 0}, rest[2] = {0, 0};
  mpn_tdiv_qr(quotient, rest, 0, num, 3, den, 2);
  inexact = (rest[0] | rest[1]) != 0;
  return static_cast<uint64_t>(quotient[0]);
}

// The double nearest to n / d x 2^e2 (n and d not zero, the result a normal double), halves to
// even: a quotient of 54 or 55 bits is formed exactly, and the remainder and the bits shifted out
// decide the rounding.
double RoundedQuotient(u128 n, u128 d, int e2, bool negative) {
  const int t = 54 - BitLength(n) + BitLength(d);  // n x 2^t / d lies in [2^53, 2^55)
  bool sticky = false;
  uint64_t m;
  if (t >= 0) {
    m = ShiftedQuotient(n, t, d, sticky);
  } else {
    sticky = (n & ((u128{1} << -t) - 1)) != 0;
    bool inexact = false;
    m = ShiftedQuotient(n >> -t, 0, d, inexact);
    sticky |= inexact;
  }
  int e = e2 - t;
  if (m >> 54) {
    sticky |= (m & 1) != 0;
    m >>= 1;
    ++e;
  }
  // m holds 53 bits and the rounding bit.
  const bool half = (m & 1) != 0;
  m >>= 1;
  ++e;
  if (half && (sticky || (m & 1) != 0)) {
    if (++m == (uint64_t{1} << 53)) {
      m >>= 1;
      ++e;
    }
  }
  // m x 2^e with m in [2^52, 2^53): the biased exponent is e + 52 + 1023.
  const uint64_t bits = (static_cast<uint64_t>(negative) << 63) |
                        (static_cast<uint64_t>(e + 52 + 1023) << 52) |
                        (m & ((uint64_t{1} << 52) - 1));
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

// The nearest double to c x 10^e for exponents whose powers of five fit 128 bits; false for
// others.
bool InlineToDouble(i128 c, int32_t e, double& out) {
  if (e < -55 || e > 55) return false;
  const bool negative = c < 0;
  u128 n = Magnitude(c);
  if (e < 0) {
    // c / 10^k = c / 5^k x 2^-k
    out = RoundedQuotient(n, kPow5[static_cast<size_t>(-e)], e, negative);
    return true;
  }
  // c x 10^e = (c x 5^e) x 2^e, while the product fits.
  if (__builtin_mul_overflow(n, kPow5[static_cast<size_t>(e)], &n)) return false;
  out = RoundedQuotient(n, 1, e, negative);
  return true;
}

}  // namespace

double Decimal::ToDoubleSlow() const {
  if (!big_() && !wide_()) {
    // A coefficient and a power of ten that doubles hold exactly give a correctly rounded result
    // in one operation.
    static constexpr double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (small_ > -(int64_t{1} << 53) && small_ < (int64_t{1} << 53) && exp_ >= -22 && exp_ <= 22) {
      double c = static_cast<double>(small_);
      return exp_ >= 0 ? c * kExact[exp_] : c / kExact[-exp_];
    }
  }
  if (!big_()) {
    double out;
    if (InlineToDouble(A::Inline(*this), exp_, out)) return out;
    if (!wide_()) return SmallToDoubleByText(small_, exp_);
  }
  std::string text = A::Coefficient(*this).get_str(10);
  text += 'e';
  text += std::to_string(exp_);
  return std::strtod(text.c_str(), nullptr);
}

namespace {

// The eight digits of v (below 10^8), leading zeros kept, written from p on: two halves of four
// digits in 32-bit steps, each two pairs from the table.
inline void WriteEightDigits(char* p, uint32_t v) {
  const uint32_t hi = v / 10000, lo = v % 10000;
  std::memcpy(p, kDigitPairs + static_cast<size_t>(hi / 100) * 2, 2);
  std::memcpy(p + 2, kDigitPairs + static_cast<size_t>(hi % 100) * 2, 2);
  std::memcpy(p + 4, kDigitPairs + static_cast<size_t>(lo / 100) * 2, 2);
  std::memcpy(p + 6, kDigitPairs + static_cast<size_t>(lo % 100) * 2, 2);
}

// The digits of v (below 2^127) written so that the last ends just before end. Beyond 64 bits the
// last 19 digits, leading zeros kept, come from the remainder of one division by 10^19; runs of
// eight digits are then written in 32-bit steps, and what is left below 10^8 pair by pair.
void WriteDigitsBack(char* end, u128 v) {
  uint64_t w = static_cast<uint64_t>(v);
  if ((v >> 64) != 0) {
    constexpr uint64_t k19 = 10000000000000000000ULL;
    const u128 high = v / k19;  // below 2^127 / 10^19, so within 64 bits
    uint64_t low = static_cast<uint64_t>(v - high * k19);
    WriteEightDigits(end - 8, static_cast<uint32_t>(low % 100000000));
    low /= 100000000;
    WriteEightDigits(end - 16, static_cast<uint32_t>(low % 100000000));
    low /= 100000000;  // below 1000
    std::memcpy(end - 18, kDigitPairs + static_cast<size_t>(low % 100) * 2, 2);
    end[-19] = static_cast<char>('0' + low / 100);
    end -= 19;
    w = static_cast<uint64_t>(high);
  }
  while (w >= 100000000) {
    end -= 8;
    WriteEightDigits(end, static_cast<uint32_t>(w % 100000000));
    w /= 100000000;
  }
  auto u = static_cast<uint32_t>(w);
  while (u >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + static_cast<size_t>(u % 100) * 2, 2);
    u /= 100;
  }
  if (u >= 10) {
    std::memcpy(end - 2, kDigitPairs + static_cast<size_t>(u) * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + u);
  }
}

}  // namespace

int Decimal::ShortText(char (&out)[kShortTextSize]) const {
  if (IsZero()) {
    out[0] = '0';
    return 1;
  }
  // At most a sign, "0.", 40 zeros and 39 digits: within the buffer.
  if (big_() || exp_ > 20 || exp_ < -40) return 0;
  char* o = out;
  const i128 c = A::Inline(*this);
  if (c < 0) *o++ = '-';
  const u128 m = Magnitude(c);
  const int n = DigitCountWide(m);
  if (exp_ >= 0) {
    WriteDigitsBack(o + n, m);
    std::memset(o + n, '0', static_cast<size_t>(exp_));
    return static_cast<int>(o + n + exp_ - out);
  }
  const int point = n + exp_;  // digits before the point
  if (point > 0) {
    // The digits one place to the right, then those before the point moved back in front of it.
    WriteDigitsBack(o + n + 1, m);
    std::memmove(o, o + 1, static_cast<size_t>(point));
    o[point] = '.';
    return static_cast<int>(o + n + 1 - out);
  }
  o[0] = '0';
  o[1] = '.';
  std::memset(o + 2, '0', static_cast<size_t>(-point));
  WriteDigitsBack(o + 2 - point + n, m);
  return static_cast<int>(o + 2 - point + n - out);
}

Result<std::string> Decimal::Text() const {
  char out[kShortTextSize];
  if (const int n = ShortText(out)) return std::string(out, static_cast<size_t>(n));
  return internal::TextExact(*this);
}

namespace internal {

Result<std::string> TextExact(const Decimal& d) {
  constexpr int64_t kMaxDigits = Decimal::kMaxDigits;
  const int64_t exp_ = d.Exponent();
  if (d.IsZero()) return std::string("0");
  mpz_class magnitude = abs(A::Coefficient(d));
  std::string digits = magnitude.get_str(10);
  std::string out;
  if (d.Sign() < 0) out.push_back('-');
  int64_t n = static_cast<int64_t>(digits.size());
  if (exp_ >= 0) {
    if (n + exp_ > kMaxDigits) return Fail("number too large to write");
    out += digits;
    out.append(static_cast<size_t>(exp_), '0');
    return out;
  }
  int64_t point = n + exp_;  // digits before the point
  if (point > 0) {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
    return out;
  }
  if (-point + n > kMaxDigits) return Fail("number too large to write");
  out += "0.";
  out.append(static_cast<size_t>(-point), '0');
  out += digits;
  return out;
}

}  // namespace internal

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  int sa = Sign(), sb = other.Sign();
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  if (A::BothSmall(*this, other)) {
    if (exp_ == other.exp_) return small_ <=> other.small_;
    // Leading digit positions first; when they agree the exponents differ by at most 19.
    int64_t la = DigitCount(Magnitude(small_)) + int64_t{exp_};
    int64_t lb = DigitCount(Magnitude(other.small_)) + int64_t{other.exp_};
    if (la != lb) return sa > 0 ? la <=> lb : lb <=> la;
    i128 a = small_, b = other.small_;
    if (exp_ > other.exp_) {
      a *= Pow10Wide(exp_ - other.exp_);
    } else {
      b *= Pow10Wide(other.exp_ - exp_);
    }
    return a <=> b;
  }
  if (A::BothInline(*this, other)) {
    // The same on the magnitudes in 128 bits; when the leading positions agree the exponents
    // differ by at most 38, and a magnitude that overflows when aligned is the larger.
    u128 ma = Magnitude(A::Inline(*this)), mb = Magnitude(A::Inline(other));
    const int64_t la = DigitCountWide(ma) + int64_t{exp_};
    const int64_t lb = DigitCountWide(mb) + int64_t{other.exp_};
    if (la != lb) return sa > 0 ? la <=> lb : lb <=> la;
    std::strong_ordering order = std::strong_ordering::equal;
    if (exp_ > other.exp_ &&
        __builtin_mul_overflow(ma, kPow10Wide[static_cast<size_t>(exp_ - other.exp_)], &ma)) {
      order = std::strong_ordering::greater;
    } else if (other.exp_ > exp_ &&
               __builtin_mul_overflow(mb, kPow10Wide[static_cast<size_t>(other.exp_ - exp_)],
                                      &mb)) {
      order = std::strong_ordering::less;
    } else {
      order = ma <=> mb;
    }
    return sa > 0 ? order : 0 <=> order;
  }
  return internal::CompareExact(*this, other);
}

namespace internal {

std::strong_ordering CompareExact(const Decimal& x, const Decimal& other) {
  const int64_t exp_ = x.Exponent();
  int sa = x.Sign(), sb = other.Sign();
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  mpz_class a = A::Coefficient(x), b = A::Coefficient(other);
  // Compare the position of the leading digit first, so that no operand is ever scaled by more
  // than the other's digit count.
  int64_t la = ExactDigits(a) + exp_;
  int64_t lb = ExactDigits(b) + other.Exponent();
  if (la != lb) return sa > 0 ? la <=> lb : lb <=> la;
  if (exp_ > other.Exponent()) {
    a *= Pow10(int64_t{exp_} - other.Exponent());
  } else if (other.Exponent() > exp_) {
    b *= Pow10(int64_t{other.Exponent()} - exp_);
  }
  int c = cmp(a, b);
  return c <=> 0;
}

}  // namespace internal

bool Decimal::operator==(const Decimal& other) const {
  if (exp_ != other.exp_) return false;
  // Canonical: the narrowest form holds each value, and a small one's second word is zero.
  if (form_ != other.form_) return false;
  if (form_ != kBig) return small_ == other.small_ && rest_ == other.rest_;
  return big_()->Value == other.big_()->Value;
}

}  // namespace gq::decimal
