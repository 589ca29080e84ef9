#include "core/types/lower_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gq::types {
namespace {

// Texts of every length around the eight-byte steps, letters next to the ASCII letter range,
// Cyrillic, letters whose lower case has another length in bytes, and bytes that are not UTF-8.
const std::vector<std::string>& FoldTexts() {
  static const std::vector<std::string> texts = {
      "",
      "a",
      "A",
      "b",
      "@",
      "[",
      "`",
      "{",
      "ab",
      "aB",
      "Ab",
      "abc",
      "ABC",
      "abd",
      "abcdefg",
      "ABCDEFG",
      "abcdefgh",
      "ABCDEFGH",
      "abcdefgi",
      "abcdefghi",
      "ABCDEFGHI",
      "abcdefghijklmnop",
      "ABCDEFGHIJKLMNOP",
      "abcdefghijklmnoq",
      "abcdefghijklmnopq",
      "@[`{",
      "`{@[",
      "жук",
      "ЖУК",
      "Жук",
      "жуk",
      "namЖ",
      "NAMж",
      "k",
      "K",
      "\xe2\x84\xaa",  // the Kelvin sign lowers to "k"
      "i",
      "\xc4\xb0",  // capital I with dot lowers to "i"
      "\xc8\xba",
      "\xe2\xb1\xa5",  // a two-byte capital whose lower case takes three bytes
      "abcdefgh\xd0\x96",
      "ABCDEFGH\xd0\xb6",
      "abcdefghk",
      "ABCDEFGH\xe2\x84\xaa",
      "\xff",
      "\xff"
      "a",
      "\xff"
      "A",
      "a\xc3",
      "A\xc3",
      "a\xc3z",
      "A\xc3Y",
      "ab\x7f",
      "AB~",
  };
  return texts;
}

// EqualsFolded(a, LowerCase(b)) says what comparing both lowered copies says, for texts of every
// length around the eight-byte steps, letters next to the ASCII letter range, Cyrillic, letters
// whose lower case has another length in bytes, and bytes that are not UTF-8.
TEST(LowerCase, EqualsFoldedAgreesWithLoweredCopies) {
  const std::vector<std::string>& texts = FoldTexts();
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const std::string folded = LowerCase(b);
      EXPECT_EQ(EqualsFolded(a, folded), LowerCase(a) == folded)
          << "'" << a << "' against '" << b << "'";
    }
  }
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// CompareFold orders two texts as their lowered copies order, also where one lowers to another
// length or a byte past the ASCII range (or one that is not UTF-8) follows a common beginning.
TEST(LowerCase, CompareFoldOrdersAsLoweredCopies) {
  const std::vector<std::string>& texts = FoldTexts();
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      EXPECT_EQ(Sign(CompareFold(a, b)), Sign(LowerCase(a).compare(LowerCase(b))))
          << "'" << a << "' against '" << b << "'";
    }
  }
}

}  // namespace
}  // namespace gq::types
