/*
 * Compares the capture builders for boxes, pyramids and shards with the window's builders, then
 * checks the capture meshes against counts and geometry worked out by hand. Cases pairs a capture
 * builder with its window twin on the same input, and SameMesh compares the two results. Because
 * back faces depend on whether an STL export runs, the tests that build two-sided shapes hold an
 * StlExport object that sets this state while the builders run.
 */
#include "kelbrin/video/fauxglrender/cube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/mesh_corners.h"
#include "kelbrin/video/mesh_planes.h"

namespace gq::fauxglrender::cube_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;

constexpr Color4 Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, Blue{0, 0, 1, 1}, Grey{0.5f, 0.5f, 0.5f, 1};

// A unit box, v0..v3 round the top face (z = 1), v4..v7 below them.
const std::array<Vec3f, 8> kBox = {
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
// Along an edge of kBox the two corner colours differ, so a builder that mixes up neighbouring
// corners shows in the comparison.
const std::array<Color4, 8> kCorners = {Red, Green, Blue, Grey, Green, Blue, Grey, Red};

// The window's builders take vantor types. The order of the eight corners is kept, so a corner
// still matches its colour from LiveColours.
std::array<vantor::Vec3f, 8> LiveBox(const std::array<Vec3f, 8>& b) {
  std::array<vantor::Vec3f, 8> out;
  for (size_t i = 0; i < 8; ++i) out[i] = L(b[i]);
  return out;
}
std::array<vantor::Color4, 8> LiveColours() {
  std::array<vantor::Color4, 8> out;
  for (size_t i = 0; i < 8; ++i) out[i] = L(kCorners[i]);
  return out;
}

// One builder call in two forms. The callables put off the building until the test runs them,
// after it has set the export state.
struct ParityCase {
  std::string name;
  std::function<std::shared_ptr<Mesh>()> capture;
  std::function<std::shared_ptr<vantor::Mesh>()> live;
  bool texcoords = true;
  // The window's outward normal turns a zero into -0 (-1 times it); the capture's keeps +0
  // (0 minus it).
  bool normalZeroSigns = true;
};

// Thirteen cases: four cubes, two pyramids, two shards, two outlines and three textured boxes.
// Lambdas that use locals capture them by value, because the points and loop variables are gone by
// the time the test calls them.
std::vector<ParityCase> Cases() {
  std::vector<ParityCase> cases;
  const Vec3f a{0, 0, 0}, b{2, 0, 0}, c{2, 2, 0}, d{0, 2, 0}, e{1, 1, 3}, f{0.5f, 0.2f, 4};
  for (bool two : {false, true})
    for (bool inv : {false, true})
      // The window's back faces take the front's texture coordinates by position.
      cases.push_back({"Cube" + std::to_string(two) + std::to_string(inv),
                       [=] {
                         return GetCubeAsQuadsVC(two, kBox, {2, 3}, {4, 5}, {6, 7}, inv, kCorners);
                       },
                       [=] {
                         return video::GetCubeAsQuadsVC(two, LiveBox(kBox), {2, 3}, {4, 5}, {6, 7},
                                                        inv, LiveColours());
                       },
                       !two && !inv, false});
  for (bool two : {false, true})
    cases.push_back(
        {"Pyramid" + std::to_string(two),
         [=] { return GetPyramidAsTrianglesVC(two, a, b, c, d, e, Red, Green, Blue, Grey, Red); },
         [=] {
           return video::GetPyramidAsTrianglesVC(two, L(a), L(b), L(c), L(d), L(e), L(Red),
                                                 L(Green), L(Blue), L(Grey), L(Red));
         }});
  for (bool inv : {false, true})
    cases.push_back(
        {"Shard" + std::to_string(inv), [=] { return GetShardAsTrianglesV(a, b, c, d, e, f, inv); },
         [=] { return video::GetShardAsTrianglesV(L(a), L(b), L(c), L(d), L(e), L(f), inv); }});
  cases.push_back({"ShardLines", [=] { return GetShardAsLinesV(a, b, c, d, e, f); },
                   [=] { return video::GetShardAsLinesV(L(a), L(b), L(c), L(d), L(e), L(f)); }});
  cases.push_back({"CubeLines", [] { return GetCubeAsLinesV(kBox); },
                   [] { return video::GetCubeAsLinesV(LiveBox(kBox)); }});
  // A cube, a box with no width and one with a negative width, so degenerate sizes have to match
  // as well.
  for (auto [w, h, dp] : std::vector<std::array<float, 3>>{{20, 20, 20}, {0, 3, 0.5f}, {-1, 2, 7}})
    cases.push_back({"CubeTriangles", [=] { return GetCubeAsTriangles(w, h, dp); },
                     [=] { return video::GetCubeAsTriangles(w, h, dp); }});
  return cases;
}

TEST(CaptureCube, BuildersMatchTheWindowBuilders) {
  testing_util::StlExport off(false, false);
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameMesh(*c.capture(), *c.live(), c.texcoords, c.normalZeroSigns));
  }
}

TEST(CaptureCube, CubeTableGivesTheTexturedBox) {
  // With sizes of 20 the box reaches from -10 to 10 on each axis, so every coordinate of the 36
  // vertices has magnitude 10.
  const auto m = GetCubeAsTriangles(20, 20, 20);
  ASSERT_EQ(m->vertexCount, 36);
  for (float x : m->vertices) EXPECT_EQ(std::fabs(x), 10.0f);
  for (float x : m->colors) EXPECT_EQ(x, 1.0f);
  // Six corners as u, v pairs: two triangles that share the diagonal from (0,0) to (1,1). A face
  // takes 12 floats, so face k starts at 12 * k.
  const std::vector<float> face = {1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(std::vector<float>(m->texcoords.begin() + 12 * k, m->texcoords.begin() + 12 * k + 12),
              face);
  // Every triangle's right-hand normal is its face normal.
  for (int t = 0; t < 12; ++t) {
    auto at = [&](int i) {
      return Vec3f{m->vertices[9 * t + 3 * i], m->vertices[9 * t + 3 * i + 1],
                   m->vertices[9 * t + 3 * i + 2]};
    };
    const Vec3f n = normal(at(0), at(1), at(2));
    EXPECT_EQ(n, (Vec3f{m->normals[9 * t], m->normals[9 * t + 1], m->normals[9 * t + 2]})) << t;
  }
  // A flat box keeps the table's normals.
  const auto flat = GetCubeAsTriangles(0, 2, 2);
  // Vertex 24 opens the fifth face and vertex 30 the sixth, the pair facing -x and +x; only the X
  // component of each normal is read.
  EXPECT_EQ(flat->normals[3 * 24], -1.0f);
  EXPECT_EQ(flat->normals[3 * 30], 1.0f);
}

TEST(CaptureCube, CubeQuadsTakeTheirTextureExtents) {
  // The six extents all differ, so a swapped pair would show: {2, 3} must turn up on both of the
  // first two quads.
  const auto m = GetCubeAsQuadsVC(false, kBox, {2, 3}, {4, 5}, {6, 7}, false, kCorners);
  ASSERT_EQ(m->vertexCount, 36);
  // Quad 1 corner c (tcx, tcy) sits at position 2; quad 2 corner b (tdx, tdy) at position 5.
  EXPECT_EQ(m->texcoords[2], 2);
  EXPECT_EQ(m->texcoords[3], 3);
  EXPECT_EQ(m->texcoords[12 + 8], 2);
  EXPECT_EQ(m->texcoords[12 + 9], 3);
  // Every face's normal points out of the box.
  for (int q = 0; q < 6; ++q) {
    const int i = 6 * q;
    const Vec3f n{m->normals[3 * i], m->normals[3 * i + 1], m->normals[3 * i + 2]};
    const Vec3f p{m->vertices[3 * i] - 0.5f, m->vertices[3 * i + 1] - 0.5f,
                  m->vertices[3 * i + 2] - 0.5f};
    // On a convex solid an outward normal has a positive product with the vector from the centre
    // to a corner of its face. For the top face, corner (0,0,1) gives (-0.5,-0.5,0.5), which with
    // the normal (0,0,1) makes 0.5.
    EXPECT_GT((n.X * p.X + n.Y * p.Y) + n.Z * p.Z, 0) << q;
  }
}

// A two-sided box in an STL export without backing keeps one outward face per facet.
TEST(CaptureCube, TwoSidedCubeExportsAClosedSolid) {
  struct Case {
    bool in, backing;
    int vertices;
  };
  // Twelve triangles make 36 vertices and back faces double them to 72; only the export without
  // backing brings the count back to 36.
  for (const Case& c : std::vector<Case>{{false, false, 72}, {true, false, 36}, {true, true, 72}}) {
    testing_util::StlExport stl(c.in, c.backing);
    EXPECT_EQ(GetCubeAsQuadsVC(true, kBox, {1, 1}, {1, 1}, {1, 1}, false, kCorners)->vertexCount,
              c.vertices);
  }
  testing_util::StlExport stl(true, false);
  const auto out = GetCubeAsQuadsVC(true, kBox, {1, 1}, {1, 1}, {1, 1}, false, kCorners);
  const auto in = GetCubeAsQuadsVC(true, kBox, {1, 1}, {1, 1}, {1, 1}, true, kCorners);
  const auto oneSided = GetCubeAsQuadsVC(false, kBox, {1, 1}, {1, 1}, {1, 1}, false, kCorners);
  EXPECT_EQ(out->vertices, oneSided->vertices);
  EXPECT_EQ(out->normals, oneSided->normals);
  // invert still turns every face inward.
  ASSERT_EQ(in->vertexCount, 36);
  for (size_t i = 0; i < in->normals.size(); ++i)
    EXPECT_EQ(in->normals[i], 0.0f - out->normals[i]) << i;
}

TEST(CaptureCube, OutlinesAndShards) {
  // Twelve edges, each drawn twice with two ends, make 48.
  EXPECT_EQ(GetCubeAsLinesV(kBox)->vertexCount, 48);
  const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 2}, e{1, 0, 2}, f{0, 1, 2};
  EXPECT_EQ(GetShardAsLinesV(a, b, c, d, e, f)->vertexCount, 18);
  const auto s = GetShardAsTrianglesV(a, b, c, d, e, f, false);
  const auto si = GetShardAsTrianglesV(a, b, c, d, e, f, true);
  ASSERT_EQ(s->vertexCount, 24);
  // The comparison treats 0 and -0 as equal, so a zero component passes whichever sign the
  // negation gives it.
  for (size_t i = 0; i < s->normals.size(); ++i) EXPECT_EQ(si->normals[i], -s->normals[i]) << i;
}

TEST(CaptureCube, PyramidBackFacesFollowTheStlRule) {
  const Vec3f a{0, 0, 0}, b{2, 0, 0}, c{2, 2, 0}, d{0, 2, 0}, e{1, 1, 3};
  struct Case {
    bool two, in, backing;
    int vertices;
  };
  // Four sides and two base triangles make 18 vertices. Asking for two sides adds 18 more, except
  // in an export without backing.
  for (const Case& k : std::vector<Case>{{false, false, false, 18},
                                         {true, false, false, 36},
                                         {true, true, false, 18},
                                         {true, true, true, 36}}) {
    testing_util::StlExport stl(k.in, k.backing);
    EXPECT_EQ(GetPyramidAsTrianglesVC(k.two, a, b, c, d, e, Red, Red, Red, Red, Red)->vertexCount,
              k.vertices);
  }
}

TEST(CaptureCube, PipesFollowTheLineSettings) {
  testing_util::StlExport off(false, false);
  const float thickness = settings::STLLineThickness.load();
  const int64_t sides = settings::STLLineSides.load();
  // The counts and the radius below hold only for these two values, so other settings stop the
  // test here.
  ASSERT_EQ(thickness, 0.5f);
  ASSERT_EQ(sides, 6);
  // This frame maps the arc's own axes onto themselves, so the expected chord ends below are
  // simply the segment points times the radius 5.
  const Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
  const Color4 black{0, 0, 0, 1}, white{1, 1, 1, 1};
  const auto m = GetArcAsPipes(TRIANGLES, 5, 90, 0, V, U, R, false, 360, black, white, 1, 3);
  // Three closed cylinders of six wedges: four triangles each.
  ASSERT_EQ(m->vertexCount, 3 * 6 * 12);
  // Each pipe lies within radius 0.25 of its chord and takes the colour C[2j].
  const auto seg = GetArcSegments(3, 90, 0, 360, 1, true, black, white);
  for (int j = 0; j < 3; ++j) {
    const int first = 72 * j;
    EXPECT_EQ(m->colors[4 * first], seg.Colors[2 * j].R) << j;
    const Vec3f A{seg.Points[2 * j].X * 5, seg.Points[2 * j].Y * 5, 0};
    const Vec3f B{seg.Points[2 * j + 1].X * 5, seg.Points[2 * j + 1].Y * 5, 0};
    const Vec3f ab{B.X - A.X, B.Y - A.Y, B.Z - A.Z};
    const float len = std::sqrt(ab.X * ab.X + ab.Y * ab.Y);
    for (int k = first; k < first + 72; ++k) {
      const Vec3f p{m->vertices[3 * k] - A.X, m->vertices[3 * k + 1] - A.Y, m->vertices[3 * k + 2]};
      // The distance along the chord is the projection of p on it. What Pythagoras leaves, the
      // squared length of p less along squared, is the squared distance from the axis, at most
      // 0.0625 plus rounding.
      const float along = (p.X * ab.X + p.Y * ab.Y) / len;
      const float off2 = (p.X * p.X + p.Y * p.Y + p.Z * p.Z) - along * along;
      EXPECT_LE(off2, 0.25f * 0.25f + 1e-4f) << j << " " << k;
      EXPECT_GE(along, -1e-4f);
      EXPECT_LE(along, len + 1e-4f);
    }
  }
  // A sweep of nothing has chords of no length and so no pipes.
  EXPECT_EQ(GetArcAsPipes(TRIANGLES, 5, 0, 0, V, U, R, false, 0, black, white, 1, 4)->vertexCount,
            0);
  // Counts past the bound build what the bound builds.
  EXPECT_EQ(
      GetArcAsPipes(TRIANGLES, 5, 90, 0, V, U, R, false, 0, black, white, 1, 1 << 30)->vertexCount,
      kMaxArcSegments * 72);
}

}  // namespace
}  // namespace gq::fauxglrender::cube_test
