#include "utils/accents.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::utils {
namespace {

TEST(AccentFolder, RemovesNonSpacingMarks) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "cafe"},   // precomposed e acute
      {"cafe\xCC\x81", "cafe"},  // e and a combining acute
      {"\xC3\x85ngstr\xC3\xB6m", "Angstrom"},
      {"\xC3\xB1"
       "and\xC3\xBA",
       "nandu"},
      {"\xC3\x9F \xC3\xB8 \xC3\xA6", "\xC3\x9F \xC3\xB8 \xC3\xA6"},  // no decomposition: kept
      {"\xED\x95\x9C", "\xED\x95\x9C"},                              // Hangul recomposes
      {"plain.txt", "plain.txt"},
      {"", ""},
      {"a\xFF", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(tform.Transform(c.input), c.expected) << c.input;
  EXPECT_EQ(tform("\xC3\xA9t\xC3\xA9"), "ete");
}

}  // namespace
}  // namespace gq::utils
