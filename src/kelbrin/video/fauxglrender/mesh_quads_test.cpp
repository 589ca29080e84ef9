/*
 * Checks the capture mesh's quad emitters in two ways. A table of cases builds the same quad in a
 * capture mesh and in the window's vantor::Mesh and compares the two through SameMesh. The other
 * tests pin positions, normals, colours and texture coordinates to written-out numbers, mostly for
 * back faces, where the two meshes can differ. Quad4vDouble and Quad4v4Double read the
 * process-wide STL flags, so each test that calls them first constructs a StlExport with both
 * arguments false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "vantor/mesh.h"

namespace gq::fauxglrender::quads_test {
namespace {

using testing_util::L;
using testing_util::SameMesh;

// D lies off the plane of A, B and C, so a normal taken from the wrong three corners shows up. N
// has no zero component, so a missed negation is visible in each of them.
constexpr Vec3f A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{1, 1.5f, 0.25f}, N{0.2f, -0.3f, 0.9f};
// Green alone has an alpha other than 1, which lets a lost or swapped alpha be noticed.
constexpr Color4 Red{1, 0, 0, 1}, Blue{0, 0, 1, 1}, Green{0, 1, 0, 0.5f}, Grey{0.5f, 0.5f, 0.5f, 1};

struct ParityCase {
  std::string name;
  std::function<void(Mesh&)> capture;
  std::function<void(vantor::Mesh&)> live;
  // The window's back faces take the front face's texture coordinates by position; the
  // capture's keep each corner's own, so only faces that are all front compare them.
  bool texcoords = true;
};

// The lambdas run after the loops have ended, so they must hold back and two by value.
std::vector<ParityCase> QuadCases() {
  std::vector<ParityCase> cases;
  for (bool back : {false, true})
    for (bool two : {false, true}) {
      // std::to_string turns a bool into 0 or 1, so the names end in 00, 01, 10 or 11.
      const std::string flags = std::to_string(back) + std::to_string(two);
      cases.push_back({"Quad4vCDull" + flags,
                       [=](Mesh& m) { m.Quad4vCDull(A, B, C, D, Red, Blue, back, two); },
                       [=](vantor::Mesh& m) {
                         m.Quad4vCDull(L(A), L(B), L(C), L(D), L(Red), L(Blue), back, two);
                       }});
      // For the wall builders back and two are passed as twosided and invert. Only 00 gives a lone
      // front face, hence the texture coordinate condition.
      cases.push_back({"Quad4v4Wall" + flags,
                       [=](Mesh& m) { m.Quad4v4Wall(A, B, C, D, N, 0.25f, 0.5f, 2, 3, back, two); },
                       [=](vantor::Mesh& m) {
                         m.Quad4v4Wall(L(A), L(B), L(C), L(D), L(N), 0.25f, 0.5f, 2, 3, back, two);
                       },
                       !back && !two});
      cases.push_back({"Quad4v4WallC" + flags,
                       [=](Mesh& m) {
                         m.Quad4v4WallC(A, B, C, D, N, 0, 0, 1, 1, back, two, Red, Blue, Green,
                                        Grey);
                       },
                       [=](vantor::Mesh& m) {
                         m.Quad4v4WallC(L(A), L(B), L(C), L(D), L(N), 0, 0, 1, 1, back, two, L(Red),
                                        L(Blue), L(Green), L(Grey));
                       },
                       !back && !two});
    }
  // Collinear corners a, c, d: not-a-number normals on both sides.
  const Vec3f line{2, 0, 0};
  // The arguments are reordered: a (0, 0, 0), c (1, 0, 0) and d (2, 0, 0) share the x axis and b
  // is off it. A NaN never equals itself, so a plain == over these lists would fail even when both
  // meshes agree.
  cases.push_back({"Quad4vCDullCollinear",
                   [=](Mesh& m) { m.Quad4vCDull(A, C, B, line, Red, Blue, true, true); },
                   [=](vantor::Mesh& m) {
                     m.Quad4vCDull(L(A), L(C), L(B), L(line), L(Red), L(Blue), true, true);
                   }});
  cases.push_back({"CQuadUnit",
                   [](Mesh& m) {
                     m.CQuad({0, 0, 0}, 2, 2, {1, 0, 0}, {0, 1, 0}, Red, Blue);
                   },
                   [](vantor::Mesh& m) {
                     m.CQuad({0, 0, 0}, 2, 2, {1, 0, 0}, {0, 1, 0}, L(Red), L(Blue));
                   }});
  // The axes have unit length but are not perpendicular (their dot product is 0.48), so the result
  // is a slanted parallelogram away from the origin.
  cases.push_back(
      {"CQuadSkewed",
       [](Mesh& m) {
         m.CQuad({0.1f, 3, -7}, 0.3f, 1.7f, {0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}, Red, Green);
       },
       [](vantor::Mesh& m) {
         m.CQuad({0.1f, 3, -7}, 0.3f, 1.7f, {0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}, L(Red), L(Green));
       }});
  // With twosided both back faces carry -n.
  cases.push_back(
      {"Quad4vDoubleTwoSided", [](Mesh& m) { m.Quad4vDouble(A, B, C, D, N, 0.5f, 2, true); },
       [](vantor::Mesh& m) { m.Quad4vDouble(L(A), L(B), L(C), L(D), L(N), 0.5f, 2, true); }});
  // With twosided and no invert the window's builder follows the wall rule: front n, back -n.
  cases.push_back({"Quad4v4DoubleTwoSided",
                   [](Mesh& m) { m.Quad4v4Double(A, B, C, D, N, 0.1f, 0.2f, 0.7f, 0.9f, true); },
                   [](vantor::Mesh& m) {
                     m.Quad4v4Double(L(A), L(B), L(C), L(D), L(N), 0.1f, 0.2f, 0.7f, 0.9f, true,
                                     false);
                   },
                   false});
  return cases;
}

TEST(CaptureQuads, MatchTheWindowBuildersOutsideAnExport) {
  testing_util::StlExport off(false, false);
  for (const auto& c : QuadCases()) {
    SCOPED_TRACE(c.name);
    // Builders append, so each case needs two fresh meshes.
    Mesh got(TRIANGLES);
    vantor::Mesh want(TRIANGLES);
    c.capture(got);
    c.live(want);
    EXPECT_TRUE(SameMesh(got, want, c.texcoords));
    // Two empty meshes would also compare as equal; this rules that out.
    EXPECT_GT(got.vertexCount, 0);
  }
}

TEST(CaptureQuads, CQuadGivesTheUnitSquareFrontAndBack) {
  Mesh m(TRIANGLES);
  m.CQuad({0, 0, 0}, 2, 2, {1, 0, 0}, {0, 1, 0}, Red, Blue);
  // Six vertices a c d, d b a, then six d c a, a b d, with a (-1, 1), b (-1, -1), c (1, 1), d (1,
  // -1).
  const std::vector<float> pos = {-1, 1,  0, 1, 1, 0, 1,  -1, 0, 1,  -1, 0, -1, -1, 0, -1, 1,  0,
                                  1,  -1, 0, 1, 1, 0, -1, 1,  0, -1, 1,  0, -1, -1, 0, 1,  -1, 0};
  EXPECT_EQ(m.vertices, pos);
  // Twelve vertices give 36 normal floats and 48 colour floats; the loop below indexes up to those
  // sizes.
  ASSERT_EQ(m.normals.size(), 36u);
  ASSERT_EQ(m.colors.size(), 48u);
  for (int i = 0; i < 12; ++i) {
    const Vec3f n{m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]};
    EXPECT_EQ(n, (i < 6 ? Vec3f{0, 0, -1} : Vec3f{0, 0, 0})) << i;
    const Color4 c{m.colors[4 * i], m.colors[4 * i + 1], m.colors[4 * i + 2], m.colors[4 * i + 3]};
    EXPECT_EQ(c, i < 6 ? Red : Blue) << i;
  }
  EXPECT_FALSE(m.hasTexCoords);
}

// Without twosided the back face of Quad4vDouble keeps n (the window's carries zero), and
// Quad4v4Double always has its back face (the window's has none without twosided or invert).
TEST(CaptureQuads, OneSidedBackFacesKeepTheFrontNormal) {
  testing_util::StlExport off(false, false);
  Mesh dbl(TRIANGLES);
  dbl.Quad4vDouble(A, B, C, D, N, 1, 1, false);
  Mesh four(TRIANGLES);
  four.Quad4v4Double(A, B, C, D, N, 0, 0, 1, 1, false);
  for (const Mesh* m : {&dbl, &four}) {
    ASSERT_EQ(m->vertexCount, 12);
    ASSERT_EQ(m->normals.size(), 36u);
    for (size_t i = 0; i < 36; i += 3)
      EXPECT_EQ((Vec3f{m->normals[i], m->normals[i + 1], m->normals[i + 2]}), N) << i;
  }
  // The back face keeps each corner's position and texture coordinate.
  Mesh front(TRIANGLES);
  // Quad4v4 emits the front face alone, so it serves as the reference for the first 18 position
  // floats of four.
  front.Quad4v4(A, B, C, D, N, 0, 0, 1, 1);
  const std::vector<float> backPos = {0, 0,    0,     0, 1, 0, 1, 1.5f, 0.25f,
                                      1, 1.5f, 0.25f, 1, 0, 0, 0, 0,    0};
  EXPECT_EQ(std::vector<float>(four.vertices.begin(), four.vertices.begin() + 18), front.vertices);
  EXPECT_EQ(std::vector<float>(four.vertices.begin() + 18, four.vertices.end()), backPos);
  // In the order a c d, d b a, with a (0, 1), b (1, 1), c (0, 0) and d (1, 0).
  const std::vector<float> backTc = {0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_EQ(std::vector<float>(four.texcoords.begin() + 12, four.texcoords.end()), backTc);

  vantor::Mesh live(TRIANGLES);
  live.Quad4vDouble(L(A), L(B), L(C), L(D), L(N), 1, 1, false);
  // Float 20 is the z of vertex 6, the first vertex of the back face: 6 * 3 + 2.
  EXPECT_EQ(live.Normals()[20], 0.0f);
  EXPECT_NE(dbl.normals[20], 0.0f);
}

// On both faces a has (tcx, tdy), b (tdx, tdy), c (tcx, tcy) and d (tdx, tcy).
TEST(CaptureQuads, FourCornerFacesKeepEachCornersTextureCoordinate) {
  // Four different values, so any swapped pair changes the lists.
  constexpr float tcx = 0.25f, tcy = 0.5f, tdx = 2, tdy = 3;
  const std::vector<float> front = {tdx, tcy, tcx, tcy, tcx, tdy, tcx, tdy, tdx, tdy, tdx, tcy};
  const std::vector<float> back = {tcx, tdy, tcx, tcy, tdx, tcy, tdx, tcy, tdx, tdy, tcx, tdy};
  // The front face comes first even with invert, which alters normals but not the order of the
  // faces.
  std::vector<float> both = front;
  both.insert(both.end(), back.begin(), back.end());
  const std::vector<std::pair<std::function<void(Mesh&)>, std::vector<float>>> cases = {
      {[&](Mesh& m) { m.Quad4v4Wall(A, B, C, D, N, tcx, tcy, tdx, tdy, false, true); }, back},
      {[&](Mesh& m) { m.Quad4v4Wall(A, B, C, D, N, tcx, tcy, tdx, tdy, true, true); }, both},
      {[&](Mesh& m) {
         m.Quad4v4WallC(A, B, C, D, N, tcx, tcy, tdx, tdy, true, false, Red, Blue, Green, Grey);
       },
       both},
      {[&](Mesh& m) { m.Quad4v4Double(A, B, C, D, N, tcx, tcy, tdx, tdy, false); }, both},
  };
  testing_util::StlExport off(false, false);
  for (const auto& [build, want] : cases) {
    Mesh m(TRIANGLES);
    build(m);
    EXPECT_EQ(m.texcoords, want);
  }
  // Corner a's colour sits at positions 3 and 4 of the front face and 1 and 6 of the back face.
  Mesh m(TRIANGLES);
  m.Quad4v4WallC(A, B, C, D, N, tcx, tcy, tdx, tdy, true, false, Red, Blue, Green, Grey);
  // Counted from zero, a is vertex 2 and 3 in front and 6 and 11 behind. A red of 1 singles it
  // out: Blue and Green have 0 there and Grey 0.5.
  for (int i : {2, 3, 6, 11}) EXPECT_EQ(m.colors[4 * i + 0], 1.0f) << i;
  for (int i : {2, 3, 6, 11}) EXPECT_EQ(m.colors[4 * i + 2], 0.0f) << i;
}

TEST(CaptureQuads, WallsNegateTheNormalByFlags) {
  struct Case {
    bool twosided, invert;
    std::vector<Vec3f> normals;  // one per face
  };
  const Vec3f n{0, 0, 1}, neg{0, 0, -1};
  const std::vector<Case> cases = {
      {false, false, {n}}, {false, true, {neg}}, {true, false, {n, neg}}, {true, true, {neg, n}}};
  for (const auto& c : cases) {
    Mesh m(TRIANGLES);
    m.Quad4v4Wall(A, B, C, {1, 1, 0}, n, 0, 0, 1, 1, c.twosided, c.invert);
    // Stops the test before i / 6 could index past the expected normals.
    ASSERT_EQ(m.vertexCount, static_cast<int>(6 * c.normals.size()));
    for (int i = 0; i < m.vertexCount; ++i)
      EXPECT_EQ((Vec3f{m.normals[3 * i], m.normals[3 * i + 1], m.normals[3 * i + 2]}),
                c.normals[i / 6]);
    // The inverted single face is the back winding a c d d b a.
    if (c.invert && !c.twosided) {
      // Float 6 is the x of the third vertex. The back winding puts d there with x 1; the front
      // winding would put a there with x 0.
      EXPECT_EQ(m.vertices[6], 1);
    }
  }
  // The back face negates a zero normal. Since -0 equals 0 under ==, only the sign bit can tell
  // whether a negative zero slipped in.
  Mesh zero(TRIANGLES);
  zero.Quad4v4Wall(A, B, C, D, {0, 0, 0}, 0, 0, 1, 1, true, false);
  for (float f : zero.normals) EXPECT_FALSE(std::signbit(f));
}

}  // namespace
}  // namespace gq::fauxglrender::quads_test
