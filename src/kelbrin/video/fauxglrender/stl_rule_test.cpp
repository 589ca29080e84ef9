// Vertex counts of every builder that follows the STL back-face rule: outside an export, in an
// export without backing, and in one with backing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/cube.h"
#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/fauxglrender/parity_test_util.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "kelbrin/video/fauxglrender/primitives.h"

namespace gq::fauxglrender::stl_rule_test {
namespace {

// One builder call with its expected vertex count in each state of the export settings. The counts
// are vertices, not triangles, so a single triangle is 3 and with its back face 6.
struct RuleCase {
  std::string name;
  std::function<int()> build;  // vertices built
  int outside, noBacking, backing;
};

// The table is made outside any export. It therefore holds functions rather than finished meshes,
// and the test runs them once the settings are in place.
std::vector<RuleCase> RuleCases() {
  // The builders run after this returns: what they use is static, never a captured local.
  static constexpr Vec3f A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{1, 1, 0}, N{0, 0, 1};
  // Wraps a function that draws into a mesh it is given. Each call starts from a new mesh, so the
  // count never includes vertices of an earlier run; f is copied into the result because the
  // parameter is gone by then.
  auto mesh = [](auto f) {
    return [f] {
      Mesh m(TRIANGLES);
      f(m);
      return m.vertexCount;
    };
  };
  // The counterpart for builders that return a mesh of their own.
  auto built = [](auto f) { return [f] { return f()->vertexCount; }; };
  static constexpr Vec3f V{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0};
  static constexpr Color4 W{1, 1, 1, 1};
  return {
      {"ArcRel", built([&] { return GetArcAsLinesRel(TRIANGLES, 5, 90, 0, V, U, R, false); }), 60,
       30, 60},
      {"CircleRel",
       built([&] { return GetCircleAsLinesRel(TRIANGLES, 5, 5, V, U, R, true, true, W, W); }), 60,
       30, 60},
      {"CircleRelFan",
       built([&] { return GetCircleAsLinesRel(TRIANGLE_FAN, 5, 5, V, U, R, true, true, W, W); }),
       30, 30, 30},
      {"PolyRel",
       built([&] { return GetPolyAsLinesRel(TRIANGLES, 5, 5, 1, V, U, R, false, W, W); }), 30, 15,
       30},
      // An open pipe arc: 5 ring steps of 8 bands, two triangles each, and their inner faces.
      {"TorusPipeArc", built([&] {
         // 5 steps by 8 bands by 2 triangles is 80 triangles or 240 vertices; the inner faces
         // double that to 480.
         return GetTorusAsMesh(false, 0.5, 2, 12, 8, 5, 0, 7, 1, true, V, U, R, types::VectorType{},
                               false, W, W);
       }),
       480, 240, 480},
      // An open cone of 8 sides: inner sides and a back copy of every triangle.
      {"ConeOpen", built([&] {
         // Two things go without backing, the inner sides and the back copies, so the count falls
         // to a quarter: from 192 to 48.
         return GetConeAsMesh(nullptr, false, 1, 1, 8, 8, 1, 1, 1, false, V, U, R,
                              types::VectorType{}, false, W, W, {});
       }),
       8 * 4 * 6, 8 * 2 * 3, 8 * 4 * 6},
      {"ConeCapped", built([&] {
         // The same cone with caps keeps 96 vertices in every state, so the rule must not touch a
         // closed shape.
         return GetConeAsMesh(nullptr, false, 1, 1, 8, 8, 1, 1, 1, true, V, U, R,
                              types::VectorType{}, false, W, W, {});
       }),
       8 * 4 * 3, 8 * 4 * 3, 8 * 4 * 3},
      // The top half of a 4 by 4 sphere, uncapped: 4 + 4 surface triangles and inner copies.
      {"HemisphereOpen", built([&] {
         // 12 triangles make 36 vertices, and their inner copies bring 72.
         return GetHemisphereAsMesh(false, 1, 4, 4, 0, 1, 0, 1, 0, W, W, V, U, R,
                                    types::VectorType{}, false, 0, 3, false, true);
       }),
       3 * 2 * 12, 3 * 12, 3 * 2 * 12},
      {"Ring", built([&] {
         // Each of the 8 slices is a quad of 6 vertices, doubled to 12 when its back is made.
         return GetRingAsMesh(false, 1, 2, 8, 0, 8, V, U, R, types::VectorType{}, false, 1);
       }),
       8 * 12, 8 * 6, 8 * 12},
      {"PyramidTwoSided", built([&] {
         return GetPyramidAsTrianglesVC(true, A, B, D, C, {0, 0, 1}, W, W, W, W, W);
       }),
       36, 18, 36},
      {"CubeTwoSided", built([&] {
         // The four corners at z = 1 come first, then the four at z = 0 in the same order around.
         // Six faces of two triangles give 36 vertices on one side.
         const std::array<Vec3f, 8> box = {{{0, 0, 1},
                                            {1, 0, 1},
                                            {1, 1, 1},
                                            {0, 1, 1},
                                            {0, 0, 0},
                                            {1, 0, 0},
                                            {1, 1, 0},
                                            {0, 1, 0}}};
         std::array<Color4, 8> white;
         return GetCubeAsQuadsVC(true, box, {1, 1}, {1, 1}, {1, 1}, false, white);
       }),
       72, 36, 72},
      {"PolyhedronTwoSided", built([&] {
         // Four faces of 3 vertices are 12, or 24 with their backs.
         return GetPolyhedronAsMesh(true, 1, 1, tetrahedronVertices, V, U, R, types::VectorType{},
                                    false);
       }),
       24, 12, 24},
      {"Quad4vDouble", mesh([&](Mesh& m) { m.Quad4vDouble(A, B, C, D, N, 1, 1, false); }), 12, 6,
       12},
      {"Quad4v4Double", mesh([&](Mesh& m) { m.Quad4v4Double(A, B, C, D, N, 0, 0, 1, 1, true); }),
       12, 6, 12},
      {"Triangle", mesh([&](Mesh& m) {
         Triangle(m, A, B, C, {1, 1, 1, 1}, true, false);
       }),
       6, 3, 6},
      {"TriangleC", mesh([&](Mesh& m) { TriangleC(m, A, B, C, {}, {}, {}, true, true); }), 6, 3, 6},
  };
}

// Each case is built four times, once per combination of the two settings. Each StlExport lives in
// a block of its own, so one combination ends before the next begins.
TEST(CaptureStlRule, BuildersDropBackFacesOnlyInAnExportWithoutBacking) {
  for (const auto& c : RuleCases()) {
    SCOPED_TRACE(c.name);
    {
      testing_util::StlExport s(false, false);
      EXPECT_EQ(c.build(), c.outside);
    }
    {
      // Backing alone changes nothing: outside an export the count must equal the one above.
      testing_util::StlExport s(false, true);
      EXPECT_EQ(c.build(), c.outside);
    }
    {
      testing_util::StlExport s(true, false);
      EXPECT_EQ(c.build(), c.noBacking);
    }
    {
      testing_util::StlExport s(true, true);
      EXPECT_EQ(c.build(), c.backing);
    }
  }
}

}  // namespace
}  // namespace gq::fauxglrender::stl_rule_test
