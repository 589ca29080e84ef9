/*
 * Checks the capture renderer's polyhedra against the live window's builders, then checks
 * orientation, scaling and export behaviour by value. A generator makes a bare triangle list and
 * GetPolyhedronAsMesh turns it into a mesh, so the tests examine the lists and the finished meshes
 * separately. Positions and normals are read as flat arrays of three floats per vertex.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/mesh_polyhedra.h"

namespace gq::fauxglrender::polyhedra_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;

constexpr Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
constexpr Vec3f V2{0, 0.6f, 0.8f}, U2{0, -0.8f, 0.6f}, R2{1, 0, 0};
// GetPolyhedronAsMesh ignores the vector type, so any value would serve.
const auto kNone = types::VectorType{0};

// Pairs the two renderers' generators for one solid with the number of triangles it must yield.
struct Generator {
  const char* name;
  VertexGenerator capture;
  video::VertexGenerator live;
  int triangles;
};
// The dodecahedron has 12 pentagons, each fanned round its centre into 5 triangles, which makes
// 60.
const Generator kGenerators[] = {
    {"tetrahedron", tetrahedronVertices, video::tetrahedronVertices, 4},
    {"octahedron", octahedronVertices, video::octahedronVertices, 8},
    {"dodecahedron", dodecahedronVertices, video::dodecahedronVertices, 60},
};

TEST(CapturePolyhedra, MatchTheWindowBuilders) {
  testing_util::StlExport off(false, false);
  for (const Generator& g : kGenerators)
    for (float size : {0.f, 1.f, 2.5f})
      for (float skew : {0.f, 1.f, 2.f})
        for (bool two : {false, true})
          for (bool inv : {false, true}) {
            SCOPED_TRACE(std::string(g.name) + " " + std::to_string(size) + " " +
                         std::to_string(skew) + std::to_string(two) + std::to_string(inv));
            const auto got =
                GetPolyhedronAsMesh(two, size, skew, g.capture, V2, U2, R2, kNone, inv);
            const auto want = video::GetPolyhedronAsMesh(two, size, skew, g.live, L(V2), L(U2),
                                                         L(R2), kNone, inv);
            EXPECT_TRUE(SameMesh(*got, *want));
            // Two-sided doubles the faces, so the dodecahedron goes from 180 vertices to 360. The
            // count holds for size 0 too, since collapsed triangles are kept.
            EXPECT_EQ(got->vertexCount, 3 * g.triangles * (two ? 2 : 1));
          }
  EXPECT_EQ(GetPolyhedronAsMesh(false, 1, 1, nullptr, V, U, R, kNone, false)->vertexCount, 0);
}

TEST(CapturePolyhedra, TetrahedronBaseFacesDownOrUpWhenInverted) {
  for (bool inv : {false, true}) {
    const auto m = GetPolyhedronAsMesh(false, 1, 1, tetrahedronVertices, V, U, R, kNone, inv);
    ASSERT_EQ(m->vertexCount, 12);
    // The first triangle is the base, and all three of its corners have y = 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->vertices[3 * i + 1], 0.0f);
    EXPECT_EQ((Vec3f{m->normals[0], m->normals[1], m->normals[2]}),
              (Vec3f{0, inv ? 1.0f : -1.0f, 0}));
  }
}

TEST(CapturePolyhedra, SizeAndSkew) {
  // Skew 2 doubles the apexes and leaves the other corners.
  const auto t1 = tetrahedronVertices(1, 1), t2 = tetrahedronVertices(1, 2);
  // Index 3 is an apex, the first corner of the second triangle.
  EXPECT_EQ(t2[3].Y, 2 * t1[3].Y);
  EXPECT_EQ(t2[0], t1[0]);
  const auto o1 = octahedronVertices(1, 1), o2 = octahedronVertices(1, 2);
  EXPECT_EQ(o2[0].Y, 2 * o1[0].Y);
  EXPECT_EQ(o2[7].Y, 2 * o1[7].Y);
  EXPECT_EQ(o2[1], o1[1]);
  // The dodecahedron's size 0 builds size 1; skew 0 flattens it.
  EXPECT_EQ(dodecahedronVertices(0, 1), dodecahedronVertices(1, 1));
  for (const Vec3f& p : dodecahedronVertices(1, 0)) EXPECT_EQ(p.Y, 0.0f);
  // Unlike the dodecahedron, a tetrahedron of size 0 really collapses to the origin.
  for (const Vec3f& p : tetrahedronVertices(0, 1)) EXPECT_EQ(p, (Vec3f{0, 0, 0}));
}

TEST(CapturePolyhedra, PolygonScalesInPlaceAndFans) {
  PolyPoints square = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  const PolyPoints fan = polygon(square, 2, false);
  EXPECT_EQ(square, (PolyPoints{{2, 2, 0}, {-2, 2, 0}, {-2, -2, 0}, {2, -2, 0}}));
  ASSERT_EQ(fan.size(), 12u);
  // Each triangle is a corner, the next corner and the centroid; the remainder closes the fan from
  // the last corner back to the first.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fan[3 * i], square[i]);
    EXPECT_EQ(fan[3 * i + 1], square[(i + 1) % 4]);
    EXPECT_EQ(fan[3 * i + 2], (Vec3f{0, 0, 0}));
  }
  // A fresh square is needed because the first call scaled the other one in place.
  PolyPoints again = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  const PolyPoints rev = polygon(again, 0, true);
  EXPECT_EQ(rev[0], (Vec3f{0, 0, 0}));
  // Reversed, the first triangle runs centroid, corner 1, corner 0, and size 0 counts as 1, so the
  // corner keeps its coordinates.
  EXPECT_EQ(rev[1], (Vec3f{-1, 1, 0}));
  PolyPoints none;
  EXPECT_TRUE(polygon(none, 1, false).empty());
}

// A two-sided polyhedron in an STL export without backing keeps one outward face per facet.
TEST(CapturePolyhedra, TwoSidedPolyhedronExportsAClosedSolid) {
  // The vertex count is 60 triangles x 3 = 180 for one face per facet and 360 when the inner faces
  // are added.
  struct Case {
    bool in, backing;
    int vertices;
  };
  for (const Case& c :
       std::vector<Case>{{false, false, 360}, {true, false, 180}, {true, true, 360}}) {
    testing_util::StlExport stl(c.in, c.backing);
    EXPECT_EQ(
        GetPolyhedronAsMesh(true, 1, 1, dodecahedronVertices, V, U, R, kNone, false)->vertexCount,
        c.vertices);
  }
  testing_util::StlExport stl(true, false);
  const auto out = GetPolyhedronAsMesh(true, 1, 1, octahedronVertices, V, U, R, kNone, false);
  const auto in = GetPolyhedronAsMesh(true, 1, 1, octahedronVertices, V, U, R, kNone, true);
  // With two-sided ignored, the result must equal that of a one-sided call.
  EXPECT_EQ(out->normals,
            GetPolyhedronAsMesh(false, 1, 1, octahedronVertices, V, U, R, kNone, false)->normals);
  ASSERT_EQ(in->vertexCount, 24);
  // Inverting turns each facet but keeps the facets in the same order, so normals can be compared
  // index by index.
  for (size_t i = 0; i < out->normals.size(); ++i)
    EXPECT_NEAR(in->normals[i], -out->normals[i], 1e-6f) << i;
}

}  // namespace
}  // namespace gq::fauxglrender::polyhedra_test
