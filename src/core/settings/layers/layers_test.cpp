/*
 * Checks that the graphics and HUD tables begin empty and that filling one leaves the other alone.
 */
#include "core/settings/layers/layers.h"

#include <gtest/gtest.h>

namespace gq::layers {
namespace {

TEST(LayerTables, StartEmptyAndKeepEachSlotsList) {
  EXPECT_TRUE(GFXSpecs.Get().empty());
  EXPECT_TRUE(HUDSpecs.Get().empty());

  GFXSpecs.Update([](LayerTable& table) { table[0] = LayerList(3); });
  EXPECT_EQ(GFXSpecs.Get().at(0).size(), 3u);
  EXPECT_TRUE(HUDSpecs.Get().empty());  // the two tables are separate
  // Both tables are process-wide, so the list is removed again.
  GFXSpecs.Set({});
}

}  // namespace
}  // namespace gq::layers
