// Capture terrain meshes: node keys, the four styles' triangle and line counts, pen widths,
// band colours, the floor, and segments that cannot be built.
#include "kelbrin/video/fauxglrender/terrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/switches/switches.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

// Log lines without their line ends.
log::Sink Collect(std::vector<std::string>& out) {
  // The sink writes into out by reference, so it must be taken down before the vector goes out of
  // scope. A message made of line ends alone is dropped.
  return [&out](std::string_view s) {
    while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    if (!s.empty()) out.emplace_back(s);
  };
}

using types::PalettizedTerrain;
using types::TerrainQuadrant;
using types::TerrainSegment;

// A segment of rows by cols quadrants, every height h. The pen of 1 selects plain lines; a test
// that wants cylinders raises it afterwards.
std::shared_ptr<TerrainSegment> Flat(const std::string& style, int64_t h, int rows = 1,
                                     int cols = 1) {
  auto s = std::make_shared<TerrainSegment>();
  TerrainQuadrant q;
  for (auto& row : q.Values) row.fill(h);
  s->Values.assign(static_cast<size_t>(rows), std::vector<TerrainQuadrant>(cols, q));
  s->Type = style;
  s->PenWidth = 1;
  s->PenSides = 6;
  return s;
}

// Wraps the segment as "0" at resolution 10, so a height of 2 stands 20 high. Heights up to 5 are
// red and up to 100 green; the fill colour is blue.
PalettizedTerrain Terrain(std::shared_ptr<TerrainSegment> s, const std::string& space = "home") {
  PalettizedTerrain pt;
  pt.S = space;
  pt.R = 10;
  pt.T["0"] = std::move(s);
  pt.P["0"] = {{5, {1, 0, 0, 1}}, {100, {0, 1, 0, 1}}};
  pt.I["0"] = {0, 0, 1, 1};
  return pt;
}

// Each test leaves the process-wide node table as it found it: empty.
class CaptureTerrain : public ::testing::Test {
 protected:
  void TearDown() override {
    // The test body has finished, but the table is still changed under its own lock, as the
    // builders do.
    std::unique_lock lock(TerrainNodes().Mutex);
    TerrainNodes().Nodes.clear();
  }
};

std::vector<std::pair<std::string, std::shared_ptr<Mesh>>> Build(const PalettizedTerrain& pt) {
  BuildTerrains(pt);
  return TerrainMeshesOf(pt.S);
}

TEST_F(CaptureTerrain, EachStyleBuildsItsQuadrantMeshes) {
  struct Case {
    std::string style;
    double pen;
    std::vector<std::string> keys;
    std::vector<uint32_t> kinds;
    std::vector<int> counts;  // triangles of a TRIANGLES mesh, segments of a LINES mesh
  };
  const std::string key = "__terr_home_0_0_0";
  // For "triangle", 81 cells with two triangles on top and two at the base make 324, the 36 skirt
  // pairs add 72, and the backs double 396 to 792. For "voxel", 100 tops, 100 bottoms and 40 walls
  // are 240 quads, 480 triangles, and 960 with backs. The 162 lines of "combo" are two per cell,
  // and the 180 of "line" equal 10 rows and 10 columns of 9 segments.
  const Case cases[] = {
      // 81 cells (surface and base) and 36 skirt pairs, every triangle with its back.
      {"triangle", 1, {key}, {TRIANGLES}, {792}},
      // Top and bottom of 100 samples and 40 walls along the edges, each quad with its back.
      {"voxel", 1, {key}, {TRIANGLES}, {960}},
      {"combo", 1, {key, "line_" + key}, {TRIANGLES, LINES}, {792, 162}},
      {"line", 1, {key}, {LINES}, {180}},
      {"line", 1.5, {key}, {TRIANGLES}, {-1}},
      // Names are compared exactly.
      {"Voxel", 1, {}, {}, {}},
      {"TRIANGLE", 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    auto seg = Flat(c.style, 3);
    seg->PenWidth = c.pen;
    const auto meshes = Build(Terrain(seg));
    // Asserted rather than expected, because the loop below indexes the expected lists by the
    // meshes found.
    ASSERT_EQ(meshes.size(), c.keys.size()) << c.style;
    for (size_t i = 0; i < meshes.size(); ++i) {
      SCOPED_TRACE(c.style + " " + meshes[i].first);
      EXPECT_EQ(meshes[i].first, c.keys[i]);
      const Mesh& m = *meshes[i].second;
      EXPECT_EQ(m.Type(), c.kinds[i]);
      EXPECT_FALSE(m.HasTC());
      // A count of -1 stands for cylinders, where only whole triangles and at least one vertex are
      // asked for.
      if (c.counts[i] < 0) {
        EXPECT_GT(m.VertexCount(), 0);
        EXPECT_EQ(m.VertexCount() % 3, 0);
      } else {
        EXPECT_EQ(m.VertexCount(), c.counts[i] * (c.kinds[i] == TRIANGLES ? 3 : 2));
      }
    }
  }
}

TEST_F(CaptureTerrain, KeysComeInByteOrderAndEachBuildReplacesTheSpace) {
  // Eleven quadrants in one row give 11 surfaces and 11 line meshes, and enough columns for a
  // two-digit key.
  auto seg = Flat("combo", 2, 1, 11);
  auto meshes = Build(Terrain(seg, "mars"));
  ASSERT_EQ(meshes.size(), 22u);
  EXPECT_EQ(meshes[0].first, "__terr_mars_0_0_0");
  EXPECT_EQ(meshes[1].first, "__terr_mars_0_0_1");
  EXPECT_EQ(meshes[2].first, "__terr_mars_0_0_10");  // quadrant 10 before quadrant 2
  EXPECT_EQ(meshes[3].first, "__terr_mars_0_0_2");
  // '_' sorts before 'l', so the 11 surfaces take places 0 to 10.
  EXPECT_EQ(meshes[11].first, "line___terr_mars_0_0_0");  // every line mesh after every surface
  // A smaller terrain drops the quadrants it no longer has; other spaces keep theirs.
  Build(Terrain(Flat("voxel", 1), "venus"));
  meshes = Build(Terrain(Flat("voxel", 1), "mars"));
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].first, "__terr_mars_0_0_0");
  EXPECT_EQ(TerrainMeshesOf("venus").size(), 1u);
  // A terrain without segments still empties its space, because the map is replaced before the
  // segments are looked at.
  PalettizedTerrain none;
  none.S = "mars";
  EXPECT_TRUE(Build(none).empty());
}

TEST_F(CaptureTerrain, BandColoursTakeTheFirstBandAtOrAboveTheHeight) {
  // A height equal to a band still belongs to it: 5 is red, 6 moves on to the band at 10, and 11
  // is past the last band and comes out white.
  const std::vector<types::TerrainRGBA> bands = {{5, {1, 0, 0, 1}}, {10, {0, 1, 0, 0.5}}};
  struct Case {
    int64_t h;
    std::vector<types::TerrainRGBA> palette;
    Color4 want;
  } cases[] = {
      {-4, bands, {1, 0, 0, 1}},    {5, bands, {1, 0, 0, 1}},  {6, bands, {0, 1, 0, 0.5f}},
      {10, bands, {0, 1, 0, 0.5f}}, {11, bands, {1, 1, 1, 1}}, {0, {}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(colorForHeight(c.h, c.palette), c.want) << c.h;
}

TEST_F(CaptureTerrain, VoxelsStandOnTheFloorWhileSurfacesStartAtZero) {
  // Positions are packed as x, y, z, so every third float from index 2 on is a height.
  auto zRange = [](const Mesh& m) {
    float lo = 1e30f, hi = -1e30f;
    for (size_t i = 2; i < m.vertices.size(); i += 3) {
      lo = std::min(lo, m.vertices[i]);
      hi = std::max(hi, m.vertices[i]);
    }
    return std::pair{lo, hi};
  };
  for (const char* style : {"voxel", "triangle"}) {
    auto seg = Flat(style, 2);
    // With a floor of 7 and a height of 2 at resolution 10, voxels span 7 to 27, while the
    // triangle surface ignores the floor and spans 0 to 20.
    seg->Floor = 7;
    const auto meshes = Build(Terrain(seg));
    ASSERT_EQ(meshes.size(), 1u);
    const auto [lo, hi] = zRange(*meshes[0].second);
    if (std::string(style) == "voxel") {
      EXPECT_FLOAT_EQ(lo, 7);       // the floor unscaled
      EXPECT_FLOAT_EQ(hi, 7 + 20);  // height 2 at resolution 10
    } else {
      EXPECT_FLOAT_EQ(lo, 0);
      EXPECT_FLOAT_EQ(hi, 20);
    }
  }
  // The band colour of the top face, the fill colour on its back.
  const auto voxel = Build(Terrain(Flat("voxel", 2)));
  const Mesh& m = *voxel[0].second;
  EXPECT_EQ((Color4{m.colors[0], m.colors[1], m.colors[2], m.colors[3]}), (Color4{1, 0, 0, 1}));
  // Colours take four floats per vertex, so index 24 is vertex 6, the first one after the six of
  // the front quad.
  EXPECT_EQ((Color4{m.colors[24], m.colors[25], m.colors[26], m.colors[27]}), (Color4{0, 0, 1, 1}));
}

TEST_F(CaptureTerrain, BackFacesStayDuringAnSTLExport) {
  // These settings are process-wide, so the export flag is cleared again before the first
  // assertion can leave the test.
  settings::STLInProgress = true;
  settings::STLBacking = false;
  const auto meshes = Build(Terrain(Flat("triangle", 3)));
  settings::STLInProgress = false;
  ASSERT_EQ(meshes.size(), 1u);
  // The same 792 triangles as outside an export: terrain does not follow the rule that drops back
  // faces when there is no backing.
  EXPECT_EQ(meshes[0].second->VertexCount(), 792 * 3);
}

TEST_F(CaptureTerrain, WideLinesAreCylindersAndLogTheirColours) {
  std::vector<std::string> lines;
  log::SetVerboseSink(Collect(lines));
  // The exchange turns verbose logging on and keeps the earlier value for putting back.
  const bool was = switches::Verbose.exchange(true);
  auto m = NewMesh(TRIANGLES);
  // The pen of 1.5 takes the cylinder path, and the differing end colours show in the log which
  // end is which.
  DrawLine(*m, {0, 0, 0}, {10, 0, 0}, {1, 0.5f, 0.1f, 1}, {0, 0, 1, 1}, 1.5, 6);
  auto thin = NewMesh(LINES);
  DrawLine(*thin, {0, 0, 0}, {10, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}, 1, 6);
  // A line of no length has no cylinder.
  auto none = NewMesh(TRIANGLES);
  // This line logs its colours before its length is tested, so the log holds more than the two
  // entries checked below.
  DrawLine(*none, {1, 1, 1}, {1, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, 2, 6);
  // Verbosity and sink are restored ahead of the checks, since a failed ASSERT returns at once and
  // the sink refers to a local vector.
  switches::Verbose = was;
  log::SetVerboseSink(nullptr);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "cylinder line c1 = [1 0.5 0.1 1], c2 = [0 0 1 1]");
  EXPECT_EQ(lines[1], "regular line");
  EXPECT_GT(m->VertexCount(), 0);
  EXPECT_EQ(m->VertexCount() % 3, 0);
  EXPECT_EQ(thin->VertexCount(), 2);
  EXPECT_EQ(thin->NormalCount(), 0);
  EXPECT_EQ(none->VertexCount(), 0);
}

TEST_F(CaptureTerrain, SegmentsThatCannotBeBuiltAreSkippedAndTheRestBuilt) {
  std::vector<std::string> logged;
  log::SetLogSink(Collect(logged));
  PalettizedTerrain pt = Terrain(Flat("voxel", 1), "ragged");
  auto ragged = Flat("voxel", 1, 2, 2);
  // Two rows of two quadrants become one of two and one of one.
  ragged->Values[1].pop_back();
  pt.T["1"] = ragged;
  pt.T["2"] = std::make_shared<TerrainSegment>();  // no quadrant rows
  pt.T["3"] = Flat("voxel", 1);
  // The segment still has a row, so it passes the first emptiness test and is caught by the one on
  // row 0.
  pt.T["3"]->Values[0].clear();  // a row without quadrants
  pt.T["4"] = nullptr;
  const auto meshes = Build(pt);
  log::SetLogSink(nullptr);
  ASSERT_EQ(meshes.size(), 1u);
  // Only segment 0 is usable; each of the other four leaves one log line instead of a mesh.
  EXPECT_EQ(meshes[0].first, "__terr_ragged_0_0_0");
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_NE(logged[0].find("segment 1 of ragged skipped: quadrant rows of unequal length"),
            std::string::npos);
}

}  // namespace
}  // namespace gq::fauxglrender
