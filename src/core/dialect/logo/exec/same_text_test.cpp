#include "core/dialect/logo/exec/same_text.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::logo {
namespace {

// Every length the inline paths cover (and a few beyond), each with one byte changed at every
// position: the overlapping loads of the short paths must still see every byte.
TEST(SameText, TellsTextsApartByEveryByteAtEveryLength) {
  for (size_t n = 0; n <= 24; ++n) {
    std::string a(n, 'a');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + (i * 7) % 26);
    const std::string same = a;  // another buffer, same bytes
    EXPECT_TRUE(SameText(a, same)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string other = a;
      other[i] = static_cast<char>(other[i] ^ 0x20);
      EXPECT_FALSE(SameText(a, other)) << "length " << n << ", byte " << i;
    }
    EXPECT_FALSE(SameText(a, a + "x")) << n;
  }
}

}  // namespace
}  // namespace gq::logo
