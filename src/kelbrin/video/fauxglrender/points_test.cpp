/*
 * Compares the capture renderer's flat figure builders with the live window's builders and pins
 * down exact values where the two differ or where a bound matters. Each parity case holds a pair
 * of closures, one per renderer, fed with the same numbers; vectors and colours pass through L to
 * reach the live types, and SameMesh judges the resulting meshes. The other tests read vertex,
 * normal and colour arrays directly, so they depend on the layout of three floats per vertex and
 * on corners stored unshared. The polygon cache and unit circles are shared by the whole process,
 * so the tests that look at them must not assume a fresh state.
 */
#include "kelbrin/video/fauxglrender/points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/mesh_arcs.h"
#include "vantor/mesh.h"

namespace gq::fauxglrender::points_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;

// With this frame local x, y and z are the mesh's own axes, so expected coordinates can be written
// down without a transform.
constexpr Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
// A tilted right-handed frame: r x v = u.
constexpr Vec3f V2{0, 0.6f, 0.8f}, U2{0, -0.8f, 0.6f}, R2{1, 0, 0};
// Blue differs from Red in alpha as well, so a ramp or corner colour that mishandles alpha shows
// up in the comparison.
constexpr Color4 Red{1, 0, 0, 1}, Blue{0, 0, 1, 0.5f}, Black{0, 0, 0, 1}, White{1, 1, 1, 1};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The builders are stored as closures rather than finished meshes, so each pair is built inside
// the loop that names the case and under the export state set by the test.
struct ParityCase {
  std::string name;
  std::function<std::shared_ptr<Mesh>()> capture;
  std::function<std::shared_ptr<vantor::Mesh>()> live;
};

// Builders that match the window's outside an export. The filled ones only with two-sided true:
// a one-sided back face differs (tested below).
std::vector<ParityCase> Cases() {
  std::vector<ParityCase> cases;
  // The closures passed in must capture by value: they run after Cases() has returned, when the
  // loop variables they use are gone.
  auto add = [&](std::string name, auto capture, auto live) {
    cases.push_back({std::move(name), capture, live});
  };
  // 9.99 and 10 lie on either side of the radius where a filled arc goes from 10 segments to 30;
  // radius 0 collapses every point onto the origin.
  for (float rad : {0.f, 1.f, 9.99f, 10.f, 55.5f})
    for (uint32_t t : {LINES, TRIANGLES, TRIANGLE_FAN}) {
      const std::string n = std::to_string(rad) + "/" + std::to_string(t);
      add(
          "ArcRel" + n, [=] { return GetArcAsLinesRel(t, rad, 120, 30, V2, U2, R2, true); },
          [=] { return video::GetArcAsLinesRel(t, rad, 120, 30, L(V2), L(U2), L(R2), true); });
      add(
          "ArcStrip" + n,
          [=] {
            return GetArcAsLinesStrip2(t, rad, 270, 0, V2, U2, R2, false, 360, Black, Red, -1);
          },
          [=] {
            return video::GetArcAsLinesStrip2(t, rad, 270, 0, L(V2), L(U2), L(R2), false, 360,
                                              L(Black), L(Red), -1);
          });
    }
  // 10 and 10.5 lie on either side of the step from 10 points to 60. The pair 15, -10 separates
  // the two ways of averaging: filled circles use (15 + 10) / 2 = 12.5 and take 60 points,
  // outlines use (15 - 10) / 2 = 2.5 and take 10.
  for (auto [rx, ry] : std::vector<std::pair<float, float>>{
           {1, 1}, {10, 10}, {10.5f, 10.5f}, {15, -10}, {-15, -10}, {0, 0}, {kNaN, 1}})
    for (uint32_t t : {TRIANGLES, TRIANGLE_FAN, LINE_LOOP}) {
      const std::string n = std::to_string(rx) + "," + std::to_string(ry) + "/" + std::to_string(t);
      add(
          "CircleRel" + n,
          [=] { return GetCircleAsLinesRel(t, rx, ry, V2, U2, R2, false, true, Red, Blue); },
          [=] {
            return video::GetCircleAsLinesRel(t, rx, ry, L(V2), L(U2), L(R2), false, true, L(Red),
                                              L(Blue));
          });
      for (bool normals : {false, true})
        add(
            "CircleLoop" + n + std::to_string(normals),
            [=] { return GetCircleAsLinesLoop(t, rx, ry, V, U, R, normals); },
            [=] { return video::GetCircleAsLinesLoop(t, rx, ry, L(V), L(U), L(R), normals); });
    }
  // 5.9 must be cut to 5 and not rounded to 6, and 361 and 1e9 run into the kMaxPolySides bound.
  for (float sides : {3.f, 5.f, 5.9f, 6.f, 100.f, 360.f, 361.f, 1e9f, kInf})
    for (uint32_t t : {TRIANGLES, TRIANGLE_FAN, LINE_LOOP}) {
      const std::string n = std::to_string(sides) + "/" + std::to_string(t);
      add(
          "PolyRel" + n,
          [=] { return GetPolyAsLinesRel(t, 7, sides, 2, V2, U2, R2, true, Red, Blue); },
          [=] {
            return video::GetPolyAsLinesRel(t, 7, sides, 2, L(V2), L(U2), L(R2), true, L(Red),
                                            L(Blue));
          });
      add(
          "PolyLoop" + n, [=] { return GetPolyAsLinesLoop(t, 7, sides, 0.5f, V2, U2, R2); },
          [=] { return video::GetPolyAsLinesLoop(t, 7, sides, 0.5f, L(V2), L(U2), L(R2)); });
    }
  // Counts that build nothing in both.
  for (float sides : {0.f, -3.f, kNaN, -kInf})
    add(
        "PolyRelNone" + std::to_string(sides),
        [=] { return GetPolyAsLinesRel(TRIANGLES, 7, sides, 1, V, U, R, true, Red, Blue); },
        [=] {
          return video::GetPolyAsLinesRel(TRIANGLES, 7, sides, 1, L(V), L(U), L(R), true, L(Red),
                                          L(Blue));
        });
  // 1 and 2 sides are listed for the outline only. A filled polygon of that many sides builds
  // triangles in the capture but nothing in the window, so it cannot be a parity case.
  for (float sides : {0.f, 1.f, 2.f, -1.f, kNaN})
    add(
        "PolyLoopNone" + std::to_string(sides),
        [=] { return GetPolyAsLinesLoop(LINE_LOOP, 7, sides, 1, V, U, R); },
        [=] { return video::GetPolyAsLinesLoop(LINE_LOOP, 7, sides, 1, L(V), L(U), L(R)); });
  return cases;
}

TEST(CapturePoints, BuildersMatchTheWindowBuilders) {
  // The arguments say whether an STL export is running and whether it has backing. The object
  // needs a name so that it lives until the end of the test; an unnamed temporary would be gone
  // before the first mesh is built.
  testing_util::StlExport off(false, false);
  for (const auto& c : Cases()) {
    // SameMesh yields only true or false here, so the trace is what tells which of the many cases
    // failed.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameMesh(*c.capture(), *c.live()));
  }
}

TEST(CapturePoints, GeneratorsMatchTheWindowGenerators) {
  // -1 and 0 cover the counts that must give an empty list, and 10 and 60 are the sizes of the
  // shared unit circles.
  for (int64_t n : {-1, 0, 1, 4, 10, 60, 360}) {
    const auto got = GetCircleMesh(n);
    const auto want = video::GetCircleMesh(n);
    // The size check has to stop the test, since the loop below indexes want by the length of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(L(got[i]), want[i]) << n << " " << i;
  }
  for (bool centre : {false, true}) {
    const auto got = GetArcMesh(10, 90, 15, centre);
    const auto want = video::GetArcMesh(10, 90, 15, centre);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(L(got[i]), want[i]);
  }
  // One segment is the edge case of the colour step, whose divisor segments - 1 would be 0; dir 0
  // has to act like 1.
  for (int64_t seg : {1, 2, 10, 30})
    for (double dir : {-1.0, 0.0, 1.0})
      for (bool lines : {false, true}) {
        const auto got = GetArcSegments(seg, 200, 20, 0, dir, lines, Black, Red);
        const auto want = video::GetArcSegments(seg, 200, 20, 0, dir, lines, L(Black), L(Red));
        ASSERT_EQ(got.Points.size(), want.Points.size());
        for (size_t i = 0; i < got.Points.size(); ++i) {
          EXPECT_EQ(L(got.Points[i]), want.Points[i]);
          // Colours are read with the point index, which relies on one colour for every point,
          // doubled inner points included.
          EXPECT_EQ(L(got.Colors[i]), want.Colors[i]);
        }
      }
}

TEST(CapturePoints, GeneratorsGiveTheirExactPoints) {
  const auto four = GetCircleMesh(4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[0], (Vec3f{1, 0, 0}));
  // The full turn is taken as 6.2831852, slightly less than 2π, so a quarter turn is 1.5707963 and
  // its cosine is 2.68e-8 instead of 0. The error grows with the angle, which gives 5.36e-8 and
  // -8.04e-8 at the next two points. A more precise π would break these equalities.
  EXPECT_EQ(four[1], (Vec3f{2.6794897e-8f, 1, 0}));
  EXPECT_EQ(four[2], (Vec3f{-1, 5.3589794e-8f, 0}));
  EXPECT_EQ(four[3], (Vec3f{-8.0384687e-8f, -1, 0}));

  const auto arc = GetArcMesh(10, 90, 0, true);
  // Ten segments have 11 points, and the centre is appended as the twelfth.
  ASSERT_EQ(arc.size(), 12u);
  EXPECT_EQ(arc[0], (Vec3f{1, 0, 0}));
  EXPECT_EQ(arc[10], (Vec3f{2.6794897e-8f, 1, 0}));
  EXPECT_EQ(arc[11], (Vec3f{0, 0, 0}));

  const auto two = GetArcSegments(2, 90, 0, 0, 1, true, Black, White);
  ASSERT_EQ(two.Colors.size(), 4u);
  const std::vector<float> reds = {two.Colors[0].R, two.Colors[1].R, two.Colors[2].R,
                                   two.Colors[3].R};
  // The step is (1 - 0) / (2 - 1) = 1, so the ramp runs on to 2 without being clamped to the
  // colour range. Entries 1 and 2 belong to the same doubled middle point but carry different
  // colours.
  EXPECT_EQ(reds, (std::vector<float>{0, 1, 2, 2}));
  // One segment keeps rgba1; fullAngle changes nothing; dir 0 counts as 1.
  const auto one = GetArcSegments(1, 90, 0, 0, 1, false, Red, White);
  EXPECT_EQ(one.Colors, (std::vector<Color4>{Red, Red}));
  EXPECT_EQ(GetArcSegments(10, 90, 0, 45, 0, true, Red, White).Points,
            GetArcSegments(10, 90, 0, 720, 1, true, Red, White).Points);
  const auto cw = GetArcSegments(1, 90, 0, 0, -1, false, Red, White);
  // A negative dir sweeps clockwise, so 90 degrees from the right ends near (0, -1) rather than
  // (0, 1).
  EXPECT_LT(cw.Points[1].Y, -0.99f);
}

// Valid only for meshes that store three separate vertices for each triangle, not for outlines.
int Triangles(const Mesh& m) { return m.vertexCount / 3; }

TEST(CapturePoints, SegmentAndPointCountsFollowTheRadius) {
  testing_util::StlExport off(false, false);
  // A one-sided arc still gets back faces, so each segment counts twice: 10 segments give 20
  // triangles here and 30 segments give 60 at radius 10.
  EXPECT_EQ(Triangles(*GetArcAsLinesRel(TRIANGLES, 9.99f, 90, 0, V, U, R, false)), 20);
  EXPECT_EQ(Triangles(*GetArcAsLinesRel(TRIANGLES, 10, 90, 0, V, U, R, false)), 60);
  // Filled circles: the mean of the absolute radii above 10 takes 60 points.
  EXPECT_EQ(GetCircleAsLinesRel(LINE_LOOP, 10, 10, V, U, R, true, false, Red, Red)->vertexCount,
            30);
  // The step is strict: a mean of exactly 10 stays at 10 points. Each point makes one triangle
  // without a back here, so the counts are 10 x 3 = 30 and 60 x 3 = 180.
  EXPECT_EQ(
      GetCircleAsLinesRel(LINE_LOOP, 10.5f, 10.5f, V, U, R, true, false, Red, Red)->vertexCount,
      180);
  EXPECT_EQ(GetCircleAsLinesRel(LINE_LOOP, 15, -10, V, U, R, true, false, Red, Red)->vertexCount,
            180);
  // The outline keeps the signs: (15 - 10) / 2 takes 10 points.
  EXPECT_EQ(GetCircleAsLinesLoop(LINE_LOOP, 15, -10, V, U, R, false)->vertexCount, 10);
  // An outline stores one vertex per point, hence 60 where the filled circle of the same radius
  // has 180.
  EXPECT_EQ(GetCircleAsLinesLoop(LINE_LOOP, 10.5f, 10.5f, V, U, R, false)->vertexCount, 60);
}

TEST(CapturePoints, PolygonsShareTheCacheAndFollowSkew) {
  // Another test may already have cached the pentagon, so the size is measured first and may grow
  // by one or not at all.
  const size_t before = PolyCacheSize();
  const auto five = GetPolyAsLinesLoop(LINE_LOOP, 2, 5, 1, V, U, R);
  const size_t afterFive = PolyCacheSize();
  // 5.9 is cut to 5 before the lookup, so it finds the pentagon just used and adds no entry.
  const auto fiveNine = GetPolyAsLinesLoop(LINE_LOOP, 2, 5.9f, 1, V, U, R);
  EXPECT_EQ(PolyCacheSize(), afterFive);
  EXPECT_LE(afterFive, before + 1);
  EXPECT_EQ(five->vertices, fiveNine->vertices);
  ASSERT_EQ(five->vertexCount, 5);
  // The first corner lies along the right direction; skew 2 doubles the width along it.
  EXPECT_EQ(five->vertices[0], 2);
  EXPECT_EQ(five->vertices[1], 0);
  const auto wide = GetPolyAsLinesLoop(LINE_LOOP, 2, 5, 2, V, U, R);
  // Radius 2 times skew 2 times cos 0 gives 4.
  EXPECT_EQ(wide->vertices[0], 4);
  // Sides past the bound build what the bound builds.
  EXPECT_EQ(GetPolyAsLinesLoop(LINE_LOOP, 2, 1e9f, 1, V, U, R)->vertexCount, kMaxPolySides);
  // Each side has a front and a back triangle, which makes 6 vertices per side.
  EXPECT_EQ(GetPolyAsLinesRel(TRIANGLES, 2, 361, 1, V, U, R, true, Red, Red)->vertexCount,
            6 * kMaxPolySides);
}

// A filled polygon of one or two sides keeps its degenerate triangles.
TEST(CapturePoints, FilledPolygonsOfOneOrTwoSidesBuildTheirTriangles) {
  testing_util::StlExport off(false, false);
  for (int k : {1, 2}) {
    const auto m =
        GetPolyAsLinesRel(TRIANGLES, 3, static_cast<float>(k), 1, V, U, R, true, Red, Blue);
    // With one side both rim corners are the same point, and with two they lie opposite each other
    // through the centre, so the triangles have practically no area but are still counted.
    EXPECT_EQ(m->vertexCount, 6 * k) << k;
    EXPECT_EQ(video::GetPolyAsLinesRel(TRIANGLES, 3, static_cast<float>(k), 1, L(V), L(U), L(R),
                                       true, L(Red), L(Blue))
                  ->VertexCount(),
              0);
  }
}

// The window gives a one-sided back face a zero normal; the capture keeps the front normal.
TEST(CapturePoints, OneSidedBackFacesCarryTheFrontNormal) {
  testing_util::StlExport off(false, false);
  // Each wrapper leaves only the two-sided flag open, so one loop can compare both variants of
  // every filled builder.
  const std::vector<std::function<std::shared_ptr<Mesh>(bool)>> builders = {
      [](bool two) { return GetArcAsLinesRel(TRIANGLES, 5, 90, 0, V2, U2, R2, two); },
      [](bool two) {
        return GetCircleAsLinesRel(TRIANGLES, 5, 3, V2, U2, R2, true, two, Red, Blue);
      },
      [](bool two) { return GetPolyAsLinesRel(TRIANGLES, 5, 6, 1, V2, U2, R2, two, Red, Blue); },
  };
  for (const auto& build : builders) {
    const auto one = build(false), two = build(true);
    // Same positions and colours, and the two-sided mesh matches the window's.
    EXPECT_EQ(one->vertices, two->vertices);
    EXPECT_EQ(one->colors, two->colors);
    for (int seg = 0; seg < one->vertexCount / 6; ++seg) {
      // A segment is 6 vertices, or 18 floats, and its back face starts at the fourth vertex, 9
      // floats on. For segment 1 that is f = 18 and b = 27.
      const int f = 18 * seg, b = f + 9;
      const Vec3f front{one->normals[f], one->normals[f + 1], one->normals[f + 2]};
      // Front normals point along u for a right-handed frame and a positive sweep.
      EXPECT_NEAR(front.Y, U2.Y, 1e-5f);
      EXPECT_NEAR(front.Z, U2.Z, 1e-5f);
      EXPECT_EQ((Vec3f{one->normals[b], one->normals[b + 1], one->normals[b + 2]}), front);
      // Checking z is enough to see the flip, because U2 has a z of 0.6: the back must give -0.6.
      EXPECT_NEAR(two->normals[b + 2], -front.Z, 1e-6f);
    }
  }
  const auto live =
      video::GetPolyAsLinesRel(TRIANGLES, 5, 6, 1, L(V2), L(U2), L(R2), false, L(Red), L(Blue));
  // Index 11 is the z of the fourth vertex, the first one of the back face, where a front normal
  // would have 0.6.
  EXPECT_EQ(live->Normals()[11], 0.0f);
}

TEST(CapturePoints, UnitTablesStayUnchanged) {
  // The second call shows that repeating the start-up leaves the tables intact.
  InitFauxGLRender();
  InitFauxGLRender();
  // These must be copies. The functions return references, and a reference kept here would compare
  // each table with itself further down.
  const PointList small = smallUnitCircle(), large = largeUnitCircle();
  EXPECT_EQ(small, GetCircleMesh(10));
  EXPECT_EQ(large, GetCircleMesh(60));
  // Radius 1 draws on the 10-point circle and radius 50 on the 60-point one, so both tables are
  // used before they are compared again.
  GetCircleAsLinesRel(TRIANGLES, 1, 1, V, U, R, true, true, Red, Red);
  GetCircleAsLinesRel(TRIANGLES, 50, 50, V, U, R, true, true, Red, Red);
  GetPolyAsLinesRel(TRIANGLES, 1, 7, 1, V, U, R, true, Red, Red);
  EXPECT_EQ(smallUnitCircle(), small);
  EXPECT_EQ(largeUnitCircle(), large);
  EXPECT_EQ(UnitPolygon(7), GetCircleMesh(7));
}

}  // namespace
}  // namespace gq::fauxglrender::points_test
