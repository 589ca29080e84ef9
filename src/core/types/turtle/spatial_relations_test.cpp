/*
 * Pins the corner order, edge rules and degenerate inputs of the spatial helpers, along with the
 * rounding of nclamp and vclamp. Most cases sit exactly on a boundary or just past it, because
 * which side a face, cap or mantle falls on is what a rewrite would change first. Exact comparison
 * is used where the expected values are exact or rounded to the same double, and a tolerance only
 * for the angles, which pass through roots and acos.
 */
#include "core/types/turtle/spatial_relations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/types/turtle/turtle_orientation.h"

namespace gq::types {
namespace {

TEST(SpatialRelations, ProjectCubeOrdersTheCorners) {
  const CubeCorners p = projectCube({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(p[0], (Vec3{-1, -1, -1}));
  EXPECT_EQ(p[1], (Vec3{-1, -1, 1}));
  EXPECT_EQ(p[2], (Vec3{1, -1, 1}));
  EXPECT_EQ(p[3], (Vec3{1, -1, -1}));
  EXPECT_EQ(p[4], (Vec3{-1, 1, -1}));
  EXPECT_EQ(p[6], (Vec3{1, 1, 1}));
  // Each extent moves its own face: left 1, right 2, front 3, rear 4, top 5, bottom 6.
  const CubeCorners q =
      projectCube({10, 20, 30}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, 2, 3, 4, 5, 6);
  // Corner p1 takes left, front and bottom: 10 - 1, 20 - 3, 30 - 6. Corner p7 below takes right,
  // rear and top: 10 + 2, 20 + 4, 30 + 5.
  EXPECT_EQ(q[0], (Vec3{9, 17, 24}));
  EXPECT_EQ(q[6], (Vec3{12, 24, 35}));
}

TEST(SpatialRelations, PointInCube) {
  const CubeCorners unit =
      projectCube({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 1, 1, 1, 1, 1, 1);
  // Extents that sum to zero along right leave that axis unbounded.
  const CubeCorners slab =
      projectCube({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, -1, 1, 1, 1, 1);
  // Behind 0 and ahead 5 along forward.
  const CubeCorners ahead =
      projectCube({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1, 1, 0, 5, 1, 1);
  // The two cases on the box ahead catch front and rear changing places: y 4 lies within 0 to 5,
  // and would fall outside if the box ran from -5 to 0.
  struct Case {
    const CubeCorners* box;
    Vec3 x;
    bool in;
  } cases[] = {
      {&unit, {1, 1, 1}, true},        {&unit, {0, 0, 0}, true},    {&unit, {1.0001, 0, 0}, false},
      {&unit, {0, -1.0001, 0}, false}, {&slab, {100, 0, 0}, true},  {&slab, {0, 1.5, 0}, false},
      {&ahead, {0, 4, 0}, true},       {&ahead, {0, -4, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pointInCube(c.x, *c.box), c.in) << c.x[0] << " " << c.x[1] << " " << c.x[2];
  }
}

TEST(SpatialRelations, PointInCylinderKeepsCapsAndDropsTheMantle) {
  struct Case {
    Vec3 x;
    bool in;
  } cases[] = {
      {{0, 0, 10}, true}, {{0.5, 0, 0}, true},    {{0, 0, -0.1}, false},
      {{1, 0, 5}, false}, {{0, 0, 10.01}, false}, {{0.99, 0, 0}, true},
  };
  // The cap is decided by the projection: z 10 gives 100 against a squared length of 100 and stays
  // in, while z 10.01 gives 100.1 and drops out.
  for (const auto& c : cases) {
    EXPECT_EQ(pointInCylinder({0, 0, 0}, {0, 0, 10}, 1, c.x), c.in) << c.x[0] << " " << c.x[2];
  }
  // An axis of no length holds nothing, not even its own point.
  EXPECT_FALSE(pointInCylinder({1, 1, 1}, {1, 1, 1}, 5, {1, 1, 1}));
}

TEST(SpatialRelations, SphereAxisPointsAndWithin) {
  // Forward, up and right each lie on a different coordinate, so a swapped axis or sign shows up
  // in the expected points.
  const auto p = sphereAxisPoints({1, 2, 3}, 2, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  EXPECT_EQ(p[0], (Vec3{-1, 2, 3}));
  EXPECT_EQ(p[1], (Vec3{3, 2, 3}));
  EXPECT_EQ(p[2], (Vec3{1, 2, 5}));
  EXPECT_EQ(p[3], (Vec3{1, 2, 1}));
  EXPECT_EQ(p[4], (Vec3{1, 0, 3}));
  EXPECT_EQ(p[5], (Vec3{1, 4, 3}));
  // The distance is exactly 5 (a 3-4-5 triangle), so this checks that the surface itself counts as
  // inside.
  EXPECT_TRUE(pointInSphere({3, 4, 0}, {0, 0, 0}, 5));
  EXPECT_FALSE(pointInSphere({3, 4, 0}, {0, 0, 0}, 4.99));
  EXPECT_FALSE(pointInSphere({0, 0, 0}, {0, 0, 0}, -1));
  EXPECT_FALSE(pointInSphere({0, 0, 0}, {0, 0, 0}, NAN));
}

TEST(SpatialRelations, Between) {
  EXPECT_TRUE(between(2, 3, 1));
  EXPECT_TRUE(between(3, 3, 1));
  EXPECT_FALSE(between(0.5, 3, 1));
  EXPECT_FALSE(between(NAN, 0, 1));
}

TEST(SpatialRelations, ClampRoundsHalvesAwayFromZero) {
  // 1.25 and -2.5 are exact in binary, so both are true ties; rounding halves to even would give
  // 1.2 and -2.
  EXPECT_EQ(nclamp(1.25, 1), 1.3);
  EXPECT_EQ(nclamp(-2.5, 0), -3);
  const double z = nclamp(-0.0001, 2);
  EXPECT_EQ(z, 0);
  // Negative zero compares equal to 0, so only the sign bit shows that it was turned into plain
  // zero.
  EXPECT_FALSE(std::signbit(z));
  EXPECT_EQ(vclamp({0.12345678901234, -0.00000000001, 2}, 10), (Vec3{0.123456789, 0, 2}));
}

TEST(SpatialRelations, AngleBetweenVectorsQuat) {
  // Lengths differ on purpose, since only direction may count. The last case has w0 = 2.828 - 2 =
  // 0.828 and a cross product of length 2, so w is 0.383, the half angle 67.5 and the answer 135.
  struct Case {
    Vec3 a, b;
    double degrees;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 90}, {{1, 0, 0}, {3, 0, 0}, 0},     {{0, 1, 0}, {0, -1, 0}, 180},
      {{0, 1, 0}, {1, 1, 0}, 45}, {{0, 2, 0}, {-1, -1, 0}, 135},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(angleBetweenVectorsQuat(c.a, c.b), c.degrees, 1e-9) << c.degrees;
  }
  // No direction, no angle: never NaN.
  EXPECT_EQ(angleBetweenVectorsQuat({0, 0, 0}, {0, 1, 0}), 0);
}

}  // namespace
}  // namespace gq::types
