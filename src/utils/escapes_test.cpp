#include "utils/escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::utils {
namespace {

TEST(Hex4, PadsToFourUpperCaseDigits) {
  struct Case {
    int64_t value;
    std::string expected;
  };
  const Case cases[] = {{65, "0041"},       {0, "0000"},          {0xABCD, "ABCD"},
                        {0x1F600, "1F600"}, {0x10FFFF, "10FFFF"}, {-1, "-001"}};
  for (const auto& c : cases) EXPECT_EQ(Hex4(c.value), c.expected) << c.value;
}

TEST(Escape, EscapesCodePointsFrom256) {
  EXPECT_EQ(Escape("abc"), "abc");
  EXPECT_EQ(Escape("caf\xC3\xA9"), "caf\xC3\xA9");  // U+00E9 is below 256
  EXPECT_EQ(Escape("\xE2\x82\xAC"
                   "1"),
            "\\u20AC1");
  EXPECT_EQ(Escape("\xF0\x9F\x98\x80"), "\\u1F600");
}

TEST(Unescape, ReadsFourDigitEscapes) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"\\u0041", "A"},
      {"\\u00zz", "\\u00zz"},  // not a number: the backslash stays
      {"x\\u20ACy",
       "x\xE2\x82\xAC"
       "y"},
      {"\\x0041", "A"},             // the byte after the backslash is not checked
      {"\\u+041", "A"},             // a sign is accepted
      {"\\u-041", "\xEF\xBF\xBD"},  // a negative number gives U+FFFD
      {"\\u004", "\\u004"},         // fewer than five bytes after the backslash
      {"ab\\", "ab\\"},
      {"\\uD800", "\xEF\xBF\xBD"},  // a lone surrogate cannot be written
      {"\xE9", "\xC3\xA9"},         // other bytes are read as Latin-1
      {"\\u0041\\u0042", "AB"},
      {"\\\\u0041", "\\A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Unescape(c.input), c.expected) << c.input;
}

TEST(Unescape, ReversesEscapeOfAsciiText) {
  // ASCII with code points from 256: Unescape reads other bytes as Latin-1.
  const std::string text = "box \xE2\x94\x80\xE2\x94\x82 costs 5\xE2\x82\xAC ok";
  EXPECT_EQ(Unescape(Escape(text)), text);
}

}  // namespace
}  // namespace gq::utils
