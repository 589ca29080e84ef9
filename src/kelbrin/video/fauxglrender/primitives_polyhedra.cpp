// Regular and stretched polyhedra built from triangle lists.
#include <array>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/primitives.h"

namespace gq::fauxglrender {
namespace {

Vec3f Times(Vec3f p, float s) { return {p.X * s, p.Y * s, p.Z * s}; }

void WhiteTriangle(Mesh& m, Vec3f p, Vec3f q, Vec3f s) {
  const Vec3f n = normal(p, q, s);
  for (const Vec3f& x : {p, q, s}) {
    m.Vertex3f(x.X, x.Y, x.Z);
    m.Color4f(1, 1, 1, 1);
    m.Normal3f(n.X, n.Y, n.Z);
  }
}

}  // namespace

PolyPoints polygon(PolyPoints& polyPoints, float size, bool reverse) {
  PolyPoints out;
  if (polyPoints.empty()) return out;
  if (size == 0) size = 1;
  Vec3f sum{0, 0, 0};
  for (Vec3f& p : polyPoints) {
    p = Times(p, size);
    sum = {sum.X + p.X, sum.Y + p.Y, sum.Z + p.Z};
  }
  const Vec3f p0 = Times(sum, 1.0f / static_cast<float>(polyPoints.size()));
  for (size_t i = 0; i < polyPoints.size(); ++i) {
    const Vec3f p1 = polyPoints[i], p2 = polyPoints[(i + 1) % polyPoints.size()];
    if (reverse) {
      out.insert(out.end(), {p0, p2, p1});
    } else {
      out.insert(out.end(), {p1, p2, p0});
    }
  }
  return out;
}

PolyPoints tetrahedronVertices(float size, float skew) {
  const Vec3f T0{0, skew * (0.78868f * size), 0}, T1{0, 0, -0.57735f * size},
      T2{-0.5f * size, 0, 0.28868f * size}, T3{0.5f * size, 0, 0.28868f * size};
  return {T1, T2, T3, T0, T3, T2, T0, T1, T3, T0, T2, T1};
}

PolyPoints octahedronVertices(float size, float skew) {
  const float s = size + size;
  const float a = 0.35355338f * s, h = 0.5f * s;
  const Vec3f lt{-a, 0, 0}, rt{a, 0, 0}, tp{0, -h * skew, 0}, bt{0, skew * h, 0}, bk{0, 0, -a},
      ft{0, 0, a};
  return {bt, ft, lt, bt, rt, ft, ft, tp, lt, rt, tp, ft,
          bk, bt, lt, bt, bk, rt, lt, tp, bk, bk, tp, rt};
}

PolyPoints dodecahedronVertices(float size, float skew) {
  constexpr float b = 0.38196602f, c = 0.618034f;
  struct Pentagon {
    bool reverse;
    std::array<Vec3f, 5> p;
  };
  static const Pentagon pentagons[12] = {
      {false, {{{b, 0, 1}, {-b, 0, 1}, {-c, c, c}, {0, 1, b}, {c, c, c}}}},
      {false, {{{-b, 0, 1}, {b, 0, 1}, {c, -c, c}, {0, -1, b}, {-c, -c, c}}}},
      {false, {{{b, 0, -1}, {-b, 0, -1}, {-c, -c, -c}, {0, -1, -b}, {c, -c, -c}}}},
      {false, {{{-b, 0, -1}, {b, 0, -1}, {c, c, -c}, {0, 1, -b}, {-c, c, -c}}}},
      {true, {{{0, 1, -b}, {0, 1, b}, {c, c, c}, {1, b, 0}, {c, c, -c}}}},
      {true, {{{0, 1, b}, {0, 1, -b}, {-c, c, -c}, {-1, b, 0}, {-c, c, c}}}},
      {true, {{{0, -1, -b}, {0, -1, b}, {-c, -c, c}, {-1, -b, 0}, {-c, -c, -c}}}},
      {true, {{{0, -1, b}, {0, -1, -b}, {c, -c, -c}, {1, -b, 0}, {c, -c, c}}}},
      {false, {{{1, b, 0}, {1, -b, 0}, {c, -c, c}, {b, 0, 1}, {c, c, c}}}},
      {false, {{{1, -b, 0}, {1, b, 0}, {c, c, -c}, {b, 0, -1}, {c, -c, -c}}}},
      {false, {{{-1, b, 0}, {-1, -b, 0}, {-c, -c, -c}, {-b, 0, -1}, {-c, c, -c}}}},
      {false, {{{-1, -b, 0}, {-1, b, 0}, {-c, c, c}, {-b, 0, 1}, {-c, -c, c}}}},
  };
  PolyPoints out;
  out.reserve(180);
  for (const Pentagon& f : pentagons) {
    PolyPoints corners(f.p.begin(), f.p.end());
    const PolyPoints fan = polygon(corners, size, f.reverse);
    out.insert(out.end(), fan.begin(), fan.end());
  }
  if (skew != 1)
    for (Vec3f& p : out) p.Y *= skew;
  return out;
}

std::shared_ptr<Mesh> GetPolyhedronAsMesh(bool twosided, float length, float skew,
                                          VertexGenerator vf, Vec3f v, Vec3f u, Vec3f r,
                                          types::VectorType, bool invert) {
  auto m = NewMesh(TRIANGLES);
  if (!vf) return m;
  // Both faces of every facet would leave an exported solid with no inside.
  if (STLOmitsBacks()) twosided = false;
  const PolyPoints pts = vf(length, skew);
  const auto M = GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
  for (size_t k = 0; 3 * k + 2 < pts.size(); ++k) {
    const Vec3f a = TransformPoint(M, pts[3 * k]), b = TransformPoint(M, pts[3 * k + 1]),
                c = TransformPoint(M, pts[3 * k + 2]);
    if (twosided || !invert) WhiteTriangle(*m, c, b, a);
    if (twosided || invert) WhiteTriangle(*m, a, b, c);
  }
  return m;
}

}  // namespace gq::fauxglrender
