/*
 * These tests compare the box and the rectangles vertex by vertex with written-out tables and
 * check that the winding agrees with the normals. A shared check first confirms that a mesh has
 * the expected size and that its lists match in length, which the indexed reads rely on. The last
 * tests cover zero and negative sizes and make sure that changing one mesh leaves another
 * untouched.
 */
#include "kelbrin/video/mesh_planes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::video {
namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;

using V3 = std::array<float, 3>;
using V2 = std::array<float, 2>;

// The lists are flat, so vertex i starts at 3 × i here and at 2 × i in the texture list.
V3 VertexAt(const vantor::Mesh& m, int i) {
  return {m.Vertices()[3 * i], m.Vertices()[3 * i + 1], m.Vertices()[3 * i + 2]};
}
V3 NormalAt(const vantor::Mesh& m, int i) {
  return {m.Normals()[3 * i], m.Normals()[3 * i + 1], m.Normals()[3 * i + 2]};
}
V2 TexAt(const vantor::Mesh& m, int i) { return {m.TexCoords()[2 * i], m.TexCoords()[2 * i + 1]}; }

// Every builder's mesh: triangles, one entry per vertex in every list, all white, no texture.
void ExpectWellFormed(const vantor::Mesh& m, int vertices) {
  EXPECT_EQ(m.Type(), vantor::gl::TRIANGLES);
  EXPECT_EQ(m.VertexCount(), vertices);
  EXPECT_EQ(m.Vertices().size(), 3u * vertices);
  // A newly built mesh is expected to hold the same values in both vertex lists.
  EXPECT_EQ(m.VerticesT(), m.Vertices());
  EXPECT_EQ(m.Normals().size(), 3u * vertices);
  EXPECT_EQ(m.TexCoords().size(), 2u * vertices);
  EXPECT_EQ(m.Colors().size(), 4u * vertices);
  EXPECT_THAT(m.Colors(), Each(FloatEq(1)));
  EXPECT_TRUE(m.HasNormals());
  EXPECT_TRUE(m.HasTexCoords());
  EXPECT_TRUE(m.HasColors());
  EXPECT_TRUE(m.Solid);
  EXPECT_EQ(m.Texture, nullptr);
}

// Used on two edges of a triangle, this gives a vector whose direction shows which way the
// triangle winds.
V3 Cross(V3 a, V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 Sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(CubeAsTriangles, FacesFollowTheUnitTable) {
  // One box face: its normal and its six corners as signs, to be scaled by half the box size.
  struct Face {
    V3 normal;
    std::array<V3, 6> unit;  // both triangles
  };
  const Face faces[] = {
      {{0, 1, 0}, {{{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}}},
      {{0, -1, 0},
       {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}}}},
      {{0, 0, 1}, {{{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}}}},
      {{0, 0, -1},
       {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}}},
      {{-1, 0, 0},
       {{{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}}},
      {{1, 0, 0}, {{{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}}},
  };
  // Every face uses the same sequence, so the whole texture appears once on each.
  const std::array<V2, 6> tex = {{{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}}};
  // Half of 2, 4 and 6. Three different sizes make swapped axes visible: unit corner (1, 1, -1)
  // must come out as (1, 2, -3).
  const V3 half = {1, 2, 3};
  auto m = GetCubeAsTriangles(2, 4, 6);
  ExpectWellFormed(*m, 36);
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE("face " + std::to_string(f + 1));
    for (int k = 0; k < 6; ++k) {
      // Faces are stored one after the other, six vertices each, in the order of the table above.
      const int i = f * 6 + k;
      const V3 u = faces[f].unit[k];
      EXPECT_EQ(VertexAt(*m, i), (V3{u[0] * half[0], u[1] * half[1], u[2] * half[2]})) << k;
      EXPECT_EQ(NormalAt(*m, i), faces[f].normal) << k;
      EXPECT_EQ(TexAt(*m, i), tex[k]) << k;
    }
    // Both triangles wind counter-clockwise seen from outside: with the normal.
    for (int t = 0; t < 2; ++t) {
      const int i = f * 6 + t * 3;
      // The edges are taken from the triangle's first vertex in emission order; a positive dot
      // product with the stored normal means that the two agree.
      const V3 n = Cross(Sub(VertexAt(*m, i + 1), VertexAt(*m, i)),
                         Sub(VertexAt(*m, i + 2), VertexAt(*m, i)));
      EXPECT_GT(Dot(n, faces[f].normal), 0) << "triangle " << t;
    }
  }
}

TEST(PlaneAsTriangles, VerticesAndTextureVariants) {
  // One vertex with the texture pair expected from each variant; the position is common to all
  // three.
  struct Row {
    V3 position;  // for 4 by 2
    V2 tc, tcInv, tcCustom;
  };
  // Custom rectangle {0.1, 0.2, 0.7, 0.9}.
  const Row rows[] = {
      {{2, 1, 0}, {1, 1}, {1, 0}, {0.7f, 0.9f}},   {{-2, 1, 0}, {0, 1}, {0, 0}, {0.1f, 0.9f}},
      {{-2, -1, 0}, {0, 0}, {0, 1}, {0.1f, 0.2f}}, {{-2, -1, 0}, {0, 0}, {0, 1}, {0.1f, 0.2f}},
      {{2, -1, 0}, {1, 0}, {1, 1}, {0.7f, 0.2f}},  {{2, 1, 0}, {1, 1}, {1, 0}, {0.7f, 0.9f}},
  };
  // Low corner (0.1, 0.2), then high corner (0.7, 0.9): the top-left vertex must get s from the
  // first and t from the second, (0.1, 0.9).
  const std::vector<float> custom = {0.1f, 0.2f, 0.7f, 0.9f};
  auto plain = GetPlaneAsTriangles(4, 2);
  auto inv = GetPlaneAsTrianglesInv(4, 2);
  auto sub = GetPlaneAsTrianglesCustomTC(4, 2, custom);
  // The size check runs on all three meshes before the loop below reads six vertices from each.
  for (const auto* m : {plain.get(), inv.get(), sub.get()}) ExpectWellFormed(*m, 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i + 1));
    for (const auto* m : {plain.get(), inv.get(), sub.get()}) {
      EXPECT_EQ(VertexAt(*m, i), rows[i].position);
      EXPECT_EQ(NormalAt(*m, i), (V3{0, 0, 1}));
    }
    // Each variant is compared with its own column: for the first vertex that is (1, 1) as it
    // stands, (1, 0) flipped and (0.7, 0.9) in the sub-rectangle.
    EXPECT_EQ(TexAt(*plain, i), rows[i].tc);
    EXPECT_EQ(TexAt(*inv, i), rows[i].tcInv);
    EXPECT_EQ(TexAt(*sub, i), rows[i].tcCustom);
  }
  // Both triangles face +z.
  for (int t = 0; t < 2; ++t) {
    const V3 n = Cross(Sub(VertexAt(*plain, 3 * t + 1), VertexAt(*plain, 3 * t)),
                       Sub(VertexAt(*plain, 3 * t + 2), VertexAt(*plain, 3 * t)));
    EXPECT_GT(n[2], 0);
  }
}

TEST(PlaneAsTriangles, ShortTextureRectangleGivesTheWholeTexture) {
  // Three values are one short of a rectangle, so none of them may be used.
  const std::vector<float> shortList = {0.1f, 0.2f, 0.7f};
  auto m = GetPlaneAsTrianglesCustomTC(4, 2, shortList);
  ExpectWellFormed(*m, 6);
  EXPECT_EQ(m->TexCoords(), GetPlaneAsTriangles(4, 2)->TexCoords());
  // An empty list takes the same path and still gives a full mesh.
  EXPECT_EQ(GetPlaneAsTrianglesCustomTC(4, 2, {})->VertexCount(), 6);
}

TEST(PlanesAndBoxes, DegenerateAndMirroredSizes) {
  // A zero depth flattens the box into z = 0 without losing vertices.
  auto flat = GetCubeAsTriangles(2, 2, 0);
  ExpectWellFormed(*flat, 36);
  // Corners with a z of -1 may come out as -0, which compares equal to 0.
  for (int i = 0; i < 36; ++i) EXPECT_FLOAT_EQ(VertexAt(*flat, i)[2], 0) << i;

  // A negative width mirrors the plane in x; the normals stay, so the winding turns against
  // them.
  auto mirrored = GetPlaneAsTriangles(-4, 2);
  ExpectWellFormed(*mirrored, 6);
  // Half of -4 is -2, so the table's right-hand corner lands on the left.
  EXPECT_EQ(VertexAt(*mirrored, 0), (V3{-2, 1, 0}));
  EXPECT_EQ(NormalAt(*mirrored, 0), (V3{0, 0, 1}));
  // The first three corners are now (-2, 1), (2, 1) and (2, -1): the edges (4, 0) and (4, -2) give
  // a z of 4 × -2 = -8, against the stored normal.
  const V3 n = Cross(Sub(VertexAt(*mirrored, 1), VertexAt(*mirrored, 0)),
                     Sub(VertexAt(*mirrored, 2), VertexAt(*mirrored, 0)));
  EXPECT_LT(n[2], 0);

  // With no size at all the six vertices remain and all fall on the origin.
  auto zero = GetPlaneAsTrianglesInv(0, 0);
  ExpectWellFormed(*zero, 6);
  EXPECT_THAT(zero->Vertices(), Each(FloatEq(0)));
}

TEST(PlanesAndBoxes, EveryCallMakesANewMesh) {
  auto a = GetCubeAsTriangles(1, 1, 1);
  auto b = GetCubeAsTriangles(1, 1, 1);
  // Compares the pointers, so two equal meshes still have to be separate objects.
  EXPECT_NE(a, b);
  // Recolouring one box must leave the other white, which would fail if they shared a colour list.
  a->SetColor(1, 0, 0, 1);
  EXPECT_THAT(b->Colors(), Each(FloatEq(1)));
  auto p = GetPlaneAsTrianglesInv(1, 1);
  auto q = GetPlaneAsTrianglesInv(1, 1);
  EXPECT_NE(p, q);
  // The same check for positions: one vertex of p is moved, and q is then compared with a freshly
  // built plane.
  p->SetVertex3f(0, 9, 9, 9);
  EXPECT_THAT(q->Vertices(), ElementsAreArray(GetPlaneAsTrianglesInv(1, 1)->Vertices()));
}

}  // namespace
}  // namespace gq::video
