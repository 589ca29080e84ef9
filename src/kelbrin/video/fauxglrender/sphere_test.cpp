/*
 * Compares the capture's icospheres with the window's, point by point, face by face and as placed
 * meshes, and then checks their geometry on its own: unit length, ellipsoid shape, the direction
 * of normals and the reuse of midpoints. Most tests read the shared builders from sphereBuilder;
 * those that need another level or a builder they can change make their own. The last test checks
 * that repeated start-up leaves the shared table in place.
 */
#include "kelbrin/video/fauxglrender/sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/mesh_polyhedra.h"

namespace gq::fauxglrender::sphere_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;

constexpr Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
constexpr Vec3f V2{0, 0.6f, 0.8f}, U2{0, -0.8f, 0.6f}, R2{1, 0, 0};

TEST(CaptureSphere, BuildersMatchTheWindowsPointsAndFaces) {
  // Each level has 10 * 4^level + 2 points: 12 at level 0 and 162 at level 2. Faces grow fourfold
  // from 20, so level 2 has 320.
  const int64_t points[] = {12, 42, 162, 642, 2562};
  for (int64_t level = 0; level <= 4; ++level) {
    const SphereBuilder& got = sphereBuilder(level);
    const video::SphereBuilder& want = video::sphereBuilder(level);
    ASSERT_EQ(static_cast<int64_t>(got.vertices.size()), points[level]);
    EXPECT_EQ(static_cast<int64_t>(got.faces.size()), 20 * (int64_t{1} << (2 * level)));
    // Sizes must match before the loop, which indexes both lists.
    ASSERT_EQ(got.vertices.size(), want.Vertices().size());
    for (size_t i = 0; i < got.vertices.size(); ++i)
      ASSERT_EQ(L(got.vertices[i]), want.Vertices()[i]) << level << " " << i;
    ASSERT_EQ(got.faces.size(), want.Faces().size());
    for (size_t i = 0; i < got.faces.size(); ++i) {
      EXPECT_EQ(got.faces[i].v1, want.Faces()[i].v1);
      EXPECT_EQ(got.faces[i].v2, want.Faces()[i].v2);
      EXPECT_EQ(got.faces[i].v3, want.Faces()[i].v3);
    }
    // One-sided, the window's mesh is the capture's.
    for (bool inv : {false, true})
      EXPECT_TRUE(SameMesh(*got.MeshTriangles(2, 1.5f, V2, U2, R2, inv),
                           *want.MeshTriangles(2, 1.5f, L(V2), L(U2), L(R2), false, inv)));
  }
}

TEST(CaptureSphere, PointsAndMidpoints) {
  const SphereBuilder& zero = sphereBuilder(0);
  EXPECT_EQ(zero.vertices[0], (Vec3f{-0.5257311f, 0.8506508f, 0}));
  for (const Vec3f& p : sphereBuilder(2).vertices)
    EXPECT_NEAR((p.X * p.X + p.Y * p.Y) + p.Z * p.Z, 1.0f, 1e-6f);
  SphereBuilder b(1);
  b.Build();
  // The base sphere has points 0 to 11, so the first midpoint made gets index 12.
  EXPECT_EQ(b.faces[0].v2, 12);  // the midpoint of points 0 and 11
  const size_t before = b.vertices.size();
  // An edge is shared by two faces that may name its ends in either order. Both orders must find
  // the same stored point, and the list must not grow.
  EXPECT_EQ(b.getMiddlePoint(5, 0), b.getMiddlePoint(0, 5));
  EXPECT_EQ(b.vertices.size(), before);
  EXPECT_EQ(NewSphereBuilder(-3)->faces.size(), 20u);
  EXPECT_EQ(NewSphereBuilder(99)->faces.size(), 20u << (2 * kMaxSphereLevel));
  // Equal addresses, not just equal contents: a level out of range gets the shared builder at the
  // nearest end.
  EXPECT_EQ(&sphereBuilder(9), &sphereBuilder(4));
  EXPECT_EQ(&sphereBuilder(-1), &sphereBuilder(0));
}

TEST(CaptureSphere, MeshTrianglesPlacesEachFaceOnce) {
  const auto m = sphereBuilder(4).MeshTriangles(1, 1, V, U, R, false);
  // Level 4 has 20 * 256 = 5120 faces with three vertices each.
  EXPECT_EQ(m->vertexCount, 15360);
  // Radius 2 and stretch 1.5 lie on the ellipsoid of semi-axes 3 along r and 2 along v and u.
  const auto e = sphereBuilder(2).MeshTriangles(2, 1.5f, V2, U2, R2, false);
  for (int i = 0; i < e->vertexCount; ++i) {
    const Vec3f p{e->vertices[3 * i], e->vertices[3 * i + 1], e->vertices[3 * i + 2]};
    // R2 is the x axis, and the dot products with V2 and U2 undo the tilt of the other two, giving
    // coordinates in the sphere's own frame.
    const float x = p.X;                      // along r
    const float y = p.Y * V2.Y + p.Z * V2.Z;  // along v
    const float z = p.Y * U2.Y + p.Z * U2.Z;  // along u
    EXPECT_NEAR(x * x / 9 + y * y / 4 + z * z / 4, 1.0f, 1e-5f) << i;
  }
  // Outward normals, or inward with invert, each face once.
  for (bool inv : {false, true}) {
    const auto s = sphereBuilder(1).MeshTriangles(1, 1, V, U, R, inv);
    ASSERT_EQ(s->vertexCount, 240);
    for (int i = 0; i < s->vertexCount; ++i) {
      // On a sphere around the origin, the dot product of position and normal is positive when the
      // normal points outward. Inverting negates the points, but the cross product of two negated
      // edges is unchanged, so the same normal now points inward.
      const float d = s->vertices[3 * i] * s->normals[3 * i] +
                      s->vertices[3 * i + 1] * s->normals[3 * i + 1] +
                      s->vertices[3 * i + 2] * s->normals[3 * i + 2];
      EXPECT_EQ(d > 0, !inv) << i;
    }
  }
  // At radius 0 all corners coincide, the cross product is zero, and normalising it gives
  // not-a-number in each component.
  const auto flat = sphereBuilder(0).MeshTriangles(0, 1, V, U, R, false);
  for (float n : flat->normals) EXPECT_TRUE(std::isnan(n));
}

TEST(CaptureSphere, StartUpFillsTheTablesOnce) {
  InitFauxGLRender();
  const SphereBuilder* three = &sphereBuilder(3);
  // A second start-up must not rebuild the table, or references handed out earlier would point at
  // something else.
  InitFauxGLRender();
  EXPECT_EQ(&sphereBuilder(3), three);
  EXPECT_EQ(smallUnitCircle().size(), 10u);
  EXPECT_EQ(largeUnitCircle().size(), 60u);
  // The node list is shared state, so it is read with its mutex held; the guard releases it at the
  // end of the test.
  std::lock_guard lock(TerrainNodes().Mutex);
  EXPECT_TRUE(TerrainNodes().Nodes.empty());
}

}  // namespace
}  // namespace gq::fauxglrender::sphere_test
