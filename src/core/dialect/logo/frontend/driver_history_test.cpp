// The driver's statement history and its command-history calls without an interpreter.

#include "core/dialect/logo/frontend/driver_history.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"

namespace gq::logo {
namespace {

TEST(DriverHistory, AStatementHistoryKeepsTheNewestThousand) {
  testsupport::TestDriver t;
  for (int i = 0; i < 1001; ++i) AddToHistory(*t.d, **t.d->Parse("fd " + std::to_string(i) + " [a b]"));
  auto history = t.world->StatementHistory("verire");
  ASSERT_EQ(history.size(), 1000u);
  EXPECT_EQ(history.front(), "fd 1 [a b]");
  EXPECT_EQ(history.back(), "fd 1000 [a b]");
  for (int i = 0; i < 2000; ++i) AddToHistory(*t.d, **t.d->Parse("rt 1"));
  EXPECT_EQ(t.world->StatementHistory("verire").size(), 1000u);
  // An unknown turtle changes nothing.
  t.d->SetTurtle("nobody");
  AddToHistory(*t.d, **t.d->Parse("fd 1"));
  EXPECT_TRUE(t.world->StatementHistory("nobody").empty());
}

TEST(DriverHistory, WithoutAnInterpreterTheHistoryCallsAnswerEmpty) {
  testsupport::TestDriver t;
  AddToCmdHistory(*t.d, "fd 1");
  EXPECT_EQ(CmdHistoryCount(*t.d), 0);
  EXPECT_EQ(BackCmdHistory(*t.d, "x"), "x");
  EXPECT_TRUE(CmdHistoryLastN(*t.d, 3).empty());
}

}  // namespace
}  // namespace gq::logo
