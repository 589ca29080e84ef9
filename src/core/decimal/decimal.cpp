#include "core/decimal/decimal.h"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "core/decimal/decimal_internal.h"

namespace gq::decimal {

struct Decimal::Big {
  mpz_class Value;
};

// Builds and reads Decimal's private representation for the helpers below.
struct DecimalAccess {
  static mpz_class Coefficient(const Decimal& d) {
    if (d.big_) return d.big_->Value;
    mpz_class out;
    mpz_set_si(out.get_mpz_t(), d.small_);
    return out;
  }
  static Decimal Small(int64_t coefficient, int32_t exp) { return Decimal(coefficient, exp, nullptr); }
  static Decimal WithBig(mpz_class coefficient, int32_t exp) {
    auto big = std::make_shared<Decimal::Big>();
    big->Value = std::move(coefficient);
    return Decimal(0, exp, std::move(big));
  }
  static bool IsSmall(const Decimal& d) { return d.big_ == nullptr; }
  static bool BothSmall(const Decimal& a, const Decimal& b) { return !a.big_ && !b.big_; }
  static int64_t SmallValue(const Decimal& d) { return d.small_; }
};

namespace {

using A = DecimalAccess;

constexpr int64_t kMinExp = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxExp = std::numeric_limits<int32_t>::max();

std::unexpected<Error> TooLarge() { return Fail("number too large"); }
std::unexpected<Error> OutOfRange() { return Fail("number out of range"); }

// Digits of |v| in base 10; may exceed the true count by one, never fall short.
int64_t DigitsUpper(const mpz_class& v) { return static_cast<int64_t>(mpz_sizeinbase(v.get_mpz_t(), 10)); }

mpz_class Pow10(int64_t n) {
  mpz_class out;
  mpz_ui_pow_ui(out.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return out;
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

// The canonical Decimal for coefficient x 10^exp, or an error when it is too big to hold.
Result<Decimal> Make(mpz_class c, int64_t e) {
  if (c == 0) return Decimal();
  mpz_class stripped;
  mp_bitcnt_t zeros = mpz_remove(stripped.get_mpz_t(), c.get_mpz_t(), mpz_class(10).get_mpz_t());
  e += static_cast<int64_t>(zeros);
  if (e < kMinExp || e > kMaxExp) return OutOfRange();
  if (DigitsUpper(stripped) > Decimal::kMaxDigits + 1) return TooLarge();
  if (mpz_fits_slong_p(stripped.get_mpz_t())) {
    return A::Small(mpz_get_si(stripped.get_mpz_t()), static_cast<int32_t>(e));
  }
  return A::WithBig(std::move(stripped), static_cast<int32_t>(e));
}

Result<Decimal> MakeSmall(int64_t c, int64_t e) {
  StripSmall(c, e);
  if (e < kMinExp || e > kMaxExp) return OutOfRange();
  return A::Small(c, static_cast<int32_t>(e));
}

using i128 = __int128;
using u128 = unsigned __int128;

// 10^n for n in [0, 38] as a 128-bit number.
i128 Pow10Wide(int n) {
  if (n <= 18) return static_cast<int64_t>(kPow10[n]);
  i128 out = static_cast<int64_t>(kPow10[18]);
  for (int i = 18; i < n; ++i) out *= 10;
  return out;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Writes the decimal digits of v at o (20 bytes of room) and returns the end: four digits a step,
// from the last, into a scratch buffer whose 20 bytes from the first digit are copied in one
// fixed-size move.
char* WriteDigits(char* o, uint64_t v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char scratch[40];
  char* const stop = scratch + 20;
  char* p = stop;
  while (v >= 10000) {
    const auto four = static_cast<uint32_t>(v % 10000);
    v /= 10000;
    p -= 4;
    std::memcpy(p, kPairs + static_cast<size_t>(four / 100) * 2, 2);
    std::memcpy(p + 2, kPairs + static_cast<size_t>(four % 100) * 2, 2);
  }
  auto rest = static_cast<uint32_t>(v);  // below 10000
  if (rest >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + static_cast<size_t>(rest % 100) * 2, 2);
    rest /= 100;
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + static_cast<size_t>(rest) * 2, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  std::memcpy(o, p, 20);
  return o + (stop - p);
}

mpz_class FromWide(i128 v) {
  u128 m = v < 0 ? 0 - static_cast<u128>(v) : static_cast<u128>(v);
  mpz_class hi, out;
  mpz_set_ui(hi.get_mpz_t(), static_cast<unsigned long>(static_cast<uint64_t>(m >> 64)));
  mpz_mul_2exp(out.get_mpz_t(), hi.get_mpz_t(), 64);
  mpz_class lo;
  mpz_set_ui(lo.get_mpz_t(), static_cast<unsigned long>(static_cast<uint64_t>(m)));
  out += lo;
  if (v < 0) out = -out;
  return out;
}

// The canonical Decimal for a 128-bit coefficient x 10^e.
Result<Decimal> MakeWide(i128 c, int64_t e) {
  if (c == 0) return Decimal();
  if (c >= std::numeric_limits<int64_t>::min() && c <= std::numeric_limits<int64_t>::max()) {
    return MakeSmall(static_cast<int64_t>(c), e);
  }
  while (c % 10 == 0) {
    c /= 10;
    ++e;
  }
  if (c >= std::numeric_limits<int64_t>::min() && c <= std::numeric_limits<int64_t>::max()) {
    return MakeSmall(static_cast<int64_t>(c), e);
  }
  if (e < kMinExp || e > kMaxExp) return OutOfRange();
  return A::WithBig(FromWide(c), static_cast<int32_t>(e));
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
  if (big_) return sgn(big_->Value);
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
      return MakeWide(i128{hi.small_} * static_cast<int64_t>(kPow10[shift]) + lo.small_, lo.exp_);
    }
  }
  return internal::AddExact(*this, other);
}

Result<Decimal> Decimal::Sub(const Decimal& other) const {
  if (A::BothSmall(*this, other) && exp_ == other.exp_) {
    int64_t difference;
    if (!__builtin_sub_overflow(small_, other.small_, &difference)) return MakeSmall(difference, exp_);
  }
  return Add(other.Neg());
}

Result<Decimal> Decimal::Mul(const Decimal& other) const {
  if (IsZero() || other.IsZero()) return Decimal();
  if (A::BothSmall(*this, other)) {
    // Canonical factors can still make trailing zeros (25 x 4), so the product is stripped.
    int64_t e = int64_t{exp_} + other.exp_;
    int64_t product;
    if (!__builtin_mul_overflow(small_, other.small_, &product)) return MakeSmall(product, e);
    return MakeWide(i128{small_} * other.small_, e);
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
  int64_t twos = static_cast<int64_t>(mpz_remove(tmp.get_mpz_t(), rest.get_mpz_t(), mpz_class(2).get_mpz_t()));
  rest = tmp;
  int64_t fives = static_cast<int64_t>(mpz_remove(tmp.get_mpz_t(), rest.get_mpz_t(), mpz_class(5).get_mpz_t()));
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

// Every quotient is round(ca x 10^(e+16) / cb) x 10^-16 (an exact quotient of at most 16 places
// is its own rounding), computed in 128 bits while the scaled operands fit.
Result<Decimal> Decimal::Div(const Decimal& other) const {
  if (other.IsZero()) return Fail("division by zero");
  if (IsZero()) return Decimal();
  if (A::BothSmall(*this, other)) {
    int64_t s = int64_t{exp_} - other.exp_ + kDivPlaces;
    if (s >= -19 && s <= 19) {
      u128 num = Magnitude(small_), den = Magnitude(other.small_);
      if (s >= 0) {
        num *= static_cast<u128>(Pow10Wide(static_cast<int>(s)));
      } else {
        den *= static_cast<u128>(Pow10Wide(static_cast<int>(-s)));
      }
      u128 q, r;
      if ((num >> 64) == 0 && (den >> 64) == 0) {
        uint64_t n64 = static_cast<uint64_t>(num), d64 = static_cast<uint64_t>(den);
        q = n64 / d64;
        r = n64 % d64;
      } else {
        q = num / den;
        r = num % den;
      }
      if (r >= den - r) ++q;  // twice the remainder reaches the divisor: halves away from zero
      i128 signedQ = static_cast<i128>(q);
      if ((small_ < 0) != (other.small_ < 0)) signedQ = -signedQ;
      return MakeWide(signedQ, -kDivPlaces);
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
  if (big_) {
    digits = DigitsUpper(big_->Value);  // may count one too many
  } else {
    digits = DigitCount(Magnitude(small_));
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
  if (!big_ && small_ != std::numeric_limits<int64_t>::min()) return A::Small(-small_, exp_);
  mpz_class c = -A::Coefficient(*this);
  if (mpz_fits_slong_p(c.get_mpz_t())) return A::Small(mpz_get_si(c.get_mpz_t()), exp_);
  return A::WithBig(std::move(c), exp_);
}

Decimal Decimal::Abs() const { return Sign() < 0 ? Neg() : *this; }

Decimal Decimal::Trunc() const {
  if (exp_ >= 0) return *this;
  mpz_class c = A::Coefficient(*this);
  if (-int64_t{exp_} > DigitsUpper(c)) return Decimal();
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), c.get_mpz_t(), Pow10(-int64_t{exp_}).get_mpz_t());
  return *Make(std::move(q), 0);
}

Decimal Decimal::Floor() const {
  if (exp_ >= 0) return *this;
  if (!big_) {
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
  if (!t.big_ && t.exp_ == 0) return t.small_;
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

double Decimal::ToDoubleSlow() const {
  if (!big_) {
    // A coefficient and a power of ten that doubles hold exactly give a correctly rounded result
    // in one operation.
    static constexpr double kExact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (small_ > -(int64_t{1} << 53) && small_ < (int64_t{1} << 53) && exp_ >= -22 && exp_ <= 22) {
      double c = static_cast<double>(small_);
      return exp_ >= 0 ? c * kExact[exp_] : c / kExact[-exp_];
    }
    return SmallToDoubleByText(small_, exp_);
  }
  std::string text = big_->Value.get_str(10);
  text += 'e';
  text += std::to_string(exp_);
  return std::strtod(text.c_str(), nullptr);
}

namespace {

// The plain text of magnitude x 10^exp (exp negative, the text within 64 bytes) written at o;
// the new end.
[[gnu::noinline]] char* WriteFraction(char* o, uint64_t magnitude, int32_t exp) {
  char digits[24];
  const char* end = WriteDigits(digits, magnitude);
  const int n = static_cast<int>(end - digits);
  const int point = n + exp;  // digits before the point
  const char* d = digits;
  if (point > 0) {
    while (d < digits + point) *o++ = *d++;
  } else {
    *o++ = '0';
  }
  *o++ = '.';
  for (int i = point; i < 0; ++i) *o++ = '0';
  while (d < end) *o++ = *d++;
  return o;
}

}  // namespace

int Decimal::ShortText(char (&out)[kShortTextSize]) const {
  if (IsZero()) {
    out[0] = '0';
    return 1;
  }
  // At most a sign, "0.", 40 zeros and 19 digits: within the buffer.
  if (big_ || exp_ > 20 || exp_ < -40) return 0;
  char* o = out;
  if (small_ < 0) *o++ = '-';
  if (exp_ >= 0) {
    o = WriteDigits(o, Magnitude(small_));
    for (int32_t i = 0; i < exp_; ++i) *o++ = '0';
    return static_cast<int>(o - out);
  }
  return static_cast<int>(WriteFraction(o, Magnitude(small_), exp_) - out);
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
  if (!big_ && !other.big_) return small_ == other.small_;
  if (!big_ || !other.big_) return false;  // canonical: a big coefficient never fits 64 bits
  return big_->Value == other.big_->Value;
}

}  // namespace gq::decimal
