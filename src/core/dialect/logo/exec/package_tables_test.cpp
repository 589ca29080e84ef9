/*
 * Samples the package's read-only tables, expressions, error values and start clock directly,
 * without building a driver; the tests share no changing state and can run in any order.
 */
#include "core/dialect/logo/exec/package_tables.h"

#include "core/dialect/logo/exec/driver.h"

#include <re2/re2.h>

#include <gtest/gtest.h>

namespace gq::logo {
namespace {

// The halt is known by what it is, not by its text: an error a program makes with the same
// words is an ordinary error that handlers may catch.
TEST(PackageTables, HaltIsKnownByIdentityNotByText) {
  // The parser returns the halt by copying ErrHalt into its result, so a copy must still be
  // recognised.
  const Error copied = ErrHalt;
  EXPECT_TRUE(IsHalt(copied));
  EXPECT_FALSE(IsHalt(Error{"HALT"}));
  EXPECT_FALSE(IsHalt(Error{"halt"}));
}

TEST(PackageTables, PrecedenceOrdersPowerProductSumComparison) {
  EXPECT_GT(Precedence("^"), Precedence("*"));
  EXPECT_EQ(Precedence("*"), Precedence("%"));
  EXPECT_GT(Precedence("/"), Precedence("+"));
  EXPECT_GT(Precedence("-"), Precedence("="));
  // One shared level means no comparison binds tighter than another.
  for (const char* op : {"=", "==", "!=", "~", ">", "<", "<>", "<=", ">="})
    EXPECT_EQ(Precedence(op), 10);
  EXPECT_EQ(Precedence("and"), 0);
}

TEST(PackageTables, WordSetsAndArgumentRanges) {
  EXPECT_TRUE(LibraryCommandsOk.contains("bury"));
  EXPECT_FALSE(LibraryCommandsOk.contains("fd"));
  EXPECT_TRUE(filterWords.contains("print"));
  EXPECT_EQ(ScopeCreators, (WordSet{"run", "dosleep"}));
  // The exact sizes are pinned, so adding or removing a word means changing the count here too.
  EXPECT_EQ(TidyKWNewLineBefore.size(), 21u);
  EXPECT_EQ(OnlyLastList.size(), 6u);
  EXPECT_EQ(FuncArgMax("longword"), 999);
  EXPECT_EQ(FuncArgMin("clamp"), 3);
  EXPECT_EQ(FuncArgMin("nosuch"), 0);
  EXPECT_EQ(FuncArgMax("nosuch"), 0);
}

TEST(PackageTables, ExpressionsAndErrors) {
  std::string r, g, b;
  EXPECT_TRUE(RE2::FullMatch("FFa001", reColCode(), &r, &g, &b));
  // The pairs split as FF, a0, 01, with the letter case kept.
  EXPECT_EQ(g, "a0");
  EXPECT_FALSE(RE2::FullMatch("FFa0011", reColCode()));
  // The pattern carries its own ^ and $, so even PartialMatch has to cover the whole word.
  EXPECT_TRUE(RE2::PartialMatch("?rest2", reMapPlaceHolder()));
  EXPECT_TRUE(RE2::PartialMatch("?1", reMapPlaceHolder()));
  EXPECT_FALSE(RE2::PartialMatch("?x", reMapPlaceHolder()));
  EXPECT_EQ(ErrHalt.Message, "HALT");
  EXPECT_EQ(ErrAPINotConnect.Message, "API not connected");
  EXPECT_LE(LogoStartTime(), std::chrono::steady_clock::now());
}

}  // namespace
}  // namespace gq::logo
