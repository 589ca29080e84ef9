/*
 * Sends hand-built vectors through the fixture's Translate and inspects the mesh entries or
 * recorded GL calls that come out. Entries are ordered by type number, not by input order, so an
 * index into entries() follows the types. Tests that translate several times on one layer empty
 * its meshCache where the counts of one pass must not mix with another's. Lighting, line width,
 * cache invalidation and STL export are global settings that the tests write directly before
 * translating.
 */
#include "kelbrin/video/vector_translation.h"

#include <gtest/gtest.h>

#include "kelbrin/video/scene_mesh.h"
#include "kelbrin/video/testing/mesh_probe.h"
#include "kelbrin/video/testing/scene_fixture.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using namespace probe;
using scenetest::FrameVector;
using scenetest::MakeVector;
namespace gl = vantor::gl;
using vantor::Color4;
using vantor::Vec3f;

class Translation : public scenetest::SceneTest {};

TEST_F(Translation, TypesInAscendingOrderAndTheSilentOnes) {
  auto line = MakeVector(types::VT_LINE, {{0, 0, 0}, {1, 0, 0}});
  auto tri = MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto quad = MakeVector(types::VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // The order is the reverse of the expected one, and one line vector stands in twice: a sort that
  // dropped duplicates would give three entries instead of four.
  std::vector<types::VectorPtr> all = {quad, tri, line, line};
  for (auto t : {types::VT_TURTLE, types::VT_CURVE, types::VT_POINT, types::VT_HEMISPHERE,
                 types::VT_MODEL_DEFINITION, types::VT_TURTLE_MODEL, types::VectorType{38},
                 types::VectorType{1000}}) {
    // Four corners are given so that a missing slot cannot be the reason why these types draw
    // nothing.
    all.push_back(MakeVector(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  }
  Translate(all);
  ASSERT_EQ(entries().size(), 4u);
  EXPECT_EQ(entries()[0].Prim, types::VT_LINE);
  EXPECT_EQ(entries()[1].Prim, types::VT_LINE);
  EXPECT_EQ(entries()[2].Prim, types::VT_TRIANGLE);
  EXPECT_EQ(entries()[3].Prim, types::VT_QUAD);
  // Indexes 0 to 3 are the drawn vectors; the rest are the silent types, which must not be given a
  // mesh.
  for (size_t i = 4; i < all.size(); ++i) EXPECT_FALSE(all[i]->M()) << all[i]->Type;
  EXPECT_TRUE(layer().PxMesh);
}

TEST_F(Translation, LineLightingAndLineNormals) {
  // Three different components let a swapped axis show, and each is exact in binary, so the
  // normals can be compared with == after the change from double to float.
  settings::LinesNormal.Set({0.25, 0.5, 0.75});
  const Vec3f ln{0.25f, 0.5f, 0.75f};
  for (bool lit : {false, true}) {
    settings::LightLines = lit;
    // Each pass starts from an empty mesh cache, so the count of four below belongs to this pass
    // alone.
    layer().meshCache->Empty();
    auto line = MakeVector(types::VT_LINE, {{0, 0, 0}, {1, 2, 3}});
    auto tline = MakeVector(types::VT_TRIANGLE_LINE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto lquad = MakeVector(types::VT_LINEQUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    auto lcircle = FrameVector(types::VT_LINECIRCLE, {5, 6, 7}, {{3, 3, 0}});
    Translate({line, tline, lquad, lcircle});
    ASSERT_EQ(entries().size(), 4u);
    for (const auto& e : entries()) EXPECT_EQ(e.M->GLLightingEnabled, lit) << e.Prim;
    const auto& l = *entries()[0].M;
    // The plain line carries its two normals in both passes; the outlines below have theirs only
    // when line lighting is on.
    ASSERT_EQ(l.NormalCount(), 2);
    EXPECT_EQ(probe::NormalAt(l, 0), ln);
    EXPECT_EQ(probe::NormalAt(l, 1), ln);
    EXPECT_EQ(probe::ColorAt(l, 0), kRed);
    EXPECT_EQ(probe::ColorAt(l, 1), kBlue);
    const auto& t = *entries()[1].M;
    // Three edges of two points each make 6 vertices, so index 5 is the last one and shows that
    // the normal reached the end of the mesh.
    EXPECT_EQ(t.VertexCount(), 6);
    EXPECT_EQ(t.NormalCount(), lit ? 6 : 0);
    if (lit) EXPECT_EQ(probe::NormalAt(t, 5), ln);
    EXPECT_EQ(entries()[2].M->VertexCount(), 8);
    EXPECT_EQ(probe::VertexAt(*entries()[2].M, 3), (Vec3f{1, 1, 0}));  // a, b, b, d
    // An outline with its own normals has them replaced.
    const auto& c = *entries()[3].M;
    EXPECT_EQ(c.NormalCount(), lit ? 10 : 0);
    if (lit) EXPECT_EQ(probe::NormalAt(c, 9), ln);
  }
}

// Segments equal in every bit (many turtles walking one path) are drawn from one mesh; a
// segment that differs in an end, a colour, its sidedness or its lighting gets its own, and a
// translation anew of the scene starts from none.
TEST_F(Translation, EqualLinesShareOneMesh) {
  // Builds a line from the origin, red unless told otherwise, so that each case differs from the
  // first line in one property only.
  auto line = [](Vec3f to, std::vector<float> rgba = {1, 0, 0, 1}) {
    return MakeVector(types::VT_LINE, {{0, 0, 0}, to}, std::move(rgba));
  };
  // Meshes kept for sharing outlast a translation, so those left by earlier tests are dropped
  // before counting on a fresh start.
  ForgetSharedLineMeshes();
  Translate({line({1, 2, 3}), line({1, 2, 3}), line({1, 2, 4}), line({1, 2, 3}, {0, 1, 0, 1})});
  ASSERT_EQ(entries().size(), 4u);
  // These compare which mesh is used, not what it holds: entries 0 and 1 come from separate but
  // equal vectors, entry 2 differs in z and entry 3 in colour.
  EXPECT_EQ(entries()[0].M, entries()[1].M);
  EXPECT_NE(entries()[0].M, entries()[2].M);
  EXPECT_NE(entries()[0].M, entries()[3].M);
  EXPECT_EQ(probe::VertexAt(*entries()[1].M, 1), (Vec3f{1, 2, 3}));

  auto first = entries()[0].M;
  layer().meshCache->Empty();
  Translate({line({1, 2, 3})}, true);
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_NE(entries()[0].M, first) << "two-sided";
  EXPECT_TRUE(entries()[0].M->GLTwoSided);
  // The two-sided flag belongs to the mesh, so setting it for the new line must not reach the mesh
  // the earlier lines share.
  EXPECT_FALSE(first->GLTwoSided);

  layer().meshCache->Empty();
  settings::LightLines = true;
  Translate({line({1, 2, 3})});
  EXPECT_NE(entries()[0].M, first) << "lit";
  settings::LightLines = false;

  layer().meshCache->Empty();
  // The line is again unlit and one-sided, just like the first one, so without this call the kept
  // mesh could be matched once more.
  ForgetSharedLineMeshes();
  Translate({line({1, 2, 3})});
  EXPECT_NE(entries()[0].M, first) << "forgotten";
}

TEST_F(Translation, CachedMeshesAreReusedButArcsAreRebuilt) {
  auto line = MakeVector(types::VT_LINE, {{0, 0, 0}, {1, 0, 0}});
  auto poly = FrameVector(types::VT_POLY, {4, 5, 6}, {{2, 5, 1}});
  auto arc = FrameVector(types::VT_ARC, {0, 0, 0}, {{2, 90, 0}});
  auto larc = FrameVector(types::VT_LINEARC, {0, 0, 0}, {{2, 90, 1}, {360, 0, 0}});
  Translate({line, poly, arc, larc});
  // A copy, so that the old meshes and positions can still be compared once the cache has been
  // emptied and filled again.
  const auto before = entries();
  ASSERT_EQ(before.size(), 4u);
  layer().meshCache->Empty();
  Translate({line, poly, arc, larc});
  ASSERT_EQ(entries().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const bool arcLike =
        entries()[i].Prim == types::VT_ARC || entries()[i].Prim == types::VT_LINEARC;
    // Both sides are truth values: the mesh must be the same one exactly when the type is neither
    // an arc nor a line arc.
    EXPECT_EQ(entries()[i].M == before[i].M, !arcLike) << entries()[i].Prim;
    EXPECT_EQ(entries()[i].X, before[i].X);
    EXPECT_EQ(entries()[i].Y, before[i].Y);
    EXPECT_EQ(entries()[i].Z, before[i].Z);
    const bool lineLike =
        entries()[i].Prim == types::VT_LINE || entries()[i].Prim == types::VT_LINEARC;
    EXPECT_EQ(entries()[i].M->GLLightingEnabled, !lineLike);
    // The index picks the input vector directly, which works because these four types sort in the
    // order they were listed in.
    EXPECT_EQ(MeshOf(*(i == 0 ? line : i == 1 ? poly : i == 2 ? arc : larc)), entries()[i].M);
  }
  // With this flag even the line gets a new mesh, so it has to override both the vector's own mesh
  // and the one kept for equal segments.
  settings::InvalidateSceneCache = true;
  layer().meshCache->Empty();
  Translate({line, poly});
  EXPECT_NE(entries()[0].M, before[0].M);
  EXPECT_NE(entries()[1].M, before[1].M);
}

TEST_F(Translation, LineWidthFromTheSettingOrTheDefault) {
  struct Case {
    float width;
    std::string call;
  };
  // Only a width above zero is used; 0, -1 and NaN end up as 2. NaN needs its own case because a
  // test such as width <= 0 is false for it.
  for (const Case& k : {Case{0, "LineWidth(2.000000)"}, Case{3, "LineWidth(3.000000)"},
                        Case{-1, "LineWidth(2.000000)"}, Case{kNaN, "LineWidth(2.000000)"}}) {
    settings::LineWidth[0] = k.width;
    // Calls recorded for the previous width would otherwise count towards this one.
    sgl_.calls.clear();
    Translate({MakeVector(types::VT_LINE, {{0, 0, 0}, {1, 0, 0}})});
    EXPECT_EQ(sgl_.Count(k.call), 1) << k.width;
  }
}

TEST_F(Translation, LineLoopsPolygonsCirclesAndLineArcs) {
  for (int n : {0, 1, 2, 5}) {
    std::vector<Vec3f> pts;
    for (int i = 0; i < n; ++i) pts.push_back({static_cast<float>(i), 0, 0});
    layer().meshCache->Empty();
    Translate({MakeVector(types::VT_LINELOOP, pts, {1, 0, 0, 1}, {0, 0, 1, 1})});
    ASSERT_EQ(entries().size(), 1u) << n;
    const auto& m = *entries()[0].M;
    // The loop is not closed: n points give n - 1 segments of two vertices, so 5 points give 8,
    // while 0 or 1 point still gives an entry, with an empty mesh.
    EXPECT_EQ(m.VertexCount(), n < 2 ? 0 : 2 * n - 2) << n;
    if (n == 5) {
      // The colour runs along the path from the first to the second. Vertex 1 ends the first of
      // four segments, so it is a quarter of the way, 0.75 red and 0.25 blue; vertex 7 is the end
      // and wholly blue.
      EXPECT_TRUE(Near(probe::ColorAt(m, 7), kBlue, 1e-6f));
      EXPECT_TRUE(Near(probe::ColorAt(m, 1), {0.75f, 0, 0.25f, 1}, 1e-6f));
      EXPECT_EQ(probe::NormalAt(m, 7), (Vec3f{0, 0, 1}));
    }
  }
  layer().meshCache->Empty();
  Translate({FrameVector(types::VT_LINEPOLY, {1, 2, 3}, {{3, 4, 0}}),
             FrameVector(types::VT_LINEPOLY, {1, 2, 3}, {{3, 4, 1}}),
             FrameVector(types::VT_LINECIRCLE, {5, 6, 7}, {{2, 2, 0}})});
  ASSERT_EQ(entries().size(), 3u);
  // The circle was passed in last but sorts first. Its position travels in the entry's X, Y and Z
  // while the vertices stay around the origin.
  EXPECT_EQ(entries()[0].Prim, types::VT_LINECIRCLE);
  EXPECT_EQ((Vec3f{entries()[0].X, entries()[0].Y, entries()[0].Z}), (Vec3f{5, 6, 7}));
  EXPECT_TRUE(Near(probe::VertexAt(*entries()[0].M, 0), {2, 0, 0}));  // around the origin
  EXPECT_EQ(entries()[1].M->Vertices(), entries()[2].M->Vertices());  // skew 0 is skew 1
  EXPECT_TRUE(Near(probe::VertexAt(*entries()[1].M, 0), {3, 0, 0}));

  // A line arc is a strip, or pipes while an STL export is being prepared.
  std::vector<std::string> logged;
  log::SetLogSink([&logged](std::string_view s) { logged.emplace_back(s); });
  auto larc = FrameVector(types::VT_LINEARC, {0, 0, 0}, {{5, 90, 1}, {360, 4, 0}});
  layer().meshCache->Empty();
  Translate({larc});
  EXPECT_EQ(entries()[0].M->Type(), gl::LINE_STRIP);
  EXPECT_EQ(entries()[0].M->VertexCount(), 20);
  settings::STLExportRequested = true;
  // The same vector is translated again. Line arcs are built anew each time, so the export setting
  // takes effect although the vector already had a mesh.
  layer().meshCache->Empty();
  Translate({larc});
  // The sink writes into a local vector by reference, so it is removed before that vector goes out
  // of scope.
  log::SetLogSink(nullptr);
  EXPECT_EQ(entries()[0].M->Type(), gl::TRIANGLES);
  EXPECT_EQ(entries()[0].M->VertexCount(), 4 * 72);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("in cylarc"), std::string::npos);
}

TEST_F(Translation, VectorsWithoutTheirSlotsOrColoursArePassedOver) {
  // Each entry lacks something its type reads: a second end, a full second colour, a third corner,
  // any first colour, the circle's size slot, the line arc's last slot, or the fourth point of the
  // cube outline.
  std::vector<types::VectorPtr> bad = {
      MakeVector(types::VT_LINE, {{0, 0, 0}}),
      MakeVector(types::VT_LINE, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0, 1}, {0, 0}),
      MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}}),
      MakeVector(types::VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {}),
      FrameVector(types::VT_CIRCLE, {0, 0, 0}, {}),
      FrameVector(types::VT_LINEARC, {0, 0, 0}, {{5, 90, 1}}),
      MakeVector(types::VT_LINECUBE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
  };
  auto shortY = MakeVector(types::VT_LINELOOP, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // With Y one shorter than X and Z, slot 2 does not count as present. The whole loop is passed
  // over rather than drawn with its first two points.
  shortY->Y.pop_back();
  bad.push_back(shortY);
  Translate(bad);
  EXPECT_TRUE(entries().empty());
  // Counts that are not numbers build nothing, but the entry is still drawn.
  Translate({FrameVector(types::VT_POLY, {0, 0, 0}, {{2, kNaN, 1}}),
             FrameVector(types::VT_LINEPOLY, {0, 0, 0}, {{2, 1e30f, 1}}),
             FrameVector(types::VT_LINEARC, {0, 0, 0}, {{5, 90, 1}, {360, kNaN, 0}})});
  ASSERT_EQ(entries().size(), 3u);
  EXPECT_EQ(entries()[0].M->VertexCount(), 0);
  // 1e30 is a finite number but far beyond the range of an int, so it needs the same care as NaN;
  // no vertex of these entries may be infinite or NaN.
  for (const auto& e : entries()) EXPECT_TRUE(AllFinite(*e.M));
}

TEST_F(Translation, FlatTrianglesAndQuadColours) {
  for (bool two : {false, true}) {
    layer().meshCache->Empty();
    Translate(
        {MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0.5f, 0.5f, 0.5f, 1})},
        two);
    const auto& m = *entries()[0].M;
    ASSERT_EQ(m.VertexCount(), 6);
    EXPECT_EQ(probe::NormalAt(m, 0), (Vec3f{0, 0, 1}));
    // Vertices 3 to 5 are the back face. It exists in both cases, but its normal points backwards
    // only when two-sided and is zero otherwise.
    EXPECT_EQ(probe::NormalAt(m, 5), two ? (Vec3f{0, 0, -1}) : (Vec3f{0, 0, 0}));
    EXPECT_EQ(probe::VertexAt(m, 3), (Vec3f{0, 1, 0}));
    EXPECT_TRUE(m.GLLightingEnabled);
    EXPECT_EQ(m.GLTwoSided, two);
  }
  const std::vector<Vec3f> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  layer().meshCache->Empty();
  Translate({MakeVector(types::VT_QUAD, corners), MakeVector(types::VT_CUSTOM_QUAD, corners),
             MakeVector(types::VT_BILLBOARD, corners)});
  ASSERT_EQ(entries().size(), 3u);
  for (size_t e : {0u, 1u}) {  // the quad and the billboard; the custom quad sorts last
    const auto& q = *entries()[e].M;
    ASSERT_EQ(q.VertexCount(), 12);
    for (int i = 0; i < 12; ++i) {
      // Colour goes by corner here, so it blends within a triangle: vertices 0 to 2 are red, red,
      // blue and 3 to 5 are blue, blue, red.
      const bool red = i == 0 || i == 1 || i == 5 || i == 7 || i == 8 || i == 9;
      EXPECT_EQ(probe::ColorAt(q, i), red ? kRed : kBlue) << e << " " << i;
    }
    ASSERT_TRUE(q.Texture);
    EXPECT_EQ(q.Texture->Handle(), 0u);
    EXPECT_EQ(q.TexCoords()[0], 0);
    EXPECT_EQ(q.TexCoords()[1], 1);  // a at (0, tcy) with the extent (1, 1)
  }
  const auto& c = *entries()[2].M;
  // The custom quad differs: its first six vertices are all red and the last six all blue, with no
  // blending.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(probe::ColorAt(c, i), i < 6 ? kRed : kBlue) << i;
}

TEST_F(Translation, FilledCirclesPolygonsAndArcs) {
  Translate({FrameVector(types::VT_CIRCLE, {1, 1, 1}, {{4, 2, 0}}),
             FrameVector(types::VT_POLY, {0, 0, 0}, {{3, 4, 0}}),
             FrameVector(types::VT_POLY, {0, 0, 0}, {{3, 4, 1}})});
  ASSERT_EQ(entries().size(), 3u);
  const auto& circle = *entries()[0].M;
  EXPECT_EQ(probe::ColorAt(circle, 0), kBlue);  // the rim takes the second colour
  EXPECT_EQ(probe::ColorAt(circle, 2), kRed);
  EXPECT_EQ((Vec3f{entries()[0].X, entries()[0].Y, entries()[0].Z}), (Vec3f{1, 1, 1}));
  // As with the outlines, a skew of 0 is taken as 1.
  EXPECT_EQ(entries()[1].M->Vertices(), entries()[2].M->Vertices());

  struct Case {
    float ang;
    size_t entries;
  };
  // An arc beyond 180 degrees is split into two entries. Exactly 180 still fits into one, and 400
  // gives two, not three.
  for (const Case& k : {Case{270, 2}, Case{180, 1}, Case{90, 1}, Case{400, 2}}) {
    layer().meshCache->Empty();
    Translate({FrameVector(types::VT_ARC, {0, 0, 0}, {{5, k.ang, 0}}, {0, 1, 0, 1})});
    ASSERT_EQ(entries().size(), k.entries) << k.ang;
    EXPECT_EQ(probe::ColorAt(*entries()[0].M, 0), (Color4{0, 1, 0, 1}));
    if (k.entries == 2) {
      EXPECT_TRUE(
          Near(probe::VertexAt(*entries()[1].M, 0), {-5, 0, 0}));  // the second part starts at 180
      EXPECT_TRUE(Near(probe::VertexAt(*entries()[0].M, 0), {5, 0, 0}));
    }
  }
}

}  // namespace
}  // namespace gq::video
