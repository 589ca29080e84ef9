/*
 * Checks that reads use up the queue in order and that a plain assignment and a stacked one touch
 * different places.
 */
#include "core/types/var_value.h"

#include <gtest/gtest.h>

namespace gq::types {
namespace {

TEST(VarValue, PendingValuesBecomeCurrentOldestFirst) {
  VarValue v;
  v.Assign("a", false);
  v.AssignStacked("b");
  v.AssignStackedRemote("c");
  EXPECT_EQ(v.Pending(), 2);
  EXPECT_EQ(v.Value, "a");

  EXPECT_EQ(v.GetValue(), "b");
  EXPECT_FALSE(v.Published);
  EXPECT_EQ(v.Pending(), 1);
  // String is a read through GetValue, so it uses up an entry too.
  EXPECT_EQ(v.String(), "c");
  EXPECT_TRUE(v.Published);
  EXPECT_EQ(v.Pending(), 0);
  // With the queue empty, a read repeats the last value and its flag.
  EXPECT_EQ(v.GetValue(), "c");
  EXPECT_TRUE(v.Published);
}

TEST(VarValue, AssignReplacesOrStacks) {
  VarValue v;
  v.Published = true;
  v.Assign("x", false);
  EXPECT_EQ(v.Value, "x");
  EXPECT_FALSE(v.Published);
  v.Assign("y", true);
  EXPECT_EQ(v.Value, "x");
  ASSERT_EQ(v.Pending(), 1);
  EXPECT_EQ(v.Content[0]->Value, "y");
  EXPECT_FALSE(v.Content[0]->Published);
}

}  // namespace
}  // namespace gq::types
