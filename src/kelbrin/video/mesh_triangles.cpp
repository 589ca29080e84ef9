#include "kelbrin/video/mesh_triangles.h"

#include <algorithm>

namespace gq::video {
namespace {

void Emit(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c, vantor::Vec3f n,
          vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc) {
  m.Vertex3f(a.X, a.Y, a.Z);
  m.Vertex3f(b.X, b.Y, b.Z);
  m.Vertex3f(c.X, c.Y, c.Z);
  for (int i = 0; i < 3; ++i) m.Normal3f(n.X, n.Y, n.Z);
  m.Color4f(ca.R, ca.G, ca.B, ca.A);
  m.Color4f(cb.R, cb.G, cb.B, cb.A);
  m.Color4f(cc.R, cc.G, cc.B, cc.A);
}

vantor::Vec3f Back(vantor::Vec3f n, bool twoSided) {
  if (!twoSided) return {0, 0, 0};
  return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z};
}

}  // namespace

void TriangleC(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
               vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
               bool twoSided) {
  const vantor::Vec3f n = vantor::normal(a, b, c);
  Emit(m, a, b, c, n, ca, cb, cc);
  if (backSide) Emit(m, c, b, a, Back(n, twoSided), cc, cb, ca);
}

void TriangleCB(vantor::Mesh& m, vantor::Vec3f a, vantor::Vec3f b, vantor::Vec3f c,
                vantor::Color4 ca, vantor::Color4 cb, vantor::Color4 cc, bool backSide,
                bool twoSided, vantor::Color4 bc) {
  const vantor::Vec3f n = vantor::normal(a, b, c);
  Emit(m, a, b, c, n, ca, cb, cc);
  if (backSide) Emit(m, c, b, a, Back(n, twoSided), bc, bc, bc);
}

std::vector<vantor::Color4> interpColors(vantor::Color4 c1, vantor::Color4 c2, int64_t midpoints) {
  if (midpoints < 0) return {c2};
  midpoints = std::min(midpoints, kMaxRampMidpoints);
  const float div = static_cast<float>(midpoints + 1);
  const vantor::Color4 step{(c2.R - c1.R) / div, (c2.G - c1.G) / div, (c2.B - c1.B) / div,
                            (c2.A - c1.A) / div};
  std::vector<vantor::Color4> out;
  out.reserve(static_cast<size_t>(midpoints + 2));
  out.push_back(c1);
  for (int64_t i = 1; i < midpoints + 2; ++i) {
    const vantor::Color4 p = out.back();
    out.push_back({p.R + step.R, p.G + step.G, p.B + step.B, p.A + step.A});
  }
  out.back() = c2;
  return out;
}

}  // namespace gq::video
