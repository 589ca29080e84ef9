/*
 * Exercises the terrain store through its public calls and through what it sends on the service
 * bus. A fixture test usually takes a terrain from Fresh, adds segments with Add, then checks
 * state read back from the terrain or payloads held by the recorder. Whole terrains arrive as
 * PalettizedTerrain under UpdateTerrain, and edits as TerrainPartialUpdate under
 * UpdateTerrainDelta. The terrains and the settings are global, so SetUp and TearDown clear the
 * store and TearDown puts the settings back. Three units recur: a quadrant is 10 by 10 cells, and
 * a cell spans the terrain's resolution in world units, 10 by default.
 */
#include "core/types/world/terrain_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/world/terrain_noise.h"
#include "log/log.h"

namespace gq::types {
namespace terrain_store_test {

using servicebus::UpdateTerrain;
using servicebus::UpdateTerrainDelta;

class TerrainStore : public ::testing::Test {
 protected:
  // The clear comes before the recorder is made, so nothing it may publish is counted by the test.
  void SetUp() override {
    ClearAllTerrains(true);
    bus = fixture::BusRecorder::On({UpdateTerrain, UpdateTerrainDelta});
  }
  // Runs also after a failed ASSERT has ended a test early, so a changed setting cannot leak into
  // the next one.
  void TearDown() override {
    bus.reset();
    ClearAllTerrains(true);
    settings::FauxGLCaptureInProgress = false;
    settings::MaxTerrainCells = 4'000'000;
  }

  // A terrain of its own space, made afresh.
  std::shared_ptr<GlobalTerrain> Fresh(const std::string& space = "field") {
    // This makes a new terrain only while the space has none, so a test that calls Fresh twice for
    // one space clears the store in between.
    auto t = GetGlobalTerrain(space, nullptr);
    bus->Clear();
    return t;
  }

  // Corners are in quadrants. A floor or ceiling of -1 asks for the default: 0 for the floor and
  // maxLev for the ceiling.
  Status Add(GlobalTerrain& t, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t maxLev,
             const std::string& method = "flat", int64_t floor = -1, int64_t ceiling = -1,
             const std::string& style = "line", bool sys = false, double mag = 1) {
    return t.SetTerrain(x1, y1, x2, y2, maxLev, floor, ceiling, 1, method, mag, style, sys, 1, 6);
  }

  // Every height of every segment of the latest whole publication.
  std::set<int64_t> PublishedHeights() {
    // A set drops repeats, so a segment that is flat throughout yields a single height.
    std::set<int64_t> out;
    auto all = bus->Of<PalettizedTerrain>(UpdateTerrain);
    if (all.empty()) return out;
    for (const auto& [k, s] : all.back().T) {
      for (const auto& row : s->Values) {
        for (const auto& q : row) {
          for (const auto& r : q.Values) out.insert(r.begin(), r.end());
        }
      }
    }
    return out;
  }

  std::shared_ptr<fixture::BusRecorder> bus;
};

TEST_F(TerrainStore, NewTerrainIsSharedByLetterCaseWithDefaults) {
  auto t = GetGlobalTerrain("Moon", nullptr);
  EXPECT_EQ(GetGlobalTerrain("moon", nullptr), t);
  EXPECT_EQ(GetTerrain("MOON"), t);  // the turtle's lookups find the store's terrain
  // A band is a height, a palette index and a shade; a new terrain starts with this one.
  EXPECT_EQ(t->GetColors()->Colors, (std::vector<TerrainColor>{{10, 15, 0}}));
  EXPECT_EQ(t->GetResolution(), 10);
  EXPECT_FALSE(t->HasSegments());
  EXPECT_EQ(GetGlobalTerrainNoCreate("nowhere"), nullptr);
}

TEST_F(TerrainStore, SegmentsAreCheckedInOrderAndRefusalsChangeNothing) {
  auto t = Fresh();
  // The corners are given far corner first, and the store must sort them.
  ASSERT_TRUE(Add(*t, 5, 5, -5, -5, 3));
  auto p = t->GetParams();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ((std::array{p[0].QX1, p[0].QY1, p[0].QX2, p[0].QY2}),
            (std::array<int64_t, 4>{-5, -5, 5, 5}));
  // The same corners in cells, 10 to a quadrant: -5 becomes -50.
  EXPECT_EQ((std::array{p[0].X1, p[0].Y1, p[0].X2, p[0].Y2}),
            (std::array<int64_t, 4>{-50, -50, 50, 50}));

  // The cases starting at x = 5 only touch the first segment's edge, so they pass the overlap
  // check and fail for the reason they name. The last one asks for 995 by 1000 quadrants, which is
  // 99.5 million cells against a cap of 4 million.
  struct Case {
    int64_t x1, y1, x2, y2;
    std::string method, style, error;
  } cases[] = {
      {-5, -5, 5, 5, "flat", "line", "cannot overlap terrains in same space"},
      {0, 0, 2, 2, "flat", "line", "cannot overlap terrains in same space"},  // corner inside
      {5, 0, 8, 3, "FBM", "line", "unknown terrain method: FBM"},
      {5, 0, 8, 3, "perlin", "line", "unknown terrain method: perlin"},
      {5, 0, 8, 3, "fbm", "LINE", "unknown terrain style: LINE"},
      {5, 0, 1000, 1000, "fbm", "line", "terrain too large"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that Take shows only what the refused call sent.
    bus->Clear();
    auto s = t->SetTerrain(c.x1, c.y1, c.x2, c.y2, 3, -1, -1, 1, c.method, 1, c.style, false, 1, 6);
    ASSERT_FALSE(s) << c.error;
    EXPECT_EQ(s.error().Message, c.error);
    EXPECT_EQ(t->GetParams().size(), 1u) << c.error;
    EXPECT_FALSE(t->SentFull()) << c.error;
    EXPECT_TRUE(bus->Take().empty()) << c.error;
  }
  // Sharing an edge is no overlap.
  EXPECT_TRUE(Add(*t, 5, -5, 8, 5, 3));
  EXPECT_EQ(t->GetParams().size(), 2u);
}

TEST_F(TerrainStore, CellCapCountsAllSegmentsOfTheTerrain) {
  // Low enough for a few quadrants to reach it: 3 by 3 quadrants of 100 cells make 900.
  settings::MaxTerrainCells = 1000;
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 3, 3, 1));  // 900 cells
  auto s = Add(*t, 3, 0, 5, 1, 1);      // 200 more
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "terrain too large");
  // Passes only if the refused segment was not counted, since 900 + 200 + 100 would exceed the
  // cap.
  EXPECT_TRUE(Add(*t, 3, 0, 4, 1, 1));  // 100 more: exactly the cap
  // Corners whose cells would not fit in 64 bits.
  s = Add(*t, INT64_MAX, 0, INT64_MAX - 1, 1, 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "terrain too large");
}

TEST_F(TerrainStore, GeneratedLevelsFollowFloorCeilingAndMethod) {
  struct Case {
    int64_t maxLev, floor, ceiling;
    std::string method;
    std::set<int64_t> heights;  // every cell's height, when one set of values is expected
  } cases[] = {
      {4, 6, -1, "flat", {4}},   // the ceiling defaults to the top and is applied last
      {20, 5, 3, "fbm", {3}},    // a ceiling below the floor wins
      {7, -5, -1, "flat", {7}},  // a negative floor is 0
  };
  // In the first case the flat height 4 is raised to the floor 6 and then cut to the ceiling 4;
  // applying the ceiling first would leave 6.
  for (const auto& c : cases) {
    auto t = Fresh();
    ASSERT_TRUE(Add(*t, 0, 0, 2, 2, c.maxLev, c.method, c.floor, c.ceiling));
    EXPECT_EQ(PublishedHeights(), c.heights) << c.maxLev << " " << c.method;
    // Without this the next case would get the same terrain and be refused for overlapping its
    // segment.
    ClearAllTerrains(true);
  }
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 2, 2, 50, "fbm", -5));
  // The parameters read back hold the resolved limits, not the -5 and -1 that were passed.
  EXPECT_EQ(t->GetParams()[0].Floor, 0);
  EXPECT_EQ(t->GetParams()[0].Ceiling, 50);
  for (int64_t h : PublishedHeights()) {
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 50);
  }
}

// A point map holds the noise of the terrain's own map at the cells of the area, scaled between
// the levels; clearing the terrain drops it. An empty or huge area adds none.
TEST_F(TerrainStore, PointMapsTakeTheNoiseOfTheirAreaAndGoWithAClear) {
  auto t = Fresh();
  SetTerrainParams p;
  // The area is half open: x runs from -3 to 3 and y from 5 to 8, giving 7 by 4 = 28 points.
  p.X1 = -3, p.Y1 = 5, p.X2 = 4, p.Y2 = 9, p.MinLev = 2, p.MaxLev = 12, p.Seed = 7;
  t->GenerateFBM(TTTriangle, p);
  const auto maps = t->PointMaps();
  ASSERT_EQ(maps.size(), 1u);
  const auto& m = maps[0];
  EXPECT_EQ(m.size(), 28u);
  // The map has the size of the area and is read from its own (0, 0), not from the area's corner,
  // so where the area lies does not change its relief.
  const TerrainMapFBM noise = NewTerrainMapFBM(7, 4, 7);
  for (int64_t y = 0; y < 4; ++y) {
    for (int64_t x = 0; x < 7; ++x) {
      const auto at = m.find({p.X1 + x, p.Y1 + y});
      // Noise from 0 to 1 is stretched over MaxLev - MinLev = 10 levels above MinLev and
      // truncated: 0.58 gives 5.8 + 2 = 7.8, stored as 7.
      ASSERT_NE(at, m.end()) << x << " " << y;
      EXPECT_EQ(at->second, (TerrainValue{static_cast<int64_t>(noise.GetHeight(x, y) * 10 + 2), 2,
                                          TTTriangle}));
    }
  }
  EXPECT_FALSE(m.contains({p.X2, p.Y1}));
  SetTerrainParams empty = p;
  // Equal x bounds leave no columns.
  empty.X2 = empty.X1;
  t->GenerateFBM(TTVoxel, empty);
  SetTerrainParams huge = p;
  // A billion columns by 4 rows; the call must turn this down before trying to fill a map.
  huge.X2 = huge.X1 + 1'000'000'000;
  t->GenerateFBM(TTVoxel, huge);
  // Still the one map from the first call.
  EXPECT_EQ(t->PointMaps().size(), 1u);
  t->Clear(false);
  EXPECT_TRUE(t->PointMaps().empty());
}

TEST(TerrainNoise, SameSeedSameHeightsEverywhere) {
  // Exact values pin the generator, the permutation and the fractal sum: any change of algorithm
  // moves the landscape of every saved program.
  struct Case {
    int64_t seed;
    int64_t x, y;
    // Written as hexadecimal floats because they are compared exactly: a difference in the last
    // bit fails the test.
    double value;
  } cases[] = {
      {1, 0, 0, 0.5},  // a lattice point
      {1, 7, 3, 0x1.bb7fdd578bf6ep-2},
      {42, 13, 29, 0x1.50be0fc10d73ap-1},
      {-7, 55, 2, 0x1.485a0be510907p-1},
      {123456789, 40, 17, 0x1.84a640f7280a4p-2},
  };
  for (const auto& c : cases) {
    // Two maps from one seed must agree in each height, so generation may not depend on state left
    // by an earlier map.
    const auto a = NewTerrainMapFBM(64, 64, c.seed);
    const auto b = NewTerrainMapFBM(64, 64, c.seed);
    EXPECT_EQ(a.Heights, b.Heights);
    EXPECT_EQ(a.GetHeight(c.x, c.y), c.value) << c.seed << " " << c.x << " " << c.y;
  }
  const auto one = NewTerrainMapFBM(64, 64, 1), two = NewTerrainMapFBM(64, 64, 2);
  EXPECT_NE(one.Heights, two.Heights);
  // Heights are scaled between two levels, so a value outside 0 to 1 would land outside those
  // levels.
  for (double v : one.Heights) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
  }
}

TEST_F(TerrainStore, MagnificationSetsTheSampleFrequency) {
  // The relief with magnification m is the unit map sampled m times closer together.
  struct Case {
    // The frequency is 1 / mag, so 2.5 gives 0.4. A magnification of 0 is replaced by 0.001, which
    // avoids a division by zero and gives 1000.
    double mag, frequency;
  } cases[] = {{0, 1 / 0.001}, {2.5, 0.4}, {1, 1}};
  for (const auto& c : cases) {
    auto t = Fresh();
    // With 1000 levels the truncated heights still show three decimals of the noise.
    ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 1000, "fbm", -1, -1, "line", false, c.mag));
    const FractalNoise noise(1, {1, 0.5, 2.0, c.frequency});
    const auto pt = bus->Of<PalettizedTerrain>(UpdateTerrain).back();
    const auto& q = pt.T.begin()->second->Values[0][0];
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        // One unit of noise space is one quadrant, so neighbouring cells lie 0.1 apart. The sum is
        // moved from -1..1 to 0..1: noise of 0.5 becomes 0.75, or level 750.
        const double n = 0.5 * noise.At(0.1 * x, 0.1 * y) + 0.5;
        EXPECT_EQ(q.Values[y][x], static_cast<int64_t>(n * 1000)) << c.mag << " " << x << "," << y;
      }
    }
    ClearAllTerrains(true);
  }
}

TEST_F(TerrainStore, WorldPositionsMapToCellsWithTheFarEdgeIncluded) {
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 10, 1, 0));  // cells 0 to 100 along x
  // Cell 99 at level 3; the last quadrant's column 0 (cell 90) at level 7.
  t->SetElevationAt({{990, 0, 30}, {900, 0, 70}}, false);
  // The results are those of a position rounded down to a whole number first: 1000.5 counts as
  // 1000 and is still on the far edge, 1001 is past it, and -0.5 counts as -1. Position 1000 falls
  // in cell 100, one past the last, and is answered from column 100 mod 10 = 0 of the last
  // quadrant, hence 70.
  struct Case {
    double x;
    bool found;
    double z;
  } cases[] = {
      {999.5, true, 30}, {1000, true, 70}, {1000.5, true, 70}, {1001, false, 0},
      {-0.5, false, 0},  {0, true, 0},     {NAN, false, 0},    {1e300, false, 0},
  };
  // NaN and 1e300 have no int64_t value, and C++ leaves such a conversion undefined, so they have
  // to be turned away before a cell is computed.
  for (const auto& c : cases) {
    const auto e = t->ElevationAt(c.x, 5);
    EXPECT_EQ(e.Found, c.found) << c.x;
    // Z is 0 when nothing is found, but 0 is also a real height, as at x = 0, so callers have to
    // look at Found.
    EXPECT_EQ(e.Z, c.z) << c.x;
  }
  // A segment without cells covers no position.
  auto empty = Fresh("flatland");
  // A segment of zero width is accepted. Position 0 equals its far edge, so the rule that includes
  // that edge must not apply here.
  ASSERT_TRUE(Add(*empty, 0, 0, 0, 5, 3));
  EXPECT_FALSE(empty->ElevationAt(0, 0).Found);
}

TEST_F(TerrainStore, EditsWriteTheFirstSegmentAndSendOneDelta) {
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 2, 2, 5, "flat", 2));
  ASSERT_TRUE(Add(*t, 2, 0, 4, 2, 5));
  bus->Clear();
  // World values are divided by the resolution: (15, 15, 55) sets cell (1, 1) to level 5, and the
  // later 75 sets it to 7, which reads back as 70. The x of 300 is cell 30, in the second segment.
  // The x of 9999 lies in no segment and is dropped.
  t->SetElevationAt({{15, 15, 55}, {25, 25, -30}, {15, 15, 75}, {300, 5, 40}, {9999, 0, 1}}, false);
  EXPECT_EQ(t->ElevationAt(15, 15).Z, 70);
  EXPECT_EQ(t->ElevationAt(25, 25).Z, 20);  // raised to the segment's floor 2
  EXPECT_EQ(t->ElevationAt(300, 5).Z, 40);
  auto deltas = bus->Of<TerrainPartialUpdate>(UpdateTerrainDelta);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].Space, "field");
  ASSERT_EQ(deltas[0].Segments.size(), 2u);
  const auto& first = deltas[0].Segments.at("0");
  ASSERT_EQ(first.size(), 1u);  // both cells lie in quadrant (0, 0)
  // A cell edited twice appears twice, in call order, so a receiver applying the list in sequence
  // ends at level 7.
  EXPECT_EQ(first[0].Updates,
            (std::vector<std::array<int64_t, 3>>{{1, 1, 5}, {2, 2, 2}, {1, 1, 7}}));
  const auto& second = deltas[0].Segments.at("1");
  ASSERT_EQ(second.size(), 1u);
  // The second segment starts at cell 20, so cell 30 is its column 10, which opens quadrant column
  // 1.
  EXPECT_EQ((std::array{second[0].QR, second[0].QC}), (std::array<int64_t, 2>{0, 1}));
  EXPECT_TRUE(bus->Of<PalettizedTerrain>(UpdateTerrain).empty());

  // With true as the last argument the segment's floor is not applied.
  t->SetElevationAt({{25, 25, -30}}, true);
  EXPECT_EQ(t->ElevationAt(25, 25).Z, -30);
  // Nothing changed, still one delta.
  bus->Clear();
  t->SetElevationAt({{-500, -500, 10}}, false);
  deltas = bus->Of<TerrainPartialUpdate>(UpdateTerrainDelta);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_TRUE(deltas[0].Segments.empty());
}

TEST_F(TerrainStore, PublishedSegmentsAreCopies) {
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 4));
  // The payload holds pointers to segments, so if it shared them with the terrain the edit below
  // would change a publication already sent.
  const auto sent = bus->Of<PalettizedTerrain>(UpdateTerrain).back();
  t->SetElevationAt({{5, 5, 90}}, false);
  EXPECT_EQ(sent.T.at("0")->Values[0][0].Values[0][0], 4);
  EXPECT_EQ(t->ElevationAt(5, 5).Z, 90);
}

TEST_F(TerrainStore, BandsAndInteriorArePublishedWithTheirColours) {
  auto t = GetGlobalTerrain("field", nullptr);
  // Heights are added out of order on purpose: they are published sorted by height, and the two
  // bands at 5 keep the order in which they were added.
  auto set = std::make_shared<TerrainColorSet>();
  set->Add({5, 1, 4});
  set->Add({2, 3, -8});
  set->Add({5, -15, 0});  // the entry of the positive remainder: -15 mod 64 is 49
  t->SetColors(set);
  t->SetInternalFillColor(2);
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 4));
  const auto pt = bus->Of<PalettizedTerrain>(UpdateTerrain).back();
  const auto& palette = Palette();
  ASSERT_EQ(palette.Size(), 64);
  const auto c1 = palette.Get(1)->ToFRGBA64(), c3 = palette.Get(3)->ToFRGBA64(),
             c2 = palette.Get(2)->ToFRGBA64(), c49 = palette.Get(49)->ToFRGBA64();
  const auto& bands = pt.P.at("0");
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].Height, 2);
  for (int i = 0; i < 3; ++i) {
    // A negative shade moves a channel towards 1 and a positive one scales it towards 0, in
    // sixteenths. For shade -8, 0.5 becomes 0.75; for shade 4, 0.8 becomes 0.6.
    EXPECT_DOUBLE_EQ(bands[0].Color[i], c3[i] + (1 - c3[i]) * 8 / 16.0);  // lightened
    EXPECT_DOUBLE_EQ(bands[1].Color[i], c1[i] * 12 / 16.0);               // darkened
    EXPECT_DOUBLE_EQ(bands[2].Color[i], c49[i]);
    EXPECT_DOUBLE_EQ(pt.I.at("0")[i], c2[i]);
  }
  EXPECT_EQ(pt.R, 10);
  EXPECT_FALSE(pt.H);
  // Bands replaced later reach only later segments.
  t->SetColors(std::make_shared<TerrainColorSet>(TerrainColorSet{{{9, 9, 0}}}));
  ASSERT_TRUE(Add(*t, 1, 0, 2, 1, 4));
  const auto later = bus->Of<PalettizedTerrain>(UpdateTerrain).back();
  // A segment takes the bands in force when it is added, so the first keeps its three after the
  // terrain's set is replaced.
  EXPECT_EQ(later.P.at("0").size(), 3u);
  EXPECT_EQ(later.P.at("1").size(), 1u);
}

TEST_F(TerrainStore, PublicationHappensOncePerChange) {
  auto t = Fresh();
  // Reads the recorder anew on each call, so the counts add up until the bus is cleared.
  auto fulls = [&] { return bus->Of<PalettizedTerrain>(UpdateTerrain); };
  t->SetHidden(true, false);
  // Asking for the state the terrain already has sends nothing.
  t->SetHidden(true, false);
  ASSERT_EQ(fulls().size(), 1u);
  EXPECT_TRUE(fulls()[0].H);
  t->SetHidden(false, false);
  ASSERT_EQ(fulls().size(), 2u);
  EXPECT_FALSE(fulls()[1].H);
  // The latest state has been sent, so there is nothing to build.
  t->BuildTerrain();
  EXPECT_EQ(fulls().size(), 2u);
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 4));
  bus->Clear();
  t->Clear(false);
  // Unlike a repeated SetHidden, clearing an empty terrain publishes again.
  t->Clear(false);
  ASSERT_EQ(fulls().size(), 2u);
  EXPECT_TRUE(fulls()[1].T.empty());
  EXPECT_EQ(t->GetResolution(), 10);
  // Resolutions below 1 are raised to 1.
  t->SetResolution(-5);
  EXPECT_EQ(t->GetResolution(), 1);
  EXPECT_EQ(fulls().back().R, 1);

  bus->Clear();
  // While a capture runs, changes are kept but not published, and SentFull stays false to mark
  // them as pending.
  settings::FauxGLCaptureInProgress = true;
  t->SetResolution(4);
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 4));
  EXPECT_TRUE(fulls().empty());
  EXPECT_FALSE(t->SentFull());
  settings::FauxGLCaptureInProgress = false;
  // One publication covers both changes held back, the resolution and the segment.
  t->BuildTerrain();
  EXPECT_EQ(fulls().size(), 1u);
  EXPECT_TRUE(t->SentFull());
}

TEST_F(TerrainStore, SystemTerrainIsKeptFromOtherCallersButDroppedByClearAll) {
  auto t = Fresh();
  // The true passed here makes this a system terrain; calls that pass false for the same flag are
  // then ignored without an error.
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 4, "flat", -1, -1, "line", true));
  bus->Clear();
  t->SetHidden(true, false);
  t->Clear(false);
  EXPECT_FALSE(t->IsHidden());
  EXPECT_TRUE(t->HasSegments());
  EXPECT_TRUE(bus->Take().empty());
  ClearAllTerrains(false);
  EXPECT_TRUE(t->HasSegments());                     // left uncleared,
  EXPECT_NE(GetGlobalTerrain("field", nullptr), t);  // but no longer the space's terrain
}

TEST_F(TerrainStore, FootprintsRestOnTheHighestCellUnderThem) {
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 2, 2, 1));
  // Cells around (5, 5): the disc of radius 1 holds (4,5), (5,4), (5,5), (5,6), (6,5).
  t->SetElevationAt({{60, 50, 40}, {40, 40, 90}, {50, 50, 20}}, false);
  // The 30 is a diameter: the sphere's centre rests 15 above the ground, and 15 / 10 truncates to
  // a radius of 1 cell.
  ElevationAtVec3Params sphere{ELMSphere, 30, {}};
  auto e = t->ElevationAtVec3(55, 55, false, sphere);
  ASSERT_TRUE(e.Found);
  EXPECT_EQ(e.Z, 40 + 15);  // (4, 4) at 90 lies outside the disc
  EXPECT_EQ((std::array{e.X, e.Y}), (std::array{55.0, 55.0}));
  e = t->ElevationAtVec3(55, 55, true, sphere);
  // Snapping moves the position to the centre of the highest cell found: cell 6 gives 6 * 10 + 5 =
  // 65.
  EXPECT_EQ((std::array{e.X, e.Y, e.Z}), (std::array{65.0, 55.0, 55.0}));

  // The bounds are offsets from the position: 55 - 15 to 55 + 5 covers cells 4 to 6, which takes
  // in (4, 4). Its height of 90 plus the box's 4 gives 94.
  ElevationAtVec3Params box{ELMVoxel, 0, {-15, -15, 0, 5, 5, 4}};
  e = t->ElevationAtVec3(55, 55, false, box);
  ASSERT_TRUE(e.Found);
  EXPECT_EQ(e.Z, 94);

  e = t->ElevationAtVec3(55, 55, true, {ELMPoint, 0, {}});
  EXPECT_EQ((std::array{e.X, e.Y, e.Z}), (std::array{55.0, 55.0, 20.0}));

  // All cells of the box beyond the segment: nothing, even with a segment there.
  ASSERT_TRUE(Add(*t, 2, 0, 4, 2, 1));
  // The position 195 picks the first segment, while the box spans x from 215 to 225 in the second,
  // which is not searched.
  e = t->ElevationAtVec3(195, 5, false, {ELMVoxel, 0, {20, 0, 0, 30, 5, 4}});
  EXPECT_FALSE(e.Found);
  // A huge footprint walks only the segment's own cells.
  e = t->ElevationAtVec3(55, 55, false, {ELMSphere, 1e18, {}});
  ASSERT_TRUE(e.Found);
  // The centre rests half of 1e18 above the ground, about 5e17.
  EXPECT_GT(e.Z, 4e17);
}

TEST_F(TerrainStore, FootprintDiagnosticsOnlyWhenVerbose) {
  auto t = Fresh();
  ASSERT_TRUE(Add(*t, 0, 0, 1, 1, 1));
  std::vector<std::string> lines;
  // The sink holds a reference to lines, so it must be taken out before the vector goes.
  log::SetLogSink([&](std::string_view s) { lines.emplace_back(s); });
  const ElevationAtVec3Params sphere{ELMSphere, 30, {}};
  for (int i = 0; i < 100; ++i) (void)t->ElevationAtVec3(5, 5, true, sphere);
  EXPECT_TRUE(lines.empty()) << "a locked walk must not flood the log";
  switches::Verbose = true;
  (void)t->ElevationAtVec3(5, 5, true, sphere);
  switches::Verbose = false;
  // Done before the ASSERT below, which may leave the test at once.
  log::SetLogSink(nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("snapToGrid"), std::string::npos);
}

}  // namespace terrain_store_test
}  // namespace gq::types
