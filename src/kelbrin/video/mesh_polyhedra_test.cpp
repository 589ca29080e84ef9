/*
 * Checks the corner generators, the windings of the polyhedron meshes and the icosphere levels.
 * The tests compare point counts, known corners and the direction of normals, reading vertices
 * back through the probe helpers. The expected positions rely on the probe frame kV, kU, kR
 * leaving local coordinates as they are.
 */
#include "kelbrin/video/mesh_polyhedra.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kelbrin/video/testing/mesh_probe.h"

namespace gq::video::polyhedra_test {
namespace {

using namespace gq::video;
using probe::kR;
using probe::kU;
using probe::kV;
using vantor::Vec3f;

float Dist(Vec3f a, Vec3f b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

TEST(MeshPolyhedra, PolygonFanAndGeneratorCorners) {
  PolyPoints square = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  const PolyPoints fan = polygon(square, 0, false);
  // One triangle per edge, 4 × 3 points, each ending in the centre. The size of 0 leaves the
  // corners at radius 1.
  ASSERT_EQ(fan.size(), 12u);
  EXPECT_EQ(fan[0], (Vec3f{1, 0, 0}));
  EXPECT_EQ(fan[1], (Vec3f{0, 1, 0}));
  EXPECT_EQ(fan[2], (Vec3f{0, 0, 0}));
  EXPECT_EQ(fan[11], (Vec3f{0, 0, 0}));
  PolyPoints twice = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  const PolyPoints rev = polygon(twice, 2, true);
  EXPECT_EQ(twice[0], (Vec3f{2, 0, 0}));  // scaled in place
  // Reversed, a triangle holds corner 1 and then corner 0 in its last two slots, both already
  // doubled.
  EXPECT_EQ(rev[1], (Vec3f{0, 2, 0}));
  EXPECT_EQ(rev[2], (Vec3f{2, 0, 0}));

  const PolyPoints tet = tetrahedronVertices(1, 1);
  ASSERT_EQ(tet.size(), 12u);
  EXPECT_NEAR(Dist(tet[1], tet[2]), 1, 1e-5);  // B to C
  EXPECT_FLOAT_EQ(tet[3].Y, 0.78868f);

  struct Oct {
    float skew, top;
  };
  // Skew moves the apex along y only: 2 lifts it to 2 and 0 flattens it, while the girdle corner
  // stays at half the diagonal of a unit square.
  for (const Oct& k : {Oct{1, 1}, Oct{2, 2}, Oct{0, 0}}) {
    const PolyPoints o = octahedronVertices(1, k.skew);
    ASSERT_EQ(o.size(), 24u);
    EXPECT_FLOAT_EQ(o[0].Y, k.top);
    EXPECT_FLOAT_EQ(std::hypot(o[4].X, o[4].Z), 0.70710677f);  // +x stays
  }

  const PolyPoints d = dodecahedronVertices(1, 1);
  // 12 pentagons × 5 fan triangles × 3 points.
  ASSERT_EQ(d.size(), 180u);
  // Two points of every fan triangle are corners on the circumsphere √3 / φ; the third is the
  // pentagon's centre.
  int corners = 0;
  // Each comparison adds 0 or 1. The pentagon centres lie nearer the origin and fall outside the
  // tolerance, so 60 triangles give 2 × 60.
  for (const Vec3f& p : d) corners += std::fabs(Dist(p, {0, 0, 0}) - 1.0705f) < 1e-3f;
  EXPECT_EQ(corners, 120);
  for (const Vec3f& p : dodecahedronVertices(1, 0)) EXPECT_EQ(p.Y, 0);
  EXPECT_EQ(tetrahedronVertices(1, 0)[3].Y, 0);
}

TEST(MeshPolyhedra, MeshWindingsFaceOutward) {
  for (VertexGenerator g : {tetrahedronVertices, octahedronVertices, dodecahedronVertices}) {
    const PolyPoints pts = g(2, 1);
    Vec3f c{0, 0, 0};
    // The mean of all points lies inside the convex solid, so it serves as the origin of the
    // outward direction even if a generator does not centre its shape on zero.
    for (const Vec3f& p : pts) c = {c.X + p.X, c.Y + p.Y, c.Z + p.Z};
    const float n = static_cast<float>(pts.size());
    c = {c.X / n, c.Y / n, c.Z / n};
    struct Case {
      bool twosided, invert;
      size_t perTriangle;
      float sign;  // of the first triangle's normal against the outward direction
    };
    // Invert flips the first triangle only when one side is drawn. With both sides drawn the
    // outward one comes first either way, hence the sign 1 in the last case.
    for (const Case& k : {Case{false, false, 3, 1}, Case{false, true, 3, -1},
                          Case{true, false, 6, 1}, Case{true, true, 6, 1}}) {
      auto m = GetPolyhedronAsMesh(k.twosided, 2, 1, g, kV, kU, kR, types::VT_POLYHEDRON, k.invert);
      ASSERT_EQ(static_cast<size_t>(m->VertexCount()), pts.size() / 3 * k.perTriangle);
      const int step = static_cast<int>(k.perTriangle);
      // A step of 6 skips the back triangle of each two-sided pair.
      for (int t = 0; t < m->VertexCount(); t += step) {
        const Vec3f p = probe::VertexAt(*m, t), nn = probe::NormalAt(*m, t);
        const Vec3f out{p.X - c.X, p.Y - c.Y, p.Z - c.Z};
        EXPECT_GT(k.sign * (nn.X * out.X + nn.Y * out.Y + nn.Z * out.Z), 0) << t;
      }
      EXPECT_EQ(probe::ColorAt(*m, 0), vantor::kWhite);
    }
  }
  // The frame maps x to right, y to forward, z to up.
  auto turned = GetPolyhedronAsMesh(false, 1, 1, octahedronVertices, {1, 0, 0}, {0, 0, 1},
                                    {0, -1, 0}, types::VT_POLYHEDRON, false);
  // The first triangle (top, +z, −x) is emitted (c, b, a): its last vertex is the top, along
  // forward.
  EXPECT_TRUE(probe::Near(probe::VertexAt(*turned, 2), {1, 0, 0}, 1e-5f));
  EXPECT_EQ(GetPolyhedronAsMesh(false, 1, 1, nullptr, kV, kU, kR, types::VT_POLYHEDRON, false)
                ->VertexCount(),
            0);
}

TEST(SphereBuilderLevels, SizesFirstVertexStretchAndInvert) {
  // 10 · 4^level + 2 vertices, for example 10 · 16 + 2 = 162 at level 2. The count holds only if
  // neighbouring faces share their edge midpoints.
  const int64_t vertices[] = {12, 42, 162, 642, 2562};
  for (int64_t level = 0; level <= 4; ++level) {
    const SphereBuilder& b = sphereBuilder(level);
    EXPECT_EQ(static_cast<int64_t>(b.Vertices().size()), vertices[level]) << level;
    EXPECT_EQ(static_cast<int64_t>(b.Faces().size()), 20 * (int64_t{1} << (2 * level)));
    for (const Vec3f& p : b.Vertices()) EXPECT_NEAR(Dist(p, {0, 0, 0}), 1, 1e-6);
  }
  // Equal addresses show that a level out of range returns the stored builder itself, not a copy.
  EXPECT_EQ(&sphereBuilder(-3), &sphereBuilder(0));
  EXPECT_EQ(&sphereBuilder(9), &sphereBuilder(4));
  // This is the corner (−1, φ, 0) divided by its length, √(1 + φ²) ≈ 1.902.
  EXPECT_FLOAT_EQ(sphereBuilder(0).Vertices()[0].X, -0.5257311f);
  EXPECT_FLOAT_EQ(sphereBuilder(0).Vertices()[0].Y, 0.8506508f);

  const SphereBuilder& b0 = sphereBuilder(0);
  auto m = b0.MeshTriangles(2, 1, kV, kU, kR, false, false);
  ASSERT_EQ(m->VertexCount(), 60);
  EXPECT_TRUE(probe::Near(probe::VertexAt(*m, 0), {-1.0514622f, 1.7013016f, 0}, 1e-6f));
  for (int t = 0; t < 60; t += 3) {
    const Vec3f p = probe::VertexAt(*m, t), n = probe::NormalAt(*m, t);
    EXPECT_GT(p.X * n.X + p.Y * n.Y + p.Z * n.Z, 0) << t;
  }
  // Two windings of 20 · 4² = 320 faces with three vertices each, 1920 in all.
  EXPECT_EQ(sphereBuilder(2).MeshTriangles(1, 1, kV, kU, kR, true, false)->VertexCount(),
            2 * 60 * 16);

  auto wide = sphereBuilder(1).MeshTriangles(1, 3, kV, kU, kR, false, false);
  float maxX = 0, maxY = 0, maxZ = 0;
  for (int i = 0; i < wide->VertexCount(); ++i) {
    const Vec3f p = probe::VertexAt(*wide, i);
    maxX = std::max(maxX, p.X);
    maxY = std::max(maxY, p.Y);
    maxZ = std::max(maxZ, p.Z);
  }
  // Level 1 has vertices on the axes, the midpoints of icosahedron edges, so the extents are 3, 1
  // and 1.
  EXPECT_NEAR(maxX, 3 * maxY, 1e-4);
  EXPECT_NEAR(maxY, maxZ, 1e-4);

  auto inside = b0.MeshTriangles(2, 1, kV, kU, kR, false, true);
  EXPECT_TRUE(probe::Near(probe::VertexAt(*inside, 0), {1.0514622f, -1.7013016f, 0}, 1e-6f));
  const Vec3f n = probe::NormalAt(*inside, 0), p = probe::VertexAt(*inside, 0);
  EXPECT_LT(p.X * n.X + p.Y * n.Y + p.Z * n.Z, 0);
}

}  // namespace
}  // namespace gq::video::polyhedra_test
