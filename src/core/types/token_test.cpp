/*
 * Pins down how tokens are made, converted, copied, reused and searched. Conversion tests compare
 * tokens built field by field with tokens from NewToken, NewNumberToken and Copy, so a numeric
 * value kept at creation must agree with one worked out from the fields. Other tests watch record
 * addresses to see when a number result may overwrite an operand's record and when it needs a new
 * one. The thread tests pass or share tokens between threads and tell most under a sanitizer. The
 * last groups cover character counts of long words and the truth of conditions.
 */
#include "core/types/token.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/types/testing/token_test_support.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"
#include "utils/numbers.h"

namespace gq::types {
namespace {

using decimal::Decimal;
using testsupport::CaseFold;
using testsupport::ListOf;
using testsupport::Word;

// Dereferences the parse result without a test, so the text must be a literal that parses.
Decimal Dec(const char* text) { return *Decimal::Parse(text); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();

// One conversion case: a token built field by field (kind, text and FloatVal as given, so that the
// conversions are seen apart from NewToken's normalisation) and every conversion's expected result.
struct ConversionCase {
  // A case may hold a text and a value that disagree, such as 7 with -2.5, which shows which of
  // the two a conversion reads.
  TokenType kind;
  std::string text;
  const char* value;  // FloatVal
  int64_t integer;
  double floating;
  double extended;
  double numeric;
  double numeric64;
  bool boolean;
  std::string string;
};

// GoogleTest calls this to print a parameter, so a failing case shows its kind and text instead of
// raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << String(c.kind) << " \"" << c.text << "\"";
}

class TokenConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TokenConversion, FollowsTheKind) {
  const ConversionCase& c = GetParam();
  // Plain field writes keep BOOLEAN text such as "yes" as it stands; NewToken would turn it into
  // "TRUE".
  auto token = std::make_shared<Token>();
  token->Type = c.kind;
  token->Content = c.text;
  token->FloatVal = Dec(c.value);
  std::string before = DebugString(token);

  EXPECT_EQ(token->AsInteger(), c.integer);
  EXPECT_EQ(token->AsFloat(), c.floating);
  EXPECT_EQ(token->AsExtended(), c.extended);
  EXPECT_EQ(token->AsNumeric(), c.numeric);
  EXPECT_EQ(token->AsNumeric64(), c.numeric64);
  EXPECT_EQ(token->AsBool(), c.boolean);
  EXPECT_EQ(token->AsString(), c.string);
  EXPECT_EQ(token->AsDecimal(), Dec(c.value));
  EXPECT_EQ(AsInteger(token), c.integer);
  EXPECT_EQ(AsString(token), c.string);
  // Reading never writes into the token.
  EXPECT_EQ(DebugString(token), before);
}

using T = TokenType;
// The cases show which field a kind reads. INTEGER "7" with FloatVal -2.5 gives 7 from its text,
// but -3 from AsNumeric, which rounds the stored value down. WORD "12.9abc" gives 12 from its
// numeric part, but 0 from AsExtended, which does not accept the trailing letters. STRING "3.5"
// gives 1 from AsInteger and AsFloat, as the other non-empty strings here do, yet 3.5 from
// AsExtended. WORD "-0.5" gives the integer -1, because the whole part rounds down and not towards
// zero.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TokenConversion,
    ::testing::Values(
        // kind, text, FloatVal, integer, float, extended, numeric, numeric64, bool, string
        ConversionCase{T::BOOLEAN, "TRUE", "0", 1, 1, 1, 1, 1, true, "true"},
        ConversionCase{T::BOOLEAN, "FALSE", "0", 0, 0, 0, 0, 0, false, "false"},
        ConversionCase{T::BOOLEAN, "True", "0", 1, 1, 1, 1, 1, true, "true"},
        ConversionCase{T::BOOLEAN, "tRuE", "0", 1, 1, 1, 1, 1, true, "true"},
        ConversionCase{T::BOOLEAN, "TRUS", "0", 0, 0, 0, 0, 0, false, "false"},
        ConversionCase{T::BOOLEAN, "yes", "0", 0, 0, 0, 1, 1, false, "false"},
        ConversionCase{T::BOOLEAN, "2", "0", 0, 0, 0, 1, 1, false, "false"},
        ConversionCase{T::STRING, "3.5", "0", 1, 1, 3.5, 3.5, 3, true, "\"3.5\""},
        ConversionCase{T::STRING, "0", "0", 1, 1, 0, 0, 0, false, "\"0\""},
        ConversionCase{T::STRING, "abc", "0", 1, 1, 0, 0, 0, false, "\"abc\""},
        ConversionCase{T::STRING, "", "0", 0, 0, 0, 0, 0, false, "\"\""},
        ConversionCase{T::INTEGER, "12.9abc", "0", 12, 12.9, 0, 0, 0, false, "12.9abc"},
        ConversionCase{T::INTEGER, "7", "-2.5", 7, 7, 7, -3, -3, true, "7"},
        ConversionCase{T::NUMBER, "1e3", "1000", 1000, 1000, 1000, 1000, 1000, true, "1e3"},
        ConversionCase{T::NUMBER, "-2.5", "-2.5", -3, -2.5, -2.5, -2.5, -2.5, true, "-2.5"},
        ConversionCase{T::NUMBER, "0.0", "0", 0, 0, 0, 0, 0, false, "0.0"},
        ConversionCase{T::WORD, "12.9abc", "0", 12, 12.9, 0, 12, 0, false, "12.9abc"},
        ConversionCase{T::WORD, "-0.5", "0", -1, -0.5, -0.5, -1, 0, true, "-0.5"},
        ConversionCase{T::WORD, "", "0", 0, 0, 0, 0, 0, false, ""},
        // The numeric part skips spaces; the exact parse takes the whole text or nothing.
        ConversionCase{T::WORD, " 4 2x", "0", 42, 42, 0, 42, 0, false, " 4 2x"},
        // U+00B5 flattens to the digit 5.
        ConversionCase{T::WORD,
                       "\xC2\xB5"
                       "1",
                       "0", 51, 51, 0, 51, 0, false,
                       "\xC2\xB5"
                       "1"},
        // Beyond the float range: the integer saturates instead of wrapping.
        ConversionCase{T::WORD, "1e999", "0", kMaxInt, kInf, kInf, kInf, 0, true, "1e999"},
        ConversionCase{T::WORD, "-1e999", "0", std::numeric_limits<int64_t>::min(), -kInf, -kInf,
                       -kInf, 0, true, "-1e999"},
        ConversionCase{T::IDENTIFIER, "True", "0", 0, 0, 0, 0, 0, true, "True"},
        ConversionCase{T::IDENTIFIER, "5", "0", 5, 5, 5, 0, 0, false, "5"},
        ConversionCase{T::KEYWORD, "true", "0", 0, 0, 0, 0, 0, false, "true"},
        ConversionCase{T::VARIABLE, "2.5", "0", 2, 2.5, 2.5, 0, 0, true, "2.5"}));

// Tokens made by NewToken, NewNumberToken and Copy hold their numeric value; every conversion must
// give what the same token built field by field computes from its text.
TEST(Token, MadeTokensConvertLikeTokensBuiltByHand) {
  // The same texts go through three kinds, so a kind also meets text that is not in its own form,
  // such as "yes" for an INTEGER. 9007199254740993 is 2 to the power 53 plus 1, the first positive
  // whole number a double cannot hold, so an exact value and a float kept beside it differ there.
  const char* texts[] = {"42",
                         "-7",
                         "3.25",
                         "-0.5",
                         ".5",
                         "5.",
                         "+3",
                         "1e3",
                         "2.5E-2",
                         "12.9abc",
                         "",
                         "abc",
                         " 4 2",
                         "9007199254740993",
                         "123456789012345678901234.5",
                         "1e999",
                         "0.1",
                         "TRUE",
                         "yes",
                         "0",
                         "-0",
                         "007",
                         "-",
                         "1-2",
                         "123456789012345678",
                         "-999999999999999999",
                         "1234567890123456789"};
  for (TokenType kind : {T::INTEGER, T::NUMBER, T::BOOLEAN}) {
    for (const char* text : texts) {
      TokenPtr made = NewToken(kind, text);
      TokenPtr copied = Copy(made);
      // Only these three fields are taken over, so what the hand-built token answers cannot come
      // from a number kept when the other one was made.
      auto hand = std::make_shared<Token>();
      hand->Type = made->Type;
      hand->Content = made->Content;
      hand->FloatVal = made->FloatVal;
      for (const TokenPtr& token : {made, copied}) {
        SCOPED_TRACE(String(kind) + " \"" + text + "\"");
        EXPECT_EQ(token->AsInteger(), hand->AsInteger());
        EXPECT_EQ(token->AsFloat(), hand->AsFloat());
        EXPECT_EQ(token->AsExtended(), hand->AsExtended());
        EXPECT_EQ(token->AsNumeric(), hand->AsNumeric());
        EXPECT_EQ(token->AsNumeric64(), hand->AsNumeric64());
        EXPECT_EQ(token->AsBool(), hand->AsBool());
      }
    }
  }
  // The same for number results written from their value, the empty text of a value too long to
  // write (and the "0" its copy gets) included.
  for (const char* value :
       {"2.5", "-0.001", "0", "9007199254740993", "-18446744073709551616.125",
        "0.454648713412779197253344", "123456789012345678901234567890123456789012.5", "1e100001",
        "-3e-100001", "1e30", "-4e-41"}) {
    // Some values need more room than a machine integer gives: 18446744073709551616 is 2 to the
    // power 64, so with its fraction .125 it does not fit a 64-bit coefficient.
    for (TokenType kind : {T::INTEGER, T::NUMBER}) {
      TokenPtr made = NewNumberToken(kind, Dec(value));
      for (const TokenPtr& token : {made, Copy(made)}) {
        SCOPED_TRACE(String(kind) + " " + value + " \"" + token->Content + "\"");
        auto hand = std::make_shared<Token>();
        hand->Type = token->Type;
        hand->Content = token->Content;
        hand->FloatVal = token->FloatVal;
        EXPECT_EQ(token->AsExtended(), hand->AsExtended());
        EXPECT_EQ(token->AsBool(), hand->AsBool());
      }
    }
  }
}

// Whole-number text takes a shorter way to its value than other text; both give the parse.
TEST(Token, WholeNumberTextGivesItsParsedValue) {
  // The texts lie on both sides of the int64_t range: 1234567890123456789 still fits, while
  // -9223372036854775809 is one below the smallest value and must not wrap. Text that does not
  // parse is still kept as written, with FloatVal at zero.
  for (const char* text :
       {"0", "-0", "007", "42", "-7", "123456789012345678", "-999999999999999999",
        "1234567890123456789", "-9223372036854775809", "-", "1-2", "4.0"}) {
    for (TokenType kind : {T::INTEGER, T::NUMBER}) {
      SCOPED_TRACE(String(kind) + " \"" + text + "\"");
      TokenPtr token = NewToken(kind, text);
      auto parsed = Decimal::Parse(text);
      EXPECT_EQ(token->Content, text);
      EXPECT_EQ(token->FloatVal, parsed ? *parsed : Decimal());
      if (parsed) EXPECT_EQ(token->AsFloat(), parsed->ToDouble());
    }
  }
}

// Number text with a fraction or an exponent, as the float functions write it, gives the value and
// float that the general parse gives, text kept as written.
TEST(Token, FractionAndExponentTextGivesItsParsedValue) {
  // Well-formed text is mixed with text that breaks off or carries extra characters, such as
  // "1E+", "1.2.3" and "1.5 " with its trailing blank. Exponents reach both ends of the double
  // range: 4.9E-324 is about the smallest subnormal, and 1.8E+308 is just past the largest double.
  // 1E+22 is the largest power of ten a double holds exactly, so 1E+23 is the first that has to be
  // rounded.
  std::vector<std::string> texts = {"0.5",
                                    "-0.5",
                                    ".5",
                                    "5.",
                                    "-5.",
                                    "007.250",
                                    "1.23456789012",
                                    "-0.000123456789012",
                                    "1E+12",
                                    "1E-05",
                                    "1.23456789012E+29",
                                    "-9.99999999999E-300",
                                    "1.5e3",
                                    "2.5E-3",
                                    "1e+5",
                                    "1e-10",
                                    "123456789012345678.5",
                                    "0.1234567890123456789",
                                    "-0.0",
                                    "-0e0",
                                    "0E+00",
                                    "1E+9999",
                                    "1E99999",
                                    "1E-400",
                                    "4.9E-324",
                                    "1.8E+308",
                                    "1E",
                                    "1E+",
                                    "1.2.3",
                                    "-",
                                    ".",
                                    "+1.5",
                                    "1.5 ",
                                    "0x10",
                                    "1e5e5",
                                    "9007199254740993.5",
                                    "1234567.25E-22",
                                    "1.17549435082E-38",
                                    "3.40282346639E+38",
                                    "1E+22",
                                    "1E+23",
                                    "1E-22",
                                    "1E-23"};
  // Values printed to twelve significant digits over a wide range of magnitudes.
  for (double x = 1.0 / 3; x < 1e40; x *= 7.77) {
    // x climbs from one third towards 1e40, and 1 / x adds the small magnitudes down to about
    // 1e-40. The factor 7.77 is no power of ten, so the leading digits keep changing.
    for (double v : {x, -x, 1 / x}) {
      char buffer[64];
      // The G format picks plain or exponent form by magnitude, so one loop yields both shapes:
      // 0.333333333333 for the first value, and text with E+ from 1e12 on. Twelve digits with
      // sign, point and exponent fit easily in 64 characters.
      std::snprintf(buffer, sizeof buffer, "%.12G", v);
      texts.emplace_back(buffer);
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE("\"" + text + "\"");
    TokenPtr token = NewToken(T::NUMBER, text);
    auto parsed = Decimal::Parse(text);
    EXPECT_EQ(token->Content, text);
    EXPECT_EQ(token->FloatVal, parsed ? *parsed : Decimal());
    const bool plain = text.find_first_of("eE") == std::string::npos;
    // Text that parses and has no exponent must give the double of its exact value; text with an
    // exponent, or text that does not parse, is held against StrToFloat64.
    const double numeric = parsed && plain ? parsed->ToDouble() : utils::StrToFloat64(text);
    // Since -0.0 == 0.0 holds, the comparison of values alone would miss a lost minus sign, so the
    // sign is compared separately.
    EXPECT_EQ(std::signbit(token->AsFloat()), std::signbit(numeric));
    EXPECT_EQ(token->AsFloat(), numeric);
  }
}

// Sums too long for a 64-bit coefficient keep their exact text and the float nearest to it.
TEST(Token, LongNumberResultsKeepTheirNearestFloat) {
  for (const char* text :
       {"21082305.12345678901234567", "-0.000000000000000000000123456789012345678901",
        "123456789012345678901234567890.5", "1E+400", "-1E+400", "1E-400"}) {
    SCOPED_TRACE(text);
    const Decimal value = *Decimal::Parse(text);
    TokenPtr token = NewNumberToken(T::NUMBER, value);
    EXPECT_EQ(token->FloatVal, value);
    EXPECT_EQ(token->AsFloat(), value.ToDouble());
    EXPECT_EQ(*Decimal::Parse(token->Content), value);
  }
}

// Token blocks are kept per thread for reuse; tokens made on one thread and dropped on another,
// or dropped while their thread ends, are returned intact (the sanitizers see every block).
TEST(Token, TokensOutliveTheThreadsThatMadeOrDroppedThem) {
  // Declared outside the maker, so these tokens outlive that thread and are dropped by another
  // one.
  std::vector<TokenPtr> handed;
  std::jthread maker([&handed] {
    // Made before the thread's first drop, so destroyed after its kept blocks are returned.
    thread_local std::vector<TokenPtr> late;
    late.push_back(NewToken(TokenType::WORD, "late"));
    // Made and dropped at once on the same thread, which leaves it kept blocks to reuse for the
    // tokens that follow.
    for (int i = 0; i < 3000; ++i) (void)NewToken(TokenType::INTEGER, std::to_string(i));
    for (int i = 0; i < 3000; ++i) handed.push_back(NewToken(TokenType::WORD, std::to_string(i)));
  });
  // The join orders the maker's writes before the reads below, so handed needs no lock.
  maker.join();
  ASSERT_EQ(handed.size(), 3000u);
  for (size_t i = 0; i < handed.size(); ++i) ASSERT_EQ(handed[i]->Content, std::to_string(i));
  handed.clear();  // more blocks than a thread keeps
  std::vector<TokenPtr> again;
  for (int i = 0; i < 2000; ++i) again.push_back(NewNumberToken(Decimal(i)));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(again[static_cast<size_t>(i)]->AsInteger(), i);
  // The tokens move into the closure, so the new thread drops the last references. The jthread
  // destructor joins it before the test ends.
  std::jthread dropper([again = std::move(again)]() mutable { again.clear(); });
}

TEST(Token, NumberTokensComeStraightFromDecimals) {
  struct Case {
    const char* value;
    TokenType kind;
    const char* text;
    int64_t integer;
  };
  // Without a given kind, NewNumberToken chooses one from the value: 1e3 is whole, so it becomes
  // an INTEGER written as 1000, while 0.000001 is a NUMBER whose integer is 0. The 23-digit value
  // keeps its exact text and saturates at the largest int64_t when read as an integer.
  const Case cases[] = {
      {"42", T::INTEGER, "42", 42},
      {"-2.5", T::NUMBER, "-2.5", -3},
      {"1e3", T::INTEGER, "1000", 1000},
      {"0.000001", T::NUMBER, "0.000001", 0},
      {"0", T::INTEGER, "0", 0},
      {"12345678901234567890123", T::INTEGER, "12345678901234567890123", kMaxInt},
  };
  for (const auto& c : cases) {
    TokenPtr token = NewNumberToken(Dec(c.value));
    EXPECT_EQ(token->Type, c.kind) << c.value;
    EXPECT_EQ(token->Content, c.text) << c.value;
    EXPECT_EQ(token->AsDecimal(), Dec(c.value)) << c.value;
    EXPECT_EQ(token->AsInteger(), c.integer) << c.value;
    TokenPtr parsed = NewToken(c.kind, c.text);
    EXPECT_EQ(token->AsFloat(), parsed->AsFloat()) << c.value;
    EXPECT_EQ(token->AsNumeric(), parsed->AsNumeric()) << c.value;
  }
  // A kind that is passed in wins over the one the value would get: 4 alone would become an
  // INTEGER.
  TokenPtr number = NewNumberToken(T::NUMBER, Dec("4"));
  EXPECT_EQ(number->Type, T::NUMBER);
  EXPECT_EQ(number->Content, "4");
  // A value too long to write keeps its value and has no text.
  TokenPtr vast = NewNumberToken(Dec("1e999999"));
  EXPECT_EQ(vast->Content, "");
  EXPECT_EQ(vast->AsDecimal(), Dec("1e999999"));
}

TEST(Token, WholeNumberTokensMatchTheirDecimalForm) {
  // Digit counts either side of the pair and eight-digit steps, and texts either side of the
  // string's inline room (15 characters).
  for (int64_t v : {int64_t{0},
                    int64_t{7},
                    int64_t{-5000},
                    int64_t{1000000000000000000},
                    (int64_t{1} << 53) + 1,
                    kMaxInt,
                    std::numeric_limits<int64_t>::min(),
                    int64_t{-123456789012345678},
                    int64_t{9},
                    int64_t{10},
                    int64_t{-99},
                    int64_t{100},
                    int64_t{99999999},
                    int64_t{100000000},
                    int64_t{-123456789},
                    int64_t{999999999999999},
                    int64_t{-99999999999999},
                    int64_t{1000000000000000},
                    int64_t{-100000000000000},
                    int64_t{200010000},
                    int64_t{-1},
                    int64_t{11},
                    int64_t{-99999999},
                    int64_t{99999999999999},
                    int64_t{12345678901234},
                    int64_t{1234567},
                    int64_t{-10000000},
                    int64_t{-100000000}}) {
    // The whole-number maker is held against two yardsticks, std::to_string for the text and the
    // general decimal maker for the value, float and integer. The smallest int64_t matters here
    // because it has no positive counterpart in the type: code that simply negated it to write the
    // digits would overflow.
    TokenPtr whole = NewWholeNumberToken(T::NUMBER, v);
    EXPECT_EQ(whole->Content, std::to_string(v));
    TokenPtr general = NewNumberToken(T::NUMBER, Decimal(v));
    EXPECT_EQ(whole->Type, T::NUMBER) << v;
    EXPECT_EQ(whole->Content, general->Content) << v;
    EXPECT_EQ(whole->AsDecimal(), general->AsDecimal()) << v;
    EXPECT_EQ(whole->AsFloat(), general->AsFloat()) << v;
    EXPECT_EQ(whole->AsInteger(), general->AsInteger()) << v;
  }
}

// A token counts as a plain whole number only when making it again from its kind and value gives
// one that reads, prints and converts the same.
TEST(Token, PlainWholeNumberOnlyForTokensMadeAgainAlike) {
  // Making these three again from kind and value would lose something: the list, the leading zero
  // of "010", or the Hidden flag.
  auto withList = NewWholeNumberToken(T::INTEGER, 5);
  withList->List = std::make_shared<TokenList>();
  auto typed = NewToken(T::INTEGER, "010");
  auto hidden = NewWholeNumberToken(T::INTEGER, 3);
  hidden->Hidden = true;
  struct Case {
    const char* name;
    TokenPtr token;
    bool plain;
    TokenType kind;
    int64_t value;
  };
  // 1e3 made as a result counts as plain, since its text is 1000. 1e19 is whole as well, but lies
  // beyond the int64_t maximum of about 9.22e18.
  const Case cases[] = {
      {"zero", NewWholeNumberToken(T::INTEGER, 0), true, T::INTEGER, 0},
      {"ten", NewWholeNumberToken(T::INTEGER, 10), true, T::INTEGER, 10},
      {"minus 1000", NewWholeNumberToken(T::NUMBER, -1000), true, T::NUMBER, -1000},
      {"seven", NewWholeNumberToken(T::INTEGER, 7), true, T::INTEGER, 7},
      {"largest", NewWholeNumberToken(T::INTEGER, kMaxInt), true, T::INTEGER, kMaxInt},
      {"1e3 as a result", NewNumberToken(Dec("1e3")), true, T::INTEGER, 1000},
      {"2.5", NewNumberToken(Dec("2.5")), false, T::INTEGER, 0},
      {"1e19", NewNumberToken(Dec("1e19")), false, T::INTEGER, 0},
      {"typed 010", typed, false, T::INTEGER, 0},
      {"with a list", withList, false, T::INTEGER, 0},
      {"hidden", hidden, false, T::INTEGER, 0},
  };
  for (const auto& c : cases) {
    // No case expects INVALID or 42, so finding 42 afterwards shows that a refusal leaves the
    // output value alone.
    TokenType kind = T::INVALID;
    int64_t value = 42;
    ASSERT_EQ(PlainWholeNumber(*c.token, kind, value), c.plain) << c.name;
    if (!c.plain) {
      EXPECT_EQ(value, 42) << c.name;
      continue;
    }
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    const TokenPtr again = NewWholeNumberToken(kind, value);
    EXPECT_EQ(again->Content, c.token->Content) << c.name;
    EXPECT_EQ(again->AsDecimal(), c.token->AsDecimal()) << c.name;
    // The same number can be held as 1000 or as 1 with exponent 3, so the exponent is compared
    // apart from the value.
    EXPECT_EQ(again->AsDecimal().Exponent(), c.token->AsDecimal().Exponent()) << c.name;
    EXPECT_EQ(again->AsFloat(), c.token->AsFloat()) << c.name;
  }
}

// A result may take the record of an operand only when nobody else can see the change.
TEST(Token, NumberResultsReuseOnlyALonePlainNumberRecord) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread checker's build never writes a shared record in place";
#endif
  // The record first holds 27 digits, so the reuse has to replace the long text, the value and the
  // float together.
  TokenPtr lone =
      NewToken(T::NUMBER, "123456789012345678901234567");  // text beyond the inline room
  const Token* record = lone.get();
  TokenPtr result = NewNumberTokenIn(std::move(lone), T::NUMBER, Dec("-2.5"));
  EXPECT_EQ(result.get(), record);
  EXPECT_EQ(result->Content, "-2.5");
  EXPECT_EQ(result->AsDecimal(), Dec("-2.5"));
  EXPECT_EQ(result->AsFloat(), -2.5);
  EXPECT_EQ(result->AsInteger(), -3);

  struct Case {
    const char* name;
    void (*change)(Token&);
  };
  // Each change makes the token more than a plain number: it adds data, sets a flag or an order,
  // changes the kind, or clears the mark for a kept numeric value. One such change must be enough
  // to send the result to another record, since a list or flag left in a reused record would turn
  // up in the new number.
  const Case kept[] = {
      {"list", [](Token& t) { t.List = NewTokenList(); }},
      {"suffix", [](Token& t) { t.SetWSSuffix(" "); }},
      {"no exec", [](Token& t) { t.NoExec = true; }},
      {"order", [](Token& t) { t.Order = 3; }},
      {"executable", [](Token& t) { t.Executable = true; }},
      {"word", [](Token& t) { t.Type = T::WORD; }},
      {"uncached", [](Token& t) { t.NumericCached = false; }},
  };
  for (const auto& c : kept) {
    TokenPtr spare = NewToken(T::NUMBER, "5");
    c.change(*spare);
    // Not a holder, and its record keeps the address from being handed out again.
    std::weak_ptr<Token> watch = spare;
    const Token* record = spare.get();
    TokenPtr out = NewNumberTokenIn(std::move(spare), T::INTEGER, Dec("8"));
    EXPECT_NE(out.get(), record) << c.name;
    // Expired means that the refused operand was released: the call took over the only reference
    // and did not keep it.
    EXPECT_TRUE(watch.expired()) << c.name;
    EXPECT_EQ(out->Content, "8") << c.name;
    EXPECT_EQ(out->Type, T::INTEGER) << c.name;
  }
  // The whole-number form follows the same rule.
  for (const auto& c : kept) {
    TokenPtr spare = NewToken(T::NUMBER, "5");
    c.change(*spare);
    const Token* record = spare.get();
    TokenPtr out = NewWholeNumberTokenIn(std::move(spare), T::NUMBER, -80);
    EXPECT_NE(out.get(), record) << c.name;
    EXPECT_EQ(out->Content, "-80") << c.name;
  }
  TokenPtr wide = NewToken(T::NUMBER, "123456789012345678901234567");
  const Token* wideRecord = wide.get();
  TokenPtr whole = NewWholeNumberTokenIn(std::move(wide), T::NUMBER, -9000);
  EXPECT_EQ(whole.get(), wideRecord);
  EXPECT_EQ(whole->Content, "-9000");
  EXPECT_EQ(whole->AsDecimal(), Dec("-9000"));
  EXPECT_EQ(whole->AsFloat(), -9000);
  TokenPtr shared = NewToken(T::NUMBER, "5");
  TokenPtr sharer = shared;
  // shared and sharer hold the same record, so writing 6 into it would change the number that
  // shared reads.
  EXPECT_EQ(NewWholeNumberTokenIn(sharer, T::NUMBER, 6)->Content, "6");
  EXPECT_EQ(shared->Content, "5");
  EXPECT_EQ(shared->AsDecimal(), Dec("5"));
  // Written in the slot: in its own record when only the slot holds it, else in a new one.
  for (const auto& c : kept) {
    TokenPtr slot = NewToken(T::NUMBER, "5");
    c.change(*slot);
    const Token* record = slot.get();
    // The slot is passed by reference and pointed at a new record when its own may not be reused,
    // so the caller's variable ends up with the number either way.
    WriteWholeNumberInto(slot, T::NUMBER, 12);
    EXPECT_NE(slot.get(), record) << c.name;
    EXPECT_EQ(slot->Content, "12") << c.name;
  }
  TokenPtr slot = NewToken(T::NUMBER, "5");
  const Token* slotRecord = slot.get();
  WriteWholeNumberInto(slot, T::INTEGER, -31);
  EXPECT_EQ(slot.get(), slotRecord);
  EXPECT_EQ(slot->Type, T::INTEGER);
  EXPECT_EQ(slot->Content, "-31");
  EXPECT_EQ(slot->AsDecimal(), Dec("-31"));
  // A second holder turns the same slot from reusable into shared: writing 40 now moves slot to a
  // new record, while slotHolder keeps -31.
  const TokenPtr slotHolder = slot;
  WriteWholeNumberInto(slot, T::NUMBER, 40);
  EXPECT_NE(slot.get(), slotRecord);
  EXPECT_EQ(slot->Content, "40");
  EXPECT_EQ(slotHolder->Content, "-31");
  TokenPtr empty;
  // A null slot is filled with a new token, not refused.
  WriteWholeNumberInto(empty, T::NUMBER, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Content, "0");

  // A token somebody else holds keeps its value.
  TokenPtr held = NewToken(T::NUMBER, "5");
  TokenPtr other = held;
  TokenPtr out = NewNumberTokenIn(other, T::NUMBER, Dec("6"));
  EXPECT_EQ(held->Content, "5");
  EXPECT_EQ(held->AsDecimal(), Dec("5"));
  EXPECT_EQ(out->Content, "6");
  // A null operand just means that a new record is made. The text is empty because 1e999999 is too
  // long to write.
  EXPECT_EQ(NewNumberTokenIn(nullptr, T::NUMBER, Dec("1e999999"))->Content, "");
}

TEST(Token, AbsentTokenConvertsToZeroFalseAndEmpty) {
  // The free functions accept a null pointer and answer the zero of their type, so a caller needs
  // no null test before reading.
  TokenPtr none;
  EXPECT_EQ(AsInteger(none), 0);
  EXPECT_EQ(AsFloat(none), 0);
  EXPECT_EQ(AsExtended(none), 0);
  EXPECT_EQ(AsNumeric(none), 0);
  EXPECT_EQ(AsNumeric64(none), 0);
  EXPECT_FALSE(AsBool(none));
  EXPECT_EQ(AsString(none), "");
  EXPECT_TRUE(AsDecimal(none).IsZero());
  EXPECT_FALSE(IsNumeric(none));
}

TEST(Token, NewTokenNormalisesBooleansAndParsesNumbers) {
  struct Case {
    TokenType kind;
    std::string text;
    std::string content;
    const char* value;
  };
  // BOOLEAN text becomes TRUE for yes, on, 1 and true in the letter cases shown, and FALSE for the
  // rest here, including "y" and "01". INTEGER turns empty text into "0", whereas the NUMBER "abc"
  // keeps its text with value 0. A WORD leaves FloatVal at 0 even for "12", because its number is
  // worked out from the text when a conversion asks for it.
  const Case cases[] = {
      {T::BOOLEAN, "Yes", "TRUE", "0"},
      {T::BOOLEAN, "ON", "TRUE", "0"},
      {T::BOOLEAN, "1", "TRUE", "0"},
      {T::BOOLEAN, "true", "TRUE", "0"},
      {T::BOOLEAN, "0", "FALSE", "0"},
      {T::BOOLEAN, "", "FALSE", "0"},
      {T::BOOLEAN, "y", "FALSE", "0"},
      {T::BOOLEAN, "TRUE", "TRUE", "0"},
      {T::BOOLEAN, "FALSE", "FALSE", "0"},
      {T::BOOLEAN, "false", "FALSE", "0"},
      {T::BOOLEAN, "tRUE", "TRUE", "0"},
      {T::BOOLEAN, "01", "FALSE", "0"},
      {T::INTEGER, "", "0", "0"},
      {T::INTEGER, "42", "42", "42"},
      {T::NUMBER, "abc", "abc", "0"},
      {T::NUMBER, "1e3", "1e3", "1000"},
      {T::NUMBER, "-.5", "-.5", "-0.5"},
      {T::NUMBER, "2.50E-1", "2.50E-1", "0.25"},
      {T::WORD, "", "", "0"},
      {T::WORD, "12", "12", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TokenPtr token = NewToken(c.kind, c.text);
    EXPECT_EQ(token->Type, c.kind);
    EXPECT_EQ(token->Content, c.content);
    EXPECT_EQ(token->FloatVal, Dec(c.value));
    EXPECT_EQ(token->List, nullptr);
    EXPECT_EQ(token->Order, 0);
    EXPECT_FALSE(token->NoExec || token->Hidden || token->IsPropList || token->Executable);
  }
  // FloatVal stays 0 for a BOOLEAN, so this 1 has to come from the text TRUE.
  EXPECT_EQ(NewToken(T::BOOLEAN, "true")->AsNumeric(), 1);
}

TEST(Token, NewBoolTokenMatchesTheParsedTruthValue) {
  for (bool value : {true, false}) {
    SCOPED_TRACE(value);
    const TokenPtr fast = NewBoolToken(value);
    const TokenPtr parsed = NewToken(T::BOOLEAN, value ? "1" : "0");
    EXPECT_EQ(fast->Type, T::BOOLEAN);
    EXPECT_EQ(fast->Content, parsed->Content);
    EXPECT_EQ(fast->FloatVal, parsed->FloatVal);
    EXPECT_EQ(fast->AsInteger(), parsed->AsInteger());
    EXPECT_EQ(fast->AsFloat(), parsed->AsFloat());
    EXPECT_EQ(fast->AsNumeric(), parsed->AsNumeric());
    EXPECT_EQ(fast->AsBool(), parsed->AsBool());
    EXPECT_EQ(fast->AsString(), parsed->AsString());
    EXPECT_EQ(Copy(fast)->AsFloat(), value ? 1 : 0);
  }
}

TEST(Token, StringNamesTheKind) {
  // Casting from int also reaches numbers that have no name, which must come back with the number
  // in the text. The named entries tie a kind to its number, so a shift in the enumeration fails
  // here.
  const std::pair<int, const char*> cases[] = {
      {0, "(other id=0)"},   {1, "STRING"},      {12, "(other id=12)"}, {22, "WORD"},
      {27, "LOGOPARAM"},     {28, "LOGOVAR"},    {32, "IDENTIFIER"},    {39, "RUNTIMEEEXPR"},
      {41, "(other id=41)"}, {42, "VARPOINTER"}, {99, "(other id=99)"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(String(static_cast<TokenType>(number)), text);
  }
}

TEST(Token, KindTests) {
  TokenPtr word = Word("x");
  EXPECT_TRUE(word->IsIn({T::LIST, T::WORD}));
  EXPECT_TRUE(word->IsType({T::WORD}));
  EXPECT_TRUE(word->IsNotIn({T::LIST, T::STRING}));
  // An empty set holds no kind, so the answer is false.
  EXPECT_FALSE(word->IsIn({}));
  EXPECT_FALSE(word->IsNumeric());
  for (TokenType kind : {T::BOOLEAN, T::INTEGER, T::NUMBER}) {
    EXPECT_TRUE(IsNumeric(NewToken(kind, "1")));
  }
}

TEST(Token, EqualsComparesTextOnlyAndFoldsCaseOnRequest) {
  // An INTEGER and a WORD with the text 1 are equal because kinds are not compared; 1 and 1.0
  // differ because the numbers are not compared either.
  EXPECT_TRUE(Equals(NewToken(T::INTEGER, "1"), Word("1")));
  EXPECT_FALSE(Equals(Word("1"), Word("1.0")));
  {
    CaseFold fold(false);
    EXPECT_FALSE(Equals(Word("ABC"), Word("abc")));
    EXPECT_FALSE(Equals(Word("\xC3\x89t\xC3\xA9"), Word("\xC3\xA9t\xC3\xA9")));
  }
  {
    CaseFold fold(true);
    EXPECT_TRUE(Equals(Word("ABC"), Word("abc")));
    EXPECT_TRUE(Equals(Word("\xC3\x89t\xC3\xA9"), Word("\xC3\xA9T\xC3\xA9")));  // E-acute folds
    EXPECT_FALSE(Equals(Word("ABC"), Word("abd")));
  }
  // A null token compares as empty text, so it equals an empty word and another null.
  EXPECT_TRUE(Equals(TokenPtr(), Word("")));
  EXPECT_TRUE(Equals(TokenPtr(), TokenPtr()));
}

TEST(Token, CopyOfAbsentIsABlankIdentifier) {
  // Copy answers a real token even for null, which lets TokenTable::AsList push the copy of a cell
  // without a null test.
  TokenPtr copy = Copy(TokenPtr());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Type, T::IDENTIFIER);
  EXPECT_EQ(copy->Content, "");
}

TEST(Token, CopyTakesOverFieldsAndCopiesTheSubListDeeply) {
  // The fields below are set away from their defaults, since a field left at its default would
  // look the same whether or not Copy took it over.
  TokenPtr inner = ListOf({Word("b")}, "inner");
  TokenPtr source = ListOf({Word("a"), inner}, "src");
  source->IsPropList = true;
  source->Hidden = true;
  source->SetWSPrefix(" ");
  source->SetWSSuffix("\t");
  source->Order = 5;
  source->NoExec = true;
  source->Executable = true;
  source->SetOffset(3);
  source->FloatVal = Dec("2.5");
  source->SetTableData(NewTokenTable(1, 1, 1));

  TokenPtr copy = Copy(source);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->Type, T::LIST);
  EXPECT_EQ(copy->Content, "src");
  EXPECT_TRUE(copy->IsPropList && copy->Hidden && copy->Executable);
  EXPECT_EQ(copy->WSPrefix(), " ");
  EXPECT_EQ(copy->WSSuffix(), "\t");
  EXPECT_EQ(copy->Offset(), 3);
  EXPECT_EQ(copy->FloatVal, Dec("2.5"));
  EXPECT_EQ(copy->TableData(), source->TableData());  // shared
  // Of the fields set above, Order and NoExec are the two that a copy does not take over; they
  // start again at 0 and false.
  EXPECT_EQ(copy->Order, 0);
  EXPECT_FALSE(copy->NoExec);

  ASSERT_NE(copy->List, nullptr);
  EXPECT_NE(copy->List, source->List);
  ASSERT_EQ(copy->List->Size(), 2);
  EXPECT_NE(copy->List->Get(0), source->List->Get(0));
  EXPECT_NE(copy->List->Get(1)->List, inner->List);
  // Pushing into the copy's inner list and renaming its first item would show in the source if
  // either level were shared.
  copy->List->Get(1)->List->Push(Word("c"));
  copy->List->Get(0)->Content = "changed";
  EXPECT_EQ(inner->List->Size(), 1);
  EXPECT_EQ(source->List->Get(0)->Content, "a");
}

// Copies share the record of rarely set fields; a write to one token must never show in another.
TEST(Token, RarelySetFieldsChangeOnlyTheTokenWritten) {
  TokenPtr fresh = Word("w");
  EXPECT_EQ(fresh->WSPrefix(), "");
  EXPECT_EQ(fresh->WSSuffix(), "");
  EXPECT_EQ(fresh->Offset(), 0);
  EXPECT_EQ(fresh->ResolvedP(), nullptr);
  EXPECT_EQ(fresh->TableRef(), nullptr);
  EXPECT_EQ(fresh->TableData(), nullptr);

  TokenPtr source = Word("s");
  source->SetWSSuffix(" ");
  source->SetOffset(2);
  TokenPtr copy = Copy(source);
  // This duplicate comes from Token's copy constructor and not from Copy, so the separation on
  // write has to hold for both ways of duplicating.
  auto shallow = std::make_shared<Token>(*source);
  // The copy starts from the blank it shares with source and ends with blank plus tab; a write
  // into the shared record would give source the tab too.
  copy->AppendWSSuffix("\t");
  copy->SetOffset(0);
  shallow->SetTableData(NewTokenTable(1, 1, 1));
  EXPECT_EQ(source->WSSuffix(), " ");
  EXPECT_EQ(source->Offset(), 2);
  EXPECT_EQ(source->TableData(), nullptr);
  EXPECT_EQ(copy->WSSuffix(), " \t");
  EXPECT_EQ(copy->Offset(), 0);
  EXPECT_EQ(shallow->WSSuffix(), " ");
  EXPECT_NE(shallow->TableData(), nullptr);

  // Tokens given the common single blank apart: changing one leaves the others' blank.
  TokenPtr a = Word("a"), b = Word("b");
  a->SetWSSuffix(" ");
  b->SetWSSuffix(" ");
  a->AppendWSSuffix("x");
  b->SetWSPrefix("\n");
  EXPECT_EQ(a->WSSuffix(), " x");
  EXPECT_EQ(b->WSSuffix(), " ");
  EXPECT_EQ(b->WSPrefix(), "\n");
  // Made after a and b were changed, so it would show a common blank that one of those writes had
  // spoilt.
  TokenPtr c = Word("c");
  c->SetWSSuffix(" ");
  EXPECT_EQ(c->WSSuffix(), " ");
  EXPECT_EQ(c->WSPrefix(), "");
}

TEST(Token, CopyKeepsTheValueRatherThanReparsing) {
  // The text says 7 and the value says -2.5, so a copy that parsed its text again would be caught.
  // AsNumeric gives -3 because an INTEGER's value is rounded down.
  auto source = std::make_shared<Token>();
  source->Type = T::INTEGER;
  source->Content = "7";
  source->FloatVal = Dec("-2.5");
  TokenPtr copy = Copy(source);
  EXPECT_EQ(copy->FloatVal, Dec("-2.5"));
  EXPECT_EQ(copy->AsNumeric(), -3);
  // NewToken's normalisation still applies to the copy's text.
  auto blank = std::make_shared<Token>();
  blank->Type = T::INTEGER;
  EXPECT_EQ(Copy(blank)->Content, "0");
}

// A copy of a number whose text is still to be written reads the same text and value from a
// record of its own, whatever then happens to the source's record.
TEST(Token, CopyOfANumberKeepsItsTextWhenTheSourceIsRewritten) {
  struct Case {
    T kind;
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {T::INTEGER, "42", "42"},
      {T::INTEGER, "-7", "-7"},
      {T::NUMBER, "2.5", "2.5"},
      {T::NUMBER, "123456789012345678901234567890", "123456789012345678901234567890"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    TokenPtr source = NewNumberToken(k.kind, Dec(k.value));
    // Nothing reads source->Content before this line: a read could write the text out, and copying
    // a number with unwritten text would then go untested.
    TokenPtr copy = Copy(source);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->Type, k.kind);
    EXPECT_EQ(copy->FloatVal, Dec(k.value));
    EXPECT_EQ(copy->AsNumeric(), source->AsNumeric());
    // The source's record is made another number in place (nothing else holds it), but in the
    // thread checker's build, which never writes a shared record in place.
    const Token* record = source.get();
    // Moving source into the call gives up its hold, so no other reference stands in the way of
    // writing 99 into the record.
    source = NewWholeNumberTokenIn(std::move(source), T::INTEGER, 99);
#if !defined(__SANITIZE_THREAD__)
    ASSERT_EQ(source.get(), record);
#else
    (void)record;
#endif
    EXPECT_EQ(source->Content, "99");
    // Had the copy leaned on the source's record for its text, it would read 99 here.
    EXPECT_EQ(copy->Content, k.text);
    EXPECT_EQ(copy->FloatVal, Dec(k.value));
  }
}

TEST(Token, SubListAsTokenClampsAndSharesItems) {
  TokenPtr a = Word("a"), b = Word("b"), c = Word("c");
  TokenPtr source = ListOf({a, b, c}, "abc");
  struct Case {
    int64_t start, end;
    std::vector<TokenPtr> items;
  };
  // The start is included and the end is not, so 1, 2 gives just b. -3 and 99 are pulled in to 0
  // and 3, while a start beyond the end, as in 2, 1, or a range past the last item, as in 5, 9,
  // gives an empty list.
  const Case cases[] = {
      {-3, 99, {a, b, c}}, {1, 2, {b}}, {0, 0, {}}, {2, 1, {}}, {5, 9, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.start << ".." << k.end);
    TokenPtr sub = SubListAsToken(source, k.start, k.end);
    EXPECT_EQ(sub->Type, T::LIST);
    EXPECT_EQ(sub->Content, "abc");
    ASSERT_NE(sub->List, nullptr);
    EXPECT_NE(sub->List, source->List);
    EXPECT_TRUE(sub->List->IsOpen());
    // The list is new but holds the same tokens, so changing an item in place shows in both lists.
    EXPECT_EQ(sub->List->Content, k.items);
  }
  EXPECT_EQ(source->List->Size(), 3);

  // A token without a list still gets a list object, empty and not null, and its text is kept.
  TokenPtr plain = SubListAsToken(Word("w"), 0, 1);
  EXPECT_EQ(plain->Type, T::LIST);
  EXPECT_EQ(plain->Content, "w");
  EXPECT_EQ(Size(plain->List), 0);
  EXPECT_NE(plain->List, nullptr);
  EXPECT_EQ(SubListAsToken(TokenPtr(), 0, 1)->Content, "");
}

TEST(Token, MatchSearchesTextAndListsItemByItem) {
  TokenPtr nested = ListOf({Word("abc"), ListOf({Word("xyz")})});
  TokenPtr two = ListOf({Word("abc"), Word("def")});
  struct Case {
    TokenPtr token;
    const char* pattern;
    bool invert;
    bool expected;
  };
  // A list matches as soon as one item satisfies the rule, and invert applies to the single item,
  // not to the final answer. Both aa and ab contain an a, so with invert no item is left and the
  // answer is false. An empty list has no item that could satisfy even an inverted rule. An
  // invalid pattern answers false with and without invert, so invert must not turn that failure
  // into a match.
  const Case cases[] = {
      {Word("hello"), "ell", false, true},
      {Word("hello"), "ell", true, false},
      {Word("hello"), "^ell", false, false},
      {Word("hello"), "^h.*o$", false, true},
      {nested, "y", false, true},  // found in the inner list
      {nested, "q", false, false},
      {two, "a", true, true},  // def does not match, so its inverted rule holds
      {ListOf({Word("aa"), Word("ab")}), "a", true, false},
      {ListOf({}), "", true, false},       // no items, nothing matches
      {Word("hello"), "(", false, false},  // invalid pattern
      {Word("hello"), "(", true, false},
      {TokenPtr(), "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pattern << " invert=" << c.invert);
    EXPECT_EQ(Match(c.token, c.pattern, c.invert), c.expected);
  }
}

TEST(Token, DebugStringNamesTheFields) {
  TokenPtr token = NewToken(T::NUMBER, "2.5");
  std::string text = DebugString(token);
  // Only fragments are searched for, so the order of the fields and the text around them may
  // change.
  EXPECT_NE(text.find("Content:2.5"), std::string::npos) << text;
  EXPECT_NE(text.find("Type:NUMBER"), std::string::npos) << text;
  EXPECT_NE(text.find("FloatVal:2.5"), std::string::npos) << text;
  EXPECT_EQ(DebugString(TokenPtr()), "<nil>");
}

// One token read from several threads at once; run under ThreadSanitizer this shows that no
// conversion writes into it.
TEST(Token, ConcurrentReadsOfOneSharedToken) {
  // Five kinds are shared, so each reader takes the conversions through words, strings, numbers,
  // booleans and lists.
  const TokenPtr tokens[] = {Word(""), NewToken(T::STRING, "3.5"), NewToken(T::INTEGER, "-7.5"),
                             NewToken(T::BOOLEAN, "yes"), ListOf({Word("a"), Word("b")})};
  std::vector<std::string> before;
  for (const TokenPtr& t : tokens) before.push_back(DebugString(t));
  std::atomic<int> mismatches{0};
  {
    // The threads join when this vector is destroyed at the end of the block, so the checks after
    // it run with the readers finished.
    std::vector<std::jthread> readers;
    for (int r = 0; r < 4; ++r) {
      readers.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          for (const TokenPtr& t : tokens) {
            double sum = static_cast<double>(t->AsInteger()) + t->AsFloat() + t->AsExtended() +
                         t->AsNumeric() + t->AsNumeric64() + (t->AsBool() ? 1 : 0);
            std::string s = t->AsString();
            bool same = t->Equals(*t) && Equals(t, Copy(t));
            bool matched = Match(t, "a", false);
            // sum != sum holds only for NaN. Apart from the list, no token may match "a": their
            // texts are empty, 3.5, -7.5 and TRUE, and none holds that letter.
            if (!same || s.size() > 100 || sum != sum || (matched && t->Type != T::LIST)) {
              ++mismatches;
            }
          }
        }
      });
    }
  }
  EXPECT_EQ(mismatches.load(), 0);
  for (size_t i = 0; i < std::size(tokens); ++i) EXPECT_EQ(DebugString(tokens[i]), before[i]);
  EXPECT_EQ(tokens[0]->Content, "");          // an empty word stays empty after AsInteger
  EXPECT_EQ(tokens[1]->FloatVal, Decimal());  // AsExtended leaves FloatVal alone
}

}  // namespace
}  // namespace gq::types

namespace gq::types {
namespace {

TEST(TokenShape, CountsCharactersAndTellsASCII) {
  const std::string longAscii(5000, 'a');
  struct Case {
    std::string text;
    int64_t chars;
    bool ascii;
  };
  // Bytes and characters are counted apart: e-acute takes two bytes in UTF-8 but is one character,
  // so the third text has 6 bytes and 5 characters. In the long texts the non-ASCII part stands at
  // the start, just before the last letter or at the very end, which catches a scan that stops
  // early or drops its tail.
  const std::vector<Case> cases = {
      {"", 0, true},
      {"abc", 3, true},
      {"h\xC3\xA9llo", 5, false},
      {longAscii, 5000, true},
      {longAscii + "\xC3\xA9" + "b", 5002, false},
      {"\xC3\xA9" + longAscii, 5001, false},
      {longAscii + "\xFF", 5001, false},  // a stray byte is one character
  };
  for (const auto& c : cases) {
    const auto t = NewToken(TokenType::WORD, c.text);
    for (int pass = 0; pass < 2; ++pass) {  // worked out, then kept
      const Token::WordShape shape = t->Shape();
      EXPECT_EQ(shape.Chars, c.chars) << c.text.size() << " bytes, pass " << pass;
      EXPECT_EQ(shape.Ascii, c.ascii) << c.text.size() << " bytes, pass " << pass;
    }
  }
}

TEST(TokenShape, ALongWordIsLookedThroughOnceUntilItsTextChanges) {
  auto t = NewToken(TokenType::WORD, std::string(70000, 'x'));
  // The counter keeps running, so only the difference from this point says something about the
  // calls below.
  const uint64_t before = WordShapeScans();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t->Shape().Chars, 70000);
  EXPECT_EQ(WordShapeScans() - before, 1u);

  // A copy shares the text and what is known of it.
  const Token copy = *t;
  EXPECT_EQ(copy.Shape().Chars, 70000);
  EXPECT_EQ(WordShapeScans() - before, 1u);

  // A change of the text is looked through again.
  t->Content += "\xC3\xA9";
  // Two bytes were added but only one character, so 70000 becomes 70001.
  EXPECT_EQ(t->Shape().Chars, 70001);
  EXPECT_FALSE(t->Shape().Ascii);
  // The two bytes of e-acute are replaced by a and b, so the text stays at 70002 bytes and its
  // size does not give the change away. NoteContentChanged tells the token about it, so that the
  // shape kept for the old text is not used again. The new bytes are two characters, which gives
  // 70002.
  t->Content.replace(t->Content.size() - 2, 2, "ab");
  t->NoteContentChanged();
  EXPECT_EQ(t->Shape().Chars, 70002);
  EXPECT_TRUE(t->Shape().Ascii);
}

// A number token made from a value reads as one made from its text: the same text and floats,
// whether the float is kept or worked out when asked for, in the token and in its copies.
TEST(Token, NumberTokensReadAsTokensOfTheirText) {
  for (const char* text :
       {"0.1", "-2.5", "123456789012345678901234.5", "0.000000000000000000000000000001",
        "-25000000000000000000000000", "9007199254740993", "12345678.87654321"}) {
    SCOPED_TRACE(text);
    // made starts from the decimal and read from the text. 0.1 and 12345678.87654321 have no exact
    // double, so both ways must round to the same one.
    const TokenPtr made = NewNumberToken(T::NUMBER, Dec(text));
    const TokenPtr read = NewToken(T::NUMBER, text);
    for (const TokenPtr& token : {made, Copy(made)}) {
      EXPECT_EQ(token->AsFloat(), read->AsFloat());
      EXPECT_EQ(token->AsFloat(), Dec(text).ToDouble());
      EXPECT_EQ(token->AsInteger(), read->AsInteger());
      EXPECT_EQ(token->AsExtended(), read->AsExtended());
      EXPECT_EQ(token->Content, read->Content);
    }
  }
}

}  // namespace
}  // namespace gq::types

namespace gq::types::token_truth_test {

// A condition's truth: the boolean words in any letter case and however they were made (a
// comparison, a quoted word, a word read from a file), numbers by their whole part, other words by
// their number part, lists never.
TEST(Token, ConditionTruthReadsBooleanWordsInAnyCase) {
  struct Case {
    TokenType kind;
    const char* text;
    bool truth;
  };
  // Numbers count by their whole part rounded down: 0.5 gives 0 and is false, while -0.5 gives -1
  // and is true. A leading quote mark is passed over, so "true and "FALSE still read as boolean
  // words. The whole word has to match: truer and fals are not boolean words, have no number part
  // and come out false, while the word 3 is true through its number.
  const Case cases[] = {
      {TokenType::BOOLEAN, "TRUE", true},    {TokenType::BOOLEAN, "FALSE", false},
      {TokenType::IDENTIFIER, "true", true}, {TokenType::IDENTIFIER, "True", true},
      {TokenType::WORD, "TRUE", true},       {TokenType::WORD, "false", false},
      {TokenType::STRING, "false", false},   {TokenType::STRING, "tRuE", true},
      {TokenType::WORD, "\"true", true},     {TokenType::WORD, "\"FALSE", false},
      {TokenType::NUMBER, "1", true},        {TokenType::NUMBER, "0.5", false},
      {TokenType::NUMBER, "-0.5", true},     {TokenType::WORD, "truer", false},
      {TokenType::WORD, "fals", false},      {TokenType::WORD, "3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(String(c.kind)) + " " + c.text);
    EXPECT_EQ(ConditionTruth(NewToken(c.kind, c.text)), c.truth);
  }
  EXPECT_FALSE(ConditionTruth(nullptr));
  auto list = NewToken(TokenType::LIST, "");
  list->List = NewTokenList();
  // This item would be true by itself, so the false answer shows that the items of a list are not
  // looked at.
  list->List->Push(NewToken(TokenType::WORD, "true"));
  EXPECT_FALSE(ConditionTruth(list));
}

}  // namespace gq::types::token_truth_test
