/*
 * Checks tori, stacked spheres, rings and rollers by triangle count, colour and normal direction.
 * Small helpers fix the radii, colours and frame, so each case varies only counts, windows and
 * flags. Several checks read a vertex by its index and so depend on the order in which the
 * builders emit triangles, with a face's back directly after its front where backs are drawn.
 */
#include "kelbrin/video/mesh_rounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "kelbrin/video/mesh_triangles.h"
#include "kelbrin/video/testing/mesh_probe.h"

namespace gq::video::rounds_test {
namespace {

using namespace gq::video;
using probe::kBlue;
using probe::kR;
using probe::kRed;
using probe::kU;
using probe::kV;
using vantor::Color4;
using vantor::Vec3f;

constexpr Color4 kGreen{0, 1, 0, 1};

int Triangles(const vantor::Mesh& m) { return m.VertexCount() / 3; }

float Dot(Vec3f a, Vec3f b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec3f Minus(Vec3f a, Vec3f b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

// The tube has radius 1 and its ring radius 4, so the solid reaches 5 from the axis. The colours
// run from red to blue.
std::shared_ptr<vantor::Mesh> Torus(int64_t cSeg, int64_t rSeg, int64_t cut, int64_t rs, int64_t re,
                                    bool pipe, bool hflip = false, bool twosided = false) {
  return GetTorusAsMesh(twosided, 1, 4, cSeg, rSeg, cut, rs, re, 1, pipe, kV, kU, kR,
                        types::VT_TORUS, hflip, kRed, kBlue);
}

TEST(MeshTorus, TriangleCountsOfRingsBendsSlicesAndPipes) {
  struct Case {
    const char* name;
    int64_t cSeg, rSeg, cut, rs, re;
    bool pipe;
    int triangles;
  };
  // The skin takes two triangles per grid cell: 8 × 6 × 2 = 96 for the whole torus. A bend of 2
  // ring segments has 2 × 4 × 2 = 16, plus a cap of 4 at each end; as a pipe it has no caps but
  // shows its inside, so 16 doubles to 32. The tube window includes its end: 1 to 2 is two tube
  // segments, 4 triangles per ring segment, and the cut faces add 4 more.
  const Case cases[] = {
      {"whole torus", 8, 6, 8, 0, 5, false, 96},
      {"whole torus as pipe has no inside", 8, 6, 8, 0, 5, true, 96},
      {"bend with caps", 8, 4, 2, 0, 3, false, 16 + 4 + 4},
      {"bend as pipe, doubled", 8, 4, 2, 0, 3, true, 32},
      {"slice with cut faces", 8, 4, 8, 1, 2, false, 8 * (4 + 4)},
      {"pipe slice without cut faces", 8, 4, 8, 1, 2, true, 8 * 4},
      {"whole range is no slice", 8, 4, 8, 0, 3, false, 64},
      {"no ring segments", 0, 4, 0, 0, 3, false, 0},
      {"no tube segments", 8, 0, 8, 0, -1, false, 0},
      {"cut-off beyond the ring is the ring", 8, 6, 20, 0, 5, false, 96},
      {"cut-off 0 draws nothing", 8, 6, 0, 0, 5, false, 0},
      {"tube window beyond the tube is the tube", 8, 6, 8, -4, 40, false, 96},
      {"huge counts are cut", int64_t{1} << 40, 3, 1, 0, 2, false, 2 * 3 + 3 + 3},
  };
  for (const Case& k : cases) {
    auto m = Torus(k.cSeg, k.rSeg, k.cut, k.rs, k.re, k.pipe);
    EXPECT_EQ(Triangles(*m), k.triangles) << k.name;
    // A division by a zero count or length would show up here as a NaN or an infinity.
    EXPECT_TRUE(probe::AllFinite(*m)) << k.name;
  }
}

TEST(MeshTorus, ColourRunsAlongABendOrRoundTheTube) {
  // Bend of two segments: the ramp red, middle, blue along the ring.
  const auto ramp = interpColors(kRed, kBlue, 1);
  // One midpoint gives three colours, one for each of the three boundaries of two ring segments.
  auto bend = Torus(8, 4, 2, 0, 3, false);
  // First face triangle (s3, s2, s1): s3 lies on ring segment 1, s1 on ring segment 0.
  EXPECT_EQ(probe::ColorAt(*bend, 0), ramp[1]);
  EXPECT_EQ(probe::ColorAt(*bend, 2), ramp[0]);
  // The end cap of the last segment closes on the blue end.
  EXPECT_EQ(probe::ColorAt(*bend, 3 * Triangles(*bend) - 1), kBlue);

  // Whole ring: tube segment 0 starts at ramp index rSeg / 2.
  const auto tube = interpColors(kRed, kBlue, 3);
  auto ring = Torus(8, 4, 8, 0, 3, false);
  // Three midpoints give five colours for the boundaries of four tube segments. Starting at index
  // 4 / 2 = 2, the first segment runs from colour 2 to colour 3.
  EXPECT_EQ(probe::ColorAt(*ring, 0), tube[2]);
  EXPECT_EQ(probe::ColorAt(*ring, 1), tube[3]);
  EXPECT_EQ(probe::ColorAt(*ring, 2), tube[2]);
}

TEST(MeshTorus, NormalsPointOutOfTheTubeMirroredOrNot) {
  for (bool hflip : {false, true}) {
    auto m = Torus(12, 8, 12, 0, 7, false, hflip);
    ASSERT_EQ(Triangles(*m), 192);
    for (int t = 0; t < Triangles(*m); ++t) {
      const Vec3f p = probe::VertexAt(*m, 3 * t), n = probe::NormalAt(*m, 3 * t);
      const float len = std::hypot(p.X, p.Y);
      // The point of the ring's centre line nearest to p. For p = (3, 0, 0) it is (4, 0, 0), so
      // outward there is −x, towards the axis; measuring from the origin would get the inner half
      // of the tube wrong.
      const Vec3f centre{4 * p.X / len, 4 * p.Y / len, 0};
      EXPECT_GT(Dot(n, Minus(p, centre)), 0) << hflip << " " << t;
    }
  }
  // The mirror runs the bend from −x.
  auto plain = Torus(8, 4, 2, 0, 3, false, false);
  auto mirrored = Torus(8, 4, 2, 0, 3, false, true);
  float minX = 0, maxX = 0;
  for (int i = 0; i < mirrored->VertexCount(); ++i) {
    minX = std::min(minX, probe::VertexAt(*mirrored, i).X);
    maxX = std::max(maxX, probe::VertexAt(*plain, i).X);
  }
  // Ring radius 4 plus tube radius 1.
  EXPECT_NEAR(minX, -5, 1e-5);
  EXPECT_NEAR(maxX, 5, 1e-5);
}

std::shared_ptr<vantor::Mesh> Sphere(int64_t sectors, int64_t stacks, int64_t minS, int64_t maxS,
                                     int64_t minSect, int64_t maxSect, bool capped,
                                     bool gradient = true, bool twosided = false, float stretch = 1,
                                     float axis = 0) {
  return GetHemisphereAsMesh(twosided, 1, sectors, stacks, minS, maxS, sectors, stretch, axis, kRed,
                             kBlue, kV, kU, kR, types::VT_STACKSPHERE, capped, minSect, maxSect,
                             false, gradient);
}

TEST(MeshHemisphere, TriangleCountsOfWindows) {
  struct Case {
    const char* name;
    int64_t sectors, stacks, minS, maxS, minSect, maxSect;
    bool capped;
    int triangles;
  };
  // Stacks at the poles have one triangle per sector and the others two, so four stacks of 8
  // sectors give 8 × (1 + 2 + 2 + 1) = 48. Window ends are included: stacks 0 to 1 give 8 + 16 =
  // 24, then a closing fan of 8 when capped or a second side when open. A window counts as whole
  // only when its end equals the count, so sectors 0 to 7 draw all 8 and still get two cut faces,
  // 4 triangles per stack. The wedge 2 to 4 has 3 sectors.
  const Case cases[] = {
      {"whole sphere, capped", 8, 4, 0, 4, 0, 8, true, 2 * 8 * 3},
      {"whole sphere, open", 8, 4, 0, 4, 0, 8, false, 2 * 8 * 3},
      {"all sectors by index still cut", 8, 4, 0, 4, 0, 7, true, 48 + 4 * 4},
      {"one stack", 8, 1, 0, 1, 0, 8, false, 8},
      {"hemisphere closed at the equator", 8, 4, 0, 1, 0, 8, true, 24 + 8},
      {"hemisphere open shows its inside", 8, 4, 0, 1, 0, 8, false, 48},
      {"last stack capped adds the collapsed fan", 8, 4, 0, 3, 0, 8, true, 48 + 8},
      {"wedge with two cut faces per stack", 8, 4, 0, 4, 2, 4, true, 3 * 6 + 4 * 4},
      {"windows beyond the grid are the grid", 8, 4, -7, 1000000, -3, 99, true, 48},
      {"stacks inverted beyond a ramp", 8, 4, 3, 0, 0, 8, true, 0},
      {"no sectors", 0, 4, 0, 4, 0, 8, true, 0},
      {"no stacks", 8, 0, 0, 0, 0, 8, true, 0},
  };
  for (const Case& k : cases) {
    auto m = Sphere(k.sectors, k.stacks, k.minS, k.maxS, k.minSect, k.maxSect, k.capped);
    EXPECT_EQ(Triangles(*m), k.triangles) << k.name;
    // Capped cases are exempt, since a fan collapsed onto the pole has triangles of zero area,
    // which have no defined normal.
    EXPECT_TRUE(probe::AllFinite(*m) || k.capped) << k.name;
  }
}

TEST(MeshHemisphere, FanCheckerboardInsideAndStretch) {
  // Capped hemisphere: the last triangles of stack 1 include the fan to the equator's centre.
  auto half = Sphere(8, 4, 0, 1, 0, 8, true);
  bool fan = false;
  for (int i = 0; i < half->VertexCount(); ++i) {
    const Vec3f p = probe::VertexAt(*half, i);
    // Surface points lie at distance 1, so a vertex at the origin can only come from the closing
    // fan.
    if (std::fabs(p.X) < 1e-6 && std::fabs(p.Y) < 1e-6 && std::fabs(p.Z) < 1e-6) fan = true;
  }
  EXPECT_TRUE(fan);

  // Checkerboard: stack 0, sector 0 red; sector 1 blue.
  auto board = Sphere(8, 4, 0, 4, 0, 8, false, false);
  EXPECT_EQ(probe::ColorAt(*board, 0), kRed);
  // Stack 0 touches the pole and has one triangle per sector, so vertex 3 opens sector 1.
  EXPECT_EQ(probe::ColorAt(*board, 3), kBlue);

  // Open window: every face is followed by its reverse with a zero normal, or the reversed
  // normal when two-sided.
  for (bool two : {false, true}) {
    auto open = Sphere(8, 4, 0, 1, 0, 8, false, true, two);
    // The back lists the same corners in reverse, so the first vertex of the front is the last of
    // the back.
    EXPECT_EQ(probe::VertexAt(*open, 0), probe::VertexAt(*open, 5));
    const Vec3f n = probe::NormalAt(*open, 0), back = probe::NormalAt(*open, 3);
    if (two) {
      EXPECT_TRUE(probe::Near(back, {-n.X, -n.Y, -n.Z}, 1e-6f));
    } else {
      EXPECT_EQ(back, (Vec3f{0, 0, 0}));
    }
  }

  // Outward normals on the whole sphere.
  auto whole = Sphere(12, 6, 0, 6, 0, 12, false);
  for (int t = 0; t < Triangles(*whole); ++t) {
    // The sphere is centred on the origin, so a corner's position is also its outward direction.
    const Vec3f c = probe::VertexAt(*whole, 3 * t);
    EXPECT_GE(Dot(probe::NormalAt(*whole, 3 * t), c), 0) << t;
  }

  // stretchAxis 1 doubles local z (the turtle's up).
  auto tall = Sphere(8, 4, 0, 4, 0, 8, false, true, false, 2, 1);
  float maxZ = 0, maxX = 0;
  for (int i = 0; i < tall->VertexCount(); ++i) {
    maxZ = std::max(maxZ, probe::VertexAt(*tall, i).Z);
    maxX = std::max(maxX, probe::VertexAt(*tall, i).X);
  }
  // The poles lie on local z at distance 1 and move to 2, while the equator keeps its radius.
  EXPECT_FLOAT_EQ(maxZ, 2);
  EXPECT_NEAR(maxX, 1, 1e-6);
}

TEST(MeshRing, SegmentsWhiteAndNormalParity) {
  struct Case {
    int64_t total, start, end;
    int triangles;
  };
  // A segment has two triangles in two windings, so 12 × 4 = 48. Here the end is excluded, so 3 to
  // 3 is empty. A negative start is kept: −2 to 1 covers segments −2, −1 and 0, which makes 12
  // triangles.
  for (const Case& k : {Case{12, 0, 12, 48}, Case{12, 3, 3, 0}, Case{12, 5, 2, 0},
                        Case{12, 0, 1000000000, 48}, Case{0, 0, 4, 0}, Case{12, -2, 1, 12}}) {
    auto m =
        GetRingAsMesh(false, 1, 2, k.total, k.start, k.end, kV, kU, kR, types::VT_RING, false, 1);
    ASSERT_EQ(Triangles(*m), k.triangles) << k.total << " " << k.start << " " << k.end;
    for (int i = 0; i < m->VertexCount(); ++i) EXPECT_EQ(probe::ColorAt(*m, i), vantor::kWhite);
    for (int t = 1; t < Triangles(*m); t += 2)
      EXPECT_EQ(probe::NormalAt(*m, 3 * t), (Vec3f{0, 0, 0}));
    // An empty mesh has no vertex 0 to read.
    if (k.triangles) {
      EXPECT_NE(probe::NormalAt(*m, 0), (Vec3f{0, 0, 0}));
    }
  }
  auto two = GetRingAsMesh(true, 1, 2, 12, 0, 12, kV, kU, kR, types::VT_RING, false, 1);
  // Vertex 3 opens the first back triangle, which has a normal of its own only when two-sided.
  EXPECT_NE(probe::NormalAt(*two, 3), (Vec3f{0, 0, 0}));
  // The stretch widens local x; the mirror negates it.
  auto wide = GetRingAsMesh(false, 1, 2, 4, 0, 1, kV, kU, kR, types::VT_RING, false, 3);
  // With a stretch of 3, the outer radius 2 reaches x = 6 and the mirrored inner radius 1 reaches
  // x = −3.
  auto flip = GetRingAsMesh(false, 1, 2, 4, 0, 1, kV, kU, kR, types::VT_RING, true, 3);
  // Triangle 0 (IA, OB, OA) is emitted reversed: OA first.
  EXPECT_TRUE(probe::Near(probe::VertexAt(*wide, 0), {6, 0, 0}, 1e-6f));
  // Mirrored, triangle 0 is (OA, OB, IA): IA first.
  EXPECT_TRUE(probe::Near(probe::VertexAt(*flip, 0), {-3, 0, 0}, 1e-6f));
}

// A closed solid: every edge of the lit triangles is shared by exactly two of them.
bool Closed(const vantor::Mesh& m) {
  using Key = std::tuple<long, long, long>;
  // Rounding to steps of 1e-4 joins corners computed at angle 0 and at a full turn, which differ
  // slightly in floating point.
  auto key = [](Vec3f p) {
    return Key{std::lround(p.X * 1e4), std::lround(p.Y * 1e4), std::lround(p.Z * 1e4)};
  };
  std::map<std::pair<Key, Key>, int> edges;
  // Only the first triangle of each pair is counted; with the backs included, a shared edge would
  // count 4.
  for (int t = 0; t < m.VertexCount() / 3; t += 2) {
    for (int e = 0; e < 3; ++e) {
      Key a = key(probe::VertexAt(m, 3 * t + e)), b = key(probe::VertexAt(m, 3 * t + (e + 1) % 3));
      // Neighbouring triangles run along a shared edge in opposite directions, so the ends are
      // sorted to give both the same key.
      if (b < a) std::swap(a, b);
      ++edges[{a, b}];
    }
  }
  for (const auto& [edge, n] : edges) {
    if (n != 2) return false;
  }
  // An empty mesh has no edge that fails the test, but it does not count as a solid.
  return !edges.empty();
}

TEST(MeshRoller, BothWallsCloseTheSolid) {
  for (int64_t segments : {12, 5}) {
    auto m = GetRollerAsMesh(false, 1, 2, 3, 12, segments, kV, kU, kR, types::VT_ROLLER, false, 1);
    ASSERT_EQ(Triangles(*m), 16 * segments);
    for (int t = 1; t < Triangles(*m); t += 2)
      EXPECT_EQ(probe::NormalAt(*m, 3 * t), (Vec3f{0, 0, 0}));
    // Lit wall normals face away from the solid's middle radius.
    for (int t = 8; t < Triangles(*m); t += 16) {
      for (int w = 0; w < 4; w += 2) {
        const Vec3f p = probe::VertexAt(*m, 3 * (t + w)), n = probe::NormalAt(*m, 3 * (t + w));
        const Vec3f radial{p.X, p.Y, 0};
        const float r = std::hypot(p.X, p.Y);
        // 1.5 is midway between the radii 1 and 2. At radius 2 the factor is +0.5, so the normal
        // must point away from the axis.
        EXPECT_GT(Dot(n, radial) * (r - 1.5f), 0) << t;
      }
    }
    // Five segments leave both ends of the sweep open, as the roller has no end faces, so only the
    // full turn can close.
    if (segments == 12) EXPECT_TRUE(Closed(*m));
  }
  EXPECT_EQ(Triangles(*GetRollerAsMesh(false, 1, 2, 3, 12, 1 << 30, kV, kU, kR, types::VT_ROLLER,
                                       false, 1)),
            16 * 12);
  EXPECT_EQ(
      Triangles(*GetRollerAsMesh(false, 1, 2, 3, 0, 4, kV, kU, kR, types::VT_ROLLER, false, 1)), 0);
  (void)kGreen;
}

}  // namespace
}  // namespace gq::video::rounds_test
