/*
 * Drives the terrain words through whole Logo lines and checks the printed text, the messages on
 * the bus and the turtle's position. Each test starts with no terrain, and the lines within a test
 * run in order on one world, so later cases build on earlier ones. Output ends in "\r\n", and an
 * error is printed with a leading "!".
 */
#include "core/dialect/logo/prims/view/terrain_primitives.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/terrain_store.h"

namespace gq::logo::terrain_tests {
namespace {

// Terrains live outside the driver, so they would leak from one test into the next. They are
// cleared before the driver is made and again after it is gone.
class TerrainPrims : public ::testing::Test {
 protected:
  void SetUp() override {
    types::ClearAllTerrains(true);
    w = std::make_unique<testsupport::BufferWorldDriver<>>();
  }
  void TearDown() override {
    w.reset();
    types::ClearAllTerrains(true);
  }
  std::string Run(const std::string& line) { return w->Run(line); }
  std::string Show(const std::string& expr) { return Run("show " + expr); }

  std::unique_ptr<testsupport::BufferWorldDriver<>> w;
};

// The fill colour is set before the first terrain word runs, and the new terrain takes its
// interior colour, 6, from it.
TEST_F(TerrainPrims, NewTerrainDefaults) {
  ASSERT_EQ(Run("setfillcolor 6"), "");
  EXPECT_EQ(Show("terraincolors"), "[[[10 15 0]]]\r\n");
  EXPECT_EQ(Show("terrainresolution"), "10\r\n");
  EXPECT_EQ(Show("terraininterior"), "6\r\n");
  EXPECT_EQ(Show("terrain"), "[]\r\n");
}

// The refused areas from [5 0 8 5] on only touch the first one at x = 5, so overlap can't be the
// cause of their errors.
TEST_F(TerrainPrims, AreasAndTheirRefusals) {
  ASSERT_EQ(Run("setterrain [0 0 5 5] [3 50] 1 \"fbm \"line"), "");
  EXPECT_EQ(Show("terrain"), "[[[0 0 5 5] [50 0 50] 1 fbm line]]\r\n");
  struct Case {
    std::string line, out;
  } cases[] = {
      // Errors that say "expect" reach the program as the primitive's usage text.
      {"setterrain [0 0 5 5] 3 1 \"fbm \"line", "!cannot overlap terrains in same space"},
      {"setterrain [5 0 8 5] 3 1 \"fbm \"LINE", "!unknown terrain style: LINE"},
      {"setterrain [5 0 8 5] 3 1 \"perlin \"line", "!unknown terrain method: perlin"},
      {"setterrain [5 0 8 5] 3 1 [] \"line", "!unknown terrain method: "},
      {"setterrain [5 0 8] 3 1 \"fbm \"line", "!setterrain needs area elevation seed method style"},
      {"setterrain [5 0 8 5] [] 1 \"fbm \"line",
       "!setterrain needs area elevation seed method style"},
      {"setterrain [5 0 8 5] [1 2 3 4 5] 1 \"fbm \"line",
       "!setterrain needs area elevation seed method style"},
      {"setterrain [-1000 -1000 1000 1000] 50 1 \"fbm \"line", "!terrain too large"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // None of the refused lines left an area behind.
  EXPECT_EQ(Show("count terrain"), "1\r\n");
  // Methods are lower-cased; an area sharing an edge is accepted; the four-item form.
  ASSERT_EQ(Run("setterrain [5 0 8 5] [9 4 1 6] 2 [FBM 2.5] \"triangle"), "");
  ASSERT_EQ(Run("setterrain [8 0 9 5] [7] 2 [flat 2.5] \"voxel"), "");
  // The leading 9 of the four-item form is dropped, which leaves maximum 4, floor 1 and ceiling 6.
  EXPECT_EQ(Show("item 2 terrain"), "[[5 0 8 5] [4 1 6] 2 fbm triangle]\r\n");
  // A single level of 7 is completed to floor 0 and ceiling 7.
  EXPECT_EQ(Show("item 3 terrain"), "[[8 0 9 5] [7 0 7] 2 flat voxel]\r\n");
}

// With the default resolution of 10, a flat area of 50 levels stands at 500. A height of 35 is
// stored as 30, a whole number of steps, and -30 stops at the floor of 0 unless one height in the
// call is written as a list.
TEST_F(TerrainPrims, HeightsReadAndWritten) {
  ASSERT_EQ(Run("setterrain [0 0 5 5] [3 50] 1 \"flat \"line"), "");
  struct Case {
    std::string line, out;
  } cases[] = {
      {"show elevation [10 10]", "500\r\n"},
      {"show elevation [1000 1000 7]", "0\r\n"},
      {"setelevation [10 10 35] show elevation [10 10]", "30\r\n"},
      {"setelevation [10 10 -30] show elevation [10 10]", "0\r\n"},  // the floor
      {"setelevation [[10 10 -30] [20 20 [-30]]] show list elevation [10 10] elevation [20 20]",
       "[-30 -30]\r\n"},
      {"setelevation []", "!setelevation needs points"},  // the usage text of "expect ..."
      {"setelevation [[1 2 3] [4 5]]", "!setelevation needs points"},
      {"show elevation [1]", "!elevation needs position"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  // The failed list set nothing.
  EXPECT_EQ(Show("elevation [1 2]"), "500\r\n");
}

// Bands are reported in ascending order of elevation, whatever order they were given in. The
// refused list has a good first entry, so the unchanged report shows that a list is taken whole or
// not at all.
TEST_F(TerrainPrims, BandsResolutionAndInterior) {
  ASSERT_EQ(Run("setterrain [0 0 1 1] 3 1 \"flat \"line"), "");
  ASSERT_EQ(Run("setterraincolors [[5 1 0] [2 3 4]]"), "");
  EXPECT_EQ(Show("terraincolors"), "[[[2 3 4]] [[5 1 0]]]\r\n");
  EXPECT_EQ(Run("setterraincolors [[9 9 9] [5 1]]"), "!setterraincolors needs bands");
  EXPECT_EQ(Show("terraincolors"), "[[[2 3 4]] [[5 1 0]]]\r\n");
  for (const char* r : {"0", "-5"}) {
    ASSERT_EQ(Run(std::string("setterrainresolution ") + r), "");
    EXPECT_EQ(Show("terrainresolution"), "1\r\n") << r;
  }
  ASSERT_EQ(Run("setterraininterior 12"), "");
  EXPECT_EQ(Show("terraininterior"), "12\r\n");
  // The area made before keeps its bands.
  auto t = types::GetGlobalTerrainNoCreate("home");
  ASSERT_TRUE(t);
  // The area was laid out under the single default band and still has one, although the terrain
  // now has two.
  EXPECT_EQ(t->GetPalettized().P.at("0").size(), 1u);
}

// [Point 5] is the last mode accepted before the refusals, which is why the final check expects
// [point]. The word in the unknown-mode message is lower-cased.
TEST_F(TerrainPrims, LockModesAndSwitches) {
  struct Case {
    std::string line, out;
  } cases[] = {
      {"setlockelevationmode [sphere 30] show lockelevationmode", "[sphere 30]\r\n"},
      {"setlockelevationmode [voxel [0 0 0] [10 10 4]] show lockelevationmode",
       "[voxel [0 0 0] [10 10 4]]\r\n"},
      {"setlockelevationmode [Point 5] show lockelevationmode", "[point]\r\n"},
      {"setlockelevationmode [sphere]", "!setlockelevationmode needs mode"},
      {"setlockelevationmode [voxel [0 0 0]]", "!setlockelevationmode needs mode"},
      {"setlockelevationmode [voxel 1 [0 0 0]]", "!setlockelevationmode needs mode"},
      {"setlockelevationmode [Cube]", "!unknown elevation lock mode cube"},
      {"setlockelevationmode []", "!setlockelevationmode needs mode"},
      {"lockelevation show lockelevationp", "TRUE\r\n"},
      {"nolockelevation show lockelevationp", "FALSE\r\n"},
      {"elevationsnap show elevationsnapp", "TRUE\r\n"},
      {"noelevationsnap show elevationsnapp", "FALSE\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  EXPECT_EQ(Show("lockelevationmode"), "[point]\r\n") << "a refused mode changes nothing";
}

// Four levels of 10 make ground at 40, and one spot is raised to 90. From the origin, fd 25 ends
// on that spot and fd 20 more ends at y = 45, back on the plain.
TEST_F(TerrainPrims, LockedTurtleWalksOverTheSurface) {
  w->d->ent = nullptr;  // no screen to bring up
  ASSERT_EQ(Run("setterrain [-5 -5 5 5] 4 1 \"flat \"line setelevation [5 25 90]"), "");
  ASSERT_EQ(Run("lockelevation fd 25"), "");
  EXPECT_EQ(testsupport::BufferWorldDriver<>::PosOf(*w->T("verire"))[2], 90);
  ASSERT_EQ(Run("fd 20"), "");
  EXPECT_EQ(testsupport::BufferWorldDriver<>::PosOf(*w->T("verire"))[2], 40);
}

// Counts the messages: one for the area, one for the two hides together, since the second changes
// nothing, and one for showing it again. The three commands after that bring the total to six.
TEST_F(TerrainPrims, VisibilityAndClearingPublish) {
  auto bus = types::fixture::BusRecorder::On({servicebus::UpdateTerrain});
  ASSERT_EQ(Run("setterrain [0 0 2 2] 3 1 \"flat \"line"), "");
  ASSERT_EQ(Run("hideterrain hideterrain"), "");
  ASSERT_EQ(Run("showterrain"), "");
  auto sent = bus->Of<types::PalettizedTerrain>(servicebus::UpdateTerrain);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[1].H);
  EXPECT_FALSE(sent[2].H);
  EXPECT_EQ(sent[2].T.size(), 1u);
  ASSERT_EQ(Run("setterrainresolution 4 clearterrain clearterrain"), "");
  sent = bus->Of<types::PalettizedTerrain>(servicebus::UpdateTerrain);
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_TRUE(sent[5].T.empty());
  EXPECT_EQ(Show("terrain"), "[]\r\n");
  // clearterrain removes the areas but keeps the resolution, while clearallterrain below drops the
  // terrain itself, so the next one starts at 10.
  EXPECT_EQ(Show("terrainresolution"), "4\r\n");
  ASSERT_EQ(Run("setterrain [0 0 2 2] 3 1 \"flat \"line clearallterrain"), "");
  EXPECT_EQ(Show("terrainresolution"), "10\r\n") << "a fresh terrain after clearallterrain";
}

}  // namespace
}  // namespace gq::logo::terrain_tests
