// The terrain store's messages, as the window files them, build and rebuild the quadrant meshes.
#include <gtest/gtest.h>

#include "core/types/testing/bus_recorder.h"
#include "core/types/world/terrain_store.h"
#include "kelbrin/video/terrain_nodes.h"

namespace gq::video::terrain_store_test {
namespace {

// Copies the node map before and after one elevation edit and compares it name by name. The edited
// quadrant's entry must change and the other three must stay equal, so a needless rebuild fails
// too.
TEST(TerrainStoreNodes, AnEditRebuildsOnlyItsQuadrant) {
  ResetTerrainNodes();
  types::ClearAllTerrains(true);
  auto bus =
      types::fixture::BusRecorder::On({servicebus::UpdateTerrain, servicebus::UpdateTerrainDelta});
  auto t = types::GetGlobalTerrain("w", nullptr);
  ASSERT_TRUE(t->SetTerrain(0, 0, 2, 2, 3, -1, -1, 1, "flat", 1, "triangle", false, 1, 6));
  auto full = bus->Of<types::PalettizedTerrain>(servicebus::UpdateTerrain).back();
  BuildTerrains(&full);
  const auto before = *TerrainNodesOf("w");
  ASSERT_EQ(before.size(), 4u);

  t->SetElevationAt({{150, 50, 90}}, false);  // cell (15, 5): quadrant row 0, column 1
  const auto delta = bus->Of<types::TerrainPartialUpdate>(servicebus::UpdateTerrainDelta).back();
  // The delta is applied with the same message object the meshes were first built from.
  UpdateTerrainDeltas(&full, &delta);
  const auto after = *TerrainNodesOf("w");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, mesh] : after) {
    if (name == TerrainNodeName("w", "0", 0, 1)) {
      EXPECT_NE(mesh, before.at(name));
    } else {
      EXPECT_EQ(mesh, before.at(name)) << name;
    }
  }
  // A failed ASSERT returns before these two calls, so the test makes them at its start as well.
  ResetTerrainNodes();
  types::ClearAllTerrains(true);
}

}  // namespace
}  // namespace gq::video::terrain_store_test
