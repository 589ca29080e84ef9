/*
 * Checks the triangle, normal and colour ramp helpers that the capture's solids are made from.
 * Where the window has a matching function, both are run on the same input and compared; elsewhere
 * the expected floats are written out. Meshes are flat lists with three floats per position and
 * normal and four per colour, and the index arithmetic in the tests relies on that.
 */
#include "kelbrin/video/fauxglrender/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/mesh_triangles.h"
#include "vantor/mesh.h"

namespace gq::fauxglrender::primitives_test {
namespace {

using testing_util::L;
using testing_util::SameFloat;
using testing_util::SameMesh;

constexpr Color4 Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, Blue{0, 0, 1, 1};

Vec3f NormalAt(const Mesh& m, int i) {
  return {m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]};
}

TEST(CaptureTriangles, TriangleCMatchesTheWindowBuilder) {
  testing_util::StlExport off(false, false);
  struct Case {
    Vec3f a, b, c;
  };
  // The collinear points have a zero cross product, and normalising it divides zero by zero. Both
  // builders must carry the resulting not-a-number through in the same way.
  const std::vector<Case> cases = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0.3f, -2, 7}, {1.1f, 0.4f, -3}, {-5, 0.01f, 2}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},  // collinear: not-a-number normals
  };
  for (const auto& c : cases)
    for (bool back : {false, true})
      for (bool two : {false, true}) {
        // Fresh meshes for each combination, so a comparison sees the output of one call only.
        Mesh got(TRIANGLES);
        vantor::Mesh want(TRIANGLES);
        TriangleC(got, c.a, c.b, c.c, Red, Green, Blue, back, two);
        video::TriangleC(want, L(c.a), L(c.b), L(c.c), L(Red), L(Green), L(Blue), back, two);
        EXPECT_TRUE(SameMesh(got, want)) << back << two;
      }
}

TEST(CaptureTriangles, TriangleBuildsFrontAndBackFaces) {
  testing_util::StlExport off(false, false);
  const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  // Four different values, so a swapped or shifted channel shows up.
  const std::vector<float> col = {0.25f, 0.5f, 0.75f, 1};
  struct Case {
    bool back, two;
    int vertices;
    Vec3f backNormal;
  };
  // Two-sided alone adds no face: only back does that, taking the count from 3 to 6. Two-sided
  // then decides whether the back gets the reversed normal or a zero one.
  for (const Case& k : std::vector<Case>{
           {false, true, 3, {}}, {true, true, 6, {0, 0, -1}}, {true, false, 6, {0, 0, 0}}}) {
    Mesh m(TRIANGLES);
    Triangle(m, a, b, c, col, k.back, k.two);
    ASSERT_EQ(m.vertexCount, k.vertices);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NormalAt(m, i), (Vec3f{0, 0, 1}));
    for (int i = 3; i < k.vertices; ++i) {
      EXPECT_EQ(NormalAt(m, i), k.backNormal);
      // Needed beside the comparison above because -0 equals 0 there; the back normal must hold a
      // positive zero in x.
      EXPECT_FALSE(std::signbit(m.normals[3 * i]));
    }
    for (size_t i = 0; i < m.colors.size(); ++i) EXPECT_EQ(m.colors[i], col[i % 4]);
    if (k.vertices == 6) {
      // The back face repeats the corners as c, b, a, which turns its winding around.
      const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
      EXPECT_EQ(m.vertices, pos);
    }
  }
  // A short colour list fills in 1.
  Mesh shortList(TRIANGLES);
  // With only red given, green, blue and alpha must be filled without reading past the end of the
  // list.
  Triangle(shortList, a, b, c, {0.5f}, false, false);
  EXPECT_EQ(shortList.colors, (std::vector<float>{0.5f, 1, 1, 1, 0.5f, 1, 1, 1, 0.5f, 1, 1, 1}));
}

TEST(CaptureTriangles, TriangleCBackFaceKeepsCornerColours) {
  Mesh m(TRIANGLES);
  TriangleC(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Red, Green, Blue, true, true);
  // The back face runs c, b, a, so its colours must run blue, green, red for each corner to keep
  // its own.
  const std::vector<float> want = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1,
                                   0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1};
  EXPECT_EQ(m.colors, want);
}

TEST(CaptureTriangles, CalcNormalIsNormalOrItsReverse) {
  // The last entry has two equal points and so no defined normal. Its components are compared with
  // SameFloat, since a not-a-number is not equal to itself.
  const Vec3f pts[][3] = {{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}},
                          {{0.1f, 0.7f, -3}, {9, -2.5f, 1}, {4, 4, 4}},
                          {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}}};
  for (const auto& p : pts) {
    const Vec3f f = calcNormal(p[0], p[1], p[2], false), n = normal(p[0], p[1], p[2]);
    const Vec3f r = calcNormal(p[0], p[1], p[2], true), t = calcNormalForTriangle(p[0], p[1], p[2]);
    EXPECT_TRUE(SameFloat(f.X, n.X) && SameFloat(f.Y, n.Y) && SameFloat(f.Z, n.Z));
    EXPECT_TRUE(SameFloat(r.X, t.X) && SameFloat(r.Y, t.Y) && SameFloat(r.Z, t.Z));
  }
  // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which is (0, 0, 1) at unit
  // length and (0, 0, -1) reversed.
  const Vec3f r = calcNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, true);
  EXPECT_EQ(r, (Vec3f{0, 0, -1}));
  EXPECT_FALSE(std::signbit(r.X) || std::signbit(r.Y));
  EXPECT_EQ(calcNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, false), (Vec3f{0, 0, 1}));
}

TEST(CaptureRamp, InterpColorsMatchesTheWindowRamp) {
  const Color4 from{0.1f, 0.2f, 0.3f, 1}, to{0.9f, 0.05f, 0.7f, 0.5f};
  // Counts below zero, around the limit and far past it: the ramp must be cut to the same length
  // on both sides.
  for (int64_t mid : std::vector<int64_t>{-5, -1, 0, 1, 3, 7, 100, kMaxRampMidpoints,
                                          kMaxRampMidpoints + 1, int64_t{1} << 40}) {
    const auto got = interpColors(from, to, mid);
    const auto want = video::interpColors(L(from), L(to), mid);
    ASSERT_EQ(got.size(), want.size()) << mid;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(L(got[i]), want[i]) << mid << " " << i;
  }
  EXPECT_EQ(interpColors(Red, Blue, 0), (std::vector<Color4>{Red, Blue}));
  // A count of -1 leaves only the end colour, while 0 gives both ends.
  EXPECT_EQ(interpColors(Red, Blue, -1), (std::vector<Color4>{Blue}));
  const auto five = interpColors(Red, Blue, 3);
  ASSERT_EQ(five.size(), 5u);
  // Three midpoints make four equal steps, so the first one moves red from 1 to 0.75.
  EXPECT_EQ(five[1].R, 1.0f - 0.25f);
  EXPECT_EQ(five.back(), Blue);
  // The limit applies to the midpoints, and the two end colours come on top of it.
  EXPECT_EQ(interpColors(Red, Blue, int64_t{1} << 40).size(),
            static_cast<size_t>(kMaxRampMidpoints + 2));
}

}  // namespace
}  // namespace gq::fauxglrender::primitives_test
