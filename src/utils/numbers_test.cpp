/*
 * Pins down the number readers and formatters with tables of inputs and expected results, one test
 * for each function or special range. Many rows sit on a boundary where a function changes
 * notation, base or outcome, so a changed threshold shows up as one failing row. The failure
 * message carries the input. Expected values of type double are compared exactly, since the chosen
 * results are exact.
 */
#include "utils/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace gq::utils {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(FlattenASCII, KeepsLowestSevenBitsOfEachCodePoint) {
  // The NUL result is built by count, because a literal "\0" would convert to an empty string. The
  // literal with the stray byte is split in two, since the hex escape would otherwise take the "b"
  // as a further digit.
  const TextCase cases[] = {
      {"hello", "hello"},
      {"caf\xC3\xA9", "cafi"},                     // U+00E9 -> 0x69
      {"\xE2\x80\x99", "\x19"},                    // U+2019 -> 0x19
      {"\xF0\x9F\x98\x80", std::string(1, '\0')},  // U+1F600 -> 0x00
      {"a\xFF"
       "b",
       "a}b"},  // a stray byte reads as U+FFFD -> 0x7D
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FlattenASCII(c.input), c.expected) << c.input;
}

TEST(NumberPart, KeepsTheNumberLikeFront) {
  // The front is kept even where it is no valid number, as in "1-2" and "ee". Clearing applies to
  // exactly one "e" or "E".
  const TextCase cases[] = {
      {" 12 34x", "1234"},
      {"e", ""},
      {"E", ""},
      {"-1.5e3kg", "-1.5e3"},
      {"1-2", "1-2"},
      {"abc", ""},
      {"", ""},
      {"+.5E-2;", "+.5E-2"},
      {"ee", "ee"},
      {"12\xC3\xA9", "12"},  // the walk stops at a non-ASCII code point
  };
  for (const auto& c : cases) EXPECT_EQ(NumberPart(c.input), c.expected) << c.input;
}

TEST(StrToFloat64, ParsesTheNumberPartOrGivesZero) {
  struct Case {
    std::string input;
    double expected;
  };
  // Characters that end the number part do no harm, but a kept part that is malformed gives 0:
  // "12abc" is cut to "12", while "1.2.3" is kept whole and then fails to parse. Spaces vanish
  // even inside, so " 3 .5" reads as 3.5.
  const Case cases[] = {
      {"12abc", 12}, {"1.2.3", 0}, {" 3 .5", 3.5}, {"-1.5e3kg", -1500}, {"+7", 7}, {"+-7", 0},
      {"e", 0},      {"1e", 0},    {"", 0},        {".5", 0.5},         {"5.", 5}, {"1-2", 0},
      {"x12", 0},    {"1E2", 100}, {"--1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToFloat64(c.input), c.expected) << c.input;
}

// These exponents lie outside the range of a double, so from_chars gives no value and the results
// come from the strtod fallback.
TEST(StrToFloat64, SaturatesOutOfRangeExponents) {
  EXPECT_EQ(StrToFloat64("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(StrToFloat64("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(StrToFloat64("1e-999"), 0.0);
}

TEST(ParseFloat, AcceptsOnlyOneWholeNumber) {
  EXPECT_EQ(ParseFloat("2.5"), 2.5);
  EXPECT_EQ(ParseFloat("+2.5e1"), 25);
  // "+" is left empty once its sign is removed, and "1..2" fails because parsing ends at the
  // second point with text left over.
  for (const char* bad : {"", "+", "-", "2.5x", " 2", "++2", "+-2", "1..2"}) {
    EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
  }
}

TEST(ParseDecimalOrHex, ReadsWholeNumbersThatFitTheType) {
  struct Case {
    const char* text;
    std::optional<int64_t> wide;
    std::optional<int> narrow;
    std::optional<uint16_t> unsignedShort;
  };
  // Each text is read into three types, so a row shows where narrowing starts to refuse it.
  // "-2147483648" is the lowest int and must fit, "2147483648" must not, and "-0" is accepted even
  // by the unsigned type. The row of twenty nines passes 64 bits and fails before any narrowing.
  const Case cases[] = {
      {"0", 0, 0, 0},
      {"42", 42, 42, 42},
      {"+42", 42, 42, 42},
      {"-42", -42, -42, std::nullopt},
      {"-0", 0, 0, 0},
      {"0x1F", 31, 31, 31},
      {"0XfF", 255, 255, 255},
      {"-0x10", -16, -16, std::nullopt},
      {"65536", 65536, 65536, std::nullopt},
      {"2147483648", 2147483648, std::nullopt, std::nullopt},
      {"-2147483648", -2147483648LL, std::numeric_limits<int>::min(), std::nullopt},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), std::nullopt, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"12a", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt, std::nullopt},
      {"1.5", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimalOrHex<int64_t>(c.text), c.wide) << c.text;
    EXPECT_EQ(ParseDecimalOrHex<int>(c.text), c.narrow) << c.text;
    EXPECT_EQ(ParseDecimalOrHex<uint16_t>(c.text), c.unsignedShort) << c.text;
  }
  // The largest 64-bit value fits none of the three column types, so it is checked apart.
  EXPECT_EQ(ParseDecimalOrHex<uint64_t>("0xFFFFFFFFFFFFFFFF"),
            std::numeric_limits<uint64_t>::max());
}

TEST(TextAsInt32, ReadsTheWholeTextInItsPrefixBaseOrGivesZero) {
  struct Case {
    std::string input;
    int64_t expected;
  };
  // Both "0x1F" and "037" are 31, by base 16 and base 8. "08" fails on a digit that is not octal,
  // and a line end or a space spoils the whole text. The 20-digit hexadecimal row is wider than 64
  // bits and still has to give the upper limit, not a wrapped value.
  const Case cases[] = {
      {"0x1F", 31},
      {"0X1f", 31},
      {"037", 31},
      {"-0x10", -16},
      {"+12", 12},
      {"0", 0},
      {"12\n", 0},
      {" 12", 0},
      {"", 0},
      {"0x", 0},
      {"08", 0},
      {"abc", 0},
      {"-", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483648LL},
      {"0xFFFFFFFFFFFFFFFFFFFF", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
  };
  for (const auto& c : cases) EXPECT_EQ(TextAsInt32(c.input), c.expected) << c.input;
}

TEST(StrToFloatStrApple, FormatsLikeRetroBasicValues) {
  // The rows cover the three ranges and their edges: 0.01 is still plain while 0.001 takes an
  // exponent, and 100000000 itself goes through SignificantDigits while 100000001 takes the
  // general format. Both print without an exponent.
  const TextCase cases[] = {
      {"0", "0"},
      {"not a number", "0"},
      {"0.001", "1e-03"},
      {"0.000025", "2.5e-05"},
      {"-0.000025", "-2.5e-05"},
      {"123456789012", "1.23456789e+11"},
      {"150000000", "150000000"},
      {"1000000000", "1e+09"},
      {"-1000000000", "-1e+09"},
      {"999999999.6", "1e+09"},  // rounding to 9 digits carries into the exponent form
      {"100000000", "100000000"},
      {"100000001", "100000001"},
      {"3.14159265358979", "3.14159265"},
      {"0.5", ".5"},
      {"-0.25", "-.25"},
      {"0.01", ".01"},
      {"12.5", "12.5"},
      {"2", "2"},
      {"99999999.99", "100000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToFloatStrApple(c.input), c.expected) << c.input;
}

TEST(SignificantDigits, CutsToTheSignificantDigits) {
  struct Case {
    double f;
    int digits;
    std::string expected;
  };
  // For 123456.789 with 3 digits the integer part alone uses up the limit, so no decimals are
  // printed and the value rounds to 123457. For -7.5 with 1 digit the tie goes to the even 8.
  const Case cases[] = {
      {3.14159265358979, 9, "3.14159265"},
      {0.5, 9, ".5"},
      {-0.25, 9, "-.25"},
      {12.5, 9, "12.5"},
      {2, 9, "2"},
      {100000000, 9, "100000000"},
      {99999999.99, 9, "100000000"},
      {123456.789, 3, "123457"},        // integer digits past the limit still hold places
      {1.25, 2, "1.2"},                 // an exact tie rounds to even
      {1.35, 2, "1.4"},                 // the binary value lies just above 1.35
      {0.0123456789, 9, ".012345679"},  // zeros after the point count as significant
      {-7.5, 1, "-8"},
      {0, 9, "0"},
      {10, 9, "10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SignificantDigits(c.f, c.digits), c.expected) << c.f << " / " << c.digits;
  }
}

TEST(StrToFloatStrAppleLogo, FormatsLogoNumbers) {
  // The double nearest to 0.0000005 lies slightly below it, so -0.0000005 passes the magnitude
  // test and then rounds to a negative zero, which must print as "0". "1e21" is not all digits and
  // goes through a double, which holds that value exactly. 9007199254740993 is 2^53 + 1, the first
  // whole number a double cannot hold.
  const TextCase cases[] = {
      {"2", "2"},
      {"0.1", "0.1"},
      {"-2.5", "-2.5"},
      {"3.14159265", "3.141593"},
      {"0.0000004", "0"},
      {"-0.0000004", "0"},
      {"-0.0000005", "0"},
      {"-0.00000049999", "0"},
      {"0.0000006", "0.000001"},
      {"-0.0000006", "-0.000001"},
      {"0.0000006", "0.000001"},
      {"100", "100"},
      {"-100", "-100"},
      {"1e21", "1" + std::string(21, '0')},
      {"10.5000001", "10.5"},
      {"junk", "0"},
      {"0", "0"},
      {"0.9999999", "1"},
      // Whole numbers keep every digit, past what a double holds.
      {"9007199254740993", "9007199254740993"},
      {"-12345678901234567890", "-12345678901234567890"},
      {"007", "7"},
      {"-0", "0"},
      {"-000", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToFloatStrAppleLogo(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace gq::utils
