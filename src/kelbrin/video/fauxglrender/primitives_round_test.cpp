/*
 * Builds round solids with the capture's builders and checks them in two ways: against the
 * window's builders called with the same arguments, and against vertex counts and normals worked
 * out by hand. Cases() pairs one closure for each side, and the first test runs the pairs and
 * compares the meshes. The later tests pin exact values, the bounds on huge counts, and the places
 * where the two renderers differ on purpose. The export flags and the log sink are state outside
 * the tests, so tests that depend on them set them before building.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/fauxglrender/primitives.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_rounds.h"
#include "log/log.h"

namespace gq::fauxglrender::round_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;
using types::VT_CYLINDER;

// The axis-aligned frame puts the solid's own axes on x, y and z, so expected coordinates and
// normals can be written down directly.
constexpr Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
// A frame tilted about x and still orthonormal: 0.36 + 0.64 = 1 for each length, and V2 times U2
// is -0.48 + 0.48 = 0. It shows errors in placement that the aligned frame would hide.
constexpr Vec3f V2{0, 0.6f, 0.8f}, U2{0, -0.8f, 0.6f}, R2{1, 0, 0};
constexpr Color4 Red{1, 0, 0, 1}, Blue{0, 0, 1, 0.5f};
// For a cylinder this value means open ends; the other capture builders ignore it.
const auto kNone = types::VectorType{0};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One comparison, held as two closures. Nothing is built until the test calls them, so the export
// flags and log sink in force at that moment apply to both meshes.
struct ParityCase {
  std::string name;
  std::function<std::shared_ptr<Mesh>()> capture;
  std::function<std::shared_ptr<vantor::Mesh>()> live;
  // The window negates an outward normal as -1 times it, which turns a zero into -0; the
  // capture takes 0 minus it, which keeps +0.
  bool normalZeroSigns = true;
};

// The closures outlive the loops that make them, so they capture by value. Where k is a reference
// into a temporary table, the copy capture stores the element itself and not the reference.
std::vector<ParityCase> Cases() {
  std::vector<ParityCase> cases;
  auto add = [&](std::string name, auto capture, auto live, bool zeroSigns = true) {
    cases.push_back({std::move(name), capture, live, zeroSigns});
  };
  // The counts cover one that divides 360 evenly (8), one that does not (7), one above the 72
  // wedge limit (100) and two extremes. The last argument of add is two, so only the two-sided
  // cylinders are compared with normalZeroSigns on.
  for (float sides : {1.f, 4.f, 7.f, 8.f, 72.f, 100.f, 1e-3f, 1e9f})
    for (bool two : {false, true})
      for (auto t : {VT_CYLINDER, kNone})
        add(
            "Cylinder" + std::to_string(sides) + std::to_string(two) + std::to_string(t),
            [=] { return GetCylinderAsMesh(two, 1.5f, sides, 3, V2, U2, R2, t); },
            [=] { return video::GetCylinderAsMesh(two, 1.5f, sides, 3, L(V2), L(U2), L(R2), t); },
            two);
  // The tube range is inclusive at both ends: rStart 2 and rEnd 4 cover three bands, and 0 to 7
  // covers all of 8.
  struct Torus {
    int64_t cSeg, rSeg, cut, rStart, rEnd;
    bool pipe, hflip;
  };
  // After the plain rings, arcs, pipes and partial tubes come the edge cases: zero counts, a cut
  // of 0, 40 or -2 on a ring of 12, and a band range of -3 to 99. The last entry has a huge rSeg
  // but only bands 0 to 5, so the mesh stays small.
  for (const Torus& k : std::vector<Torus>{{12, 8, 12, 0, 7, false, false},
                                           {12, 8, 12, 0, 7, false, true},
                                           {12, 8, 5, 0, 7, false, false},
                                           {12, 8, 5, 0, 7, true, false},
                                           {12, 8, 5, 0, 7, true, true},
                                           {12, 8, 12, 2, 4, false, false},
                                           {12, 8, 5, 2, 4, false, true},
                                           {0, 8, 0, 0, 7, false, false},
                                           {12, 0, 12, 0, -1, false, false},
                                           {12, 8, 0, 0, 7, false, false},
                                           {12, 8, 40, -3, 99, false, false},
                                           {12, 8, -2, 0, 7, true, false},
                                           {1000, 3, 1000, 0, 2, false, false},
                                           {3, 1 << 30, 3, 0, 5, false, false}})
    for (bool two : {false, true}) {
      // The name carries each varying field, since the trace is what tells one failing case from
      // another.
      const std::string n = std::to_string(k.cSeg) + "/" + std::to_string(k.rSeg) + "/" +
                            std::to_string(k.cut) + "/" + std::to_string(k.rStart) + "-" +
                            std::to_string(k.rEnd) + std::to_string(k.pipe) +
                            std::to_string(k.hflip) + std::to_string(two);
      add(
          "Torus" + n,
          [=] {
            return GetTorusAsMesh(two, 0.5, 2, k.cSeg, k.rSeg, k.cut, k.rStart, k.rEnd, 1.5f,
                                  k.pipe, V2, U2, R2, kNone, k.hflip, Red, Blue);
          },
          [=] {
            return video::GetTorusAsMesh(two, 0.5, 2, k.cSeg, k.rSeg, k.cut, k.rStart, k.rEnd, 1.5f,
                                         k.pipe, L(V2), L(U2), L(R2), kNone, k.hflip, L(Red),
                                         L(Blue));
          });
    }
  // Here sides sets the width of a segment and actual how many are built, so 16 and 5 make an open
  // wedge, while 12 and 30 run for two and a half turns.
  struct Cone {
    float sides, actual;
    bool capped, two, invert;
  };
  // Zero, negative, not-a-number and infinite counts must give the same mesh on both sides. The
  // wedge of 1 segment out of 8 is not listed, because the two builders differ there;
  // SingleSegmentWedgeHasBothWalls covers it.
  for (const Cone& k :
       std::vector<Cone>{{16, 16, true, false, false},
                         {16, 16, false, false, false},
                         {16, 16, true, true, false},
                         {16, 5, true, false, false},
                         {16, 5, true, false, true},
                         {-7, -3.5f, true, true, false},
                         {12, 30, true, false, false},
                         {1e9f, 1e9f, true, false, false},
                         {1e9f, 2e9f, false, false, false},
                         {0, 5, true, false, false},
                         {kNaN, 5, true, false, false},
                         {8, std::numeric_limits<float>::infinity(), true, false, false}}) {
    const std::string n = std::to_string(k.sides) + "/" + std::to_string(k.actual) +
                          std::to_string(k.capped) + std::to_string(k.two) +
                          std::to_string(k.invert);
    add(
        "Cone" + n,
        [=] {
          // The two radii, the two stretches and the three offsets all differ, so swapping a pair
          // of arguments changes the mesh and fails the comparison.
          return GetConeAsMesh(nullptr, k.two, 1, 2, k.sides, k.actual, 3, 1.5f, 0.5f, k.capped, V2,
                               U2, R2, kNone, k.invert, Red, Blue, {1, 2, 3});
        },
        [=] {
          return video::GetConeAsMesh(nullptr, k.two, 1, 2, k.sides, k.actual, 3, 1.5f, 0.5f,
                                      k.capped, L(V2), L(U2), L(R2), kNone, k.invert, L(Red),
                                      L(Blue), {1, 2, 3});
        });
  }
  struct Hemi {
    int64_t sectors, stacks, minS, maxS, minSect, maxSect;
    bool capped, two, invert, gradient;
    float axis;
  };
  // The only one-sided case without caps is the full sphere, stacks 0 to 8 and sectors 0 to 12. A
  // one-sided open dome would not match, because the window gives its inner copies a zero normal;
  // HemisphereInnerCopiesKeepTheFrontNormal checks that. The later rows take zero counts, a
  // reversed stack range of 5 to 2, and ranges beyond both ends.
  for (const Hemi& k : std::vector<Hemi>{{12, 8, 0, 8, 0, 12, false, false, false, true, 0},
                                         {12, 8, 0, 8, 0, 11, false, true, true, false, 1},
                                         {12, 8, 0, 4, 0, 11, false, true, false, true, 2},
                                         {12, 8, 2, 5, 3, 7, true, false, false, true, 0},
                                         {12, 8, 2, 5, 3, 7, true, true, true, false, 3},
                                         {12, 8, 0, 8, 0, 12, true, false, false, true, 0},
                                         {12, 8, 0, 4, 0, 12, true, false, false, true, 0},
                                         {0, 8, 0, 8, 0, 0, true, false, false, true, 0},
                                         {12, 0, 0, 0, 0, 12, true, false, false, true, 0},
                                         {12, 8, 5, 2, 0, 12, true, false, false, true, 0},
                                         {12, 8, -4, 99, -9, 99, true, false, false, true, 0},
                                         {1 << 30, 2, 0, 2, 0, 3, true, false, false, true, 0}}) {
    const std::string n = std::to_string(k.sectors) + "/" + std::to_string(k.stacks) + "/" +
                          std::to_string(k.minS) + "-" + std::to_string(k.maxS) + "/" +
                          std::to_string(k.minSect) + "-" + std::to_string(k.maxSect) +
                          std::to_string(k.capped) + std::to_string(k.two);
    add(
        "Hemisphere" + n,
        [=] {
          // The literal 0 after maxS fills the parameter that the capture's builder ignores.
          return GetHemisphereAsMesh(k.two, 2, k.sectors, k.stacks, k.minS, k.maxS, 0, 1.5f, k.axis,
                                     Red, Blue, V2, U2, R2, kNone, k.capped, k.minSect, k.maxSect,
                                     k.invert, k.gradient);
        },
        [=] {
          return video::GetHemisphereAsMesh(k.two, 2, k.sectors, k.stacks, k.minS, k.maxS, 0, 1.5f,
                                            k.axis, L(Red), L(Blue), L(V2), L(U2), L(R2), kNone,
                                            k.capped, k.minSect, k.maxSect, k.invert, k.gradient);
        });
  }
  struct Ring {
    int64_t total, start, end;
    bool hflip;
  };
  // Covers a full ring, an arc, a range past both ends, a zero total, an empty range and a
  // reversed one. The shift starts from int64_t{1} because shifting a plain int by 40 would be
  // undefined.
  for (const Ring& k : std::vector<Ring>{{12, 0, 12, false},
                                         {12, 0, 12, true},
                                         {12, 3, 7, false},
                                         {12, -2, 30, true},
                                         {0, 0, 5, false},
                                         {12, 5, 5, false},
                                         {12, 6, 2, false},
                                         {int64_t{1} << 40, 0, int64_t{1} << 40, false}})
    add(
        "Ring" + std::to_string(k.total) + "/" + std::to_string(k.start) + "-" +
            std::to_string(k.end) + std::to_string(k.hflip),
        [=] {
          // Two-sided on purpose: one-sided, the window leaves zero normals on back faces where
          // the capture writes real ones, and the meshes would not match.
          return GetRingAsMesh(true, 1, 2, k.total, k.start, k.end, V2, U2, R2, kNone, k.hflip,
                               1.5f);
        },
        [=] {
          return video::GetRingAsMesh(true, 1, 2, k.total, k.start, k.end, L(V2), L(U2), L(R2),
                                      kNone, k.hflip, 1.5f);
        });
  return cases;
}

TEST(CaptureRounds, BuildersMatchTheWindowBuilders) {
  // The flags decide whether back faces are built, so they are fixed before either closure runs.
  testing_util::StlExport off(false, false);
  // Each ring case logs a line, so the sink swallows the output.
  log::SetLogSink([](std::string_view) {});
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // An EXPECT and not an ASSERT, so that one mismatch does not hide the results of the cases
    // after it.
    EXPECT_TRUE(SameMesh(*c.capture(), *c.live(), true, c.normalZeroSigns));
  }
  log::SetLogSink(nullptr);
}

// The index counts vertices, not triangles: triangle t starts at vertex 3 * t, and its normal at
// float 9 * t.
Vec3f NormalAt(const Mesh& m, int i) {
  return {m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]};
}

TEST(CaptureRounds, CylinderWedgesAndNormals) {
  struct Case {
    float sides;
    int wedges;
  };
  // An open wedge is two triangles, hence 6 vertices, and the caps add two more. Seven sides give
  // eight wedges because the step is cut to whole degrees: 360 / 7 becomes 51, and seven steps
  // reach only 357. Counts of 100, 0 and -4 all end at 72 wedges, which is a 5 degree step.
  for (const Case& c : std::vector<Case>{{8, 8}, {7, 8}, {100, 72}, {0, 72}, {-4, 72}}) {
    EXPECT_EQ(GetCylinderAsMesh(false, 1, c.sides, 2, V, U, R, kNone)->vertexCount, 6 * c.wedges)
        << c.sides;
    const auto capped = GetCylinderAsMesh(false, 1, c.sides, 2, V, U, R, VT_CYLINDER);
    EXPECT_EQ(capped->vertexCount, 12 * c.wedges) << c.sides;
    for (float f : capped->colors) EXPECT_EQ(f, 1.0f);
  }
  // Not-a-number sides must end in an empty mesh, not in an endless or huge loop.
  EXPECT_EQ(GetCylinderAsMesh(false, 1, kNaN, 2, V, U, R, kNone)->vertexCount, 0);
  // Sides 7: the eighth wedge runs from 357 degrees to 48.
  const auto seven = GetCylinderAsMesh(false, 1, 7, 2, V, U, R, kNone);
  // Seven wedges of 6 vertices come before the eighth, so it starts at vertex 42. With R along x,
  // the x of a rim vertex is the cosine of its angle; 357 + 51 = 408, which is 48 degrees.
  const int last = 6 * 7;
  EXPECT_FLOAT_EQ(seven->vertices[3 * last], static_cast<float>(std::cos(357 * M_PI / 180)));
  EXPECT_FLOAT_EQ(seven->vertices[3 * last + 3], static_cast<float>(std::cos(48 * M_PI / 180)));
  // The first wedge of four sides: sides (sqrt 1/2, sqrt 1/2, 0), top cap +z, bottom cap -z.
  for (bool two : {false, true}) {
    const auto m = GetCylinderAsMesh(two, 1, 4, 2, V, U, R, VT_CYLINDER);
    // The wedge spans 0 to 90 degrees, so its flat side faces 45 degrees and both components are
    // the square root of one half. Two-sided turns the sign of the normals.
    const float s = two ? -1.0f : 1.0f, h = std::sqrt(0.5f);
    for (int tri = 0; tri < 2; ++tri) {
      EXPECT_NEAR(NormalAt(*m, 3 * tri).X, s * h, 1e-6f);
      EXPECT_NEAR(NormalAt(*m, 3 * tri).Y, s * h, 1e-6f);
      EXPECT_NEAR(NormalAt(*m, 3 * tri).Z, 0, 1e-6f);
    }
    // Vertices 0 to 5 are the side, so the top cap's triangle starts at 6 and the bottom cap's at
    // 9.
    EXPECT_EQ(NormalAt(*m, 6).Z, s * 1);
    EXPECT_EQ(NormalAt(*m, 9).Z, s * -1);
  }
}

TEST(CaptureRounds, TorusCountsCapsAndInnerFaces) {
  testing_util::StlExport off(false, false);
  // Fixes all but the cut-off, the tube range and the pipe flag, for a ring of 12 steps and 8
  // bands. Each step of each band is a quad of two triangles.
  auto torus = [](int64_t cut, int64_t rs, int64_t re, bool pipe) {
    return GetTorusAsMesh(false, 0.5, 2, 12, 8, cut, rs, re, 1, pipe, V, U, R, kNone, false, Red,
                          Blue);
  };
  EXPECT_EQ(torus(12, 0, 7, false)->vertexCount, 3 * 2 * 12 * 8);
  // An arc gets a disc of rSeg triangles at each end; as a pipe, a back face per triangle.
  EXPECT_EQ(torus(5, 0, 7, false)->vertexCount, 3 * (2 * 5 * 8 + 2 * 8));
  // The 80 surface triangles of the arc are doubled to 160 and the 16 disc triangles are gone, so
  // the count is 480 where the closed arc has 288.
  EXPECT_EQ(torus(5, 0, 7, true)->vertexCount, 3 * 2 * (2 * 5 * 8));
  // Bands 2 to 4 and two cut faces of two triangles per ring step.
  EXPECT_EQ(torus(12, 2, 4, false)->vertexCount, 3 * (12 * 3 * 2 + 12 * 4));
  // A cut-off of zero gives an empty mesh, without even the end discs.
  EXPECT_EQ(torus(0, 0, 7, false)->vertexCount, 0);
  // Cut-offs past the ring are clamped to it.
  EXPECT_EQ(torus(40, 0, 7, false)->vertices, torus(12, 0, 7, false)->vertices);
  // The arc's colours run from col1 at the first ring position to col2 at the cut-off.
  const auto arc = torus(5, 0, 7, false);
  // Colours take four floats a vertex, so index 8 is the red channel of the third vertex, which
  // lies at the first ring position.
  EXPECT_EQ(arc->colors[8], Red.R);
  const auto full = torus(12, 0, 7, false);
  // Around a full ring the colour follows the tube, not the ring position.
  const size_t perStep = 3 * 2 * 8 * 4;
  // One ring step is 8 quads of 6 vertices with 4 floats, 192 in all. Equal first and second steps
  // show that the colour does not change along the ring.
  EXPECT_EQ(std::vector<float>(full->colors.begin(), full->colors.begin() + perStep),
            std::vector<float>(full->colors.begin() + perStep, full->colors.begin() + 2 * perStep));
}

// Mirroring x alone would turn the faces inside out, so the builder also reverses the corner
// order. Corner 0 of a plain triangle must be found, with x negated, at corner 2 of the flipped
// one, while the middle corner keeps its place.
TEST(CaptureRounds, TorusMirrorSwapsTheOuterCorners) {
  auto build = [](bool flip) {
    return GetTorusAsMesh(false, 0.5, 2, 6, 4, 6, 0, 3, 1, false, V, U, R, kNone, flip, Red, Blue);
  };
  const auto plain = build(false), flipped = build(true);
  // Must stop the test on failure, since the loop below indexes both meshes by the plain one's
  // count.
  ASSERT_EQ(plain->vertexCount, flipped->vertexCount);
  for (int t = 0; t < plain->vertexCount / 3; ++t)
    for (int k = 0; k < 3; ++k) {
      const int from = 3 * t + k, to = 3 * t + (2 - k);
      EXPECT_EQ(flipped->vertices[3 * to], -plain->vertices[3 * from]);
      EXPECT_EQ(flipped->vertices[3 * to + 1], plain->vertices[3 * from + 1]);
    }
}

// The window stands only the start wall on a single-segment wedge; the capture stands both.
TEST(CaptureRounds, SingleSegmentWedgeHasBothWalls) {
  testing_util::StlExport off(false, false);
  const auto m = GetConeAsMesh(nullptr, false, 1, 1, 8, 1, 2, 1, 1, true, V, U, R, kNone, false,
                               Red, Blue, {});
  const auto live = video::GetConeAsMesh(nullptr, false, 1, 1, 8, 1, 2, 1, 1, true, L(V), L(U),
                                         L(R), kNone, false, L(Red), L(Blue), {});
  // Sides, start wall, end wall, caps: two outward triangles each.
  EXPECT_EQ(m->vertexCount, 3 * (2 + 2 + 2 + 2));
  // Pins the window's 18 vertices against the capture's 24, so a change on either side is noticed
  // here.
  EXPECT_EQ(live->VertexCount(), 3 * (2 + 2 + 2));
}

// The window gives a one-sided inner copy the zero normal; the capture keeps the front normal.
TEST(CaptureRounds, HemisphereInnerCopiesKeepTheFrontNormal) {
  testing_util::StlExport off(false, false);
  // Stacks 0 to 3 of 6 without caps leave the dome open, so its inside is visible and each front
  // triangle is followed by an inner copy.
  const auto m = GetHemisphereAsMesh(false, 2, 8, 6, 0, 3, 0, 1, 0, Red, Blue, V2, U2, R2, kNone,
                                     false, 0, 7, false, true);
  // Without this an empty mesh would pass, because the loop below would not run.
  ASSERT_GT(m->vertexCount, 0);
  ASSERT_EQ(m->vertexCount % 6, 0);
  // Six vertices make a pair: the front triangle starts at 6 * t and its inner copy at 6 * t + 3.
  for (int t = 0; t < m->vertexCount / 6; ++t)
    EXPECT_EQ(NormalAt(*m, 6 * t + 3), NormalAt(*m, 6 * t)) << t;
  const auto live =
      video::GetHemisphereAsMesh(false, 2, 8, 6, 0, 3, 0, 1, 0, L(Red), L(Blue), L(V2), L(U2),
                                 L(R2), kNone, false, 0, 7, false, true);
  EXPECT_TRUE(SameMesh(*m, *live) == false);
  // Float 9 is the x of vertex 3, the first corner of the first inner copy.
  EXPECT_EQ(live->Normals()[9], 0.0f);
}

// A capped dome with the whole sector range still gets its two sector walls.
TEST(CaptureRounds, CappedDomeStandsItsSectorWalls) {
  // The two domes differ only in maxSect. Both 8 and 7 cover all 8 sectors, but 8 builds no walls
  // and 7 adds them.
  const auto open = GetHemisphereAsMesh(false, 2, 8, 6, 0, 3, 0, 1, 0, Red, Blue, V, U, R, kNone,
                                        true, 0, 8, false, true);
  const auto walled = GetHemisphereAsMesh(false, 2, 8, 6, 0, 3, 0, 1, 0, Red, Blue, V, U, R, kNone,
                                          true, 0, 7, false, true);
  // Four stacks of 8 sectors make 64 triangles, less 8 because the row at the pole has one
  // triangle per sector and not two, plus 8 for the cap.
  EXPECT_EQ(open->vertexCount, 3 * (4 * 8 * 2 - 8 + 8));  // surface and high cap, no walls
  // Two walls of four stacks with two triangles each add 16 triangles, or 48 vertices.
  EXPECT_EQ(walled->vertexCount, open->vertexCount + 3 * 4 * 4);
}

TEST(CaptureRounds, RingLogsAndGivesEveryTriangleItsOwnNormal) {
  std::vector<std::string> lines;
  // Each line is copied into a string, because a string_view does not own the text it shows.
  log::SetLogSink([&](std::string_view s) { lines.emplace_back(s); });
  // Built before the export flags change, so it has its back faces and logs the first of the two
  // lines.
  const auto m = GetRingAsMesh(false, 1, 2, 8, 0, 8, V, U, R, kNone, false, 1);
  {
    // Only the front triangles, each with its own upward normal (none left at zero).
    testing_util::StlExport stl(true, false);
    const auto front = GetRingAsMesh(false, 1, 2, 8, 0, 8, V, U, R, kNone, false, 1);
    // Two front triangles for each of 8 segments; the 16 back triangles are left out.
    ASSERT_EQ(front->vertexCount, 8 * 2 * 3);
    for (int i = 0; i < front->vertexCount; ++i)
      EXPECT_NEAR(NormalAt(*front, i).Z, 1.0f, 1e-6f) << i;
  }
  log::SetLogSink(nullptr);
  // One line for each capture ring. The window's ring below is built after the sink is removed and
  // can't add to the list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ring needs back? true"), std::string::npos);
  EXPECT_NE(lines[1].find("ring needs back? false"), std::string::npos);
  ASSERT_EQ(m->vertexCount, 8 * 4 * 3);
  const auto live = video::GetRingAsMesh(false, 1, 2, 8, 0, 8, L(V), L(U), L(R), kNone, false, 1);
  // Float 11 is the z of vertex 3, the first corner of the second triangle, which is a back face.
  EXPECT_EQ(live->Normals()[3 * 3 + 2], 0.0f);
  // Front and back triangles alternate, so even ones point up and odd ones down. All 32 come from
  // 8 segments of two front and two back triangles.
  for (int t = 0; t < 32; ++t)
    EXPECT_NEAR(NormalAt(*m, 3 * t).Z, t % 2 == 0 ? 1.0f : -1.0f, 1e-6f) << t;
}

TEST(CaptureRounds, CountsPastTheBoundsBuildWhatTheBoundBuilds) {
  log::SetLogSink([](std::string_view) {});
  // Ring steps and cut-off are both far past the bound, while tube bands 0 to 2 keep the result at
  // three bands of two triangles per step.
  EXPECT_EQ(GetTorusAsMesh(false, 1, 2, int64_t{1} << 40, 3, int64_t{1} << 40, 0, 2, 1, false, V, U,
                           R, kNone, false, Red, Blue)
                ->vertexCount,
            3 * 2 * kMaxRoundSegments * 3);
  // Each ring segment has two front and two back triangles, which is 12 vertices.
  EXPECT_EQ(
      GetRingAsMesh(false, 1, 2, int64_t{1} << 40, 0, int64_t{1} << 40, V, U, R, kNone, false, 1)
          ->vertexCount,
      12 * kMaxRoundSegments);
  log::SetLogSink(nullptr);
  const auto cone = [](float sides, float actual) {
    return GetConeAsMesh(nullptr, false, 1, 1, sides, actual, 1, 1, 1, true, V, U, R, kNone, false,
                         Red, Blue, {})
        ->vertexCount;
  };
  EXPECT_EQ(cone(kMaxRoundSides, kMaxRoundSides), cone(1e9f, 1e9f));
  // Many turns are cut to two.
  EXPECT_EQ(cone(8, 1e9f), cone(8, 2 * kMaxRoundSides));
  // The limit on actual holds even with only 8 sides. Each segment has two side triangles and one
  // in each cap, and the exact count leaves no room for walls.
  EXPECT_EQ(cone(8, 2 * kMaxRoundSides), 3 * 4 * static_cast<int>(2 * kMaxRoundSides));
  const auto hemi = GetHemisphereAsMesh(false, 1, int64_t{1} << 40, 2, 0, 2, 0, 1, 0, Red, Blue, V,
                                        U, R, kNone, true, 0, int64_t{1} << 40, false, true);
  // With two stacks, each row touches a pole and has one triangle per sector, so the sphere has
  // two triangles per sector and neither cap nor walls.
  EXPECT_EQ(hemi->vertexCount, 3 * 2 * kMaxRoundSegments);
}

}  // namespace
}  // namespace gq::fauxglrender::round_test
