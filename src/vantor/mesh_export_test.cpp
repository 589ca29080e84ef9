/*
 * Checks mesh conversion by geometry and by text. Line segments are compared with an ideal
 * cylinder instead of fixed corners, so the tests do not depend on how the ring is turned about
 * its axis. Triangle kinds are checked through vertices whose position and normal carry their
 * index, while colour keys, JSON lines and short floats are compared as strings. Tests that
 * convert lines capture the log, because separate segments each write a line to it.
 */
#include "vantor/mesh_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/raster_mesh.h"

namespace gq::vantor {
namespace {

using ::testing::HasSubstr;

struct LogCapture {
  std::vector<std::string> lines;
  // The sink holds this, so an instance must stay at its address while installed; the destructor
  // takes the sink out again, so that later lines do not reach a dead list.
  LogCapture() {
    log::SetLogSink([this](std::string_view s) { lines.emplace_back(s); });
  }
  ~LogCapture() { log::SetLogSink(nullptr); }
};

Mesh Lines(uint32_t thing, std::vector<Vec3f> pts) {
  Mesh m(thing);
  for (auto p : pts) m.Vertex3f(p.X, p.Y, p.Z);
  return m;
}

// Every triangle vertex lies on the cylinder around the segment a-b: within the radius of the
// axis and between the end planes.
void ExpectOnCylinder(const RasterMesh& f, Vec3f a, Vec3f b, double radius) {
  const double dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  for (const auto& t : f.Triangles) {
    for (const auto* v : {&t.V1, &t.V2, &t.V3}) {
      const double px = v->Position[0] - a.X, py = v->Position[1] - a.Y, pz = v->Position[2] - a.Z;
      // The dot product over the length gives the distance along the axis, the cross product over
      // the length the distance from it. An empty segment has len 0, but it yields no triangles,
      // so the loop does not run.
      const double along = (px * dx + py * dy + pz * dz) / len;
      const double cx = py * dz - pz * dy, cy = pz * dx - px * dz, cz = px * dy - py * dx;
      const double across = std::sqrt(cx * cx + cy * cy + cz * cz) / len;
      EXPECT_GE(along, -1e-4);
      EXPECT_LE(along, len + 1e-4);
      EXPECT_LE(across, radius + 1e-4);
      EXPECT_TRUE(std::isfinite(v->Normal[0]) && std::isfinite(v->Normal[1]) &&
                  std::isfinite(v->Normal[2]));
    }
  }
}

TEST(MeshExport, LinesBecomeCylinders) {
  LogCapture log;
  RasterMesh f;
  Lines(gl::LINES, {{0, 0, 0}, {2, 0, 0}}).DrawToFauxGLMesh(f, 0, 0, 0);
  // Six steps of 60 degrees with 4 triangles each make 24; the three segments of the loop below
  // make 72.
  EXPECT_EQ(f.Triangles.size(), 24u);
  ExpectOnCylinder(f, {0, 0, 0}, {2, 0, 0}, 0.5);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], HasSubstr("*** fauxgl line to cylinder for [0 0 0] - [2 0 0]"));

  // A loop of four vertices gives three cylinders and no log line.
  log.lines.clear();
  RasterMesh loop;
  Lines(gl::LINE_LOOP, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
      .DrawToFauxGLMesh(loop, 0, 0, 0);
  EXPECT_EQ(loop.Triangles.size(), 72u);
  EXPECT_TRUE(log.lines.empty());

  RasterMesh nothing;
  Lines(gl::POINTS, {{0, 0, 0}}).DrawToFauxGLMesh(nothing, 0, 0, 0);
  Lines(gl::LINE_STRIP, {{0, 0, 0}, {1, 0, 0}}).DrawToFauxGLMesh(nothing, 0, 0, 0);
  EXPECT_TRUE(nothing.Triangles.empty());
}

TEST(MeshExport, DiagonalAndEmptySegments) {
  LogCapture log;
  struct Case {
    Vec3f a, b;
    size_t triangles;
  };
  // The first case is a diagonal and needs the fallback axis of CrossAxis; (0, 3, 0) runs along an
  // axis and uses the rotated components. The last has no length and must add nothing.
  for (const Case& k : {Case{{0, 0, 0}, {1, 1, 1}, 24}, Case{{1, 2, 3}, {-2, 0.5f, 4}, 24},
                        Case{{0, 0, 0}, {0, 3, 0}, 24}, Case{{5, 5, 5}, {5, 5, 5}, 0}}) {
    RasterMesh f;
    Lines(gl::LINES, {k.a, k.b}).DrawToFauxGLMesh(f, 0, 0, 0);
    EXPECT_EQ(f.Triangles.size(), k.triangles);
    ExpectOnCylinder(f, k.a, k.b, 0.5);
  }
  for (Vec3f u : {Vec3f{1, 0, 0}, Vec3f{0.57735f, 0.57735f, 0.57735f}, Vec3f{0, 0.6f, 0.8f}}) {
    const Vec3f v = CrossAxis(u);
    EXPECT_NEAR(u.X * v.X + u.Y * v.Y + u.Z * v.Z, 0, 1e-6);
    EXPECT_NEAR(std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z), 1, 1e-6);
  }
}

TEST(MeshExport, TriangleKinds) {
  struct Case {
    uint32_t thing;
    std::vector<std::array<int, 3>> corners;
  };
  const Case cases[] = {
      {gl::TRIANGLES, {{0, 1, 2}}},
      {gl::TRIANGLE_STRIP, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}},
      {gl::TRIANGLE_FAN, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
  };
  for (const auto& k : cases) {
    Mesh m(k.thing);
    // The index goes into x and into the normal's z, so each output corner names its source. Five
    // vertices hold one whole separate triangle, with two left over, but three in a strip or fan.
    // The offset of 10 must move positions and leave normals alone.
    for (int i = 0; i < 5; ++i) {
      m.Vertex3f(static_cast<float>(i), 0, 0);
      m.Normal3f(0, 0, static_cast<float>(i));
    }
    RasterMesh f;
    m.DrawToFauxGLMesh(f, 10, 0, 0);
    const size_t want = k.thing == gl::TRIANGLES ? 1 : 3;
    ASSERT_EQ(f.Triangles.size(), want) << k.thing;
    for (size_t t = 0; t < want; ++t) {
      const auto& tri = f.Triangles[t];
      const RasterVertex* vs[3] = {&tri.V1, &tri.V2, &tri.V3};
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(vs[c]->Position[0], 10 + k.corners[t][c]);
        EXPECT_EQ(vs[c]->Normal[2], k.corners[t][c]);
      }
    }
  }
  // A triangle mesh without normals gets zero normals instead of reading past its list.
  Mesh bare(gl::TRIANGLES);
  for (int i = 0; i < 3; ++i) bare.Vertex3f(1, 1, 1);
  RasterMesh f;
  bare.DrawToFauxGLMesh(f, 0, 0, 0);
  ASSERT_EQ(f.Triangles.size(), 1u);
  EXPECT_EQ(f.Triangles[0].V3.Normal, (std::array<double, 3>{0, 0, 0}));
}

TEST(MeshExport, CylinderStepsAndNormals) {
  struct Case {
    int sides;
    size_t triangles;
  };
  // Steps are whole degrees: 100 sides would give 3, raised to 5, so 72 steps; 7 sides give 51 and
  // eight steps, the last starting at 357; 0 sides give a single step of 360.
  for (const Case& k : {Case{6, 24}, Case{100, 72 * 4}, Case{7, 8 * 4}, Case{0, 4}}) {
    auto m = GetCylinderAsMesh(1, k.sides, 2, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(static_cast<size_t>(m->VertexCount()), k.triangles * 3) << k.sides;
    EXPECT_EQ(m->GetMeshStaticColor(), "ffffff");
  }
  const Vec3f n = calcNormalForTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(n == (Vec3f{0, 0, -1}));
  // Here v, u and r lie on different axes, so a swapped column shows: r = (0, 1, 0) puts its 1 at
  // entry 1, v = (0, 0, 1) at 4 + 2 = 6, and u = (1, 0, 0) at 8.
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0},
                                       {0, 1, 0}, {1, 1, 1});
  // Column 0 is r, column 1 v, column 2 u.
  EXPECT_EQ(M[1], 1);
  EXPECT_EQ(M[6], 1);
  EXPECT_EQ(M[8], 1);
  EXPECT_EQ(M[15], 1);
}

TEST(MeshExport, ColourKeyAndTexts) {
  Mesh m(gl::TRIANGLES);
  EXPECT_EQ(m.GetMeshStaticColor(), "ffffff");
  m.Color4f(1, 0.5f, 0, 1);
  EXPECT_EQ(m.GetMeshStaticColor(), "ff7f00");
  Mesh bright(gl::TRIANGLES);
  // 1.5 * 255 = 382.5 is cut to 382, hexadecimal 17e, so this key has seven characters.
  bright.Color4f(1.5f, 0, 0, 1);
  EXPECT_EQ(bright.GetMeshStaticColor(), "17e0000");

  Mesh t(gl::TRIANGLES);
  t.Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_EQ(t.JSONVertex(1, 0, 0),
            "    [1.000000, 0.000000, 0.000000],\n    [2.000000, 0.000000, 0.000000],\n"
            "    [1.000000, 1.000000, 0.000000],\n");
  std::string normals;
  for (int i = 0; i < 3; ++i) normals += "    [0.000000, 0.000000, 1.000000],\n";
  EXPECT_EQ(t.JSONNormal(), normals);
  EXPECT_EQ(t.JSONColor().substr(0, 37), "    [1.000000, 1.000000, 1.000000, 1.");
  Mesh lines(gl::LINES);
  // A line mesh has vertices but no triangle corners, so the text stays empty.
  lines.Line2v({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(lines.JSONVertex(0, 0, 0), "");

  Mesh strip(gl::TRIANGLE_STRIP);
  // Five vertices make three triangles, and their nine corners take one line each; the fan below
  // comes to the same count.
  for (int i = 0; i < 5; ++i) strip.Vertex3f(static_cast<float>(i), 0, 0);
  std::string s = strip.JSONVertex(0, 0, 0);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 9);
  Mesh fan(gl::TRIANGLE_FAN);
  for (int i = 0; i < 5; ++i) fan.Vertex3f(static_cast<float>(i), 0, 0);
  s = fan.JSONVertex(0, 0, 0);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 9);
  EXPECT_EQ(s.substr(0, 35), "    [0.000000, 0.000000, 0.000000],");
}

TEST(MeshExport, ShortFloats) {
  struct Case {
    float f;
    const char* text;
  };
  // The cases stand on both sides of each switch of layout: 0.0001 and 123456 still print as plain
  // digits, 0.00001 and 1e6 take the exponent form.
  for (const Case& k :
       {Case{0, "0"}, Case{2, "2"}, Case{0.1f, "0.1"}, Case{-1.5f, "-1.5"}, Case{123456, "123456"},
        Case{1e6f, "1e+06"}, Case{0.0001f, "0.0001"}, Case{0.00001f, "1e-05"}}) {
    EXPECT_EQ(ShortFloat(k.f), k.text);
  }
}

}  // namespace
}  // namespace gq::vantor
