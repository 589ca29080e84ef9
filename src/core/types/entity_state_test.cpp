/*
 * Pins the text given for each entity state value through a table, then walks one set of
 * comparison flags through set, query and clear, each step building on the one before.
 */
#include "core/types/entity_state.h"

#include <gtest/gtest.h>

#include "core/types/compare_flags.h"

namespace gq::types {
namespace {

TEST(EntityState, StringNamesEveryStateAndUnknownOtherwise) {
  struct Case {
    int32_t value;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "unknown"},
      {1, "running"},
      {2, "running interactive"},
      {3, "stopped"},
      {4, "empty"},
      {5, "running function"},
      {6, "paused"},
      {7, "input"},
      {8, "break"},
      {9, "exec 6502"},
      {10, "exec 6502 interactive"},
      {11, "remote"},
      {12, "player starting"},
      {13, "playing"},
      {14, "exec Z80"},
      {15, "exec Z80 interactive"},
      {16, "unknown"},
      {99, "unknown"},
      {-1, "unknown"},
  };
  // Values outside the named range, 16, 99 and -1, must give the same text as 0.
  for (const Case& c : cases) {
    EXPECT_EQ(String(static_cast<EntityState>(c.value)), c.text) << c.value;
  }
}

TEST(CompareFlags, SetClearAndIsSetWorkOnBits) {
  CompareFlags flags;
  EXPECT_FALSE(flags.IsSet(CompareFlag::EQUAL));
  flags.Set(CompareFlag::EQUAL | CompareFlag::LESSTHAN);
  EXPECT_TRUE(flags.IsSet(CompareFlag::EQUAL));
  EXPECT_TRUE(flags.IsSet(CompareFlag::EQUAL | CompareFlag::LESSTHAN));
  // A combined mask asks for both bits: EQUAL is set but GREATERTHAN is not, so the answer is
  // false.
  EXPECT_FALSE(flags.IsSet(CompareFlag::EQUAL | CompareFlag::GREATERTHAN));
  flags.Clear(CompareFlag::EQUAL);
  EXPECT_FALSE(flags.IsSet(CompareFlag::EQUAL));
  EXPECT_TRUE(flags.IsSet(CompareFlag::LESSTHAN));
  // Only LESSTHAN is left by now, which fixes its numeric value at 2.
  EXPECT_EQ(static_cast<int32_t>(flags.Value), 2);
}

}  // namespace
}  // namespace gq::types
