/*
 * Checks the capture builders' frames and face normals in two ways: against small cases that can
 * be worked out by hand, and against the window's own functions on the same input. Points are
 * converted to the window's vector type, both sides compute, and the results are compared mostly
 * by bit pattern. A change in the order of operations on either side can therefore fail these
 * tests even when the values look equal.
 */
#include "kelbrin/video/fauxglrender/frames.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "kelbrin/video/mesh_arcs.h"
#include "vantor/mesh.h"
#include "vantor/mesh_export.h"

namespace gq::fauxglrender {
namespace {

constexpr Vec3f kV{0, 1, 0}, kU{0, 0, 1}, kR{1, 0, 0}, kOne{1, 1, 1};
vantor::Vec3f Live(Vec3f p) { return {p.X, p.Y, p.Z}; }

// Comparing floats with == takes +0 and -0 as equal, so exact checks compare the bits instead.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
void ExpectSameBits(Vec3f got, vantor::Vec3f want) {
  EXPECT_EQ(Bits(got.X), Bits(want.X));
  EXPECT_EQ(Bits(got.Y), Bits(want.Y));
  EXPECT_EQ(Bits(got.Z), Bits(want.Z));
}

TEST(ShapeFrames, UsualFramesAndTheirEdges) {
  // The reference frame maps onto itself, and the odd last argument must leave no trace in the
  // matrix.
  const auto id = GetWorldToLocalMatrix(kV, kU, kR, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {7, 8, 9});
  const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(id, identity);

  // A quarter turn: a local point lands at x r + y v + z u, so (0, 1, 0) lands on v = (1, 0, 0)
  // and (1, 0, 0) on r = (0, -1, 0).
  const auto turned = GetWorldToLocalMatrix(kV, kU, kR, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, kOne);
  EXPECT_EQ(TransformPoint(turned, {0, 1, 0}), (Vec3f{1, 0, 0}));
  EXPECT_EQ(TransformPoint(turned, {1, 0, 0}), (Vec3f{0, -1, 0}));
  EXPECT_EQ(TransformDirection(turned, {2, 0, 0}), (Vec3f{0, -2, 0}));

  // A zero u empties the third column, elements 8 to 10, so z drops out and (1, 2, 3) lands at (1,
  // 2, 0).
  const auto flat = GetWorldToLocalMatrix(kV, kU, kR, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, kOne);
  EXPECT_EQ(flat[8], 0.0f);
  EXPECT_EQ(flat[9], 0.0f);
  EXPECT_EQ(flat[10], 0.0f);
  EXPECT_EQ(TransformPoint(flat, {1, 2, 3}), (Vec3f{1, 2, 0}));
}

// Odd frames and points, so that every rounding shows: the matrix and the transforms give the
// window's results bit for bit.
TEST(ShapeFrames, MatchTheWindowBuildersToTheBit) {
  const Vec3f frames[][3] = {
      {{0.1f, 0.7f, 0.3f}, {-0.33f, 0.2f, 0.9f}, {0.77f, -0.41f, 0.13f}},
      {{1e-3f, 3.5f, -2.25f}, {0.5f, 0.5f, 0.5f}, {-7.1f, 0.01f, 2.9f}},
  };
  const Vec3f pts[] = {{1.3f, -2.7f, 0.37f}, {1e4f, 3e-3f, -5.5f}};
  for (const auto& f : frames) {
    const auto m = GetWorldToLocalMatrix(kV, kU, kR, f[0], f[1], f[2], kOne);
    const auto live = vantor::GetWorldToLocalMatrix(Live(kV), Live(kU), Live(kR), Live(f[0]),
                                                    Live(f[1]), Live(f[2]), Live(kOne));
    EXPECT_EQ(std::memcmp(m.data(), live.data(), sizeof m), 0);
    EXPECT_EQ(live, video::FrameMatrix(Live(f[0]), Live(f[1]), Live(f[2])));
    for (const auto& p : pts) {
      ExpectSameBits(TransformPoint(m, p), video::TransformPoint(live, Live(p)));
      ExpectSameBits(TransformDirection(m, p), video::TransformDirection(live, Live(p)));
    }
  }
}

TEST(FaceNormals, UnitNormalsInBothOrientations) {
  const Vec3f o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
  EXPECT_EQ(normal(o, x, y), (Vec3f{0, 0, 1}));
  EXPECT_EQ(calcNormalForTriangleInv(o, x, y), (Vec3f{0, 0, 1}));
  // The cross product is (0, 0, 6) with length 6, so the division must give exactly 1.
  const Vec3f big = normal(o, {2, 0, 0}, {0, 3, 0});
  EXPECT_EQ(Bits(big.Z), Bits(1.0f));
  EXPECT_EQ(big, (Vec3f{0, 0, 1}));
  const Vec3f down = calcNormalForTriangle(o, x, y);
  EXPECT_EQ(down, (Vec3f{0, 0, -1}));
  // The comparison above would accept -0 for x and y, so the sign bits are checked separately.
  EXPECT_FALSE(std::signbit(down.X));
  EXPECT_FALSE(std::signbit(down.Y));
}

TEST(FaceNormals, CoincidentPointsGiveNotANumber) {
  const Vec3f p{1, 1, 1}, q{2, 3, 4};
  // The last case has three distinct points on one line. As with coincident points, the cross
  // product is zero and normalising it divides 0 by 0.
  for (const Vec3f n :
       {normal(p, p, q), calcNormalForTriangle(p, p, q), calcNormalForTriangleInv(p, p, q),
        normal({0, 0, 0}, {1, 1, 1}, {2, 2, 2})}) {
    EXPECT_TRUE(std::isnan(n.X) && std::isnan(n.Y) && std::isnan(n.Z));
  }
}

TEST(FaceNormals, MatchTheWindowToTheBit) {
  const Vec3f tris[][3] = {
      {{0.1f, 0.7f, 0.3f}, {-0.33f, 0.2f, 0.9f}, {0.77f, -0.41f, 0.13f}},
      {{1e3f, 2.5f, -1.75f}, {0.5f, 1e-2f, 7.5f}, {-7.1f, 0.01f, 2.9f}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& t : tris) {
    ExpectSameBits(normal(t[0], t[1], t[2]), vantor::normal(Live(t[0]), Live(t[1]), Live(t[2])));
    ExpectSameBits(calcNormalForTriangleInv(t[0], t[1], t[2]),
                   video::calcNormalForTriangleInv(Live(t[0]), Live(t[1]), Live(t[2])));
    // The window's opposite normal is the same apart from the sign of a zero component.
    const Vec3f n = calcNormalForTriangle(t[0], t[1], t[2]);
    const vantor::Vec3f w = vantor::calcNormalForTriangle(Live(t[0]), Live(t[1]), Live(t[2]));
    EXPECT_EQ(n.X, w.X);
    EXPECT_EQ(n.Y, w.Y);
    EXPECT_EQ(n.Z, w.Z);
  }
}

}  // namespace
}  // namespace gq::fauxglrender
