#include "utils/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gq::utils {
namespace {

TEST(RandStringRunes, DrawsLettersOnly) {
  SeedRandom();
  EXPECT_EQ(RandStringRunes(0), "");
  EXPECT_EQ(RandStringRunes(-3), "");
  std::set<char> seen;
  for (int i = 0; i < 50; ++i) {
    std::string s = RandStringRunes(40);
    ASSERT_EQ(s.size(), 40u);
    for (char c : s) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c;
      seen.insert(c);
    }
  }
  // 2000 draws over 52 letters reach every one of them.
  EXPECT_EQ(seen.size(), 52u);
  EXPECT_NE(RandStringRunes(32), RandStringRunes(32));
}

// A door's key: two lower-case hex digits a byte, a new one every time.
TEST(Random, HexTokensHoldTwoDigitsAByteAndDiffer) {
  for (const size_t bytes : {size_t{0}, size_t{16}, size_t{32}}) {
    auto a = RandomHexToken(bytes);
    auto b = RandomHexToken(bytes);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 2 * bytes);
    EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;
    if (bytes > 0) EXPECT_NE(*a, *b);
  }
}

}  // namespace
}  // namespace gq::utils
