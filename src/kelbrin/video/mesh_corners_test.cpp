/*
 * These tests pin the vertex order, normals, colours and texture coordinates of the corner-point
 * solids, the vertex counts of the outlines, and the placing of the arc pipes. Corners get
 * distinct positions and grey levels, so a vertex read back by index shows which corner was
 * emitted there. The arc tests share a fixture that sets the line settings first, because the pipe
 * builder reads them on each call.
 */
#include "kelbrin/video/mesh_corners.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/settings/settings.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/testing/mesh_probe.h"
#include "vantor/gl_api.h"

namespace gq::video {
namespace {

using namespace probe;

Color4 Grey(float g) { return {g, g, g, 1}; }

// The unit cube: corners 0 to 3 go round the square at z = 0, and corner i + 4 lies straight above
// corner i.
const std::array<Vec3f, 8> kBox = {Vec3f{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1},      {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(MeshCorners, PyramidFacesInTheirOrder) {
  for (bool two : {false, true}) {
    auto m =
        GetPyramidAsTrianglesVC(two, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1},
                                Grey(0.1f), Grey(0.2f), Grey(0.3f), Grey(0.4f), Grey(0.5f));
    // Four sides and a base of two triangles make six faces, 18 vertices, and twice that with the
    // reverses.
    ASSERT_EQ(m->VertexCount(), two ? 36 : 18);
    EXPECT_EQ(probe::VertexAt(*m, 0), (Vec3f{0.5f, 0.5f, 1}));
    EXPECT_EQ(probe::VertexAt(*m, 1), (Vec3f{0, 0, 0}));
    EXPECT_EQ(probe::VertexAt(*m, 2), (Vec3f{0, 1, 0}));
    EXPECT_EQ(probe::ColorAt(*m, 0), Grey(0.5f));
    EXPECT_EQ(probe::ColorAt(*m, 1), Grey(0.1f));
    EXPECT_EQ(probe::ColorAt(*m, 2), Grey(0.4f));
    // The face is e, a, d: (a - e) × (d - e) = (1, 0, -0.5), which has length 1.118 and so
    // normalizes to (0.894, 0, -0.447).
    EXPECT_TRUE(Near(probe::NormalAt(*m, 0), {0.894f, 0, -0.447f}));
    if (two) {
      // Each reverse follows its own front face directly, so face 2 starts at vertex 6 here but at
      // vertex 3 in the one-sided mesh.
      EXPECT_EQ(probe::VertexAt(*m, 3), (Vec3f{0, 1, 0}));
      EXPECT_TRUE(Near(probe::NormalAt(*m, 3), {-0.894f, 0, 0.447f}));
      EXPECT_EQ(probe::VertexAt(*m, 6), (Vec3f{0.5f, 0.5f, 1}));  // face 2: e, c, b
      EXPECT_EQ(probe::VertexAt(*m, 7), (Vec3f{1, 1, 0}));
    } else {
      // Second vertex of face 2 (e, c, b), the same corner found at index 7 when two-sided.
      EXPECT_EQ(probe::VertexAt(*m, 4), (Vec3f{1, 1, 0}));
      EXPECT_EQ(probe::VertexAt(*m, 12), (Vec3f{0, 1, 0}));  // base: d, a, b
    }
  }
}

TEST(MeshCorners, BoxFacesByTwoSidedAndInvert) {
  std::array<Color4, 8> c;
  // Corner i has grey level i / 10, so a colour names its corner.
  for (size_t i = 0; i < 8; ++i) c[i] = Grey(0.1f * static_cast<float>(i));
  // The unequal extents 0.5 and 0.25 on the first face pair would show up if the two texture
  // directions were swapped.
  auto plain = GetCubeAsQuadsVC(false, kBox, {0.5f, 0.25f}, {1, 1}, {1, 1}, false, c);
  auto two = GetCubeAsQuadsVC(true, kBox, {0.5f, 0.25f}, {1, 1}, {1, 1}, false, c);
  auto inv = GetCubeAsQuadsVC(false, kBox, {0.5f, 0.25f}, {1, 1}, {1, 1}, true, c);
  // Six faces of two triangles give 36 vertices; two-sided doubles them, while invert replaces
  // each face with its reverse and keeps the count.
  ASSERT_EQ(plain->VertexCount(), 36);
  ASSERT_EQ(two->VertexCount(), 72);
  ASSERT_EQ(inv->VertexCount(), 36);
  // Face 1 (v4, v0, v7, v3) in the front order D, C, A, A, B, D.
  const Vec3f front[6] = {kBox[3], kBox[7], kBox[4], kBox[4], kBox[0], kBox[3]};
  // The reverse swaps D and A, giving A, C, D, D, B, A. The texture coordinates below keep their
  // order, so they do not move with the corners.
  const Vec3f reverse[6] = {kBox[4], kBox[7], kBox[3], kBox[3], kBox[0], kBox[4]};
  const float tex[6][2] = {{0, 0.25f}, {0.5f, 0.25f}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {0, 0.25f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(probe::VertexAt(*plain, i), front[i]) << i;
    EXPECT_EQ(plain->TexCoords()[2 * i], tex[i][0]) << i;
    EXPECT_EQ(plain->TexCoords()[2 * i + 1], tex[i][1]) << i;
    EXPECT_EQ(probe::VertexAt(*two, i), front[i]) << i;
    // The reverse of face 1 fills vertices 6 to 11, before face 2 begins.
    EXPECT_EQ(probe::VertexAt(*two, 6 + i), reverse[i]) << i;
    EXPECT_EQ(probe::VertexAt(*inv, i), reverse[i]) << i;
    EXPECT_EQ(inv->TexCoords()[2 * i], tex[i][0]) << i;
  }
  EXPECT_EQ(probe::ColorAt(*plain, 0), c[3]);
  EXPECT_EQ(probe::ColorAt(*plain, 2), c[4]);
  const Vec3f n = probe::NormalAt(*plain, 0);
  EXPECT_TRUE(Near(probe::NormalAt(*two, 6), {-n.X, -n.Y, -n.Z}));
  EXPECT_TRUE(Near(probe::NormalAt(*inv, 0), {-n.X, -n.Y, -n.Z}));
}

TEST(MeshCorners, ShardsAndOutlines) {
  const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{0, 0, 1}, e{1, 0, 1}, f{0, 1, 1};
  auto m = GetShardAsTrianglesV(a, b, c, d, e, f, false);
  auto inv = GetShardAsTrianglesV(a, b, c, d, e, f, true);
  // Two end triangles and three sides of two triangles make eight, hence 24 vertices with or
  // without invert.
  ASSERT_EQ(m->VertexCount(), 24);
  ASSERT_EQ(inv->VertexCount(), 24);
  EXPECT_EQ(probe::VertexAt(*m, 0), c);
  EXPECT_EQ(probe::VertexAt(*m, 2), a);
  EXPECT_EQ(probe::VertexAt(*inv, 0), a);
  EXPECT_EQ(probe::VertexAt(*inv, 2), c);
  EXPECT_EQ(probe::VertexAt(*m, 3), d);   // the second end d, e, f
  EXPECT_EQ(probe::VertexAt(*m, 21), f);  // the last side f, e, b
  // The first end is c, b, a, whose normal points to -z, away from the other end at z = 1; invert
  // turns it inward.
  EXPECT_TRUE(Near(probe::NormalAt(*m, 0), {0, 0, -1}));
  EXPECT_TRUE(Near(probe::NormalAt(*inv, 0), {0, 0, 1}));
  EXPECT_EQ(probe::ColorAt(*m, 23), vantor::kWhite);

  auto lines = GetShardAsLinesV(a, b, c, d, e, f);
  // Nine edges with two vertices each.
  EXPECT_EQ(lines->VertexCount(), 18);
  EXPECT_FALSE(lines->HasNormals());
  EXPECT_EQ(probe::VertexAt(*lines, 17), f);

  auto box = GetCubeAsLinesV(kBox);
  // Twelve edges, each drawn twice, with two vertices each: 12 × 2 × 2 = 48.
  ASSERT_EQ(box->VertexCount(), 48);
  EXPECT_FALSE(box->HasNormals());
  // Vertices are read in pairs, one pair a line, so the end of the first edge (corner 4) is
  // repeated as the start of the second.
  EXPECT_EQ(probe::VertexAt(*box, 0), kBox[0]);
  EXPECT_EQ(probe::VertexAt(*box, 1), kBox[4]);
  EXPECT_EQ(probe::VertexAt(*box, 2), kBox[4]);
  EXPECT_EQ(probe::VertexAt(*box, 3), kBox[7]);
  EXPECT_EQ(probe::VertexAt(*box, 47), kBox[6]);
}

// Sets pipe thickness and side count before each test, as the expected vertex counts and radius
// follow from them.
class ArcPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::STLLineThickness = 0.5f;
    settings::STLLineSides = 6;
  }
};

TEST_F(ArcPipes, OnePipePerSegment) {
  struct Case {
    int64_t segments;
    int pipes;
  };
  // Zero and negative counts fall back to the rule based on the radius, which gives 10 segments
  // for radius 5; a count of 2^40 is cut to the limit.
  for (const Case& k :
       {Case{0, 10}, Case{-3, 10}, Case{4, 4}, Case{int64_t{1} << 40, kMaxArcSegments}}) {
    auto m = GetArcAsPipes(vantor::gl::TRIANGLES, 5, 90, 0, kV, kU, kR, false, 360, kRed, kBlue, 1,
                           k.segments);
    // A pipe has six sides of 12 vertices, 72 in all, so pipe n starts at vertex 72 × n.
    EXPECT_EQ(m->VertexCount(), k.pipes * 6 * 12) << k.segments;
    EXPECT_TRUE(AllFinite(*m)) << k.segments;
  }
  auto m =
      GetArcAsPipes(vantor::gl::TRIANGLES, 5, 90, 0, kV, kU, kR, false, 360, kRed, kBlue, 1, 0);
  // The first pipe ends at the second arc point, radius 0.25 around the segment.
  const Vec3f b{4.938f, 0.782f, 0};
  // Ten segments over 90 degrees are 9 degrees each: the second point is 5 × (cos 9°, sin 9°), and
  // the chord points along (-sin 4.5°, cos 4.5°).
  const Vec3f D{-0.0785f, 0.997f, 0};
  for (int i = 0; i < 72; ++i) {
    const Vec3f p = probe::VertexAt(*m, i);
    const Vec3f q{p.X - b.X, p.Y - b.Y, p.Z - b.Z};
    const float along = q.X * D.X + q.Y * D.Y + q.Z * D.Z;
    // The chord is 2 × 5 × sin 4.5° = 0.785 long, so measured from b the pipe lies between -0.785
    // and 0.
    ASSERT_GT(along, -0.79f) << i;
    ASSERT_LT(along, 0.01f) << i;
    // Taking away the part along the pipe leaves the distance from its axis, at most half the
    // thickness of 0.5.
    const Vec3f off{q.X - along * D.X, q.Y - along * D.Y, q.Z - along * D.Z};
    const float r = std::sqrt(off.X * off.X + off.Y * off.Y + off.Z * off.Z);
    ASSERT_LT(r, 0.251f) << i;
  }
  EXPECT_EQ(probe::ColorAt(*m, 0), kRed);
  // The builder steps through the points two at a time, so pipe 1 reads colour 2: two ninths of
  // the way from red to blue, 0.222 blue and 0.778 red.
  EXPECT_TRUE(Near(probe::ColorAt(*m, 72), {0.778f, 0, 0.222f, 1}));  // pipe 1: ramp entry 2
}

TEST_F(ArcPipes, DegenerateSegmentsNeverGiveNaN) {
  // No sweep: every segment has no length, so there is no pipe.
  auto none =
      GetArcAsPipes(vantor::gl::TRIANGLES, 5, 0, 0, kV, kU, kR, false, 360, kRed, kBlue, 1, 4);
  EXPECT_EQ(none->VertexCount(), 0);
  // A frame whose first segment runs along world z: the pipe still has its width.
  const float h = std::sqrt(0.5f);
  // The first quarter turn goes between r and v, and v - r = (0, 0, 1.414) is parallel to world z.
  const Vec3f v{h, 0, h}, r{h, 0, -h}, u{0, 1, 0};
  auto m = GetArcAsPipes(vantor::gl::TRIANGLES, 5, 180, 0, v, u, r, false, 360, kRed, kBlue, 1, 2);
  ASSERT_EQ(m->VertexCount(), 2 * 72);
  EXPECT_TRUE(AllFinite(*m));
  float spread = 0;
  const Vec3f first = probe::VertexAt(*m, 0);
  // Only the first pipe is measured. If it had collapsed onto its axis, x and y would be the same
  // at every vertex and the spread would be zero.
  for (int i = 0; i < 72; ++i) {
    const Vec3f p = probe::VertexAt(*m, i);
    spread = std::max(spread, std::fabs(p.X - first.X) + std::fabs(p.Y - first.Y));
  }
  EXPECT_GT(spread, 0.4f);
}

}  // namespace
}  // namespace gq::video
