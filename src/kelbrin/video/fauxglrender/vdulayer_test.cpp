// The capture replay of vector records into order-cache entries, kind by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/world/texture_info.h"
#include "kelbrin/video/fauxglrender/flatlayer.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

using namespace types;

// One row of a record: the values that Rec puts at the same index of X, Y and Z.
struct P3 {
  float x, y, z;
};

// Both colours are filled by default, opaque red and opaque blue, so that kinds needing a second
// colour aren't passed over by accident.
VectorPtr Rec(VectorType t, std::vector<P3> pts, Color4 c1 = {1, 0, 0, 1},
              Color4 c2 = {0, 0, 1, 1}) {
  auto v = std::make_shared<Vector>();
  v->Type = t;
  v->RGBA = {c1.R, c1.G, c1.B, c1.A};
  v->SetColorAlt({c2.R, c2.G, c2.B, c2.A});
  for (const auto& p : pts) {
    v->X.push_back(p.x);
    v->Y.push_back(p.y);
    v->Z.push_back(p.z);
  }
  return v;
}

// A turtle frame at c: forward +y, up +z, right +x, then the kind's parameter rows.
std::vector<P3> Frame(P3 c, std::vector<P3> params) {
  // The centre and the three axes fill slots 0 to 3, so the first parameter row lands in slot 4,
  // where the replay reads the sizes.
  std::vector<P3> out{c, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  out.insert(out.end(), params.begin(), params.end());
  return out;
}

class CaptureReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    InitFauxGLRender();
    // The settings are global and outlive a test, so they are set again before each one, and
    // TearDown turns line lighting back off for whatever runs next.
    settings::LightLines = true;
    settings::LinesNormal.Set({0, 0, 1});
    settings::STLInProgress = false;
    layer_ = NewGraphicsLayer(64, 48, 64, 48, kLFVector, nullptr);
  }
  void TearDown() override { settings::LightLines = false; }

  // Emptying the cache first means the returned list holds the entries of this replay alone. It is
  // a reference to the layer's own list, so the next call changes it. The meshes in the records'
  // FM slots are kept, which lets a test replay twice and observe reuse.
  const std::vector<std::shared_ptr<OrderCacheEntry>>& Replay(const VectorSet& set,
                                                              bool twosided = false) {
    layer_->meshCache->Empty();
    layer_->DrawVectorData(twosided, set, false, nullptr);
    return layer_->meshCache->Data;
  }

  std::shared_ptr<GraphicsLayer> layer_;
};

// Colours are stored flat, four floats to a vertex: vertex 2 starts at index 8.
Color4 ColourAt(const Mesh& m, int i) {
  const size_t k = static_cast<size_t>(i) * 4;
  return {m.colors[k], m.colors[k + 1], m.colors[k + 2], m.colors[k + 3]};
}

// Each case is replayed in a set of its own, so the entry count and first entry belong to that
// record alone. The sphere cases with levels 9 and -3 check both ends of the clamp, and the
// polyhedron of 6 checks that an unsupported face count still gives an entry with an empty mesh.
TEST_F(CaptureReplay, EveryKindGivesItsEntries) {
  struct Case {
    std::string name;
    VectorPtr v;
    size_t entries;
    uint32_t kind;  // of the first entry's mesh
    int vertices;   // of the first entry's mesh, -1 for any number above 0
    P3 at;          // the first entry's position
    bool lighting;
  };
  const Case cases[] = {
      {"line", Rec(VT_LINE, {{0, 0, 0}, {0, 100, 0}}), 1, LINES, 2, {0, 0, 0}, true},
      {"triangle line",
       Rec(VT_TRIANGLE_LINE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
       1,
       LINES,
       6,
       {0, 0, 0},
       true},
      {"triangle",
       Rec(VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
       1,
       TRIANGLES,
       6,
       {0, 0, 0},
       true},
      {"quad",
       Rec(VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
       1,
       TRIANGLES,
       12,
       {0, 0, 0},
       true},
      {"line quad",
       Rec(VT_LINEQUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
       1,
       LINES,
       8,
       {0, 0, 0},
       true},
      {"circle",
       Rec(VT_CIRCLE, Frame({5, 6, 7}, {{10, 10, 0}})),
       1,
       TRIANGLES,
       -1,
       {5, 6, 7},
       true},
      {"line circle",
       Rec(VT_LINECIRCLE, Frame({5, 6, 7}, {{10, 10, 0}})),
       1,
       LINE_LOOP,
       -1,
       {5, 6, 7},
       true},
      {"sphere",
       Rec(VT_SPHERE, {{1, 2, 3}, {10, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}),
       1,
       TRIANGLES,
       60,
       {1, 2, 3},
       true},
      {"sphere level above 4",
       Rec(VT_SPHERE, {{1, 2, 3}, {10, 1, 9}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}),
       1,
       TRIANGLES,
       20 * 256 * 3,
       {1, 2, 3},
       true},
      {"sphere level below 0",
       Rec(VT_SPHERE, {{1, 2, 3}, {10, 1, -3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}),
       1,
       TRIANGLES,
       60,
       {1, 2, 3},
       true},
      {"arc 270", Rec(VT_ARC, Frame({1, 1, 1}, {{10, 270, 0}})), 2, TRIANGLES, -1, {1, 1, 1}, true},
      {"arc 180", Rec(VT_ARC, Frame({1, 1, 1}, {{10, 180, 0}})), 1, TRIANGLES, -1, {1, 1, 1}, true},
      {"line arc",
       Rec(VT_LINEARC, Frame({1, 1, 1}, {{10, 90, 1}, {90, 0, 0}})),
       1,
       LINES,
       -1,
       {1, 1, 1},
       true},
      {"cylinder",
       Rec(VT_CYLINDER, Frame({2, 0, 0}, {{5, 8, 10}, {1, 1, 0}})),
       1,
       TRIANGLES,
       -1,
       {2, 0, 0},
       true},
      {"cone",
       Rec(VT_CONE, Frame({2, 0, 0}, {{5, 8, 10}, {2, 8, 1}, {1, 0, 0}})),
       1,
       TRIANGLES,
       -1,
       {2, 0, 0},
       true},
      {"torus",
       Rec(VT_TORUS, Frame({0, 0, 0}, {{10, 8, 8}, {3, 0, 0}, {8, 1, 0}})),
       1,
       TRIANGLES,
       -1,
       {0, 0, 0},
       true},
      {"ring",
       Rec(VT_RING, Frame({0, 0, 0}, {{5, 10, 12}, {12, 0, 0}, {0, 0, 0}})),
       1,
       TRIANGLES,
       -1,
       {0, 0, 0},
       true},
      {"polyhedron of 4",
       Rec(VT_POLYHEDRON, Frame({0, 0, 0}, {{10, 4, 0}})),
       1,
       TRIANGLES,
       -1,
       {0, 0, 0},
       true},
      {"polyhedron of 6",
       Rec(VT_POLYHEDRON, Frame({0, 0, 0}, {{10, 6, 0}})),
       1,
       TRIANGLES,
       0,
       {0, 0, 0},
       true},
      {"line loop",
       Rec(VT_LINELOOP, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
       1,
       LINES,
       4,
       {0, 0, 0},
       true},
      {"hemisphere",
       Rec(VT_HEMISPHERE, Frame({0, 0, 0}, {{5, 8, 8}, {0, 4, 1}, {0, 8, 1}})),
       0,
       0,
       0,
       {},
       false},
      {"roller",
       Rec(VT_ROLLER, Frame({0, 0, 0}, {{5, 8, 8}, {0, 4, 1}, {0, 8, 1}})),
       0,
       0,
       0,
       {},
       false},
      // Lists too short for the kind: passed over.
      {"short quad", Rec(VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0, 0, 0, {}, false},
      {"short sphere", Rec(VT_SPHERE, {{1, 2, 3}, {10, 1, 0}}), 0, 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorSet set;
    set[c.v->Type].push_back(c.v);
    const auto& data = Replay(set);
    // This must stop the case on a mismatch, since data[0] is read below.
    ASSERT_EQ(data.size(), c.entries);
    // A record that is passed over has no first entry to look at.
    if (c.entries == 0) continue;
    const auto& e = *data[0];
    ASSERT_NE(e.M, nullptr);
    EXPECT_EQ(e.Prim, static_cast<int64_t>(c.v->Type));
    EXPECT_EQ(e.M->Type(), c.kind);
    // Curved kinds are only required to have some vertices, so the test doesn't depend on how
    // finely a builder divides them.
    if (c.vertices < 0) {
      EXPECT_GT(e.M->VertexCount(), 0);
    } else {
      EXPECT_EQ(e.M->VertexCount(), c.vertices);
    }
    EXPECT_EQ((std::array{e.X, e.Y, e.Z}), (std::array{c.at.x, c.at.y, c.at.z}));
    EXPECT_EQ(e.M->GLLightingEnabled, c.lighting);
    // The last entry is compared and not the first, because the arc of 270 records two meshes and
    // its slot ends up with the second.
    EXPECT_EQ(c.v->FM(), data.back()->M);  // the record keeps its last mesh
  }
}

TEST_F(CaptureReplay, KindsComeInAscendingOrderAndArcsTwoHalves) {
  VectorSet set;
  auto q1 = Rec(VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  auto q2 = Rec(VT_QUAD, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}});
  auto l1 = Rec(VT_LINE, {{0, 0, 0}, {1, 0, 0}});
  auto arc = Rec(VT_ARC, Frame({0, 0, 0}, {{10, 270, 0}}));
  // The lists are filled in a different order from the one expected back, so the test shows that
  // the map's order decides between kinds. Within one kind, q1 and q2 must keep their list order.
  set[VT_QUAD] = {q1, q2};
  set[VT_ARC] = {arc};
  set[VT_LINE] = {l1};
  const auto& data = Replay(set, true);
  // One line, two quads and two pieces of the arc make five.
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data[0]->Prim, VT_LINE);
  EXPECT_EQ(data[1]->M, q1->FM());
  EXPECT_EQ(data[2]->M, q2->FM());
  EXPECT_EQ(data[3]->Prim, VT_ARC);
  EXPECT_EQ(data[4]->Prim, VT_ARC);
  // A half turn from 0, then the rest from 180.
  const Vec3f v{0, 1, 0}, u{0, 0, 1}, r{1, 0, 0};
  // The expected vertices come from the builder itself with the angles spelled out: 180 from 0,
  // then 270 - 180 = 90 from 180.
  EXPECT_EQ(data[3]->M->vertices, GetArcAsLinesRel(TRIANGLES, 10, 180, 0, v, u, r, true)->vertices);
  EXPECT_EQ(data[4]->M->vertices,
            GetArcAsLinesRel(TRIANGLES, 10, 90, 180, v, u, r, true)->vertices);
  for (const auto& e : data) EXPECT_TRUE(e->M->GLTwoSided);
}

// Runs three replays of the same records: one that fills the slots, one that may reuse them, and
// one after a new invalidation. The line must change only in the third, while both arc kinds get a
// new mesh in the second already.
TEST_F(CaptureReplay, CachedMeshesAreReusedUntilARebuildButArcsAlwaysRebuilt) {
  VectorSet set;
  auto line = Rec(VT_LINE, {{0, 0, 0}, {1, 0, 0}});
  auto arc = Rec(VT_ARC, Frame({0, 0, 0}, {{10, 90, 0}}));
  auto larc = Rec(VT_LINEARC, Frame({0, 0, 0}, {{10, 90, 1}, {90, 0, 0}}));
  set[VT_LINE] = {line};
  set[VT_ARC] = {arc};
  set[VT_LINEARC] = {larc};
  layer_->Invalidate();
  Replay(set);
  // These copies keep the first meshes alive. Without them a new mesh could be placed at a freed
  // address and compare equal to the old one.
  const auto firstLine = line->FM(), firstArc = arc->FM(), firstLineArc = larc->FM();
  layer_->RenderVectors("nowhere");  // clears the layer's own rebuild request
  // If the request were still pending, the second replay would rebuild the line and the reuse
  // checks below would fail for the wrong reason.
  ASSERT_FALSE(layer_->RebuildPending());
  line->X[1] = 50;  // a cached mesh does not see later changes
  Replay(set);
  EXPECT_EQ(line->FM(), firstLine);
  // Vertices are stored as three floats each, so index 3 is the X of the line's second point. It
  // stays 1 although the record now says 50.
  EXPECT_EQ(std::static_pointer_cast<Mesh>(line->FM())->vertices[3], 1);
  EXPECT_NE(arc->FM(), firstArc);
  EXPECT_NE(larc->FM(), firstLineArc);
  layer_->Invalidate();
  Replay(set);
  EXPECT_NE(line->FM(), firstLine);
  EXPECT_EQ(std::static_pointer_cast<Mesh>(line->FM())->vertices[3], 50);
}

TEST_F(CaptureReplay, QuadsTakeTheirColoursByCorner) {
  // The two colours differ in alpha as well, so a mix-up of alpha alone is noticed too.
  const Color4 c1{1, 0, 0, 1}, c2{0, 0, 1, 0.5f};
  const std::vector<P3> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  auto quad = Rec(VT_QUAD, corners, c1, c2);
  auto custom = Rec(VT_CUSTOM_QUAD, corners, c1, c2);
  auto textured = Rec(VT_QUAD, corners, c1, c2);
  textured->SetInfo(std::make_shared<TextureInfo>());
  // A nonzero id is enough for the replay to treat the quad as textured.
  textured->Info()->TextureID = 5;  // the window's texture
  textured->Info()->TexCoords[TCIFront] = {2, 3};
  // The texture is the layer's, made when it groups the record.
  layer_->meshCache->Empty();
  VectorSet set;
  set[VT_QUAD] = {quad};
  set[VT_CUSTOM_QUAD] = {custom};
  Replay(set);
  const Mesh& q = *std::static_pointer_cast<Mesh>(quad->FM());
  ASSERT_EQ(q.VertexCount(), 12);
  for (int i = 0; i < 12; ++i) {
    // The same six indices that Quad gives the first colour; the two lists have to change
    // together.
    const bool first = i == 0 || i == 1 || i == 5 || i == 7 || i == 8 || i == 9;
    EXPECT_EQ(ColourAt(q, i), first ? c1 : c2) << i;
  }
  const Mesh& cq = *std::static_pointer_cast<Mesh>(custom->FM());
  // The custom quad is split by halves instead: 0 to 5 against 6 to 11.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ColourAt(cq, i), i < 6 ? c1 : c2) << i;

  VectorSet tex;
  tex[VT_QUAD] = {textured};
  Replay(tex);
  const Mesh& tq = *std::static_pointer_cast<Mesh>(textured->FM());
  // White with the alpha of the first colour, 1. The second colour's 0.5 must not show up
  // anywhere.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ColourAt(tq, i), (Color4{1, 1, 1, 1})) << i;
  EXPECT_EQ(textured->Info()->FauxTexture, nullptr);  // the shared record is not written
}

TEST_F(CaptureReplay, PolygonSkewZeroIsOneButPolyhedronSkewZeroStays) {
  // The two polygons differ only in the skew of slot 4, 0 against 1, and must give identical
  // vertices.
  auto poly0 = Rec(VT_POLY, Frame({0, 0, 0}, {{10, 5, 0}}));
  auto poly1 = Rec(VT_POLY, Frame({0, 0, 0}, {{10, 5, 1}}));
  auto ph = Rec(VT_POLYHEDRON, Frame({0, 0, 0}, {{10, 8, 0}}));
  VectorSet set;
  set[VT_POLY] = {poly0, poly1};
  set[VT_POLYHEDRON] = {ph};
  Replay(set);
  EXPECT_EQ(std::static_pointer_cast<Mesh>(poly0->FM())->vertices,
            std::static_pointer_cast<Mesh>(poly1->FM())->vertices);
  // The polyhedron's skew of 0 is handed to the builder as it stands, so the expected mesh is
  // built with 0 and not 1.
  auto want = GetPolyhedronAsMesh(false, 10, 0, octahedronVertices, {0, 1, 0}, {0, 0, 1}, {1, 0, 0},
                                  VT_POLYHEDRON, false);
  EXPECT_EQ(std::static_pointer_cast<Mesh>(ph->FM())->vertices, want->vertices);
}

TEST_F(CaptureReplay, LinesFollowTheLineSettings) {
  auto lq = Rec(VT_LINEQUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  auto loop = Rec(VT_LINELOOP, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0, 1}, {1, 1, 1, 1});
  auto tri = Rec(VT_TRIANGLE_LINE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Turned off here because SetUp turns it on; the meshes must then be unlit.
  settings::LightLines = false;
  std::vector<std::string> logged;
  log::SetLogSink([&](std::string_view s) { logged.emplace_back(s); });
  VectorSet set;
  set[VT_LINEQUAD] = {lq};
  set[VT_LINELOOP] = {loop};
  set[VT_TRIANGLE_LINE] = {tri};
  // This record is only there to produce the log message checked below.
  set[VT_LINEARC] = {Rec(VT_LINEARC, Frame({0, 0, 0}, {{10, 90, 1}, {90, 0, 0}}))};
  const auto& data = Replay(set);
  // The sink refers to the local vector, so it has to be removed before that vector goes out of
  // scope.
  log::SetLogSink(nullptr);
  for (const auto& e : data) EXPECT_FALSE(e->M->GLLightingEnabled);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("in line arc"), std::string::npos);
  const Mesh& t = *std::static_pointer_cast<Mesh>(tri->FM());
  // With lighting off, normalizeMesh adds nothing, so the triangle outline has no normals at all.
  EXPECT_EQ(t.NormalCount(), 0);
  // P0, P1, P1, P3, P3, P2, P2, P0.
  const Mesh& q = *std::static_pointer_cast<Mesh>(lq->FM());
  const std::vector<float> order{0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0,
                                 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(q.vertices, order);
  // Two segments stepping from black to white; the line normal whatever the lighting.
  const Mesh& l = *std::static_pointer_cast<Mesh>(loop->FM());
  ASSERT_EQ(l.VertexCount(), 4);
  EXPECT_EQ(ColourAt(l, 0), (Color4{0, 0, 0, 1}));
  // Two segments make the step (1 - 0) / 2 = 0.5. Vertices 1 and 2 are the same point, as the end
  // of one segment and the start of the next, and must have the same colour.
  EXPECT_EQ(ColourAt(l, 1), (Color4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(ColourAt(l, 2), (Color4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(ColourAt(l, 3), (Color4{1, 1, 1, 1}));
  EXPECT_EQ(l.NormalCount(), 4);
}

TEST_F(CaptureReplay, AStackedSphereWithoutASecondColourLeavesItsRecordAlone) {
  // The frame and four parameter rows make up the eight slots this kind needs. The 12 in slot 6
  // gives sectors 0 to 11, so slot 7 is not read as a range.
  auto v = Rec(VT_STACKSPHERE, Frame({0, 0, 0}, {{10, 12, 8}, {0, 8, 1}, {0, 12, 1}, {0, 0, 0}}));
  v->SetColorAlt({});
  VectorSet set;
  set[VT_STACKSPHERE] = {v};
  const auto& data = Replay(set);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_GT(data[0]->M->VertexCount(), 0);
  // The fallback colour is used for the mesh only; the record's second list must still be empty
  // after the replay.
  EXPECT_TRUE(v->RGBA2().empty());
  // The first vertex is red, the record's first colour, which is what stands in for the missing
  // second one.
  EXPECT_EQ(ColourAt(*data[0]->M, 0), (Color4{1, 0, 0, 1}));
}

}  // namespace
}  // namespace gq::fauxglrender
