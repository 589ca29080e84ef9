/*
 * Checks the Decimal number type with GoogleTest, from reading text through arithmetic, ordering
 * and rounding to conversion into text, integers and doubles. D turns text into a value and T
 * turns a result back into text, with a failure written as "error: ...", so a table row can expect
 * a failure the way it expects a number. Fixed tables pin the answers at the edges where the
 * number's form changes, such as 2^53, 2^63, 2^64 and 2^127. Random loops then set the fast
 * methods against independent answers: the exact forms in the internal namespace, strtod and
 * to_chars. The generators have fixed seeds, so a failing operand comes up again on the next run,
 * and the tests share no state and need no order.
 */
#include "core/decimal/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "core/decimal/decimal_internal.h"

namespace gq::decimal {
namespace {

// Bad text records a failure but does not stop the test: the caller goes on with a default
// Decimal, so later mismatches in the same case may only follow from the first. The check is an
// EXPECT because GoogleTest's ASSERT macros return without a value and so fit only functions that
// return void.
Decimal D(std::string_view text) {
  auto d = Decimal::Parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// Two steps can fail, the operation that made d and the writing of its text, and both come back in
// the same "error: " form. A row that expects an error therefore doesn't show which of the two
// refused.
std::string T(const Result<Decimal>& d) {
  if (!d) return "error: " + d.error().Message;
  auto text = d->Text();
  return text ? *text : "error: " + text.error().Message;
}

// The expected column is the canonical plain form: no plus sign, no minus on zero, no padding
// zeros, and the exponent worked out into digits, so 2.5e-3 gives 0.0025. The last two rows sit
// either side of the largest int64_t, 2^63 - 1.
TEST(Decimal, ParsesPlainAndExponentText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"000.000", "0"},
      {"12", "12"},
      {"+12", "12"},
      {"-12.50", "-12.5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1e3", "1000"},
      {"1E3", "1000"},
      {"2.5e-3", "0.0025"},
      {"-1.5e+2", "-150"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"0.000000000000000000000000000001", "0.000000000000000000000000000001"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(T(Decimal::Parse(c.in)), c.out) << c.in;
}

// The whole string has to be one number, so a space at either end, a hex prefix or a second point
// refuses it. A point needs a digit on at least one side: ".5" and "5." are accepted in the test
// before this one, "." is not. An exponent mark needs digits on both sides.
TEST(Decimal, RejectsMalformedText) {
  for (const char* bad :
       {"", "-", ".", "e5", "1e", "1e+", "1.2.3", "12abc", " 1", "1 ", "--1", "0x10"}) {
    auto d = Decimal::Parse(bad);
    // This has to be an ASSERT, since the next line reads the error, which exists only when
    // parsing failed.
    ASSERT_FALSE(d.has_value()) << bad;
    EXPECT_EQ(d.error().Message, "invalid number");
  }
}

// Order goes by value and not by the size of the stored digits: 1e30 needs a single digit and an
// exponent, yet it must come out above a number of 27 nines. The negative pair checks that the
// order flips with the sign.
TEST(Decimal, EqualValuesCompareEqualWhateverTheirText) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_EQ(D("1e2"), D("100"));
  EXPECT_EQ(D("0.0"), Decimal());
  EXPECT_EQ(Decimal(1000), D("1e3"));
  EXPECT_LT(D("-2"), D("-1.5"));
  EXPECT_LT(D("0.999"), D("1"));
  EXPECT_GT(D("1e30"), D("999999999999999999999999999"));
  EXPECT_LT(D("-1e30"), D("-999999999999999999999999999"));
  EXPECT_GT(D("1e-5"), Decimal());
}

// Several rows step over a word's edge and must widen without wrapping: 2^63 - 1 plus 1, -2^63
// minus 1, and 2^32 times 2^32, which is 2^64. The subtraction 2^64 - (2^64 - 1) comes back down
// to a single digit.
TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ(T(D("0.1").Add(D("0.2"))), "0.3");
  EXPECT_EQ(T(D("1").Sub(D("0.0001"))), "0.9999");
  EXPECT_EQ(T(D("1.5").Mul(D("-2.5"))), "-3.75");
  EXPECT_EQ(T(D("9223372036854775807").Add(Decimal(1))), "9223372036854775808");
  EXPECT_EQ(T(D("-9223372036854775808").Sub(Decimal(1))), "-9223372036854775809");
  EXPECT_EQ(T(D("4294967296").Mul(D("4294967296"))), "18446744073709551616");
  EXPECT_EQ(T(D("18446744073709551616").Sub(D("18446744073709551615"))), "1");
  EXPECT_EQ(T(D("5").Sub(D("5"))), "0");
}

// The sixteen places are counted after the point, not as significant digits, so 22/7 keeps
// seventeen digits in all. 5/1e17 is 5e-17, exactly half of the last place 1e-16, and rounds up to
// it; 4/1e17 is under half and becomes 0. Exact quotients lose their trailing zeros, as 10/4 gives
// 2.5.
TEST(Decimal, DivisionRoundsToSixteenPlacesHalfAwayFromZero) {
  struct Case {
    const char* a;
    const char* b;
    const char* out;
  };
  const Case cases[] = {
      {"1", "3", "0.3333333333333333"},
      {"2", "3", "0.6666666666666667"},
      {"-2", "3", "-0.6666666666666667"},
      {"10", "4", "2.5"},
      {"1", "8", "0.125"},
      {"1", "1024", "0.0009765625"},
      {"1", "1e20", "0"},
      {"5", "1e17", "0.0000000000000001"},  // half of the last place rounds away from zero
      {"-5", "1e17", "-0.0000000000000001"},
      {"4", "1e17", "0"},
      {"1e999999999", "4", "error: number too large to write"},
      {"7", "7", "1"},
      {"22", "7", "3.1428571428571429"},
  };
  for (const auto& c : cases) EXPECT_EQ(T(D(c.a).Div(D(c.b))), c.out) << c.a << "/" << c.b;
  auto zero = D("1").Div(Decimal());
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().Message, "division by zero");
}

// A short text can name a number whose digits would fill memory, so each operation must either
// work on the exponent alone or refuse. Writing 1e999999999 + 1 exactly would take a billion
// digits, hence the error; comparing, multiplying and dividing such values need no such expansion.
TEST(Decimal, HugeExponentsStayCheapOrFail) {
  Decimal huge = D("1e999999999");
  EXPECT_EQ(huge.Exponent(), 999999999);
  auto plus = huge.Add(Decimal(1));
  ASSERT_FALSE(plus);
  EXPECT_EQ(plus.error().Message, "number too large");
  auto text = huge.Text();
  ASSERT_FALSE(text);
  Decimal vast = D("1e1500000000");
  // Multiplying adds the exponents, and 1500000000 twice is 3000000000, beyond what a signed
  // 32-bit number holds. The sum has to be checked before it is stored, or it would wrap to a
  // wrong exponent.
  auto squared = vast.Mul(vast);
  ASSERT_FALSE(squared);
  EXPECT_EQ(squared.error().Message, "number out of range");
  // The exponents cancel to 0 here, so the product is the plain number 1 even though both operands
  // are extreme.
  EXPECT_TRUE(huge.Mul(D("1e-999999999")).has_value());
  EXPECT_EQ(*huge.Div(huge), Decimal(1));
  // The quotient 1e-999999999 is far below the sixteenth decimal place, so it rounds to zero and
  // is not an error.
  EXPECT_EQ(*Decimal(1).Div(huge), Decimal());
  EXPECT_TRUE(std::isinf(huge.ToDouble()));
  EXPECT_GT(huge, Decimal(1));
  EXPECT_FALSE(Decimal::Parse("1e99999999999").has_value());
  // The digit limit applies to the digits that have to be stored. One 7 too many is refused, while
  // a 1 followed by more zeros than the limit is accepted, because trailing zeros go into the
  // exponent.
  EXPECT_FALSE(Decimal::Parse(std::string(Decimal::kMaxDigits + 1, '7')).has_value());
  EXPECT_TRUE(Decimal::Parse("1" + std::string(Decimal::kMaxDigits + 10, '0')).has_value());
}

// Trunc drops the fraction toward zero and Floor goes down, so they part only for negative numbers
// with a fraction: -2.5 gives -2 and -3. Even -1e-40 must floor to -1, so a tiny fraction may not
// be lost before the sign is looked at.
TEST(Decimal, TruncFloorAndRound) {
  struct Case {
    const char* in;
    const char* trunc;
    const char* floor;
  };
  const Case cases[] = {
      {"2.5", "2", "2"},
      {"-2.5", "-2", "-3"},
      {"7", "7", "7"},
      {"-0.1", "0", "-1"},
      {"0.9", "0", "0"},
      {"1e-40", "0", "0"},
      {"-1e-40", "0", "-1"},
      {"-123456789012345678901.5", "-123456789012345678901", "-123456789012345678902"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(T(D(c.in).Trunc()), c.trunc) << c.in;
    EXPECT_EQ(T(D(c.in).Floor()), c.floor) << c.in;
  }
  // Round takes a half away from zero for either sign, so 2.345 and -2.345 move apart. A negative
  // count rounds to the left of the point: 1250 at -2 is 12.5 hundreds, which becomes 13 hundreds,
  // or 1300.
  EXPECT_EQ(T(D("2.345").Round(2)), "2.35");
  EXPECT_EQ(T(D("-2.345").Round(2)), "-2.35");
  EXPECT_EQ(T(D("1250").Round(-2)), "1300");
  EXPECT_EQ(T(D("0.0004").Round(3)), "0");
}

// ToInt64 cuts the fraction toward zero and fails when the whole part doesn't fit. The range is
// lopsided: -2^63 converts and +2^63 does not.
TEST(Decimal, ConvertsToIntegersAndDoubles) {
  EXPECT_EQ(*D("12.9").ToInt64(), 12);
  EXPECT_EQ(*D("-12.9").ToInt64(), -12);
  EXPECT_EQ(*D("1e18").ToInt64(), 1000000000000000000);
  EXPECT_EQ(*D("-9223372036854775808").ToInt64(), INT64_MIN);
  EXPECT_FALSE(D("9223372036854775808").ToInt64().has_value());
  EXPECT_FALSE(D("1e30").ToInt64().has_value());
  // EXPECT_DOUBLE_EQ accepts a few units in the last place, so these lines check only the rough
  // value. The tests against strtod further down use EXPECT_EQ and demand the exact double.
  EXPECT_DOUBLE_EQ(D("0.1").ToDouble(), 0.1);
  EXPECT_DOUBLE_EQ(D("-2.5e-3").ToDouble(), -0.0025);
  EXPECT_DOUBLE_EQ(D("123456789012345678901234567890").ToDouble(), 1.2345678901234568e29);
}

// The double nearest 0.1 is not exactly 0.1, and writing out its binary value would give dozens of
// digits. FromDouble takes the fewest digits that still read back as the same double, hence "0.1".
// NaN and infinity have no decimal value and give an error.
TEST(Decimal, FromDoubleGivesTheShortestExactForm) {
  EXPECT_EQ(T(Decimal::FromDouble(0.1)), "0.1");
  EXPECT_EQ(T(Decimal::FromDouble(-2.5)), "-2.5");
  EXPECT_EQ(T(Decimal::FromDouble(1e21)), "1000000000000000000000");
  EXPECT_EQ(T(Decimal::FromDouble(0.0)), "0");
  EXPECT_FALSE(Decimal::FromDouble(NAN).has_value());
  EXPECT_FALSE(Decimal::FromDouble(INFINITY).has_value());
}

TEST(Decimal, CopiesShareTheValue) {
  Decimal big = D("123456789012345678901234567890.5");
  Decimal copy = big;
  EXPECT_EQ(copy, big);
  EXPECT_EQ(T(copy.Neg().Neg().Add(Decimal())), "123456789012345678901234567890.5");
  EXPECT_EQ(big.Neg().Abs(), big);
  // Negating -2^63 gives 2^63, which does not fit a signed 64-bit word, so the first Neg has to
  // widen the value and the second has to bring it back to the form it began in.
  EXPECT_EQ(Decimal(INT64_MIN).Neg().Neg(), Decimal(INT64_MIN));
}

// Every way of copying and moving between the one-word, two-word and big forms keeps each value;
// the address checker sees a big coefficient freed twice or never.
TEST(Decimal, CopiesAndMovesKeepEveryForm) {
  // One text for each kind of storage: small values, the largest two-word coefficient 2^127 - 1, a
  // 20-digit negative, and 41 digits that need the big form. The double loop pairs every text with
  // every text, so each form is assigned over each other form and over its own kind.
  const std::string texts[] = {"-12.5", "0", "170141183460469231731687303715884105727",
                               "-99999999999999999999",
                               "1234567890123456789012345678901234567890.5"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      Decimal x = D(a);
      Decimal y = D(b);
      // Copy assignment must leave the source as it was, so both x and y are read afterwards.
      // After the moves below only the target is read, since a moved-from value promises nothing
      // here.
      x = y;
      EXPECT_EQ(T(x), b);
      EXPECT_EQ(T(y), b);
      Decimal z = D(a);
      z = std::move(y);
      EXPECT_EQ(T(z), b);
      Decimal moved(std::move(z));
      EXPECT_EQ(T(moved), b);
      Decimal kept = moved;
      // Giving the source a new value must not reach the copy taken from it just before, even if
      // the two share one big coefficient.
      moved = D(a);
      EXPECT_EQ(T(kept), b);
      EXPECT_EQ(T(moved), a);
      // Assigning a value to itself is where letting go of the old coefficient before taking the
      // new one would destroy the only copy. The reference gives the same object a second name for
      // both the copy and the move.
      Decimal& self = moved;
      moved = self;
      moved = std::move(self);
      EXPECT_EQ(T(moved), a);
      // The texts are all distinct and canonical, so two of them are equal as strings exactly when
      // their values are equal.
      EXPECT_EQ(D(a) == D(b), a == b) << a << " " << b;
    }
  }
}

// SetWhole gives the value Decimal(value) gives, in the same canonical form, over a value of any
// form (a big coefficient it replaces is let go, which the address checker watches).
TEST(Decimal, SetWholeIsTheWholeConstructor) {
  // The starting values cover zero, one word, two words and the big form, because SetWhole writes
  // over whatever is there.
  const std::string before[] = {"0", "-12.5", "170141183460469231731687303715884105727",
                                "1234567890123456789012345678901234567890.5"};
  // Values with trailing zeros check the canonical form: 1230 must be held as 123 with exponent 1.
  // The two ends of int64_t, and the negative of the upper end, check that taking the sign off
  // does not overflow.
  const int64_t values[] = {0,         1,         -1,        7,
                            10,        -10,       100,       1230,
                            -4500000,  999999999, 123456789, 9000000000000000000,
                            INT64_MAX, INT64_MIN, -INT64_MAX};
  for (const std::string& b : before) {
    for (const int64_t v : values) {
      SCOPED_TRACE(b + " <- " + std::to_string(v));
      Decimal made = D(b);
      made.SetWhole(v);
      const Decimal want(v);
      EXPECT_EQ(made, want);
      // The exponent is compared by itself so that the stored form is pinned as well as the value.
      EXPECT_EQ(made.Exponent(), want.Exponent());
      EXPECT_EQ(T(made), std::to_string(v));
      int64_t whole = 0;
      ASSERT_TRUE(made.SmallWhole(whole));
      EXPECT_EQ(whole, v);
      EXPECT_EQ(made.ToDouble(), static_cast<double>(v));
    }
  }
}

// A product can gain trailing zeros that neither operand had, and they must move into the
// exponent. 2.5 x 4 multiplies 25 by 4 to get 100 with exponent -1, which has to become 1 with
// exponent 1, the form that parsing "10" gives. Factors of 2 on one side and 5 on the other are
// what bring such zeros in, so the rows pair them.
TEST(Decimal, ProductsAreCanonical) {
  struct Case {
    const char* a;
    const char* b;
    const char* out;
  };
  const Case cases[] = {
      {"2.5", "4", "10"},
      {"0.5", "0.2", "0.1"},
      {"-2.5", "4", "-10"},
      {"1.25", "8", "10"},
      {"0.25", "0.4", "0.1"},
      {"125", "8", "1000"},
      {"5", "2", "10"},
      {"0.5", "2", "1"},
      {"3", "0.5", "1.5"},
      {"1e-3", "1e3", "1"},
      {"7", "0", "0"},
      {"4294967296", "0.5", "2147483648"},
      {"9223372036854775807", "10", "92233720368547758070"},
      {"2500000000000000000", "4", "10000000000000000000"},
      {"1.5", "-1.5", "-2.25"},
  };
  for (const auto& c : cases) {
    auto product = D(c.a).Mul(D(c.b));
    // The text is checked before the ASSERT so that a failed product still puts its error message
    // in the log.
    EXPECT_EQ(T(product), c.out) << c.a << " x " << c.b;
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(*product, D(c.out)) << c.a << " x " << c.b;
  }
}

// The short forms cover exponents from -40 to 20 and coefficients of up to two words. The rows
// come in pairs around each limit: 1e20 and 1e21, -3e-40 and 3e-41. Text must be right on both
// sides, because outside the range it has to get there some other way.
TEST(Decimal, TextAndDoublesAtTheEdgesOfTheShortPaths) {
  struct Case {
    const char* in;
    const char* text;
  };
  const Case cases[] = {
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775808e-19", "-0.9223372036854775808"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1000000000000000000000"},
      {"-3e-40", "-0.0000000000000000000000000000000000000003"},
      {"3e-41", "0.00000000000000000000000000000000000000003"},
      {"3.25", "3.25"},
      {"-0.001", "-0.001"},
      // Odd and even digit counts either side of each pair boundary.
      {"7", "7"},
      {"10", "10"},
      {"-99", "-99"},
      {"100", "100"},
      {"12345", "12345"},
      {"9223372036854775807", "9223372036854775807"},
      {"-5e3", "-5000"},
      {"0.05", "0.05"},
      {"1000000000000000000e-18", "1"},
      // Two-word coefficients: beyond 64 bits, below 2^127.
      {"18446744073709551616", "18446744073709551616"},
      {"-170141183460469231731687303715884105727e-40",
       "-0.0170141183460469231731687303715884105727"},
      {"99999999999999999999999999999999999999e20",
       "9999999999999999999999999999999999999900000000000000000000"},
      {"-1234567890123456789012345e-40", "-0.0000000000000001234567890123456789012345"},
  };
  for (const auto& c : cases) EXPECT_EQ(T(D(c.in)), c.text) << c.in;
  // The in-place text covers exactly the short range and agrees with Text there.
  for (const auto& c : cases) {
    // The buffer size belongs to the short range: ShortText returns how many characters it wrote,
    // or 0 when the value lies outside that range. The string below is built from that count and
    // so relies on no closing zero byte.
    char out[Decimal::kShortTextSize];
    const int n = D(c.in).ShortText(out);
    // Only these two rows have an exponent outside -40 to 20. The comparison uses strcmp because
    // in is a pointer, and == would compare addresses.
    const bool beyond = std::strcmp(c.in, "1e21") == 0 || std::strcmp(c.in, "3e-41") == 0;
    EXPECT_EQ(n == 0, beyond) << c.in;
    if (n > 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << c.in;
    }
    EXPECT_EQ(D(c.in).HasShortText(), n > 0) << c.in;
  }
  char out[Decimal::kShortTextSize];
  // The last zero moves into the exponent, which leaves 2^127 as the coefficient and 1 as the
  // exponent. The exponent is well within range, so it is the coefficient alone that makes
  // ShortText decline.
  EXPECT_EQ(D("1701411834604692317316873037158841057280").ShortText(out), 0);  // beyond 2^127
  EXPECT_EQ(D("-170141183460469231731687303715884105728").ShortText(out), 0);  // -2^127 is held big
  EXPECT_EQ(Decimal().ShortText(out), 1);
  EXPECT_EQ(out[0], '0');
  for (const char* text : {"3.25",
                           "0.1",
                           "1e22",
                           "1e23",
                           "9007199254740993",
                           "1e-300",
                           "-4.9e-324",
                           "1e-400",
                           "2e308",
                           "123456789.123456789",
                           "9223372036854775807",
                           "-9223372036854775807",
                           "9007199254740995",
                           "-18014398509481987",
                           "-9223372036854775808",
                           "18446744073709551617",
                           "-170141183460469231731687303715884105727",
                           "170141183460469231731687303715884105727e-27",
                           "12345678901234567890123e27",
                           "98765432109876543210987654321e-60"}) {
    // The doubles must match bit for bit in value. Among the rows, 1e22 is the last power of ten a
    // double holds exactly, 1e-400 falls to 0, 2e308 rises to infinity, and 9007199254740993 is
    // 2^53 + 1, a tie between two doubles.
    EXPECT_EQ(D(text).ToDouble(), std::strtod(text, nullptr)) << text;
  }
}

// The one-operation double takes exactly the coefficients below 2^53 in magnitude and the
// exponents within 22 of zero, and gives ToDouble's double for them.
TEST(Decimal, QuickDoubleCoversItsRangeAndNoMore) {
  struct Case {
    const char* in;
    bool quick;
  };
  // Whole numbers below 2^53 and powers of ten up to 10^22 are exact as doubles, so a single
  // multiplication or division rounds once and gives the nearest double. Past either limit an
  // operand is already rounded and the result could be off. The rows with the extreme exponents
  // 2147483647 and -2147483648 catch a range check that would wrap when it shifts the exponent.
  const Case cases[] = {
      {"0", true},
      {"9007199254740991", true},  // 2^53 - 1
      {"-9007199254740991", true},
      {"9007199254740993", false},  // past 2^53
      {"-9007199254740993", false},
      {"90071992547409930", false},  // the same coefficient, a power of ten up
      {"9223372036854775807", false},
      {"-9223372036854775807", false},
      {"18446744073709551617", false},  // wide
      {"1e22", true},
      {"-7e22", true},
      {"1e23", false},
      {"1e-22", true},
      {"-3e-22", true},
      {"1e-23", false},
      {"123456789012e-12", true},
      {"9007199254740991e-22", true},
      {"9007199254740991e22", true},
      {"1e2147483647", false},
      {"1e-2147483648", false},
      {"170141183460469231731687303715884105727e-27", false},
  };
  for (const auto& c : cases) {
    const Decimal d = D(c.in);
    // No row has the value 42, so finding it afterwards shows that a refusal left the output
    // alone.
    double out = 42;
    EXPECT_EQ(d.QuickDouble(out), c.quick) << c.in;
    if (c.quick) {
      EXPECT_EQ(out, d.ToDouble()) << c.in;
      EXPECT_EQ(out, std::strtod(c.in, nullptr)) << c.in;
    } else {
      EXPECT_EQ(out, 42) << c.in;
    }
  }
  // The ends of the plain-text range, as one-comparison bounds see them.
  for (const char* text : {"1e20", "-1e20", "1e-40", "-1e-40", "1e2147483647", "1e-2147483648"}) {
    char out[Decimal::kShortTextSize];
    EXPECT_EQ(D(text).HasShortText(), D(text).ShortText(out) > 0) << text;
  }
}

// SmallWhole accepts a value only if it has no fraction and fits int64_t once its exponent is
// worked out. 92233720368547758e2 is 9223372036854775800 and just fits; 93e17 has a tiny
// coefficient, but multiplied out it passes 2^63 - 1, so the multiplication itself has to be
// checked.
TEST(Decimal, WholeValuesComeOutAsTheirIntegers) {
  struct Case {
    const char* in;
    bool whole;
    int64_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-7", true, -7},
      {"200010000", true, 200010000},
      {"1e18", true, 1000000000000000000},
      {"-9e18", true, -9000000000000000000},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"92233720368547758e2", true, 9223372036854775800},
      {"1e19", false, 0},
      {"93e17", false, 0},  // the scaled coefficient overflows
      {"9223372036854775808", false, 0},
      {"2.5", false, 0},
      {"-0.001", false, 0},
      {"123456789012345678901234", false, 0},
  };
  for (const auto& c : cases) {
    int64_t out = 42;
    EXPECT_EQ(D(c.in).SmallWhole(out), c.whole) << c.in;
    EXPECT_EQ(out, c.whole ? c.value : 42) << c.in;
  }
  // Made from an integer, a value is canonical: trailing zeros move to the exponent.
  for (int64_t v : {int64_t{0}, int64_t{10}, int64_t{-1000}, int64_t{7}, INT64_MIN, INT64_MAX,
                    int64_t{9223372036854775800}, int64_t{-9000000000000000000}}) {
    const Decimal d(v);
    const std::string text = std::to_string(v);
    EXPECT_EQ(d, D(text)) << v;
    EXPECT_EQ(d.Exponent(), D(text).Exponent()) << v;
    EXPECT_EQ(T(d), text) << v;
  }
}

// Operands of one exponent, where subtraction and comparison take their 64-bit paths, at the
// ends of the range and at the powers of ten where the digit count changes.
TEST(Decimal, SameExponentEdgesAgreeWithExactArithmetic) {
  // Even with equal exponents the result can need work afterwards. 1230 - 230 is 123 - 23 = 100 at
  // exponent 1, which must become 1 at exponent 3, and equal operands must give the one canonical
  // zero. The first three rows overflow a signed 64-bit difference.
  struct Case {
    const char* a;
    const char* b;
    const char* difference;
  };
  const Case cases[] = {
      {"-9223372036854775808", "1", "-9223372036854775809"},
      {"9223372036854775807", "-1", "9223372036854775808"},
      {"-9223372036854775807", "9223372036854775807", "-18446744073709551614"},
      {"1230", "230", "1000"},
      {"0.75", "0.25", "0.5"},
      {"0.3", "0.3", "0"},
      {"-5", "-5", "0"},
      {"12.5", "2.5", "10"},
  };
  for (const auto& c : cases) {
    const auto difference = D(c.a).Sub(D(c.b));
    ASSERT_TRUE(difference.has_value()) << c.a << " - " << c.b;
    EXPECT_EQ(T(difference), c.difference) << c.a << " - " << c.b;
    // There is no separate exact subtraction, so adding the negated second operand serves as the
    // reference.
    EXPECT_EQ(*difference, *internal::AddExact(D(c.a), D(c.b).Neg())) << c.a << " - " << c.b;
    EXPECT_EQ(difference->IsZero(), std::string_view(c.difference) == "0") << c.a << " - " << c.b;
  }
  // Leading digit positions either side of each power of ten, 1 to 10^19.
  std::string nines, one = "1";
  // At step k the strings hold 10^k - 1 and 10^k, such as 999 and 1000 for k = 3. In canonical
  // form the second is a lone 1 with a larger exponent, so the order must come from where the
  // leading digit stands and not from the coefficients. At k = 19 the nines no longer fit a signed
  // 64-bit word.
  for (int k = 1; k <= 19; ++k) {
    nines += '9';
    one += '0';
    for (const char* exp : {"e0", "e-3", "e5"}) {
      const Decimal below = D(nines + exp), at = D(one + exp), neg = D("-" + nines + exp);
      EXPECT_EQ(below <=> at, std::strong_ordering::less) << nines << exp;
      EXPECT_EQ(below <=> at, internal::CompareExact(below, at)) << nines << exp;
      EXPECT_EQ(neg <=> at.Neg(), internal::CompareExact(neg, at.Neg())) << nines << exp;
      EXPECT_EQ(D("1" + std::string(exp)) <=> below, std::strong_ordering::less) << nines << exp;
    }
  }
}

// Sums, differences and products that cross 64 bits, 2^127 and back, in both signs and at mixed
// scales, against the arbitrary-precision forms and the canonical parse of their text.
TEST(Decimal, WideCoefficientsCarryIntoAndOutOfTheBigForm) {
  // Each row crosses a limit of one form or lands right on it. Adding 1e-18 to 1e20 lines the
  // operands up with a factor of 10^38, still below 2^127, while 1e21 needs 10^39 and no longer
  // fits. The product of -2^64 and 2^63 is exactly -2^127, one past the two-word range.
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* out;
  };
  const Case cases[] = {
      {"18446744073709551615", '+', "1", "18446744073709551616"},
      {"-18446744073709551616", '+', "1", "-18446744073709551615"},
      {"9223372036854775808", '-', "1", "9223372036854775807"},
      {"99999999999999999999999999999999999999", '+', "1",
       "100000000000000000000000000000000000000"},
      {"-99999999999999999999999999999999999999", '-', "1",
       "-100000000000000000000000000000000000000"},
      {"170141183460469231731687303715884105727", '+', "1",
       "170141183460469231731687303715884105728"},
      {"170141183460469231731687303715884105728", '-', "1",
       "170141183460469231731687303715884105727"},
      {"-170141183460469231731687303715884105727", '-', "1",
       "-170141183460469231731687303715884105728"},
      {"-170141183460469231731687303715884105728", '+', "1",
       "-170141183460469231731687303715884105727"},
      {"340282366920938463463374607431768211456", '-', "340282366920938463463374607431768211455",
       "1"},
      {"100000000000000000000", '+', "0.000000000000000001",
       "100000000000000000000.000000000000000001"},
      {"1000000000000000000000", '+', "0.000000000000000001",
       "1000000000000000000000.000000000000000001"},
      {"0.841470984808", '*', "0.540302305868", "0.454648713412779197253344"},
      {"12345678901234567890.123", '-', "12345678901234567890.123", "0"},
      {"-1.5", '+', "123456789012345678901234567.5", "123456789012345678901234566"},
      {"9223372036854775808", '*', "9223372036854775808", "85070591730234615865843651857942052864"},
      {"18446744073709551616", '*', "18446744073709551616",
       "340282366920938463463374607431768211456"},
      {"-18446744073709551616", '*', "9223372036854775808",
       "-170141183460469231731687303715884105728"},
      {"2500000000000000000000", '*', "0.0000000000000000004", "1000"},
  };
  for (const auto& c : cases) {
    const Decimal a = D(c.a), b = D(c.b);
    // fast comes from the public method, which picks its own path, and exact from the
    // arbitrary-precision form. Comparing both with the fixed text as well catches a mistake the
    // two might share.
    Result<Decimal> fast, exact;
    switch (c.op) {
      case '+':
        fast = a.Add(b);
        exact = internal::AddExact(a, b);
        break;
      case '-':
        fast = a.Sub(b);
        exact = internal::AddExact(a, b.Neg());
        break;
      default:
        fast = a.Mul(b);
        exact = internal::MulExact(a, b);
        break;
    }
    ASSERT_TRUE(fast.has_value()) << c.a << c.op << c.b;
    EXPECT_EQ(T(fast), c.out) << c.a << c.op << c.b;
    EXPECT_EQ(*fast, *exact) << c.a << c.op << c.b;
    EXPECT_EQ(*fast, D(c.out)) << c.a << c.op << c.b;
    EXPECT_EQ(*fast <=> D(c.out), std::strong_ordering::equal) << c.a << c.op << c.b;
    EXPECT_EQ(fast->ToDouble(), std::strtod(c.out, nullptr)) << c.a << c.op << c.b;
    EXPECT_EQ(T(fast->Neg().Neg()), c.out) << c.a << c.op << c.b;
  }
  // Order across the three forms, either sign.
  const char* ascending[] = {"-340282366920938463463374607431768211456",
                             "-170141183460469231731687303715884105728",
                             "-170141183460469231731687303715884105727",
                             "-9223372036854775809",
                             "-9223372036854775808",
                             "-1e-40",
                             "0",
                             "9223372036854775807",
                             "9223372036854775808",
                             "9223372036854775808.5",
                             "170141183460469231731687303715884105727",
                             "1701411834604692317316873037158841057270e-1",
                             "170141183460469231731687303715884105728"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const Decimal lo = D(ascending[i]), hi = D(ascending[i + 1]);
    // The list holds one equal pair: 2^127 - 1, and the same number written with an extra zero and
    // e-1. The second text is longer, yet both must come out as the same value.
    if (lo == hi) {
      EXPECT_EQ(lo <=> hi, std::strong_ordering::equal) << ascending[i];
      continue;
    }
    EXPECT_EQ(lo <=> hi, std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(hi <=> lo, std::strong_ordering::greater)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(lo <=> hi, internal::CompareExact(lo, hi)) << ascending[i];
  }
  // Whole parts and conversions of two-word values.
  EXPECT_EQ(T(D("-12345678901234567890123.75").Trunc()), "-12345678901234567890123");
  // Floor takes a negative value away from zero, so the whole part grows by one after the cut,
  // here from ...123 to ...124, and the two-word coefficient has to carry that step.
  EXPECT_EQ(T(D("-12345678901234567890123.75").Floor()), "-12345678901234567890124");
  EXPECT_EQ(T(D("12345678901234567890123.75").Floor()), "12345678901234567890123");
  EXPECT_EQ(T(D("-1234567890123456789012345e-40").Floor()), "-1");
  EXPECT_EQ(T(D("12345678901234567890123.75").Round(1)), "12345678901234567890123.8");
  EXPECT_FALSE(D("18446744073709551616").ToInt64().has_value());
  // The coefficient needs more than 64 bits, but the value is -9223372036854775808.5, and dropping
  // the half leaves exactly INT64_MIN, which fits.
  EXPECT_EQ(D("-92233720368547758085e-1").ToInt64().value_or(0), INT64_MIN);
  int64_t whole = 0;
  EXPECT_FALSE(D("18446744073709551616").SmallWhole(whole));
  EXPECT_EQ(D("18446744073709551616").TextLength(), 20);
  // The count is 1 for the sign, 2 for "0.", 5 zeros to fill the 25 places, and the 20 digits of
  // 2^64, which makes 28.
  EXPECT_EQ(D("-18446744073709551616e-25").TextLength(), 28);
  EXPECT_EQ(T(D("340282366920938463463374607431768211456").Div(D("18446744073709551616"))),
            "18446744073709551616");
  // 1/3e22 is about 3.3e-23, far below the last place, so it rounds to 0. The next quotient is
  // 6.67e-16 and keeps a single digit, rounded up to 7.
  EXPECT_EQ(T(D("1").Div(D("30000000000000000000000"))), "0");
  EXPECT_EQ(T(D("2").Div(D("3000000000000000"))), "0.0000000000000007");
}

// Two-word values convert to the nearest double: against strtod of their text.
TEST(Decimal, WideValuesGiveTheNearestDouble) {
  std::mt19937_64 rng(4242);
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    if (rng() % 2) text.push_back('-');
    // The first digit is never 0, so the number really has this many digits. At 39 digits some
    // values stay below 2^127 and others pass it, so the loop also runs over the border into the
    // big form.
    const int digits = static_cast<int>(rng() % 39) + 1;
    text.push_back(static_cast<char>('1' + rng() % 9));
    for (int k = 1; k < digits; ++k) text.push_back(static_cast<char>('0' + rng() % 10));
    text += 'e' + std::to_string(static_cast<int>(rng() % 131) - 65);
    ASSERT_EQ(D(text).ToDouble(), std::strtod(text.c_str(), nullptr)) << text;
  }
  // Halfway between two doubles, and just either side: 2^53 + 1 and its neighbours at scale.
  for (const char* text :
       {"9007199254740993", "9007199254740993000000000000e-12", "90071992547409930000000000001e-13",
        "90071992547409929999999999999e-13", "9007199254740995", "-9007199254740995e-5",
        "18014398509481986", "18014398509481990", "18014398509481985e-20",
        "90071992547409930000000000000000000001e-50", "9007199254740993e-55",
        "170141183460469231731687303715884105727e-55", "1e-55", "1e55", "-3e54"}) {
    // 2^53 + 1 lies midway between two doubles and goes to the even one, 9007199254740992. A digit
    // far down the tail breaks the tie: just above the midpoint the answer is ...994, just below
    // it ...992. A conversion that drops low digits without remembering that they were nonzero
    // gets the first of these wrong.
    EXPECT_EQ(D(text).ToDouble(), std::strtod(text, nullptr)) << text;
  }
}

// The 64/128-bit paths against the arbitrary-precision ones, on random operands spread over
// the coefficient sizes and exponent gaps where the short paths switch over.
TEST(Decimal, ShortPathsAgreeWithExactArithmetic) {
  std::mt19937_64 rng(20261215);
  auto operand = [&]() {
    // Up to 41 digits: some fit one word, some two, some neither.
    int digits = static_cast<int>(rng() % 41) + 1;
    std::string text;
    if (rng() % 2) text.push_back('-');
    for (int i = 0; i < digits; ++i) text.push_back(static_cast<char>('0' + rng() % 10));
    int exp = static_cast<int>(rng() % 61) - 30;
    // One operand in sixteen gets an exponent from -100 to 100 in place of -30 to 30, so some
    // pairs lie too far apart to be lined up in 128 bits.
    if (rng() % 16 == 0) exp = static_cast<int>(rng() % 201) - 100;
    text += 'e';
    text += std::to_string(exp);
    return D(text);
  };
  // The two paths must agree on failure too: both succeed with equal values, or both fail with the
  // same error. Operands can be all zeros, so division by zero does come up in the loop.
  auto same = [](const Result<Decimal>& fast, const Result<Decimal>& exact) {
    if (fast.has_value() != exact.has_value()) return false;
    return fast ? *fast == *exact : fast.error() == exact.error();
  };
  for (int i = 0; i < 250000; ++i) {
    // The two initialisers run in order, a before b, so a seed always gives the same pairs. Drawn
    // as two arguments of one call, the operands could swap from one compiler to another.
    Decimal a = operand(), b = operand();
    ASSERT_TRUE(same(a.Add(b), internal::AddExact(a, b))) << T(a) << " + " << T(b);
    ASSERT_TRUE(same(a.Sub(b), internal::AddExact(a, b.Neg()))) << T(a) << " - " << T(b);
    ASSERT_TRUE(same(a.Mul(b), internal::MulExact(a, b))) << T(a) << " x " << T(b);
    ASSERT_TRUE(same(a.Div(b), internal::DivExact(a, b))) << T(a) << " / " << T(b);
    ASSERT_EQ(a <=> b, internal::CompareExact(a, b)) << T(a) << " <=> " << T(b);
    ASSERT_EQ(a.Text(), internal::TextExact(a)) << T(a);
  }
}

// Quotients of one-word coefficients (the operands of most Logo divisions) against the
// arbitrary-precision path: every scale the one-word path takes, its word edges, rounding up
// into a carry, exact quotients and fractions with trailing zeros.
TEST(Decimal, OneWordQuotientsAgreeWithExactArithmetic) {
  // Unlike the check in the test above, this one also compares exponents, so a quotient whose
  // trailing zeros were left in the coefficient fails.
  auto same = [](const Decimal& a, const Decimal& b) {
    const Result<Decimal> fast = a.Div(b), exact = internal::DivExact(a, b);
    if (fast.has_value() != exact.has_value()) return false;
    return fast ? *fast == *exact && fast->Exponent() == exact->Exponent()
                : fast.error() == exact.error();
  };
  // The list is crossed with itself, so each value is both dividend and divisor. -2^63 divided by
  // -1 gives 2^63, which leaves the signed word, and 6e-17 divided by 1 is just over half of the
  // last place and rounds up to 1e-16.
  const char* edges[] = {"1",
                         "-1",
                         "3",
                         "7",
                         "10",
                         "20",
                         "99999999999999999",
                         "9999999999999999999e-3",
                         "9223372036854775807",
                         "-9223372036854775807",
                         "-9223372036854775808",
                         "4611686018427387904",
                         "0.5",
                         "2.5e-3",
                         "1e-19",
                         "123456789e3",
                         "6e-17",
                         "15e-18"};
  for (const char* a : edges) {
    for (const char* b : edges) {
      ASSERT_TRUE(same(D(a), D(b))) << a << " / " << b << " = " << T(D(a).Div(D(b)));
    }
  }
  std::mt19937_64 rng(20261231);
  for (int i = 0; i < 200000; ++i) {
    auto operand = [&] {
      const int digits = static_cast<int>(rng() % 19) + 1;
      std::string text = rng() % 2 ? "-" : "";
      for (int k = 0; k < digits; ++k) text.push_back(static_cast<char>('0' + rng() % 10));
      // A number ending in 0, all zeros included, gets a 1 at the end: 120 becomes 1201 and -000
      // becomes -0001. No operand is therefore zero, and no digits are lost to the exponent, so
      // the coefficient keeps the size that was drawn.
      if (text.back() == '0' || text == "-" || text.find_first_not_of("-0") == std::string::npos)
        text += '1';
      return D(text + "e" + std::to_string(static_cast<int>(rng() % 9) - 4));
    };
    const Decimal a = operand(), b = operand();
    ASSERT_TRUE(same(a, b)) << T(a) << " / " << T(b);
  }
  EXPECT_EQ(T(D("7").Div(D("10"))), "0.7");
  EXPECT_EQ(T(D("-9223372036854775808").Div(D("-1"))), "9223372036854775808");
  EXPECT_EQ(T(D("2").Div(D("3e3"))), "0.0006666666666667");
  // The exact quotient is 0.99999999999999995, half a unit past sixteen nines. Rounding up carries
  // through every nine and leaves 1, whose zeros must then be cleared away.
  EXPECT_EQ(T(D("19999999999999999").Div(D("2e16"))), "1");
}

namespace {

// The value to the digits as printf rounds it (to_chars in scientific form).
Decimal Printed(double value, int digits) {
  char buffer[64];
  // Scientific form puts one digit before the point, so the precision is one less than the number
  // of significant digits: twelve digits need 11.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                           digits - 1)
                 .ptr;
  return D(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

}  // namespace

// Rounding a double to so many digits agrees with printf's rounding (to_chars in scientific form),
// ties included.
TEST(Decimal, DoublesRoundToDigitsAsPrintfDoes) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    double value;
    // Four sources of values: raw bit patterns, which reach every exponent; numbers between -1 and
    // 1; square roots of whole numbers; and numbers scaled by 2^-70 to 2^69.
    switch (i % 4) {
      case 0: {
        uint64_t bits = rng();
        std::memcpy(&value, &bits, sizeof value);
        break;
      }
      case 1:
        value = unit(rng);
        break;
      case 2:
        value = std::sqrt(static_cast<double>(rng() % 1000000));
        break;
      default:
        value = std::ldexp(unit(rng), static_cast<int>(rng() % 140) - 70);
        break;
    }
    // Raw bit patterns include NaN and the infinities, which have no decimal form; their refusal
    // is checked after the loop.
    if (!std::isfinite(value)) continue;
    // The count changes with i modulo 3 and the source with i modulo 4, so every source meets both
    // the fixed 12 digits and the random counts from 1 to 17.
    const int digits = i % 3 == 0 ? static_cast<int>(rng() % 17) + 1 : 12;
    auto rounded = Decimal::FromDoubleDigits(value, digits);
    ASSERT_TRUE(rounded.has_value()) << value;
    ASSERT_EQ(*rounded, Printed(value, digits)) << value << " to " << digits;
    // The way without a result record gives the same value, or declines and changes nothing.
    Decimal quick(7);
    if (Decimal::FromDoubleDigitsShort(value, digits, quick)) {
      ASSERT_EQ(quick, *rounded) << value << " to " << digits;
    } else {
      ASSERT_EQ(quick, Decimal(7)) << value;
    }
  }
  struct Case {
    double value;
    int digits;
    const char* out;
  };
  // A tie here goes to the even digit, as printf does it, and not away from zero as Div and Round
  // do. 0.125 and 0.375 are exact in binary, so at two digits they are true ties and give 0.12 and
  // 0.38. 999999999999.5 carries into a thirteenth digit, and -0.0 gives a plain 0.
  const Case cases[] = {
      {1234567890125.0, 12, "1234567890120"},  // a tie goes to the even digit
      {1234567890135.0, 12, "1234567890140"},
      {-1234567890125.0, 12, "-1234567890120"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {999999999999.5, 12, "1000000000000"},
      {0.1, 12, "0.1"},
      {1e-310, 3, "1e-310"},
      {-0.0, 12, "0"},
      {5e-324, 1, "5e-324"},
      {1.7976931348623157e308, 2, "1.8e308"},
  };
  for (const auto& c : cases) {
    auto rounded = Decimal::FromDoubleDigits(c.value, c.digits);
    ASSERT_TRUE(rounded.has_value()) << c.value;
    EXPECT_EQ(*rounded, D(c.out)) << c.value << " to " << c.digits;
  }
  EXPECT_FALSE(Decimal::FromDoubleDigits(NAN, 12).has_value());
  EXPECT_FALSE(Decimal::FromDoubleDigits(-INFINITY, 12).has_value());
  Decimal none(7);
  // The short way declines zeros, values that aren't finite and the smallest subnormal. All of
  // them write to the same variable, so the single check after the loop shows that none of the
  // refusals touched it.
  for (const double special : {double{NAN}, double{INFINITY}, -0.0, 0.0, 5e-324}) {
    EXPECT_FALSE(Decimal::FromDoubleDigitsShort(special, 12, none)) << special;
  }
  EXPECT_EQ(none, Decimal(7));
  // Every value of modest magnitude takes it.
  for (const double common : {1e-4, 0.5, 1.0 / 3, 12345.678901234, -98765.4321, 1e11}) {
    // Success overwrites none, so this loop has to come after the check that it is still 7.
    EXPECT_TRUE(Decimal::FromDoubleDigitsShort(common, 12, none)) << common;
  }
  // Digit counts outside 1 to 17 are taken as the nearest bound by both ways.
  for (const int digits : {-5, 0, 16, 17, 18, 40}) {
    for (const double v : {0.123456789012345678, -987.654321987654321, 2.5, 1e-3 / 7}) {
      Decimal quick;
      ASSERT_TRUE(Decimal::FromDoubleDigitsShort(v, digits, quick)) << v << " to " << digits;
      EXPECT_EQ(quick, *Decimal::FromDoubleDigits(v, digits)) << v << " to " << digits;
      // Printed hands its count straight to to_chars, so it is clamped here to the bounds Decimal
      // applies itself: -5 and 0 become 1, and 18 and 40 become 17.
      EXPECT_EQ(quick, Printed(v, std::clamp(digits, 1, 17))) << v << " to " << digits;
    }
  }
}

// The doubles next to a rounding's halfway points and to the ends of its digit range, where
// a rounding made in floating point could go the wrong way, round as printf rounds them.
TEST(Decimal, DoublesNearHalvesRoundToDigitsAsPrintfDoes) {
  std::mt19937_64 rng(2027);
  // Tries the nine neighbouring doubles around centre, in both signs. It first steps four doubles
  // toward zero, then walks upward through centre to four above it. The upward target 2 * centre
  // lies above centre only when centre is positive, as it is in each call below.
  const auto check = [&](double centre, int digits) {
    double value = centre;
    for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 9; ++step, value = std::nextafter(value, 2 * centre)) {
      for (const double v : {value, -value}) {
        const Decimal expected = Printed(v, digits);
        auto rounded = Decimal::FromDoubleDigits(v, digits);
        ASSERT_TRUE(rounded.has_value()) << v;
        ASSERT_EQ(*rounded, expected) << std::hexfloat << v << " to " << digits;
        Decimal quick;
        ASSERT_TRUE(Decimal::FromDoubleDigitsShort(v, digits, quick)) << v;
        ASSERT_EQ(quick, expected) << std::hexfloat << v << " to " << digits;
      }
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const int digits = i % 2 == 0 ? 12 : static_cast<int>(rng() % 15) + 1;
    const int places = static_cast<int>(rng() % 16);
    // For digits = 3, low is 100 and whole falls between 100 and 999. Counts stop at 15 digits, so
    // whole + 0.5 stays below 2^52 and is still exact as a double; only the division by scale can
    // round it.
    const auto low = static_cast<double>(kPow10[digits - 1]);
    const double whole = low + static_cast<double>(rng() % (kPow10[digits] - kPow10[digits - 1]));
    const double scale = std::pow(10.0, places);
    check((whole + 0.5) / scale, digits);     // a halfway point, or the double nearest it
    check(low / scale, digits);               // the bottom of the digit range
    // With three digits this is 999.5 over the scale: the doubles below it round to 999 and those
    // above to 1000, which has one digit more and so a different exponent.
    check((10 * low - 0.5) / scale, digits);  // the top, where rounding carries a digit
  }
  // Exact ties of twelve digits: thirteen digits ending in 5, over 10^j, that 5^j divides.
  for (const double tie :
       {123456789012.5, 12345678901.25, 1234567890.125, 100000000.0625, 100000.0078125}) {
    // Makes sure the literal really is a thirteen-digit decimal that a double holds exactly. For
    // 123456789012.5 the logarithm's floor is 11, and 11 - 12 gives the exponent -1 of
    // 1234567890125. A literal that was not exact would show more digits and a lower exponent.
    EXPECT_EQ(Decimal::FromDoubleDigits(tie, 17)->Exponent(), std::floor(std::log10(tie)) - 12);
    check(tie, 12);
  }
}

TEST(Decimal, DoublesRoundTripThroughTheirShortestText) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    auto d = Decimal::FromDouble(value);
    ASSERT_TRUE(d.has_value()) << value;
    ASSERT_EQ(d->ToDouble(), value) << T(d);
    auto text = internal::TextExact(*d);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(std::strtod(text->c_str(), nullptr), value) << *text;
  }
}

}  // namespace
}  // namespace gq::decimal

namespace gq::decimal {
namespace {

// The result is opened without a check, so the text must be a valid number. Unlike D, this records
// no test failure for bad text.
Decimal DecOf(std::string_view text) { return *Decimal::Parse(text); }

TEST(DecimalPowMod, PowersAndRemaindersAsLogoComputesThem) {
  struct Case {
    const char* base;
    int64_t n;
    const char* want;
  };
  // A negative power takes the rounded reciprocal first and then multiplies exactly: 1/3 becomes
  // 0.3333333333333333, and its square is the 32-place number expected for 3 to the -2. Rounding
  // only at the end would give a different answer. The rows for 1 and -1 have exponents far too
  // large for one multiplication per step.
  const Case pows[] = {
      {"2", 10, "1024"},
      {"2", -1, "0.5"},
      {"2", 0, "1"},
      {"3", -1, "0.3333333333333333"},
      {"3", -2, "0.11111111111111108888888888888889"},
      {"-2", 3, "-8"},
      {"0.1", 3, "0.001"},
      {"1", 1000000000000, "1"},
      {"-1", 1000000001, "-1"},
      {"0", 5, "0"},
      {"1.5", 2, "2.25"},
  };
  for (const auto& c : pows) {
    SCOPED_TRACE(std::string(c.base) + " ^ " + std::to_string(c.n));
    auto r = DecOf(c.base).PowInt(c.n);
    ASSERT_TRUE(r) << r.error().Message;
    EXPECT_EQ(*r->Text(), c.want);
  }
  EXPECT_EQ(DecOf("0").PowInt(-1).error().Message, "division by zero");

  struct ModCase {
    const char* a;
    const char* b;
    const char* want;
  };
  // The remainder takes the sign of the first operand, since the quotient is cut toward zero: -7
  // over 3 gives -2, and -7 + 6 leaves -1. The sign of the divisor makes no difference, and
  // fractions are allowed on either side.
  const ModCase mods[] = {{"7", "3", "1"},     {"-7", "3", "-1"}, {"7", "-3", "1"},
                          {"5.5", "2", "1.5"}, {"5", "0.5", "0"}, {"5", "1", "0"}};
  for (const auto& c : mods) {
    SCOPED_TRACE(std::string(c.a) + " % " + c.b);
    auto r = DecOf(c.a).Mod(DecOf(c.b));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->Text(), c.want);
  }
  EXPECT_EQ(DecOf("5").Mod(Decimal()).error().Message, "division by zero");
}

TEST(DecimalPowMod, HugePowersFailPromptlyInsteadOfGrowing) {
  // 2 to the power 1000000000 would have about 300 million digits, so the growth has to be refused
  // early and not found out by running. The fractions 0.5 and 0.1 grow just as long after the
  // point and fail with the same message.
  for (const char* base : {"10", "2", "0.5", "0.1", "-3"}) {
    SCOPED_TRACE(base);
    auto r = DecOf(base).PowInt(1000000000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message, "number too large");
  }
  // Every division rounds to 16 places, so a deep negative power comes out as 0.
  EXPECT_EQ(*DecOf("10").PowInt(-1000000000)->Text(), "0");
}

TEST(DecimalPowMod, TextLengthMatchesTheText) {
  for (const char* t :
       {"0", "7", "-7", "10", "-100", "0.5", "-0.005", "123.45", "1e20", "-1e-20",
        "123456789012345678901234567890", "9223372036854775807", "-9223372036854775808"}) {
    SCOPED_TRACE(t);
    const auto d = DecOf(t);
    const auto text = *d.Text();
    // TextLength may be one too large but not too small, so space reserved from it is enough for
    // the text.
    EXPECT_GE(d.TextLength(), static_cast<int64_t>(text.size()));
    EXPECT_LE(d.TextLength(), static_cast<int64_t>(text.size()) + 1);
  }
}

}  // namespace
}  // namespace gq::decimal
