#pragma once
// Placing shape points in a frame and taking face normals, in single precision with a fixed
// order of operations (a·b is (a.x b.x + a.y b.y) + a.z b.z).

#include <array>
#include <cmath>
#include <cstdint>

namespace gq::shapes {

template <class V>
float Dot(V a, V b) {
  return (a.X * b.X + a.Y * b.Y) + a.Z * b.Z;
}

// Column-major 4x4 with rows (R·r, R·v, R·u, 0), (V·r, V·v, V·u, 0), (U·r, U·v, U·u, 0),
// (0, 0, 0, 1). Nothing is normalised.
template <class V>
std::array<float, 16> WorldToLocal(V Vw, V Uw, V Rw, V v, V u, V r) {
  std::array<float, 16> m{};
  const V cols[3] = {r, v, u};
  for (size_t c = 0; c < 3; ++c) {
    m[c * 4 + 0] = Dot(Rw, cols[c]);
    m[c * 4 + 1] = Dot(Vw, cols[c]);
    m[c * 4 + 2] = Dot(Uw, cols[c]);
  }
  m[15] = 1;
  return m;
}

// M (p, 1), divided by the fourth component.
template <class V>
V TransformPoint(const std::array<float, 16>& M, V p) {
  float out[4];
  for (size_t row = 0; row < 4; ++row) {
    out[row] = M[row] * p.X + M[4 + row] * p.Y + M[8 + row] * p.Z + M[12 + row];
  }
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// M (p, 0), not renormalised.
template <class V>
V TransformDirection(const std::array<float, 16>& M, V p) {
  float out[3];
  for (size_t row = 0; row < 3; ++row) {
    out[row] = M[row] * p.X + M[4 + row] * p.Y + M[8 + row] * p.Z;
  }
  return {out[0], out[1], out[2]};
}

// The unit normal about which p1, p2, p3 run counter-clockwise; not-a-number components when
// the points are collinear or coincide.
template <class V>
V UnitNormal(V p1, V p2, V p3) {
  const V a{p2.X - p1.X, p2.Y - p1.Y, p2.Z - p1.Z};
  const V b{p3.X - p1.X, p3.Y - p1.Y, p3.Z - p1.Z};
  const V c{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  const float length = static_cast<float>(std::sqrt(static_cast<double>(Dot(c, c))));
  const float k = 1.0f / length;
  return {c.X * k, c.Y * k, c.Z * k};
}

// p scaled to unit length: the sum of squares in single floats, the root in doubles.
template <class V>
V Unit(V p) {
  const float length = static_cast<float>(std::sqrt(static_cast<double>(Dot(p, p))));
  return {p.X / length, p.Y / length, p.Z / length};
}

}  // namespace gq::shapes
