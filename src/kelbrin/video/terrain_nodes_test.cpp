#include "kelbrin/video/terrain_nodes.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "kelbrin/video/testing/mesh_probe.h"
#include "vantor/gl_api.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::video::terrain_test {
namespace {

using namespace gq::video;
using vantor::Color4;
using vantor::Vec3f;

types::TerrainRGBA Band(int64_t h, double r, double g, double b) { return {h, {r, g, b, 1}}; }

// A space "w" with one segment "0" of rows x cols quadrants, every height v.
std::shared_ptr<types::PalettizedTerrain> Terrain(const std::string& type, int64_t rows,
                                                  int64_t cols, int64_t v, int64_t res = 1,
                                                  int64_t floor = 0) {
  auto pt = std::make_shared<types::PalettizedTerrain>();
  pt->S = "w";
  pt->R = res;
  auto seg = std::make_shared<types::TerrainSegment>();
  seg->Type = type;
  seg->Floor = floor;
  seg->PenWidth = 1;
  seg->PenSides = 6;
  seg->Values.assign(static_cast<size_t>(rows),
                     std::vector<types::TerrainQuadrant>(static_cast<size_t>(cols)));
  for (auto& row : seg->Values) {
    for (auto& q : row) {
      for (auto& r : q.Values) r.fill(v);
    }
  }
  pt->T["0"] = seg;
  pt->P["0"] = {Band(10, 1, 0, 0), Band(5, 0, 1, 0)};
  pt->I["0"] = {0, 0, 1, 1};
  return pt;
}

class TerrainNodes : public ::testing::Test {
 protected:
  void SetUp() override { ResetTerrainNodes(); }
  void TearDown() override { ResetTerrainNodes(); }
};

TEST_F(TerrainNodes, NamesAndPaletteBands) {
  EXPECT_EQ(TerrainNodeName("w", "0", 1, 2), "__terr_w_0_1_2");
  EXPECT_EQ("line_" + TerrainNodeName("w", "0", 1, 2), "line___terr_w_0_1_2");
  const std::vector<types::TerrainRGBA> palette = {Band(10, 1, 0, 0), Band(5, 0, 1, 0)};
  struct Case {
    int64_t h;
    Color4 want;
  };
  for (const Case& k : {Case{-3, {1, 0, 0, 1}}, Case{5, {1, 0, 0, 1}}, Case{10, {1, 0, 0, 1}},
                        Case{11, vantor::kWhite}}) {
    EXPECT_EQ(colorForHeight(k.h, palette), k.want) << k.h;
  }
  EXPECT_EQ(colorForHeight(0, {}), vantor::kWhite);
}

TEST_F(TerrainNodes, FullBuildStylesAndReplacement) {
  auto pt = Terrain("combo", 2, 3, 1);
  BuildTerrains(pt.get());
  auto nodes = TerrainNodesOf("w");
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodes->size(), 2u * 2 * 3);  // a surface and a line node per quadrant
  ASSERT_TRUE(nodes->contains("line___terr_w_0_1_2"));
  EXPECT_EQ(nodes->at("line___terr_w_0_1_2")->Type(), vantor::gl::LINES);
  // Names in order: every surface before every line.
  EXPECT_TRUE(nodes->begin()->first.starts_with("__terr_"));

  // Other letter cases and unknown styles build nothing; "Voxel" is not "voxel".
  for (const char* type : {"Voxel", "TRIANGLE", "cube", ""}) {
    BuildTerrains(Terrain(type, 1, 1, 1).get());
    auto none = TerrainNodesOf("w");
    ASSERT_TRUE(none) << type;
    EXPECT_TRUE(none->empty()) << type;
  }
  BuildTerrains(Terrain("line", 1, 1, 1).get());
  EXPECT_EQ(TerrainNodesOf("w")->size(), 1u);
  BuildTerrains(nullptr);
  EXPECT_FALSE(TerrainNodesOf("nowhere"));
}

// The z values of the voxel quads with the given normal z.
std::vector<float> QuadHeights(const vantor::Mesh& m, float nz) {
  std::vector<float> out;
  for (int i = 0; i < m.VertexCount(); ++i) {
    if (probe::NormalAt(m, i).Z == nz) out.push_back(probe::VertexAt(m, i).Z);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST_F(TerrainNodes, VoxelSpanFromFloorResolutionAndValue) {
  BuildTerrains(Terrain("voxel", 1, 1, 3, 2, 5).get());
  auto m = TerrainNodesOf("w")->at("__terr_w_0_0_0");
  // Bottom at the floor (not scaled), top at floor + value × resolution.
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < m->VertexCount(); ++i) {
    lo = std::min(lo, probe::VertexAt(*m, i).Z);
    hi = std::max(hi, probe::VertexAt(*m, i).Z);
  }
  EXPECT_FLOAT_EQ(lo, 5);
  EXPECT_FLOAT_EQ(hi, 11);
  // Flat equal heights: walls only round the border (36 border sides), bottom and top per cell.
  const int quads = m->VertexCount() / 12;  // each quad with its back face is 4 triangles
  EXPECT_EQ(quads, 100 * 2 + 36 + 4);
  // A height of 0 on floor 0: only tops and bottoms.
  BuildTerrains(Terrain("voxel", 1, 1, 0).get());
  EXPECT_EQ(TerrainNodesOf("w")->at("__terr_w_0_0_0")->VertexCount() / 12, 200);
}

TEST_F(TerrainNodes, DeltaRebuildsOnlyItsQuadrants) {
  auto pt = Terrain("triangle", 2, 2, 1);
  types::TerrainPartialUpdate delta;
  delta.Space = "w";
  delta.Segments["0"] = {{0, 1, {{3, 4, 7}, {99, 0, 1}, {0, -1, 2}}}, {5, 5, {{0, 0, 9}}}};

  // No nodes for the space yet: nothing is built and no height is changed.
  UpdateTerrainDeltas(pt.get(), &delta);
  EXPECT_FALSE(TerrainNodesOf("w"));

  BuildTerrains(pt.get());
  const auto before = *TerrainNodesOf("w");
  UpdateTerrainDeltas(pt.get(), &delta);
  const auto after = *TerrainNodesOf("w");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, m] : after) {
    if (name == "__terr_w_0_0_1") {
      EXPECT_NE(m, before.at(name));
      float hi = 0;
      for (int i = 0; i < m->VertexCount(); ++i) hi = std::max(hi, probe::VertexAt(*m, i).Z);
      EXPECT_FLOAT_EQ(hi, 7);
    } else {
      EXPECT_EQ(m, before.at(name)) << name;
    }
  }
  // The turtle world's own records are never written by the window.
  EXPECT_EQ(pt->T["0"]->Values[0][1].Values[3][4], 1);
  UpdateTerrainDeltas(pt.get(), nullptr);
  UpdateTerrainDeltas(nullptr, &delta);
}

TEST_F(TerrainNodes, TriangleSkirtsAndLines) {
  // A single quadrant: only the 9 × 9 interior points carry a surface.
  BuildTerrains(Terrain("triangle", 1, 1, 2).get());
  auto m = TerrainNodesOf("w")->at("__terr_w_0_0_0");
  // Per interior point 4 triangles, per edge point 2 skirt triangles on each open edge; each
  // with its back face.
  const int interior = 81 * 4;
  const int skirts = (9 + 9 + 9 + 9) * 2;
  EXPECT_EQ(m->VertexCount(), (interior + skirts) * 2 * 3);
  float lo = 1e9f;
  for (int i = 0; i < m->VertexCount(); ++i) lo = std::min(lo, probe::VertexAt(*m, i).Z);
  EXPECT_FLOAT_EQ(lo, 0);

  // Thin combo lines: two line segments per interior point, 0.1 above the surface.
  BuildTerrains(Terrain("combo", 1, 1, 2).get());
  auto ml = TerrainNodesOf("w")->at("line___terr_w_0_0_0");
  EXPECT_EQ(ml->VertexCount(), 81 * 2 * 2);
  EXPECT_FLOAT_EQ(probe::VertexAt(*ml, 0).Z, 2.1f);

  // A thick line along x uses the fallback perpendicular: a full-width cylinder.
  auto thick = vantor::NewMesh(vantor::gl::TRIANGLES);
  DrawLine(*thick, {0, 0, 0}, {4, 0, 0}, vantor::kWhite, vantor::kWhite, 1.5, 8);
  ASSERT_GT(thick->VertexCount(), 0);
  float maxY = 0;
  for (int i = 0; i < thick->VertexCount(); ++i) {
    maxY = std::max(maxY, std::fabs(probe::VertexAt(*thick, i).Y));
    maxY = std::max(maxY, std::fabs(probe::VertexAt(*thick, i).Z));
  }
  EXPECT_NEAR(maxY, 0.75f, 1e-4);
  // A line without length adds nothing.
  auto none = vantor::NewMesh(vantor::gl::TRIANGLES);
  DrawLine(*none, {1, 1, 1}, {1, 1, 1}, vantor::kWhite, vantor::kWhite, 2, 8);
  EXPECT_EQ(none->VertexCount(), 0);
}

// Vertices as sorted points: a draw must show every node's points, in whatever order of blocks.
std::vector<std::array<float, 3>> Points(const std::vector<float>& v) {
  std::vector<std::array<float, 3>> out;
  for (size_t i = 0; i + 2 < v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::array<float, 3>> NodeVertices(const std::string& space) {
  std::vector<float> all;
  const auto nodes = TerrainNodesOf(space);
  for (const auto& [name, m] : *nodes) {
    all.insert(all.end(), m->Vertices().begin(), m->Vertices().end());
  }
  return Points(all);
}

TEST_F(TerrainNodes, FramesDrawKeptBatchesAndRegatherOnlyWhatChanged) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  // 16 × 16 quadrants: sixteen blocks of 4 × 4 quadrants.
  auto pt = Terrain("line", 16, 16, 1);
  BuildTerrains(pt.get());
  const int64_t total = static_cast<int64_t>(NodeVertices("w").size());

  const TerrainDraw first = DrawTerrainNodes("w");
  EXPECT_EQ(first.DrawnVertices, total);
  EXPECT_EQ(first.GatheredVertices, total);
  EXPECT_EQ(Points(gl.all_drawn_vertices), NodeVertices("w"));
  const int64_t fullUpload = gl.uploaded_bytes;

  // An unchanged frame copies and sends nothing and draws the same.
  gl.Clear();
  const TerrainDraw again = DrawTerrainNodes("w");
  EXPECT_EQ(again.DrawnVertices, total);
  EXPECT_EQ(again.GatheredVertices, 0);
  EXPECT_EQ(gl.uploaded_bytes, 0);
  EXPECT_EQ(Points(gl.all_drawn_vertices), NodeVertices("w"));

  // A delta regathers its quadrant's block alone.
  types::TerrainPartialUpdate delta;
  delta.Space = "w";
  delta.Segments["0"] = {{0, 1, {{3, 4, 7}}}};
  UpdateTerrainDeltas(pt.get(), &delta);
  gl.Clear();
  const TerrainDraw edited = DrawTerrainNodes("w");
  EXPECT_EQ(edited.DrawnVertices, total);
  EXPECT_GT(edited.GatheredVertices, 0);
  EXPECT_LT(edited.GatheredVertices, total / 2);
  EXPECT_GT(gl.uploaded_bytes, 0);
  EXPECT_LT(gl.uploaded_bytes, fullUpload / 2);
  EXPECT_EQ(Points(gl.all_drawn_vertices), NodeVertices("w"));

  // A full copy lays everything out anew; a hidden one draws nothing.
  BuildTerrains(Terrain("triangle", 2, 2, 3).get());
  gl.Clear();
  EXPECT_EQ(DrawTerrainNodes("w").GatheredVertices, static_cast<int64_t>(NodeVertices("w").size()));
  EXPECT_EQ(Points(gl.all_drawn_vertices), NodeVertices("w"));
  auto hidden = Terrain("triangle", 2, 2, 3);
  hidden->H = true;
  BuildTerrains(hidden.get());
  gl.Clear();
  EXPECT_EQ(DrawTerrainNodes("w").DrawnVertices, 0);
  EXPECT_EQ(gl.Count("DrawArrays"), 0);
  // Without buffer objects the kept arrays are drawn as they are.
  gl.buffers_available = false;
  BuildTerrains(pt.get());
  gl.Clear();
  DrawTerrainNodes("w");
  EXPECT_EQ(Points(gl.all_drawn_vertices), NodeVertices("w"));
  ResetTerrainNodes();
}

// Surfaces are drawn lit and lines unlit whatever lighting the frame left (an unlit line drawn
// last would flatten the relief), and the lighting is put back after.
TEST_F(TerrainNodes, SurfacesAreDrawnLitAndLinesUnlitWhateverTheLightingWas) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  BuildTerrains(Terrain("combo", 1, 1, 2).get());
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "lit before" : "unlit before");
    gl.enabled[vantor::gl::LIGHTING] = before;
    gl.Clear();
    DrawTerrainNodes("w");
    bool lit = before;
    int surfaces = 0, lines = 0;
    for (const std::string& call : gl.calls) {
      if (call == fmt::format("Enable({:#x})", vantor::gl::LIGHTING)) lit = true;
      if (call == fmt::format("Disable({:#x})", vantor::gl::LIGHTING)) lit = false;
      if (call.starts_with(fmt::format("DrawArrays({},", vantor::gl::TRIANGLES))) {
        ++surfaces;
        EXPECT_TRUE(lit) << "a surface drawn unlit";
      } else if (call.starts_with(fmt::format("DrawArrays({},", vantor::gl::LINES))) {
        ++lines;
        EXPECT_FALSE(lit) << "a line drawn lit";
      }
    }
    EXPECT_GT(surfaces, 0);
    EXPECT_GT(lines, 0);
    EXPECT_EQ(gl.IsEnabled(vantor::gl::LIGHTING), before) << "the lighting was not put back";
  }
}

// An orthographic view of x in [l, r], y in [b, t] and z in [-100, 100], column-major.
std::array<float, 16> Ortho(float l, float r, float b, float t) {
  return {2 / (r - l),        0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -0.01f, 0, -(r + l) / (r - l),
          -(t + b) / (t - b), 0, 1};
}

TEST_F(TerrainNodes, BlocksWhollyOutsideTheViewAreNotDrawn) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  // 16 × 16 quadrants of resolution 1: blocks of 4 × 4 quadrants, 40 units a side, the first
  // from -0.5 to 39.5.
  BuildTerrains(Terrain("triangle", 16, 16, 1).get());
  const auto nodes = *TerrainNodesOf("w");
  // The vertices of the quadrants whose row and column pass the tests.
  auto vertices = [&](auto rows, auto cols) {
    int64_t n = 0;
    for (int64_t qr = 0; qr < 16; ++qr) {
      for (int64_t qc = 0; qc < 16; ++qc) {
        if (rows(qr) && cols(qc)) n += nodes.at(TerrainNodeName("w", "0", qr, qc))->VertexCount();
      }
    }
    return n;
  };
  auto first = [](int64_t q) { return q < 4; };
  auto second = [](int64_t q) { return q >= 4 && q < 8; };
  auto middle = [](int64_t q) { return q >= 4 && q < 12; };
  auto third = [](int64_t q) { return q >= 8 && q < 12; };
  auto any = [](int64_t) { return true; };
  struct Case {
    const char* what;
    std::optional<std::array<float, 16>> clip;
    int64_t drawn;
  };
  const Case cases[] = {
      {"no view", std::nullopt, vertices(any, any)},
      {"the first block", Ortho(0, 30, 0, 30), vertices(first, first)},
      {"along x", Ortho(50, 70, 0, 30), vertices(first, second)},
      {"across a block edge", Ortho(70, 90, 100, 110), vertices(third, middle)},
      {"beside the terrain", Ortho(1000, 1100, 0, 40), 0},
  };
  for (const Case& c : cases) {
    gl.Clear();
    EXPECT_EQ(DrawTerrainNodes("w", c.clip).DrawnVertices, c.drawn) << c.what;
    EXPECT_EQ(static_cast<int64_t>(gl.all_drawn_vertices.size() / 3), c.drawn) << c.what;
  }
  ResetTerrainNodes();
}

}  // namespace
}  // namespace gq::video::terrain_test
