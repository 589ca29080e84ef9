#include "kelbrin/video/mesh_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelbrin/video/testing/mesh_probe.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

using namespace probe;
namespace gl = vantor::gl;

TEST(MeshArcs, TriangleNormalsAndTruncatedCounts) {
  const Vec3f a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  EXPECT_EQ(vantor::normal(a, b, c), (Vec3f{0, 0, 1}));
  EXPECT_EQ(vantor::calcNormalForTriangle(a, b, c), (Vec3f{-0.0f, -0.0f, -1}));
  EXPECT_EQ(calcNormalForTriangleInv(a, b, c), vantor::normal(a, b, c));

  struct Case {
    double in;
    std::optional<int64_t> want;
  };
  for (const Case& k :
       {Case{4.9, 4}, Case{-3.7, 0}, Case{1e300, 360}, Case{360.5, 360}, Case{kNaN, std::nullopt},
        Case{kInf, std::nullopt}, Case{-kInf, std::nullopt}}) {
    EXPECT_EQ(TruncCount(k.in, 0, 360), k.want) << k.in;
  }
}

TEST(MeshArcs, UnitCircleCarriesTheShortConstant) {
  const auto p = GetCircleMesh(4);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (Vec3f{1, 0, 0}));
  EXPECT_NEAR(p[1].X, 2.68e-8, 0.01e-8);
  EXPECT_EQ(p[1].Y, 1);
  EXPECT_EQ(p[2].X, -1);
  EXPECT_NEAR(p[2].Y, 5.36e-8, 0.01e-8);
  EXPECT_NEAR(p[3].X, -8.04e-8, 0.01e-8);
  EXPECT_EQ(p[3].Y, -1);
  EXPECT_TRUE(GetCircleMesh(0).empty());
  EXPECT_TRUE(GetCircleMesh(-5).empty());
  EXPECT_EQ(smallUnitCircle().size(), 10u);
  EXPECT_EQ(largeUnitCircle().size(), 60u);
}

TEST(MeshArcs, FilledArcIsAWedgeWithABackFace) {
  for (bool ts : {false, true}) {
    auto m = GetArcAsLinesRel(gl::TRIANGLES, 5, 90, 0, kV, kU, kR, ts);
    ASSERT_EQ(m->VertexCount(), 60);
    EXPECT_TRUE(Near(probe::VertexAt(*m, 0), {5, 0, 0}));
    EXPECT_TRUE(Near(probe::VertexAt(*m, 1), {4.938f, 0.782f, 0}));
    EXPECT_TRUE(Near(probe::VertexAt(*m, 2), {0, 0, 0}));
    EXPECT_TRUE(Near(probe::VertexAt(*m, 3), {0, 0, 0}));
    EXPECT_TRUE(Near(probe::VertexAt(*m, 4), {4.938f, 0.782f, 0}));
    EXPECT_TRUE(Near(probe::VertexAt(*m, 5), {5, 0, 0}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(probe::NormalAt(*m, i), {0, 0, 1}));
    for (int i = 3; i < 6; ++i)
      EXPECT_TRUE(Near(probe::NormalAt(*m, i), {0, 0, ts ? -1.0f : 0.0f}));
    EXPECT_TRUE(Near(probe::ColorAt(*m, 59), vantor::kWhite));
  }
  EXPECT_EQ(GetArcAsLinesRel(gl::TRIANGLES, 10, 90, 0, kV, kU, kR, false)->VertexCount(), 180);
  EXPECT_EQ(GetArcAsLinesRel(gl::TRIANGLES, kNaN, 90, 0, kV, kU, kR, false)->VertexCount(), 180);
}

TEST(MeshArcs, LineArcRampsOneStepPastTheSecondColour) {
  auto m = GetArcAsLinesStrip2(gl::LINE_STRIP, 5, 90, 0, kV, kU, kR, false, 360, kRed, kBlue, 1);
  ASSERT_EQ(m->VertexCount(), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(probe::NormalAt(*m, i), (Vec3f{0, 0, 1}));
  EXPECT_TRUE(Near(probe::ColorAt(*m, 0), {1, 0, 0, 1}));
  EXPECT_TRUE(Near(probe::ColorAt(*m, 1), {0.889f, 0, 0.111f, 1}));
  EXPECT_TRUE(Near(probe::ColorAt(*m, 2), {0.778f, 0, 0.222f, 1}));
  EXPECT_TRUE(Near(probe::ColorAt(*m, 3), {0.778f, 0, 0.222f, 1}));
  EXPECT_TRUE(Near(probe::ColorAt(*m, 19), {-0.111f, 0, 1.111f, 1}));
  EXPECT_TRUE(Near(probe::VertexAt(*m, 19), {0, 5, 0}));

  auto same = GetArcAsLinesStrip2(gl::LINE_STRIP, 5, 90, 0, kV, kU, kR, false, 45, kRed, kBlue, 1);
  EXPECT_EQ(same->Vertices(), m->Vertices());
  EXPECT_EQ(same->Colors(), m->Colors());
  auto dir0 = GetArcAsLinesStrip2(gl::LINE_STRIP, 5, 90, 0, kV, kU, kR, false, 360, kRed, kBlue, 0);
  EXPECT_EQ(dir0->Vertices(), m->Vertices());
  auto back =
      GetArcAsLinesStrip2(gl::LINE_STRIP, 5, 90, 0, kV, kU, kR, false, 360, kRed, kBlue, -1);
  for (int i = 0; i < 20; ++i) {
    const Vec3f p = probe::VertexAt(*m, i), q = probe::VertexAt(*back, i);
    EXPECT_TRUE(Near(q, {p.X, -p.Y, p.Z}, 1e-5f)) << i;
  }
}

TEST(MeshArcs, OneSegmentRampKeepsAFiniteColour) {
  const auto one = GetArcSegments(1, 90, 0, 360, 1, true, kRed, kBlue);
  ASSERT_EQ(one.Colors.size(), 2u);
  for (const Color4& c : one.Colors) EXPECT_EQ(c, kRed);
  // Two segments keep the stated ramp: the last colour is one step past the second colour.
  const auto two = GetArcSegments(2, 90, 0, 360, 1, false, kRed, kBlue);
  ASSERT_EQ(two.Colors.size(), 3u);
  EXPECT_TRUE(Near(two.Colors[1], kBlue));
  EXPECT_TRUE(Near(two.Colors[2], {-1, 0, 2, 1}));
  EXPECT_TRUE(GetArcSegments(0, 90, 0, 360, 1, true, kRed, kBlue).Points.empty());
}

TEST(MeshArcs, FilledEllipseRimAndCentreColours) {
  auto m = GetCircleAsLinesRel(gl::TRIANGLES, 4, 2, kV, kU, kR, true, false, kRed, kBlue);
  ASSERT_EQ(m->VertexCount(), 60);
  const Vec3f want[6] = {{4, 0, 0}, {3.236f, 1.176f, 0}, {0, 0, 0},
                         {0, 0, 0}, {3.236f, 1.176f, 0}, {4, 0, 0}};
  const Color4 colours[6] = {kRed, kRed, kBlue, kBlue, kRed, kRed};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(Near(probe::VertexAt(*m, i), want[i])) << i;
    EXPECT_EQ(probe::ColorAt(*m, i), colours[i]) << i;
    EXPECT_TRUE(Near(probe::NormalAt(*m, i), {0, 0, i < 3 ? 1.0f : 0.0f})) << i;
  }
  auto strip = GetCircleAsLinesRel(gl::TRIANGLE_STRIP, 4, 2, kV, kU, kR, true, false, kRed, kBlue);
  EXPECT_EQ(strip->VertexCount(), 30);
}

TEST(MeshArcs, UnitCircleChoiceByMeanRadius) {
  struct Case {
    float radx, rady;
    int loop, rel;  // points of the outline, vertices of the filled ellipse
  };
  for (const Case& k : {Case{10, 10, 10, 60}, Case{10, 10.5f, 60, 360}, Case{-15, -6, 10, 360},
                        Case{3, 4, 10, 60}}) {
    EXPECT_EQ(GetCircleAsLinesLoop(gl::LINE_LOOP, k.radx, k.rady, kV, kU, kR, false)->VertexCount(),
              k.loop)
        << k.radx << " " << k.rady;
    EXPECT_EQ(
        GetCircleAsLinesRel(gl::TRIANGLES, k.radx, k.rady, kV, kU, kR, true, false, kRed, kBlue)
            ->VertexCount(),
        k.rel)
        << k.radx << " " << k.rady;
  }
  // Negative radii mirror the ellipse.
  auto mirrored = GetCircleAsLinesRel(gl::TRIANGLES, -15, -6, kV, kU, kR, true, false, kRed, kBlue);
  EXPECT_TRUE(Near(probe::VertexAt(*mirrored, 0), {-15, 0, 0}));
  auto outline = GetCircleAsLinesLoop(gl::LINE_LOOP, 3, 4, kV, kU, kR, true);
  EXPECT_EQ(outline->NormalCount(), 10);
  EXPECT_TRUE(Near(probe::NormalAt(*outline, 9), {0, 0, 1}));
}

TEST(MeshArcs, PolygonCornersComeFromTheCache) {
  auto m = GetPolyAsLinesRel(gl::TRIANGLES, 3, 4.9f, 2, kV, kU, kR, false, kRed, kBlue);
  ASSERT_EQ(m->VertexCount(), 24);
  const Vec3f corners[4] = {{6, 0, 0}, {0, 3, 0}, {-6, 0, 0}, {0, -3, 0}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_TRUE(Near(probe::VertexAt(*m, 6 * s), corners[s])) << s;
    EXPECT_TRUE(Near(probe::VertexAt(*m, 6 * s + 1), corners[(s + 1) % 4])) << s;
    EXPECT_EQ(probe::ColorAt(*m, 6 * s + 2), kBlue);
    EXPECT_EQ(probe::NormalAt(*m, 6 * s + 5), (Vec3f{0, 0, 0}));
  }
  const size_t cached = PolyCacheSize();
  auto again = GetPolyAsLinesRel(gl::TRIANGLES, 3, 4, 2, kV, kU, kR, true, kRed, kBlue);
  EXPECT_EQ(PolyCacheSize(), cached);
  EXPECT_EQ(again->Vertices(), m->Vertices());
  EXPECT_TRUE(Near(probe::NormalAt(*again, 5), {0, 0, -1}));
  // Both faces whatever the primitive.
  EXPECT_EQ(
      GetPolyAsLinesRel(gl::TRIANGLE_STRIP, 3, 4, 1, kV, kU, kR, false, kRed, kBlue)->VertexCount(),
      24);

  auto loop = GetPolyAsLinesLoop(gl::LINE_LOOP, 3, 4, 2, kV, kU, kR);
  EXPECT_EQ(loop->VertexCount(), 4);
  EXPECT_FALSE(loop->HasNormals());
  EXPECT_EQ(probe::ColorAt(*loop, 3), vantor::kWhite);
  auto fan = GetPolyAsLinesLoop(gl::TRIANGLE_FAN, 3, 4, 1, kV, kU, kR);
  ASSERT_EQ(fan->NormalCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(probe::NormalAt(*fan, i), {0, 0, 1}));
}

TEST(MeshArcs, PolygonSideCountsFromVectorsAreBounded) {
  struct Case {
    float sides;
    int vertices;  // of the filled polygon; the outline has a sixth of them
  };
  for (const Case& k :
       {Case{kNaN, 0}, Case{kInf, 0}, Case{-kInf, 0}, Case{0, 0}, Case{-4, 0}, Case{2.99f, 0},
        Case{3, 18}, Case{1e9f, 6 * kMaxPolySides}, Case{4e9f, 6 * kMaxPolySides}}) {
    auto m = GetPolyAsLinesRel(gl::TRIANGLES, 3, k.sides, 1, kV, kU, kR, false, kRed, kBlue);
    EXPECT_EQ(m->VertexCount(), k.vertices) << k.sides;
    EXPECT_TRUE(AllFinite(*m)) << k.sides;
    EXPECT_EQ(GetPolyAsLinesLoop(gl::LINE_LOOP, 3, k.sides, 1, kV, kU, kR)->VertexCount(),
              k.vertices / 6)
        << k.sides;
  }
  for (int k = 0; k < 2000; k += 7) {
    GetPolyAsLinesLoop(gl::LINE_LOOP, 1, static_cast<float>(k), 1, kV, kU, kR);
  }
  EXPECT_LE(PolyCacheSize(), static_cast<size_t>(kMaxPolySides - 2));
}

}  // namespace
}  // namespace gq::video
