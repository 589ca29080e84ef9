#include "utils/json_bounded.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::utils {
namespace {

std::string Nested(size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

// Outside bytes nest as deep as the bound and no deeper; a text past it is refused like a
// malformed one, however deep, without running out of native stack.
TEST(JsonBounded, NestingPastTheBoundIsDiscarded) {
  struct Case {
    std::string text;
    bool kept;
  };
  const Case cases[] = {
      {R"({"a":[1,{"b":2}]})", true},
      {Nested(kMaxJsonDepth, '[', ']'), true},
      {Nested(kMaxJsonDepth + 1, '[', ']'), false},
      {std::string(150000, '[') + std::string(150000, ']'), false},
      {"{\"a\":" + Nested(kMaxJsonDepth, '[', ']') + "}", false},
      {"[1,", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto j = ParseJsonBounded(c.text);
    EXPECT_EQ(!j.is_discarded(), c.kept);
  }
  EXPECT_TRUE(ParseJsonBounded<nlohmann::ordered_json>(Nested(3, '[', ']'), 3).is_array());
  EXPECT_TRUE(ParseJsonBounded(Nested(4, '[', ']'), 3).is_discarded());
}

}  // namespace
}  // namespace gq::utils
