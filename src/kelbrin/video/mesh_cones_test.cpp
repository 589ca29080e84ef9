/*
 * These tests run the triangle helpers, the colour ramp, the cylinder and the frustum builders and
 * read back the meshes they fill. Tables of cases pin the vertex counts, and single vertices,
 * normals and colours are then checked by index, so the order in which a builder emits its
 * triangles is part of what is tested. Counts come before indexed reads, since an index means
 * nothing in a mesh of the wrong size. Odd input such as zero, negative, not-a-number and huge
 * side counts is expected to give an empty or bounded mesh.
 */
#include "kelbrin/video/mesh_cones.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kelbrin/video/mesh_triangles.h"
#include "kelbrin/video/testing/mesh_probe.h"
#include "vantor/gl_api.h"

namespace gq::video {
namespace {

using namespace probe;
using vantor::Color4;
using vantor::Vec3f;

TEST(MeshTriangles, TriangleWithAndWithoutBackFace) {
  // Counter-clockwise seen from +z: (1, 0, 0) × (0, 1, 0) = (0, 0, 1), the front normal expected
  // below.
  const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  // A different red value per corner lets a colour read back from the mesh tell which corner it
  // came from.
  const Color4 ca{0.1f, 0, 0, 1}, cb{0.2f, 0, 0, 1}, cc{0.3f, 0, 0, 1}, bc{0, 1, 0, 1};
  struct Case {
    bool back, two;
    int vertices;
    Vec3f backNormal;
  };
  // A back face without the two-sided flag is expected to carry a zero normal; with the flag it
  // gets the reversed front normal. Without a back face the two-sided flag changes nothing.
  for (const Case& k : {Case{false, false, 3, {}}, Case{false, true, 3, {}},
                        Case{true, false, 6, {0, 0, 0}}, Case{true, true, 6, {0, 0, -1}}}) {
    auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
    TriangleC(*m, a, b, c, ca, cb, cc, k.back, k.two);
    // This has to stop the test on failure, because the reads below index up to vertex 5.
    ASSERT_EQ(m->VertexCount(), k.vertices);
    EXPECT_EQ(m->NormalCount(), k.vertices);
    EXPECT_EQ(m->Colors().size(), 4u * k.vertices);
    EXPECT_EQ(probe::NormalAt(*m, 0), (Vec3f{0, 0, 1}));
    if (k.back) {
      // The back face runs c, b, a, so vertex 3 is c and vertex 5 is a, each with its own colour.
      EXPECT_EQ(probe::VertexAt(*m, 3), c);
      EXPECT_EQ(probe::VertexAt(*m, 5), a);
      EXPECT_EQ(probe::ColorAt(*m, 3), cc);
      EXPECT_EQ(probe::ColorAt(*m, 5), ca);
      EXPECT_EQ(probe::NormalAt(*m, 4), k.backNormal);
    }
    auto mb = vantor::NewMesh(vantor::gl::TRIANGLES);
    TriangleCB(*mb, a, b, c, ca, cb, cc, k.back, k.two, bc);
    EXPECT_EQ(mb->Vertices(), m->Vertices());
    EXPECT_EQ(mb->Normals(), m->Normals());
    // Only vertices from 3 on take the back colour; with no back face the loop has nothing to
    // check.
    for (int i = 3; i < k.vertices; ++i) EXPECT_EQ(probe::ColorAt(*mb, i), bc);
  }
  // A triangle without area keeps its vertices and gets not-a-number normals.
  auto flat = vantor::NewMesh(vantor::gl::TRIANGLES);
  TriangleC(*flat, a, a, a, ca, ca, ca, false, false);
  EXPECT_EQ(flat->VertexCount(), 3);
  EXPECT_TRUE(std::isnan(probe::NormalAt(*flat, 0).X));
}

TEST(MeshTriangles, ColourRampEndsOnTheSecondColourExactly) {
  const Color4 c1{0.1f, 0.2f, 0.3f, 1}, c2{0.7f, 0.9f, 0.05f, 0.3f};
  // The count is the number of colours between the two ends, so n of them give n + 2 entries: 0
  // gives 2, 1 gives 3 and 9 gives 11. A negative count leaves the second colour alone.
  EXPECT_EQ(interpColors(c1, c2, 0), (std::vector<Color4>{c1, c2}));
  EXPECT_EQ(interpColors(c1, c2, -1), (std::vector<Color4>{c2}));
  EXPECT_EQ(interpColors(c1, c2, -7), (std::vector<Color4>{c2}));
  const auto three = interpColors(c1, c2, 1);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_TRUE(Near(three[1], {0.4f, 0.55f, 0.175f, 0.65f}, 1e-6f));
  const auto many = interpColors(c1, c2, 9);
  ASSERT_EQ(many.size(), 11u);
  // Compared byte by byte, since a last entry reached by adding rounded steps could miss c2 by a
  // bit.
  EXPECT_EQ(std::memcmp(&many.back(), &c2, sizeof c2), 0);
  // Repeated addition, not c1 + i × step.
  const float step = (c2.R - c1.R) / 10.0f;
  // The sum is built here in the same order as the ramp, from 0.1 in steps of 0.06, because the
  // comparison is exact and another order of rounding could differ in the last bit.
  float r = c1.R;
  for (int i = 1; i < 10; ++i) {
    r += step;
    EXPECT_EQ(many[static_cast<size_t>(i)].R, r) << i;
  }
  // A count of 2^40 must be cut to the limit, or the list would need that many entries.
  EXPECT_EQ(interpColors(c1, c2, int64_t{1} << 40).size(),
            static_cast<size_t>(kMaxRampMidpoints + 2));
}

TEST(MeshCones, CylinderStepRule) {
  struct Case {
    float sides;
    types::VectorType t;
    int vertices;
  };
  // A cylinder has 12 vertices a side and a tube 6. Four sides stay four, 100 are held at 72 (one
  // every 5 degrees), and 7 become 8 because the step is cut to whole degrees. Zero, negative and
  // not-a-number counts give an empty mesh, while a tiny positive count still gives one side.
  for (const Case& k : {Case{4, types::VT_CYLINDER, 4 * 12}, Case{4, types::VT_TUBE, 4 * 6},
                        Case{100, types::VT_TUBE, 72 * 6}, Case{7, types::VT_TUBE, 8 * 6},
                        Case{0, types::VT_CYLINDER, 0}, Case{-3, types::VT_CYLINDER, 0},
                        Case{kNaN, types::VT_CYLINDER, 0}, Case{1e-30f, types::VT_TUBE, 6}}) {
    auto m = GetCylinderAsMesh(false, 2, k.sides, 3, kV, kU, kR, k.t);
    EXPECT_EQ(m->VertexCount(), k.vertices) << k.sides;
    for (int i = 0; i < m->VertexCount(); ++i) ASSERT_EQ(probe::ColorAt(*m, i), vantor::kWhite);
  }
  // Seven sides: a step of 51 degrees, the eighth side from 357 to 48 degrees.
  auto m = GetCylinderAsMesh(false, 2, 7, 3, kV, kU, kR, types::VT_TUBE);
  // 360 / 7 is 51.4, cut to 51. Seven steps end at 357, still short of a full turn, so an eighth
  // side starts there and ends at 357 + 51 - 360 = 48. Its first vertex is 7 × 6 = 42.
  const double a0 = 357 * 3.141592653589793 / 180, a1 = 48 * 3.141592653589793 / 180;
  EXPECT_TRUE(Near(probe::VertexAt(*m, 42), {float(std::cos(a0) * 2), float(std::sin(a0) * 2), 0}));
  EXPECT_TRUE(Near(probe::VertexAt(*m, 43), {float(std::cos(a1) * 2), float(std::sin(a1) * 2), 0}));
  EXPECT_TRUE(
      Near(probe::VertexAt(*m, 44), {float(std::cos(a1) * 2), float(std::sin(a1) * 2), -3}));
  // The normal comes from the placed points; two-sided flips it.
  auto one = GetCylinderAsMesh(false, 2, 4, 3, kV, kU, kR, types::VT_TUBE);
  auto two = GetCylinderAsMesh(true, 2, 4, 3, kV, kU, kR, types::VT_TUBE);
  // The first of four sides spans 0 to 90 degrees, so its outward normal points along 45 degrees,
  // with 0.7071 in both x and y.
  const Vec3f n1 = probe::NormalAt(*one, 0), n2 = probe::NormalAt(*two, 0);
  EXPECT_TRUE(Near(n1, {-n2.X, -n2.Y, -n2.Z}));
  EXPECT_TRUE(Near(n1, {0.7071f, 0.7071f, 0}));  // outward
}

TEST(MeshCones, FrustumFlagMatrix) {
  struct Case {
    const char* what;
    // The first number sets how many sides make a full turn, the second how many of them are
    // drawn.
    float sides, actual;
    bool capped, twosided;
    int triangles;  // triangles emitted, back faces counted
  };
  // A capped side has 4 triangles, and a part turn has 2 more on its first and on its last side:
  // three of eight sides give 6 + 4 + 6 = 16. A single side has 6, not 8. An open frustum has 8 a
  // side and nothing extra at the cut, so three sides give 24. Two-sided and capped gives 16 a
  // side.
  const Case cases[] = {
      {"capped one-sided", 8, 8, true, false, 8 * 4},
      {"capped two-sided", 8, 8, true, true, 8 * 8 * 2},
      {"open", 8, 8, false, false, 8 * 4 * 2},
      {"part turn", 8, 3, true, false, 6 + 4 + 6},
      {"one side", 8, 1, true, false, 6},
      {"two and a half", 8, 2.5f, true, false, 6 + 6},
      {"negative", -8, -3, true, false, 6 + 4 + 6},
      {"over a turn", 8, 10, true, false, 10 * 4},
      {"open part turn", 8, 3, false, false, 3 * 4 * 2},
      {"no sides", 0, 3, true, false, 0},
      {"sides not a number", kNaN, 3, true, false, 0},
      {"drawn part not a number", 8, kNaN, true, false, 0},
      {"huge", 1e9f, 1e9f, true, false, static_cast<int>(kMaxRoundSides) * 4},
  };
  for (const Case& k : cases) {
    auto m = GetConeAsMesh(nullptr, k.twosided, 2, 3, k.sides, k.actual, 4, 1, 1, k.capped, kV, kU,
                           kR, types::VT_CONE, false, kRed, kBlue, {0, 0, 0});
    EXPECT_EQ(m->VertexCount(), 3 * k.triangles) << k.what;
  }
  // The top rim takes c1, the bottom c2; the first side triangle is p11, p10, p00 when capped.
  auto m = GetConeAsMesh(nullptr, false, 2, 3, 4, 4, 5, 1, 1, true, kV, kU, kR, types::VT_CONE,
                         false, kRed, kBlue, {0, 0, 0});
  // Vertex 0 lies at 90 degrees on the bottom rim (radius 3, z -5) and vertex 2 at 0 degrees on
  // the top rim (radius 2, z 0).
  EXPECT_TRUE(Near(probe::VertexAt(*m, 0), {0, 3, -5}));
  EXPECT_TRUE(Near(probe::VertexAt(*m, 2), {2, 0, 0}));
  EXPECT_EQ(probe::ColorAt(*m, 0), kBlue);
  EXPECT_EQ(probe::ColorAt(*m, 2), kRed);
  // Stretches scale only local x, each at its own end.
  auto s = GetConeAsMesh(nullptr, false, 2, 3, 4, 4, 5, 2, 3, true, kV, kU, kR, types::VT_CONE,
                         false, kRed, kBlue, {0, 0, 0});
  // At 0 degrees the whole radius lies along x: 2 × 2 = 4 on the top rim and 3 × 3 = 9 on the
  // bottom one.
  EXPECT_TRUE(Near(probe::VertexAt(*s, 2), {4, 0, 0}));
  EXPECT_TRUE(Near(probe::VertexAt(*s, 3), {9, 0, -5}));  // p01 opens the second triangle
  // Invert emits the same triangles reversed.
  auto inv = GetConeAsMesh(nullptr, false, 2, 3, 4, 4, 5, 1, 1, true, kV, kU, kR, types::VT_CONE,
                           true, kRed, kBlue, {0, 0, 0});
  ASSERT_EQ(inv->VertexCount(), m->VertexCount());
  // Reversing a triangle swaps its first and third vertices, colours included, and turns its
  // normal round.
  EXPECT_EQ(probe::VertexAt(*inv, 0), probe::VertexAt(*m, 2));
  EXPECT_EQ(probe::ColorAt(*inv, 0), probe::ColorAt(*m, 2));
  EXPECT_TRUE(Near(probe::NormalAt(*inv, 0), {-probe::NormalAt(*m, 0).X, -probe::NormalAt(*m, 0).Y,
                                              -probe::NormalAt(*m, 0).Z}));
}

TEST(MeshCones, FrustumAppendsAtAnOffset) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  // One vertex already in the mesh shows whether the builder appends to it or starts over.
  m->Vertex3f(9, 9, 9);
  auto fresh = GetConeAsMesh(nullptr, false, 2, 3, 4, 4, 5, 1, 1, true, kV, kU, kR,
                             types::VT_CYLINDER, false, kRed, kBlue, {0, 0, 0});
  auto out = GetConeAsMesh(m, false, 2, 3, 4, 4, 5, 1, 1, true, kV, kU, kR, types::VT_CYLINDER,
                           false, kRed, kBlue, {10, 20, 30});
  // The mesh passed in is itself the result, not a copy of it.
  EXPECT_EQ(out, m);
  ASSERT_EQ(m->VertexCount(), 1 + fresh->VertexCount());
  EXPECT_EQ(probe::VertexAt(*m, 0), (Vec3f{9, 9, 9}));
  const Vec3f p = probe::VertexAt(*fresh, 0);
  // Index 1 here matches index 0 of the fresh mesh, because the earlier vertex still holds the
  // first place.
  EXPECT_TRUE(Near(probe::VertexAt(*m, 1), {p.X + 10, p.Y + 20, p.Z + 30}));
  // A pointed cone keeps every vertex; the tip triangles have no area.
  auto tip = GetConeAsMesh(nullptr, false, 0, 3, 6, 6, 5, 1, 1, true, kV, kU, kR, types::VT_CONE,
                           false, kRed, kBlue, {0, 0, 0});
  // Six sides of four triangles with three vertices each, 72 in all, the same as for a blunt
  // frustum.
  EXPECT_EQ(tip->VertexCount(), 6 * 4 * 3);
}

}  // namespace
}  // namespace gq::video
