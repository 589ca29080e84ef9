#include "utils/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::utils {
namespace {

TEST(MD5Hex, MatchesKnownDigests) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5Hex(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace gq::utils
