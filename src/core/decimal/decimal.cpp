#include "core/decimal/decimal.h"

#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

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

Decimal::Decimal(int64_t value) {
  int64_t e = 0;
  StripSmall(value, e);
  small_ = value;
  exp_ = static_cast<int32_t>(e);
}

int Decimal::Sign() const {
  if (big_) return sgn(big_->Value);
  return (small_ > 0) - (small_ < 0);
}

Result<Decimal> Decimal::Parse(std::string_view text) {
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
  int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // Prefer the shortest form that reads back exactly.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[64];
    int m = std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) {
      return Parse(std::string_view(shorter, static_cast<size_t>(m)));
    }
  }
  return Parse(std::string_view(buffer, static_cast<size_t>(n)));
}

Result<Decimal> Decimal::Add(const Decimal& other) const {
  if (other.IsZero()) return *this;
  if (IsZero()) return other;
  if (!big_ && !other.big_ && exp_ == other.exp_) {
    int64_t sum;
    if (!__builtin_add_overflow(small_, other.small_, &sum)) return MakeSmall(sum, exp_);
  }
  int64_t e = std::min(exp_, other.exp_);
  auto a = Scaled(A::Coefficient(*this), int64_t{exp_} - e);
  if (!a) return std::unexpected(a.error());
  auto b = Scaled(A::Coefficient(other), int64_t{other.exp_} - e);
  if (!b) return std::unexpected(b.error());
  return Make(*a + *b, e);
}

Result<Decimal> Decimal::Sub(const Decimal& other) const { return Add(other.Neg()); }

Result<Decimal> Decimal::Mul(const Decimal& other) const {
  if (IsZero() || other.IsZero()) return Decimal();
  int64_t e = int64_t{exp_} + other.exp_;
  if (!big_ && !other.big_) {
    int64_t product;
    if (!__builtin_mul_overflow(small_, other.small_, &product)) {
      if (e < kMinExp || e > kMaxExp) return OutOfRange();
      return A::Small(product, static_cast<int32_t>(e));
    }
  }
  mpz_class a = A::Coefficient(*this), b = A::Coefficient(other);
  if (DigitsUpper(a) + DigitsUpper(b) > kMaxDigits + 2) return TooLarge();
  return Make(a * b, e);
}

Result<Decimal> Decimal::Div(const Decimal& other) const {
  if (other.IsZero()) return Fail("division by zero");
  if (IsZero()) return Decimal();
  mpz_class ca = A::Coefficient(*this), cb = A::Coefficient(other);
  int64_t e = int64_t{exp_} - other.exp_;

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

double Decimal::ToDouble() const {
  if (!big_ && exp_ == 0 && small_ > -(int64_t{1} << 53) && small_ < (int64_t{1} << 53)) {
    return static_cast<double>(small_);
  }
  std::string text = big_ ? big_->Value.get_str(10) : std::to_string(small_);
  text += 'e';
  text += std::to_string(exp_);
  return std::strtod(text.c_str(), nullptr);
}

Result<std::string> Decimal::Text() const {
  if (IsZero()) return std::string("0");
  mpz_class magnitude = abs(A::Coefficient(*this));
  std::string digits = magnitude.get_str(10);
  std::string out;
  if (Sign() < 0) out.push_back('-');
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

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  int sa = Sign(), sb = other.Sign();
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  if (!big_ && !other.big_ && exp_ == other.exp_) return small_ <=> other.small_;
  mpz_class a = A::Coefficient(*this), b = A::Coefficient(other);
  // Compare the position of the leading digit first, so that no operand is ever scaled by more
  // than the other's digit count.
  int64_t la = ExactDigits(a) + exp_;
  int64_t lb = ExactDigits(b) + other.exp_;
  if (la != lb) return sa > 0 ? la <=> lb : lb <=> la;
  if (exp_ > other.exp_) {
    a *= Pow10(int64_t{exp_} - other.exp_);
  } else if (other.exp_ > exp_) {
    b *= Pow10(int64_t{other.exp_} - exp_);
  }
  int c = cmp(a, b);
  return c <=> 0;
}

bool Decimal::operator==(const Decimal& other) const {
  if (exp_ != other.exp_) return false;
  if (!big_ && !other.big_) return small_ == other.small_;
  if (!big_ || !other.big_) return false;  // canonical: a big coefficient never fits 64 bits
  return big_->Value == other.big_->Value;
}

}  // namespace gq::decimal
