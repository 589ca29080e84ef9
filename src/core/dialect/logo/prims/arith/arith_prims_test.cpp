/*
 * Checks the number primitives along two paths. Most tests run a "print" line through a real
 * driver and compare the text shown, with a registry that adds its own print to the bound
 * vocabulary and collects the lines in a shared vector. The others build function objects or
 * tokens directly, to compare exact bits, record addresses and error messages that printed text
 * would hide. The bound registry is made once and shared by the drivers, while the printed lines
 * belong to one driver's registry.
 */
#include "core/dialect/logo/prims/arith/arith_prims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/prims/arith/arith_internal.h"
#include "core/dialect/logo/prims/arith/logo_random.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;

// The vocabulary with the number primitives bound, plus a print that keeps what it shows.
struct ArithRegistry : PrimitiveRegistry {
  // Must be set before RegisterFuncs runs, since that method forwards to it without a check.
  // ArithDriver sets it while building the registry.
  std::shared_ptr<PrimitiveRegistry> inner;
  // Held by shared pointer because the print handler captures its own copy, which keeps the vector
  // valid for as long as the handler exists.
  std::shared_ptr<std::vector<std::string>> out = std::make_shared<std::vector<std::string>>();
  void RegisterFuncs(LogoDriver& d, CommandTable& t) override {
    inner->RegisterFuncs(d, t);
    auto printed = out;
    FilePrimitiveRow(d.CommandTable, Hnd("print", "pr", "A", kNoOutput),
                     [printed](LogoDriver&, types::Turtle*, const std::string&, const TokenList&,
                               const TokenList& in) -> Result<TokenPtr> {
                       std::string line;
                       // The separator depends on the line so far being empty, not on the item's
                       // position, so a first item that renders as nothing leaves no leading
                       // space.
                       for (const auto& v : in.Content)
                         line += (line.empty() ? "" : " ") + RenderObject(v, true);
                       // An empty line is stored too. Show relies on this to tell "printed nothing
                       // visible", as for "pick []", from "never printed".
                       printed->push_back(line);
                       return TokenPtr{};
                     });
  }
};

// The registry is built on the first call and then reused, so the cost of binding is paid once. A
// binding failure throws instead of returning null; the static then stays uninitialised and the
// next call tries again.
std::shared_ptr<PrimitiveRegistry> ArithBoundRegistry() {
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    PrimitiveBindings bindings;
    BindArithmeticPrimitives(bindings);
    auto made = NewPrimitiveRegistry(bindings);
    if (!made) throw Abort(made.error().Message);
    return *made;
  }();
  return registry;
}

// A driver with its own output store. The order of the members matters: registry is declared
// before t, because the initialiser of t reads registry and members are initialised in the order
// of declaration.
struct ArithDriver {
  std::shared_ptr<ArithRegistry> registry = [] {
    auto r = std::make_shared<ArithRegistry>();
    r->inner = ArithBoundRegistry();
    return r;
  }();
  testsupport::TestDriver t = [this] {
    DriverServices s;
    s.Registry = registry;
    s.Collector = std::make_shared<StatementCollector>();
    return testsupport::TestDriver(std::move(s));
  }();

  // What "print <expr>" shows, or "error: <message>".
  std::string Show(const std::string& expr) {
    // Lines from an earlier expression are dropped first, so the count below speaks for this
    // expression alone.
    registry->out->clear();
    auto r = t->RunCommandLines({"print " + expr});
    if (!r) return "error: " + r.error().Message;
    // A count other than one comes back as text, not as a failure here, so the caller's comparison
    // fails and shows the count. It also keeps front() from being called on an empty vector.
    if (registry->out->size() != 1)
      return "printed " + std::to_string(registry->out->size()) + " lines";
    return registry->out->front();
  }
};

struct ArithCase {
  std::string expr;
  std::string shown;
};

// One driver serves the whole list, so state that a case leaves in the driver is still there for
// the next case. The expression is added to the message because the failing line is the same for
// all cases.
void ArithExpectAll(const std::vector<ArithCase>& cases) {
  ArithDriver d;
  for (const auto& c : cases) EXPECT_EQ(d.Show(c.expr), c.shown) << c.expr;
}

TEST(ArithmeticPrimitives, ExactDecimalFamilyWritesPlainDecimalText) {
  // Sums and products are worked in decimal: 0.1 and 0.2 give exactly 0.3, and adding 1 to 10^20
  // keeps the last digit, which a double would lose. Trailing zeros go, so 2.50 times 4 shows 10.
  // An endless quotient is rounded to sixteen digits, as -2/3 ending in 7 shows. A word that is no
  // number reads as 0, which makes it a refused divisor.
  ArithExpectAll({
      {"sum 0.1 0.2", "0.3"},
      {"difference 1 0.9", "0.1"},
      {"diff 5 7", "-2"},
      {"product 2.50 4", "10"},
      {"(sum 1 2 3 4)", "10"},
      {"(product 2 3 4)", "24"},
      {"sum \"abc 2", "2"},
      {"sum 1e3 0", "1000"},
      {"sum 1.5E-3 0", "0.0015"},
      {"sum 0 0", "0"},
      {"quotient -2 3", "-0.6666666666666667"},
      {"quotient 1 7", "0.1428571428571429"},
      {"quotient 1 3", "0.3333333333333333"},
      {"quo 10 4", "2.5"},
      {"quotient 1 0", "error: divide by zero"},
      {"quotient 1 \"abc", "error: divide by zero"},
      {"(difference 10 3 2)", "7"},
      {"sum e 0", "2.7182818284590452353"},
      // TRUE reads as 0 through the decimal parse, as 1 through the floating readings.
      {"sum numberp 1 5", "5"},
      {"abs numberp 1", "1"},
      {"sum 100000000000000000000 1", "100000000000000000001"},
  });
}

TEST(ArithmeticPrimitives, ExactResultsStayBounded) {
  // Finding "error: " at position 0 with rfind is a prefix test, so these checks require a refusal
  // without fixing its wording.
  ArithDriver d;
  // A billion-digit result is refused rather than built.
  EXPECT_EQ(d.Show("sum 1e999999999 1").rfind("error: ", 0), 0u);
  // Each factor is within reach by itself; it is the product, 1e120000, that is too long. The
  // limit therefore has to hold for results and not only for inputs.
  EXPECT_EQ(d.Show("product 1e60000 1e60000").rfind("error: ", 0), 0u);
  // Adding zero would leave the value as it is, yet it is refused as well, so there is no way
  // round the limit for a neutral operand.
  EXPECT_EQ(d.Show("sum 1e999999999 0").rfind("error: ", 0), 0u);
}

TEST(ArithmeticPrimitives, CallWithoutAnInputListReadsNoInputs) {
  ArithDriver d;
  auto sum = NewStandardFunctionSUM();
  // The third argument is the null input list. It has to count as zero inputs and end in the
  // ordinary error, not in a null dereference.
  auto refused = sum->FunctionExecute(*d.t.operator->(), nullptr, nullptr, "sum");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "not enough inputs to sum");
  // A constant needs no inputs, so the same null list is accepted here. The result is not returned
  // by the call but left on the function's own stack, which must hold exactly one token
  // afterwards.
  auto five = NewStandardFunctionNUMCONST("5");
  ASSERT_TRUE(five->FunctionExecute(*d.t.operator->(), nullptr, nullptr, "five"));
  ASSERT_EQ(five->GetStack()->Size(), 1);
  EXPECT_EQ(five->GetStack()->Peek()->Content, "5");
}

TEST(ArithmeticPrimitives, IntegerFamilyFloorsItsOperands) {
  // The smallest 64-bit integer with divisor -1 needs its own case, because its quotient
  // 9223372036854775808 does not fit 64 bits. 9007199254740993 is 2^53 + 1: read as a double it
  // becomes ...992 and the remainder by 10 would be 2, not 3. With three inputs the result is not
  // a fold from the left, which would take 100 to 2 and then leave 2.
  ArithExpectAll({
      {"remainder 7 2", "1"},
      {"remainder -7 2", "-1"},
      {"remainder 7 -2", "1"},
      {"remainder -7.5 2", "0"},
      {"re 9 4", "1"},
      {"remainder 5 0.5", "error: division by zero"},
      {"remainder -9223372036854775808 -1", "0"},
      {"(remainder 100 7 3)", "1"},
      // Whole operands, typed or computed, and the divisor -1.
      {"remainder -7 -1", "0"},
      {"remainder 7.0 2", "1"},
      {"remainder 3 * 5 4", "3"},
      {"remainder 2 * 3 0", "error: division by zero"},
      {"remainder (power 2 52) * 2 - 1 10", "1"},
      // Whole numbers past 2^53 that 64 bits hold, whose doubles are their neighbours.
      {"remainder 9007199254740993 10", "3"},
      {"remainder 9007199254740995 10", "5"},
      {"remainder -9007199254740993 10", "-3"},
      {"remainder 123456789012345678 10", "8"},
      {"remainder 9223372036854775807 10", "7"},
      {"remainder 10 9007199254740993", "10"},
      {"remainder 9007199254740993 9007199254740992", "1"},
      {"intquotient -7 2", "-3"},
      {"intquotient 7 0", "error: division by zero"},
      {"intquotient -9223372036854775808 -1", "9223372036854775808"},
      {"intquotient \"12abc 5", "2"},
      {"int 2.7", "2"},
      {"int -2.5", "-3"},
      {"int -3", "-3"},
      {"int 9007199254740993", "9007199254740993"},
      {"int -9223372036854775807", "-9223372036854775807"},
      {"integer 9.99", "9"},
      // Past the 64-bit range the results are exact, never clamped.
      {"int 1e300", "1" + std::string(300, '0')},
      {"int 1e19", "10000000000000000000"},
      {"int -1e19", "-10000000000000000000"},
      {"int 123456789012345678901.5", "123456789012345678901"},
      {"int -123456789012345678901.5", "-123456789012345678902"},
      {"intquotient 1e30 7", "142857142857142857142857142857"},
      {"intquotient -1e30 7", "-142857142857142857142857142857"},
      {"intquotient 1e30 1e30", "1"},
      {"intquotient 7 1e30", "0"},
      {"intquotient 1e30 0", "error: division by zero"},
      {"int -9223372036854775809", "-9223372036854775809"},
      {"intquotient -9223372036854775809 1", "-9223372036854775809"},
      {"remainder 1e30 7", "1"},
      {"remainder -1e30 7", "-1"},
      {"remainder 12345678901234567890123 10", "3"},
      {"remainder 7 1e30", "7"},
      {"remainder 1e30 0", "error: division by zero"},
      {"divisorp 7 1e30", "FALSE"},
      {"divisorp 7 7e30", "TRUE"},
      {"divisorp 10 12345678901234567890120", "TRUE"},
      {"divisorp 3 6", "TRUE"},
      // A quotient just below a whole number, which the division's last place rounds up.
      {"intquotient 9999999999999999999999999999999999999999 100000000000000000000",
       "99999999999999999999"},
      {"round 2.5", "3"},
      {"round -2.5", "-3"},
      {"round -0.4", "0"},
      {"round \"12abc", "12"},
      // Past the 64-bit range round too is exact, halves away from zero.
      {"round 12345678901234567890123.5", "12345678901234567890124"},
      {"round -12345678901234567890123.5", "-12345678901234567890124"},
      {"round 12345678901234567890123.4", "12345678901234567890123"},
      {"round 1e30", "1" + std::string(30, '0')},
      {"round -1e19", "-10000000000000000000"},
  });
}

// The general text of a float is printf's "%.12G" exactly, at every magnitude and at the halfway
// points of the twelfth digit.
TEST(ArithmeticPrimitives, GeneralTextIsTwelveSignificantDigits) {
  // The chosen values sit where rounding to twelve digits or the change of notation could go
  // wrong: both zeros, the switch to an exponent near 1e-4 and 1e12, ties in the thirteenth digit,
  // and the smallest and largest doubles.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1e-5,
                                1e-4,
                                0.0001,
                                1e11,
                                1e12,
                                999999999999.5,
                                9999999999995.0,
                                0.1234567890125,
                                1.0000000000005,
                                5e-324,
                                1.7976931348623157e308,
                                123456.7890125};
  // Multiplying by a factor near pi visits some 1200 magnitudes across 600 decades, with digits
  // that do not repeat from one decade to the next.
  for (double x = 1e-300; x < 1e300; x *= 3.1415926535) values.push_back(x);
  uint64_t bits = 0x3ff0000000000000ull;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step on an unsigned integer, whose overflow wraps by definition. The
    // sequence is the same on every run, so a failure can be reproduced.
    bits = bits * 6364136223846793005ull + 1442695040888963407ull;
    double v;
    // Copying the bytes reads the integer as a double without breaking the aliasing rules. Since
    // the bits are arbitrary, subnormal and huge values turn up as well as NaN and infinity.
    std::memcpy(&v, &bits, sizeof v);
    // NaN and infinity are left out because printf spells them NAN and INF, while the primitives
    // show NaN and +Inf.
    if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    // The negated copy covers both signs from one list; for a zero it swaps 0 and -0.
    for (double w : {v, -v}) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.12G", w);
      ASSERT_EQ(GeneralText(w), buffer) << w;
    }
  }
}

// A float's token is the token of its general text, whether it is made from that text or from the
// rounded decimal: the same text, exact value and float, at the edges of plain notation too.
TEST(ArithmeticPrimitives, GeneralTokensAreTheTokensOfTheirText) {
  // Here the edges are those where rounding moves a value across the limit of plain notation.
  // 9.99999999999999e-5 rounds at twelve digits to 0.0001 and so is written plainly, though the
  // value itself is below 1e-4. 99999999999.99999 rounds up to 100000000000, which gains a digit
  // and still has no exponent.
  std::vector<double> values = {1e-4,
                                0.0001,
                                0.00010000000000000001,
                                9.99999999999999e-5,
                                1e11,
                                99999999999.99999,
                                1e11 + 0.5,
                                0.5,
                                0.1,
                                1.0000000000005,
                                123456.7890125,
                                0.1234567890125,
                                2,
                                1e-5,
                                0.0,
                                -0.0,
                                1e12,
                                NAN,
                                INFINITY};
  uint64_t bits = 0x3ff0000000000000ull;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 6364136223846793005ull + 1442695040888963407ull;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // The exponent i % 17 - 5 runs from -5 to 11, so these values cluster in the range where the
    // text is plain notation. The random bits in the same loop rarely land there, because their
    // exponents spread over the whole range of doubles.
    values.push_back(std::sin(static_cast<double>(i)) * std::pow(10.0, i % 17 - 5));
    if (std::isfinite(v)) values.push_back(v);
  }
  for (double v : values) {
    for (double w : {v, -v}) {
      const TokenPtr made = GeneralToken(w);
      // The reference token is read from text. The token made directly must agree with it in every
      // field compared below, or a number would behave differently depending on how it came about.
      const TokenPtr read = types::NewToken(types::TokenType::NUMBER, GeneralText(w));
      ASSERT_EQ(made->Content, read->Content) << w;
      ASSERT_EQ(made->Type, read->Type) << w;
      ASSERT_TRUE(made->FloatVal == read->FloatVal) << w;
      ASSERT_EQ(made->NumericCached, read->NumericCached) << w;
      // The bytes are compared, not the values: == would call 0 and -0 equal and would fail on a
      // NaN that matches itself.
      ASSERT_EQ(std::memcmp(&made->NumericCache, &read->NumericCache, sizeof(double)), 0) << w;
    }
  }
}

// A whole power of a whole number is exact, as ^ gives it, so the arithmetic after it is too; a
// power too long to write and any other power keep the binary result.
TEST(ArithmeticPrimitives, WholePowersOfWholeNumbersAreExact) {
  // "Whole" is judged on the decimal value, not on the spelling or on the double. 2.0 and 0.5 * 6
  // qualify, so the second gives an exact 9, while 1.00000000000000000001 does not, although its
  // nearest double is 1. 3 to the 30th shows all fifteen digits, where the twelve-digit text would
  // need an exponent. 10 to the 200000th is past the length limit, and the binary result overflows
  // to +Inf.
  ArithExpectAll({
      {"power 2 64", "18446744073709551616"},
      {"remainder power 2 64 7", "2"},
      {"power 1 + 1 64", "18446744073709551616"},
      {"power 0.5 * 6 2", "9"},
      {"power 3 30", "205891132094649"},
      {"power -2 63", "-9223372036854775808"},
      {"power 10 0", "1"},
      {"power 2 -2", "0.25"},
      {"power 2.5 2", "6.25"},
      {"power 2.0 3", "8"},
      {"power 2 1.5", "2.82842712475"},
      {"power 1.00000000000000000001 2", "1"},
      {"power 10 200000", "+Inf"},
      {"power -3 41", "-36472996377170786403"},
      {"power 9007199254740993 1", "9007199254740993"},
      {"power -0 3", "0"},
      {"power -2.5 2", "6.25"},
      {"power 2 -0.5", "0.707106781187"},
  });
}

// The in-line read of a function's input gives what the token's conversion gives, for every kind
// of token an input can be: typed and computed numbers of each width, words and special values.
TEST(ArithmeticPrimitives, InputsReadInLineAsTheirConversion) {
  using types::TokenType;
  // The parse result is dereferenced unchecked, so this helper takes only texts that are valid
  // decimals.
  const auto number = [](const char* text) {
    return types::NewNumberToken(*decimal::Decimal::Parse(text));
  };
  // A second computed number whose text is requested before the comparison, so that the read is
  // tried both with and without that text in place.
  const TokenPtr spoken = number("0.125");
  (void)spoken->Content.view();  // a computed text already written
  // Spelled-out tokens, computed ones, values beyond a double's range such as 1e400, an empty
  // number and a null pointer are all here, because the in-line read must not differ from the
  // conversion in any of them.
  const TokenPtr inputs[] = {
      types::NewToken(TokenType::NUMBER, "2.50"),
      types::NewToken(TokenType::INTEGER, "007"),
      types::NewToken(TokenType::NUMBER, "+Inf"),
      types::NewToken(TokenType::NUMBER, "NaN"),
      types::NewToken(TokenType::NUMBER, ""),
      types::NewToken(TokenType::BOOLEAN, "true"),
      types::NewToken(TokenType::WORD, "12abc"),
      types::NewToken(TokenType::WORD, "3.5"),
      types::NewWholeNumberToken(TokenType::NUMBER, -42),
      number("0.1"),
      number("-123456789012345678901234567890.5"),
      number("1e400"),
      number("123456789e-30"),
      spoken,
      nullptr,
  };
  for (const TokenPtr& t : inputs) {
    const double inline_ = InputDouble(t), converted = types::AsExtended(t);
    // The null token is tested before its content is read; it is a real case in the list.
    SCOPED_TRACE(t ? std::string(t->Content) : "null");
    // NaN is handled apart because two NaNs may differ in their bits and still both be right.
    // Everything else must match bit for bit, which also keeps -0 distinct from 0.
    if (std::isnan(converted)) {
      EXPECT_TRUE(std::isnan(inline_));
    } else {
      // A byte comparison is stricter than EXPECT_EQ on doubles, which would let a lost sign of
      // zero pass.
      EXPECT_EQ(std::memcmp(&inline_, &converted, sizeof inline_), 0)
          << inline_ << " " << converted;
    }
  }
}

TEST(ArithmeticPrimitives, FloatingFunctionsWriteGeneralText) {
  // Results carry twelve significant digits, and the exponent form starts at 1E+12 and below
  // 0.0001. The mod of forty nines by 10^20 is really twenty nines, which those digits round to
  // 1E+20. "divisorp 0.1 0.3" is FALSE because the binary values are used; in exact decimals 0.1
  // does divide 0.3. "12abc" counts as 0 here, unlike in round, where its leading 12 is taken.
  ArithExpectAll({
      {"negative 0", "-0"},
      {"negative 2.5", "-2.5"},
      {"abs -3", "3"},
      {"(abs 1 -2)", "2"},
      {"sqrt -1", "NaN"},
      {"sqrt 1e24", "1E+12"},
      {"sqrt 16", "4"},
      {"sqrt 1e22", "100000000000"},
      {"sqrt 0.00000001", "0.0001"},
      {"sqrt 0.0000000001", "1E-05"},
      {"sqrt 15241578753238836750495351562536198787501905199875019052100", "1.23456789012E+29"},
      {"power 2 0.5", "1.41421356237"},
      {"power 0 -1", "+Inf"},
      {"power 0 0", "1"},
      {"power 1 1e300", "1"},
      {"mod 7.5 2", "1.5"},
      {"mod -7 2", "-1"},
      {"mod 1 0", "error: divide by zero"},
      {"mod 1e30 7", "1"},
      {"mod -1e30 7", "-1"},
      {"mod 1e30 0.5", "0"},
      {"mod 9999999999999999999999999999999999999999 100000000000000000000", "1E+20"},
      {"fraction -2.25", "-0.25"},
      {"frac -3", "0"},
      {"fraction 2.75", "0.75"},
      {"divisorp 3 12", "TRUE"},
      {"divp 5 12", "FALSE"},
      {"divisorp 0.1 0.3", "FALSE"},
      {"divisorp 0 5", "error: divide by zero"},
      {"max 3 7", "7"},
      {"min 3 7", "3"},
      {"max -0 0", "0"},
      {"negative \"abc", "-0"},
      {"negative \"12abc", "-0"},
  });
}

TEST(ArithmeticPrimitives, SmallestAndLargestStartFromTheFirstItem) {
  // The answer is a position counted from 1, not the item, and 0 means an empty list. In [3 7 7]
  // the first of two equal items wins, so the comparison has to be strict. The very large and very
  // small items show that the search starts from the first item and not from a preset bound that
  // they could exceed.
  ArithExpectAll({
      {"smallest [3 1 2]", "2"},
      {"largest [3 7 7]", "2"},
      {"smallest []", "0"},
      {"largest []", "0"},
      // Items beyond any starting sentinel are still found.
      {"smallest [1e14]", "1"},
      {"smallest [10000000000000000]", "1"},
      {"largest [-10000000000000000 -20000000000000000]", "1"},
      {"largest [-1e14 -2e14]", "1"},
      {"smallest [5 7 2]", "3"},
      {"smallest 5", "error: EXPECT LIST"},
  });
}

TEST(ArithmeticPrimitives, NumberpLooksAtTheStartOfTheText) {
  // Only the opening characters decide, so "12abc", a lone "-" and "e5" count as numbers, while
  // "e" and "ex" do not because no digit follows the e. An empty word, a list and the boolean that
  // numberp itself returns are not numbers.
  ArithExpectAll({
      {"numberp 12", "TRUE"},
      {"numberp [1 2]", "FALSE"},
      {"numberp \"e", "FALSE"},
      {"numberp \"12abc", "TRUE"},
      {"numberp \"-", "TRUE"},
      {"numberp \"e5", "TRUE"},
      {"numberp \"abc", "FALSE"},
      {"numberp \"ex", "FALSE"},
      {"numberp \"", "FALSE"},
      {"numberp numberp 1", "FALSE"},
  });
}

TEST(TrigonometryPrimitives, DegreesRadiansAndLogarithms) {
  // Degrees are turned into radians in binary, where pi is not exact, so "cos 90" shows
  // 6.12323399574E-17 and not 0, and "tan 90" is large but finite. The tiny error in "cos 60"
  // disappears in the twelve digits. With several inputs sin and sqrt use the last one: (sin 0 90)
  // is 1. arctan uses the first: (arctan 1 0) is 45. Arguments outside a function's domain give
  // NaN or -Inf, not an error.
  ArithExpectAll({
      {"cos 60", "0.5"},
      {"sin 30", "0.5"},
      {"cos 90", "6.12323399574E-17"},
      {"sin 180", "1.22464679915E-16"},
      {"tan 45", "1"},
      {"tan 90", "1.63312393532E+16"},
      {"radtan 1", "1.55740772465"},
      {"arctan 1", "45"},
      {"radarctan 1", "0.785398163397"},
      {"arccos 0.5", "60"},
      {"radarccos 0.5", "1.0471975512"},
      {"arcsin 1", "90"},
      {"radarcsin 1", "1.57079632679"},
      {"arccos 2", "NaN"},
      {"log 1000", "3"},
      {"log 0.001", "-3"},
      {"ln 2.7182818284590452353", "1"},
      {"ln 0", "-Inf"},
      {"ln -1", "NaN"},
      {"sin \"abc", "0"},
      {"sin numberp 1", "0.0174524064373"},
      {"(sin 0 90)", "1"},
      {"(arctan 1 0)", "45"},
      {"radcos pi", "-1"},
      {"radsin 0", "0"},
      // Results that reach the exponent forms.
      {"sqrt 1e30", "1E+15"},
      {"radsin 1e-9", "1E-09"},
      {"(sqrt 4 9)", "3"},
  });
}

// Called where its inputs lie, a float function writes its result into the record of its last
// input only when nothing else holds that input; a shared input keeps its value.
TEST(TrigonometryPrimitives, InPlaceCallsLeaveSharedInputsAlone) {
  struct Case {
    LegacyFunctionPtr function;
    const char* input;
    const char* shown;
  };
  const Case cases[] = {
      {NewStandardFunctionSIN(false, false), "30", "0.5"},
      {NewStandardFunctionCOS(false, true), "0", "1"},
      {NewStandardFunctionSQR(), "2", "1.41421356237"},
      {NewStandardFunctionSQR(), "-1", "NaN"},
      {NewStandardFunctionLOG(1), "1e-20", "-20"},
      {NewStandardFunctionATAN(false), "1", "45"},
      {NewStandardFunctionATAN(true), "-1e300", "-1.57079632679"},
  };
  for (const auto& c : cases) {
    // The cast borrows the object that the table entry owns. Getting null would mean the function
    // no longer offers the in-place call at all.
    auto* inplace = dynamic_cast<InPlaceFunction*>(c.function.get());
    ASSERT_NE(inplace, nullptr) << c.shown;
    // Shared: the input stays as it was and the result is a record of its own.
    const TokenPtr kept = types::NewToken(types::TokenType::NUMBER, c.input);
    // The array holds a second reference to the token in kept, so the function is not the sole
    // holder and has to leave the record alone.
    TokenPtr shared[1] = {kept};
    auto out = inplace->CallInPlace(shared, 1, "f");
    ASSERT_TRUE(out && *out) << c.shown;
    EXPECT_EQ((*out)->Content, c.shown);
    // Equal text is not enough here: the result must be another object, or a later change to it
    // would reach whoever still holds the input.
    EXPECT_NE(out->get(), kept.get());
    EXPECT_EQ(kept->Content, c.input);
    // The numeric reading is checked besides the text, since a token could keep its old text while
    // its stored number was overwritten.
    EXPECT_EQ(types::AsExtended(kept),
              types::AsExtended(types::NewToken(types::TokenType::NUMBER, c.input)));
    // Alone: the same result, in the input's record where the result is a decimal.
    TokenPtr alone[1] = {types::NewToken(types::TokenType::NUMBER, c.input)};
    // A plain pointer remembers the address without becoming a second holder, which would rule out
    // the reuse being tested.
    const types::Token* record = alone[0].get();
    auto again = inplace->CallInPlace(alone, 1, "f");
    ASSERT_TRUE(again && *again) << c.shown;
    EXPECT_EQ((*again)->Content, c.shown);
    EXPECT_TRUE((*again)->FloatVal == (*out)->FloatVal) << c.shown;
    // The thread checker's build never writes a shared record in place.
#if !defined(__SANITIZE_THREAD__)
    if (std::strcmp(c.shown, "NaN") != 0) {
      // The same address shows that no new record was made. NaN is excepted because it is not a
      // decimal, and reuse is promised only for decimal results.
      EXPECT_EQ(again->get(), record) << c.shown;
    }
#else
    (void)record;
#endif
  }
  // Too few or too many inputs fail as the object protocol does.
  auto sine = NewStandardFunctionSIN(false, false);
  auto* inplace = dynamic_cast<InPlaceFunction*>(sine.get());
  // C++ has no arrays of length zero, so there is one null element. The count of 0 in the call is
  // what says that there are no inputs.
  TokenPtr none[1];
  auto refused = inplace->CallInPlace(none, 0, "sin");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "not enough inputs to sin");
  TokenPtr two[2] = {types::NewToken(types::TokenType::NUMBER, "1"),
                     types::NewToken(types::TokenType::NUMBER, "2")};
  // With two inputs the in-place call refuses, although "(sin 0 90)" run through the driver gives
  // a value.
  refused = inplace->CallInPlace(two, 2, "sin");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "too many inputs to sin");
}

// remainder and power called where their inputs lie give what the call with a list gives; a
// result takes the record of an operand only when nothing else holds that operand.
TEST(ArithmeticPrimitives, InPlaceOperandsLeaveSharedInputsAlone) {
  struct Case {
    // The factory is stored rather than an object, so every case starts with a freshly made
    // function.
    LegacyFunctionPtr (*make)();
    const char* name;
    std::vector<const char*> inputs;
    const char* shown;
    bool intoOperand;  // the result is written into an operand's record
  };
  const auto rem = &NewStandardFunctionREMAINDER;
  const auto pow = &NewStandardFunctionPOWER;
  // Reuse is expected where the result is an ordinary 64-bit whole number or a finite float. -130
  // rem 7 is -4, since 18 times 7 is 126. The smallest 64-bit integer with divisor -1 gives 0 but
  // in a record of its own, as do 1e30 and the exact whole powers. Errors and NaN reuse nothing.
  const Case cases[] = {
      {rem, "remainder", {"7", "2"}, "1", true},
      {rem, "remainder", {"-7", "2"}, "-1", true},
      {rem, "remainder", {"-7.5", "2"}, "0", true},
      {rem, "remainder", {"12", "4"}, "0", true},
      {rem, "remainder", {"-130", "7"}, "-4", true},
      {rem, "remainder", {"7", "-1"}, "0", true},
      {rem, "remainder", {"7", "0"}, "error: division by zero", false},
      {rem, "remainder", {"-9223372036854775808", "-1"}, "0", false},
      {rem, "remainder", {"1e30", "7"}, "1", false},
      {rem, "remainder", {"5", "0.5"}, "error: division by zero", false},
      {rem, "remainder", {"1e30", "0"}, "error: division by zero", false},
      {rem, "remainder", {"7"}, "error: not enough inputs to remainder", false},
      {rem, "remainder", {"100", "7", "3"}, "error: too many inputs to remainder", false},
      {pow, "power", {"2", "0.5"}, "1.41421356237", true},
      {pow, "power", {"0.9999", "3"}, "0.999700029999", true},
      {pow, "power", {"2", "-2"}, "0.25", true},
      {pow, "power", {"-8", "0.5"}, "NaN", false},
      // Whole powers of whole numbers are exact, in records of their own.
      {pow, "power", {"2", "64"}, "18446744073709551616", false},
      // Inputs past the second are not read.
      {pow, "power", {"2", "3", "4"}, "8", false},
      {pow, "power", {"2"}, "error: not enough inputs to power", false},
  };
  // Three outcomes are kept apart: an error, a success without a token, and a token's text.
  // Without the middle one a null result would be dereferenced.
  const auto shownOf = [](const Result<TokenPtr>& r) -> std::string {
    if (!r) return "error: " + r.error().Message;
    return *r ? std::string((*r)->Content) : "none";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.inputs.front());
    auto function = c.make();
    auto* inplace = dynamic_cast<InPlaceFunction*>(function.get());
    ASSERT_NE(inplace, nullptr);
    std::vector<TokenPtr> kept, shared, alone;
    for (const char* text : c.inputs) {
      kept.push_back(types::NewToken(types::TokenType::NUMBER, text));
      alone.push_back(types::NewToken(types::TokenType::NUMBER, text));
    }
    // Copying the vector gives each token a second holder, whereas the tokens in alone are made
    // separately and have just one.
    shared = kept;
    const auto out = inplace->CallInPlace(shared.data(), shared.size(), c.name);
    EXPECT_EQ(shownOf(out), c.shown);
    // This runs after failed calls as well: a call that ends in an error must not have changed its
    // inputs on the way.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->Content, c.inputs[i]);
    // Only a successful call has a result whose address can be compared.
    if (out) {
      for (const auto& input : kept) EXPECT_NE(out->get(), input.get());
    }
    std::vector<const types::Token*> records;
    // The addresses are taken as raw pointers before the call. Copies of the TokenPtr would add
    // holders and stop the function from writing in place.
    for (const auto& input : alone) records.push_back(input.get());
    const auto again = inplace->CallInPlace(alone.data(), alone.size(), c.name);
    EXPECT_EQ(shownOf(again), c.shown);
    // The thread checker's build never writes a record in place (see SoleHolder).
#if !defined(__SANITIZE_THREAD__)
    if (c.intoOperand) {
      // A hard stop, because the next line dereferences the result.
      ASSERT_TRUE(again);
      // Either operand's record will do; the test does not settle which one. The cases marked for
      // reuse have two inputs each, so records[1] exists.
      EXPECT_TRUE(again->get() == records[0] || again->get() == records[1]);
    }
#endif
  }
}

// mod, fraction, divisorp, max, min and tan called where their inputs lie give what the call
// with a list gives, read only the inputs they take and leave shared inputs as they were.
TEST(ArithmeticPrimitives, NumberReportersCalledInPlaceMatchTheirListCalls) {
  struct Case {
    const char* name;
    // The number of inputs the function takes. given may be shorter, to provoke the error, or
    // longer, to show that the surplus is ignored.
    int64_t inputs;
    ArithWork work;
    std::vector<const char*> given;
    const char* shown;
  };
  // max and min share one work function, and so do tan and radtan. As the object is built without
  // a name, the name passed with the call is what tells them apart, and a wrong name would give
  // the other's result. "mod 7 3 99" gives 1, which is 7 mod 3 with the 99 unread.
  const Case cases[] = {
      {"mod", 2, ArithModOf, {"7.5", "2"}, "1.5"},
      {"mod", 2, ArithModOf, {"-7", "2"}, "-1"},
      {"mod", 2, ArithModOf, {"1", "0"}, "error: divide by zero"},
      {"mod", 2, ArithModOf, {"1e30", "7"}, "1"},
      {"mod", 2, ArithModOf, {"7", "3", "99"}, "1"},
      {"mod", 2, ArithModOf, {"7"}, "error: not enough inputs to mod"},
      {"fraction", 1, ArithFractionOf, {"-2.25"}, "-0.25"},
      {"fraction", 1, ArithFractionOf, {"1e400"}, "0"},
      {"divisorp", 2, ArithDivisorpOf, {"3", "12"}, "TRUE"},
      {"divisorp", 2, ArithDivisorpOf, {"10", "12345678901234567890120"}, "TRUE"},
      {"divisorp", 2, ArithDivisorpOf, {"0", "5"}, "error: divide by zero"},
      {"max", 2, ArithMaxMinOf, {"3", "7"}, "7"},
      {"min", 2, ArithMaxMinOf, {"3", "7"}, "3"},
      {"max", 2, ArithMaxMinOf, {"-0", "0"}, "0"},
      {"tan", 1, ArithTanOf, {"45"}, "1"},
      {"radtan", 1, ArithTanOf, {"1"}, "1.55740772465"},
  };
  const auto shownOf = [](const Result<TokenPtr>& r) -> std::string {
    if (!r) return "error: " + r.error().Message;
    return *r ? std::string((*r)->Content) : "none";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.given.front());
    auto function = ArithInPlaceFunction(c.inputs, c.work);
    // One object has to offer both ways of being called, so both interfaces are looked up on it
    // and then used in turn.
    auto* inplace = dynamic_cast<InPlaceFunction*>(function.get());
    auto* direct = dynamic_cast<DirectFunction*>(function.get());
    ASSERT_NE(inplace, nullptr);
    ASSERT_NE(direct, nullptr);
    std::vector<TokenPtr> kept, shared;
    TokenList list;
    for (const char* text : c.given) {
      kept.push_back(types::NewToken(types::TokenType::NUMBER, text));
      // The list shares its tokens with kept, so the in-place call below finds further holders and
      // must not write into them.
      list.Content.push_back(kept.back());
    }
    shared = kept;
    EXPECT_EQ(shownOf(inplace->CallInPlace(shared.data(), shared.size(), c.name)), c.shown);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->Content, c.given[i]);
    ArithDriver d;
    // The list call takes a driver, which the in-place call does not need. Both must show the same
    // text, or the same error.
    EXPECT_EQ(shownOf(direct->CallDirect(*d.t.d, nullptr, list, c.name)), c.shown);
    // Addresses are compared, so the call may neither remove the list's tokens nor swap them for
    // equal copies.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(list.Content[i].get(), kept[i].get());
  }
}

TEST(FormattingPrimitives, FormFitsWidthAndPlaces) {
  // The width wins over the places: 3.14 needs four characters, so at width 3 one place is given
  // up, and at width 2 only a padded " 3" is left. The whole part is never cut, so 1234.5 at width
  // 3 shows 1234. A word as width counts as 0, which leaves no room for places either. Inputs
  // after the third are ignored.
  ArithExpectAll({
      {"form 3.14159 6 2", "  3.14"},
      {"form 3.14159 10 2", "      3.14"},
      {"form 3.14159 3 2", "3.1"},
      {"form 3.14159 2 2", " 3"},
      {"form 12 6 2", " 12.00"},
      {"form 1234.5 3 1", "1234"},
      {"form 1e20 8 2", "100000000000000000000"},
      {"form 2.5 5 0", "    2"},
      {"form -3.14159 8 3", "  -3.142"},
      {"form 3.14159 \"abc 2", "3"},
      {"(form 3.14159 6 2 99)", "  3.14"},
  });
}

TEST(FormattingPrimitives, FormClampsUserSizes) {
  ArithDriver d;
  // Width and places are arguments of a fixed pattern, clamped, never a pattern of their own.
  const std::string wide = d.Show("form 1 1000000000 2");
  // The requested width of a billion is cut to 1024, and the text is padded to exactly that size.
  EXPECT_EQ(wide.size(), 1024u);
  // The end of the text shows that clamping the width leaves the two places alone.
  EXPECT_EQ(wide.substr(wide.size() - 4), "1.00");
  // With width 0 there is no room for a fraction, so even a billion places yield a bare 1.
  const std::string places = d.Show("form 1 0 1000000000");
  EXPECT_EQ(places, "1");
  // Negative places act as none. 2.5 is then a tie and goes to the even digit, giving 2, padded to
  // six characters.
  const std::string negative = d.Show("form 2.5 6 -3");
  EXPECT_EQ(negative, "     2");
  // A negative width behaves like 0 and does not turn into left alignment, as it would for a
  // printf star argument.
  EXPECT_EQ(d.Show("form 1 -1000000000 2"), "1");
}

TEST(FormattingPrimitives, Constants) {
  // pi and e show more digits than the twelve of a computed float, because their text is stored as
  // a constant and not formatted from a double.
  ArithExpectAll({
      {"black", "0"},
      {"white", "15"},
      {"grey", "5"},
      {"gray", "5"},
      {"lightgrey", "10"},
      {"pi", "3.141592653589793"},
      {"e", "2.7182818284590452353"},
  });
}

TEST(RandomPrimitives, RangesOfDraws) {
  ArithDriver d;
  // The draws are random, so each property is tried fifty times and only ranges are checked, never
  // particular values.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(d.Show("random 1"), "0");
    // A bound of 0 asks for a fraction from 0 up to but not including 1. If the line shows an
    // error instead, stod throws and the test fails there.
    const double f = std::stod(d.Show("random 0"));
    EXPECT_GE(f, 0);
    EXPECT_LT(f, 1);
    // A negative bound mirrors the range: -10 draws from -9 to 0, with the bound itself left out,
    // as 10 is for a positive one.
    const int64_t n = std::stoll(d.Show("random -10"));
    EXPECT_GE(n, -9);
    EXPECT_LE(n, 0);
    const int64_t r = std::stoll(d.Show("rd 6"));
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 5);
    const std::string b = d.Show("randbool");
    EXPECT_TRUE(b == "TRUE" || b == "FALSE") << b;
    const std::string p = d.Show("pick [a b c]");
    EXPECT_TRUE(p == "a" || p == "b" || p == "c") << p;
  }
  // A bound past the 64-bit range draws whole numbers below it, from the whole range.
  bool beyond = false;
  for (int i = 0; i < 20; ++i) {
    const std::string drawn = d.Show("random 1e20");
    ASSERT_FALSE(drawn.empty());
    // Only digits may appear, so a sign, a decimal point or an exponent form would be caught.
    EXPECT_EQ(drawn.find_first_not_of("0123456789"), std::string::npos) << drawn;
    // Whole numbers below 1e20 have at most twenty digits.
    EXPECT_LE(drawn.size(), 20u) << drawn;
    // Among strings of nineteen digits the order of the text is the order of the numbers, so no
    // conversion is needed, which the largest values would overflow. Twenty digits are past the
    // 64-bit limit in any case.
    beyond |= drawn.size() == 20 || (drawn.size() == 19 && drawn > "9223372036854775807");
    // The largest 64-bit integer is what a clamped bound or draw would tend to show.
    EXPECT_NE(drawn, "9223372036854775807");
  }
  // One draw above the limit is enough. About nine in a hundred even draws below 1e20 fall under
  // it, so twenty misses in a row would not be chance.
  EXPECT_TRUE(beyond);
  const std::string negative = d.Show("random -1e20");
  EXPECT_TRUE(negative == "0" || negative.starts_with("-")) << negative;
  // Picking from an empty list or an empty word prints an empty line instead of failing.
  EXPECT_EQ(d.Show("pick []"), "");
  EXPECT_EQ(d.Show("pick \""), "");
  EXPECT_EQ(d.Show("pk \"a"), "a");
  EXPECT_EQ(d.Show("pick [[x y]]"), "x y");
}

TEST(RandomPrimitives, RerandomReplaysTheSequence) {
  ArithDriver d;
  // Twenty draws are joined into one string, so a single comparison covers their values and their
  // order.
  auto draw = [&] {
    std::string all;
    for (int i = 0; i < 20; ++i) all += d.Show("random 1000000") + " ";
    return all;
  };
  // The C++ function resets the generator, so the sequence recorded next starts at the beginning
  // of a known seed. The rerandom command used below returns to that beginning.
  Rerandom();
  const std::string first = draw();
  // One more draw, of another kind, moves the generator on. The replay must start from the
  // beginning regardless of what was drawn since.
  d.Show("randomboolean");
  ASSERT_EQ(d.t->RunCommandLines({"rerandom"}).has_value(), true);
  EXPECT_EQ(draw(), first);
  // Replaying a second time shows that a replay does not use up or replace the remembered seed.
  ASSERT_TRUE(d.t->RunCommandLines({"rerandom"}));
  EXPECT_EQ(draw(), first);
  // A reset takes a new seed, so a different sequence follows.
  Rerandom();
  ASSERT_TRUE(d.t->RunCommandLines({"rerandom"}));
  // Twenty draws out of a million agreeing under two different seeds is too unlikely to make this
  // check unsteady.
  EXPECT_NE(draw(), first);
}

TEST(RangePrimitives, RangeAndSequence) {
  // For range the third number is a stride whose sign is ignored: [1 10 -3] climbs and [10 1 2]
  // descends, the direction coming from the ends. A stride of 0, or a word in its place, gives an
  // empty list. For sequence it counts the gaps, so [0 1 4] gives five numbers 0.25 apart. Equal
  // ends give one item with no count or a count of 0, but nothing for [3 3 4].
  ArithExpectAll({
      {"range [1 5]", "1 2 3 4 5"},
      {"range [5 1]", "5 4 3 2 1"},
      {"range [1 10 3]", "1 4 7 10"},
      {"range [1 10 -3]", "1 4 7 10"},
      {"range [10 1 2]", "10 8 6 4 2"},
      {"range [3 3]", "3"},
      {"range [1 5 0]", ""},
      {"range [0 1 0.1]", "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"},
      {"range [0 2 x]", ""},
      {"range [1 2 3 4]", "error: expect [start end <step>]"},
      {"range [1]", "error: expect [start end <step>]"},
      {"sequence [0 1 4]", "0 0.25 0.5 0.75 1"},
      {"sequence [0 1 3]", "0 0.333333333333 0.666666666667 1"},
      {"sequence [0 1]", "0 1"},
      {"sequence [3 3 4]", ""},
      {"sequence [3 3]", "3"},
      {"sequence [3 3 0]", "3"},
      {"sequence [0 1 0]", "0"},
      {"sequence [1 2 3 4]", "error: expect [start end <steps>]"},
  });
}

TEST(RangePrimitives, SizesAreCapped) {
  // The limit has to be checked before the list is built: 0 to 1 by 1e-10 would be ten thousand
  // million items, and 1e300 does not even fit an integer count. In the last case the ends are
  // only 100 apart, but doubles near 1e16 are spaced by 2, so adding 1 rounds back to the same
  // value. An estimate from the ends would allow it, so the walk itself needs the limit too.
  ArithExpectAll({
      {"range [0 1e12]", "error: a range may hold at most 10000000 items"},
      {"range [0 1 0.0000000001]", "error: a range may hold at most 10000000 items"},
      {"sequence [0 1 1e9]", "error: a range may hold at most 10000000 items"},
      {"range [0 1e300]", "error: a range may hold at most 10000000 items"},
      // A step below the spacing of doubles never moves; the walk still ends.
      {"range [1e16 1.00000000000001e16 1]", "error: a range may hold at most 10000000 items"},
  });
}

}  // namespace
}  // namespace gq::logo
