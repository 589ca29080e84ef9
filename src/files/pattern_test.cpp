#include "files/pattern.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace gq::files {
namespace {

// The direct search for plain patterns must answer exactly as the expression does, letter case,
// positions, non-ASCII names (RE2 folds "K" with the Kelvin sign) and odd patterns included.
TEST(ListingMatcher, AgreesWithTheExpression) {
  const std::vector<std::string> patterns = {"*.lgo", "*.LGO", "autosave_",   "*",
                                             "",      "*.*",   "*.(lgo|txt)", "*.(lgo",
                                             "a+b*",  "*k",    "*s.txt",      "*.lgo*"};
  const std::vector<std::string> names = {"a.lgo",          "A.LGO",
                                          "x.lgo.bak",      "lgo",
                                          ".lgo",           "autosave_00001.lgo",
                                          "AUTOSAVE_1.Lgo", "a+b.txt",
                                          "aab.txt",        "boo\xE2\x84\xAA",
                                          "book",           "bo\xC5\xBF.txt",
                                          "bos.txt",        "",
                                          "README"};
  for (const bool ignoreCase : {true, false}) {
    for (const auto& pattern : patterns) {
      const ListingMatcher matcher(pattern, ignoreCase);
      const auto re = CompileListingPattern(pattern, ignoreCase);
      ASSERT_EQ(matcher.Valid(), re != nullptr) << pattern;
      for (const auto& name : names) {
        const bool want = re && RE2::PartialMatch(name, *re);
        EXPECT_EQ(matcher.Matches(name), want) << pattern << " / " << name << " / " << ignoreCase;
      }
    }
  }
}

}  // namespace
}  // namespace gq::files
