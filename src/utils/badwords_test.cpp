#include "utils/badwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log.h"

namespace gq::utils {
namespace {

class ContainsBadWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetLogSink([this](std::string_view s) { logged.emplace_back(s.substr(20)); });
  }
  void TearDown() override { log::SetLogSink(nullptr); }
  std::vector<std::string> logged;
};

TEST_F(ContainsBadWordTest, FindsWordsAsPlainSubstrings) {
  struct Case {
    std::string phrase;
    bool expected;
  };
  const Case cases[] = {
      {"My Turtle Garden", false},
      {"", false},
      {"what the SHIT", true},
      {"Scunthorpe United", true},  // word boundaries are not considered
      {"fu ck", false},
      {"bitc", false},
      {"\xC3\x89 Shit \xC3\x89", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsBadWord(c.phrase), c.expected) << c.phrase;
}

TEST_F(ContainsBadWordTest, LogsThePhraseAndTheHit) {
  EXPECT_FALSE(ContainsBadWord("Hello %s World"));
  EXPECT_TRUE(ContainsBadWord("Big BASTARD"));
  EXPECT_EQ(logged, (std::vector<std::string>{"checking phrase [hello %s world] for badwords\n",
                                              "checking phrase [big bastard] for badwords\n",
                                              "phrase contains bastard\n"}));
}

}  // namespace
}  // namespace gq::utils
