/*
 * Compares the exact vertex streams that the Mesh emitters produce with hand-written tables. A
 * case emits one primitive into a fresh mesh, Read regroups the flat float arrays into vectors,
 * and each stream is compared in order, because both winding and position matter to users of the
 * mesh. The expected lists are put together from the two corner orders and the texture tables
 * below.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::vantor {
namespace {

// A unit square in the z = 0 plane with A and D on the diagonal. normal(A, C, D) is (0, 0, 1),
// equal to N, which is why a computed back normal can be compared with MinusN.
const Vec3f A{0, 0, 0}, B{0, 1, 0}, C{1, 0, 0}, D{1, 1, 0}, N{0, 0, 1}, MinusN{0, 0, -1},
    Zero{0, 0, 0};
const Color4 CA{1, 0, 0, 1}, CB{0, 1, 0, 1}, CC{0, 0, 1, 1}, CD{1, 1, 0, 1}, W{1, 1, 1, 1};
// Four different values, so a swapped coordinate shows; all are exact in binary, so == is
// reliable.
constexpr float tcx = 0.75f, tcy = 0.5f, tdx = 0.25f, tdy = 0.125f;

// A separate type, because the one used by the emitters is local to their source file.
struct TC {
  float U, V;
  bool operator==(const TC&) const = default;
};

// An empty n or t means that the mesh must report having no normals or no texture coordinates.
struct Emitted {
  std::vector<Vec3f> v, n;
  std::vector<TC> t;
  std::vector<Color4> c;
};

// Groups of 3, 3, 2 and 4 floats become one entry each. An incomplete group at the end is dropped
// by the loop bounds.
Emitted Read(const Mesh& m) {
  Emitted e;
  for (size_t i = 0; i + 2 < m.Vertices().size(); i += 3)
    e.v.push_back({m.Vertices()[i], m.Vertices()[i + 1], m.Vertices()[i + 2]});
  for (size_t i = 0; i + 2 < m.Normals().size(); i += 3)
    e.n.push_back({m.Normals()[i], m.Normals()[i + 1], m.Normals()[i + 2]});
  for (size_t i = 0; i + 1 < m.TexCoords().size(); i += 2)
    e.t.push_back({m.TexCoords()[i], m.TexCoords()[i + 1]});
  for (size_t i = 0; i + 3 < m.Colors().size(); i += 4)
    e.c.push_back({m.Colors()[i], m.Colors()[i + 1], m.Colors()[i + 2], m.Colors()[i + 3]});
  return e;
}

std::vector<Vec3f> Rep(Vec3f x, int n) { return std::vector<Vec3f>(n, x); }
std::vector<Color4> Rep(Color4 x, int n) { return std::vector<Color4>(n, x); }
// Takes the first list by value, so the shared constants passed in stay unchanged.
template <class T>
std::vector<T> Cat(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Vec3f> kAFirst = {A, C, D, D, B, A};
const std::vector<Vec3f> kDFirst = {D, C, A, A, B, D};
const std::vector<TC> kQ2 = {{0, tcy}, {tcx, tcy}, {tcx, 0}, {tcx, 0}, {0, 0}, {0, tcy}};
// The same corner-to-coordinate pairs as kQ2, rearranged for the d-first order.
const std::vector<TC> kQ2Back = {{tcx, 0}, {tcx, tcy}, {0, tcy}, {0, tcy}, {0, 0}, {tcx, 0}};
// Serves both corner orders unchanged, since the Quad4v4 family assigns coordinates by position:
// the first vertex gets (tdx, tcy) whether it is D or A.
const std::vector<TC> kQ4 = {{tdx, tcy}, {tcx, tcy}, {tcx, tdy},
                             {tcx, tdy}, {tdx, tdy}, {tdx, tcy}};

// emit is a plain function pointer, so the lambdas can capture nothing and use the constants at
// namespace scope.
struct Case {
  const char* name;
  uint32_t thing;
  void (*emit)(Mesh&);
  Emitted want;
};

// The scene pipeline recolours by these positions of Quad4vDouble's output: corners a and c.
TEST(Emitters, QuadDoubleCornerPositions) {
  Mesh m(gl::TRIANGLES);
  m.Quad4vDouble(A, B, C, D, N, tcx, tcy, false);
  const auto e = Read(m);
  // The two index sets together cover all twelve positions once.
  for (int i : {0, 1, 5, 7, 8, 9}) EXPECT_TRUE(e.v[i] == A || e.v[i] == C) << i;
  for (int i : {2, 3, 4, 6, 10, 11}) EXPECT_TRUE(e.v[i] == B || e.v[i] == D) << i;
}

TEST(Emitters, ExactSequences) {
  const std::vector<Case> cases = {
      {"LinePair3v",
       gl::LINES,
       [](Mesh& m) { m.LinePair3v(A, B, C); },
       {{A, B, B, C}, {}, {}, Rep(W, 4)}},
      {"Line2v", gl::LINES, [](Mesh& m) { m.Line2v(A, B); }, {{A, B}, {}, {}, Rep(W, 2)}},
      {"Triangle3v",
       gl::TRIANGLES,
       [](Mesh& m) { m.Triangle3v(A, B, C, N); },
       {{A, B, C}, Rep(N, 3), {}, Rep(W, 3)}},
      {"Quad4v",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v(A, B, C, D, N, tcx, tcy); },
       {kAFirst, Rep(N, 6), kQ2, Rep(W, 6)}},
      {"Quad4vDouble one-sided",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4vDouble(A, B, C, D, N, tcx, tcy, false); },
       {Cat(kAFirst, kDFirst), Cat(Rep(N, 6), Rep(Zero, 6)), Cat(kQ2, kQ2Back), Rep(W, 12)}},
      {"Quad4vDouble two-sided",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4vDouble(A, B, C, D, N, tcx, tcy, true); },
       {Cat(kAFirst, kDFirst), Cat(Rep(N, 6), Rep(MinusN, 6)), Cat(kQ2, kQ2Back), Rep(W, 12)}},
      {"Quad4vCDull front only",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4vCDull(A, B, C, D, CA, CB, false, true); },
       {kAFirst, Rep(normal(A, C, D), 6), {}, Rep(CA, 6)}},
      {"Quad4vCDull two-sided back",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4vCDull(A, B, C, D, CA, CB, true, true); },
       {Cat(kAFirst, kDFirst),
        Cat(Rep(normal(A, C, D), 6), Rep(MinusN, 6)),
        {},
        Cat(Rep(CA, 6), Rep(CB, 6))}},
      {"Quad4v4",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v4(A, B, C, D, N, tcx, tcy, tdx, tdy); },
       {kDFirst, Rep(N, 6), kQ4, Rep(W, 6)}},
      {"Quad4v4Double neither",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v4Double(A, B, C, D, N, tcx, tcy, tdx, tdy, false, false); },
       {kDFirst, Rep(N, 6), kQ4, Rep(W, 6)}},
      {"Quad4v4Double twosided",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v4Double(A, B, C, D, N, tcx, tcy, tdx, tdy, true, false); },
       {Cat(kDFirst, kAFirst), Cat(Rep(N, 6), Rep(MinusN, 6)), Cat(kQ4, kQ4), Rep(W, 12)}},
      {"Quad4v4Wall invert",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v4Wall(A, B, C, D, N, tcx, tcy, tdx, tdy, false, true); },
       {kAFirst, Rep(MinusN, 6), kQ4, Rep(W, 6)}},
      {"Quad4v4Wall both",
       gl::TRIANGLES,
       [](Mesh& m) { m.Quad4v4Wall(A, B, C, D, N, tcx, tcy, tdx, tdy, true, true); },
       {Cat(kDFirst, kAFirst), Cat(Rep(MinusN, 6), Rep(N, 6)), Cat(kQ4, kQ4), Rep(W, 12)}},
      {"Quad4v4WallC invert",
       gl::TRIANGLES,
       [](Mesh& m) {
         // Invert alone leaves one a-first face, so the colours follow A, C, D, D, B, A.
         m.Quad4v4WallC(A, B, C, D, N, tcx, tcy, tdx, tdy, false, true, CA, CB, CC, CD);
       },
       {kAFirst, Rep(MinusN, 6), kQ4, {CA, CC, CD, CD, CB, CA}}},
      {"Quad4v4WallC both",
       gl::TRIANGLES,
       [](Mesh& m) {
         // Two faces of six vertices: the normals start negated and end as given, while each
         // corner keeps its colour on both.
         m.Quad4v4WallC(A, B, C, D, N, tcx, tcy, tdx, tdy, true, true, CA, CB, CC, CD);
       },
       {Cat(kDFirst, kAFirst),
        Cat(Rep(MinusN, 6), Rep(N, 6)),
        Cat(kQ4, kQ4),
        {CD, CC, CA, CA, CB, CD, CA, CC, CD, CD, CB, CA}}},
  };
  for (const auto& k : cases) {
    Mesh m(k.thing);
    k.emit(m);
    const auto e = Read(m);
    EXPECT_TRUE(e.v == k.want.v) << k.name;
    EXPECT_TRUE(e.n == k.want.n) << k.name;
    EXPECT_TRUE(e.t == k.want.t) << k.name;
    EXPECT_TRUE(e.c == k.want.c) << k.name;
    EXPECT_EQ(m.VertexCount(), static_cast<int>(k.want.v.size())) << k.name;
    // The flags must follow from what was emitted: the line emitters, for instance, never give a
    // normal.
    EXPECT_EQ(m.HasNormals(), !k.want.n.empty()) << k.name;
    EXPECT_EQ(m.HasTexCoords(), !k.want.t.empty()) << k.name;
    EXPECT_EQ(m.Type(), k.thing) << k.name;
    // Nothing but emitting has been done to the mesh, so both accessors must agree.
    EXPECT_EQ(m.VerticesT(), m.Vertices()) << k.name;
  }
}

TEST(Emitters, CQuadCornersAndFaces) {
  Mesh m(gl::TRIANGLES);
  m.CQuad({0, 0, 0}, 2, 2, {1, 0, 0}, {0, 1, 0}, CA, CB);
  // Half of each size 2 along the axes, so every corner coordinate is 1 or -1.
  const Vec3f a{-1, 1, 0}, b{-1, -1, 0}, c{1, 1, 0}, d{1, -1, 0};
  const auto e = Read(m);
  EXPECT_TRUE(e.v == std::vector<Vec3f>({a, c, d, d, b, a, d, c, a, a, b, d}));
  // The front winding a, c, d runs clockwise seen from +z, so its normal points to -z. CQuad asks
  // for a back that is not two-sided, hence the zero normals.
  EXPECT_TRUE(e.n == Cat(Rep(Vec3f{0, 0, -1}, 6), Rep(Zero, 6)));
  EXPECT_TRUE(e.c == Cat(Rep(CA, 6), Rep(CB, 6)));
  EXPECT_TRUE(e.t.empty());
}

TEST(Emitters, UnitNormal) {
  EXPECT_TRUE(normal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}) == (Vec3f{0, 0, 1}));
  // Three points on one line have a zero cross product; scaling it by 1 / 0 multiplies 0 by
  // infinity. isnan is needed because not-a-number never equals itself.
  const Vec3f flat = normal({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  EXPECT_TRUE(std::isnan(flat.X) && std::isnan(flat.Y) && std::isnan(flat.Z));
}

}  // namespace
}  // namespace gq::vantor
