#include "kelbrin/video/fauxglrender/frames.h"

#include <cmath>

namespace gq::fauxglrender {
namespace {

float Dot(Vec3f a, Vec3f b) { return (a.X * b.X + a.Y * b.Y) + a.Z * b.Z; }

}  // namespace

std::array<float, 16> GetWorldToLocalMatrix(Vec3f V, Vec3f U, Vec3f R, Vec3f v, Vec3f u, Vec3f r,
                                            Vec3f) {
  std::array<float, 16> m{};
  const Vec3f cols[3] = {r, v, u};
  for (size_t c = 0; c < 3; ++c) {
    m[c * 4 + 0] = Dot(R, cols[c]);
    m[c * 4 + 1] = Dot(V, cols[c]);
    m[c * 4 + 2] = Dot(U, cols[c]);
  }
  m[15] = 1;
  return m;
}

Vec3f TransformPoint(const std::array<float, 16>& M, Vec3f p) {
  float out[4];
  for (size_t row = 0; row < 4; ++row) {
    out[row] = M[row] * p.X + M[4 + row] * p.Y + M[8 + row] * p.Z + M[12 + row];
  }
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

Vec3f TransformDirection(const std::array<float, 16>& M, Vec3f p) {
  float out[3];
  for (size_t row = 0; row < 3; ++row)
    out[row] = M[row] * p.X + M[4 + row] * p.Y + M[8 + row] * p.Z;
  return {out[0], out[1], out[2]};
}

Vec3f normal(Vec3f p1, Vec3f p2, Vec3f p3) {
  const Vec3f a{p2.X - p1.X, p2.Y - p1.Y, p2.Z - p1.Z};
  const Vec3f b{p3.X - p1.X, p3.Y - p1.Y, p3.Z - p1.Z};
  const Vec3f c{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  const float sum = (c.X * c.X + c.Y * c.Y) + c.Z * c.Z;
  const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
  const float k = 1.0f / length;
  return {c.X * k, c.Y * k, c.Z * k};
}

Vec3f calcNormalForTriangleInv(Vec3f p1, Vec3f p2, Vec3f p3) { return normal(p1, p2, p3); }

Vec3f calcNormalForTriangle(Vec3f p1, Vec3f p2, Vec3f p3) {
  const Vec3f n = normal(p1, p2, p3);
  return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z};
}

}  // namespace gq::fauxglrender
