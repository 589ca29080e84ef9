#include "kelbrin/video/fauxglrender/primitives.h"

#include <algorithm>

#include "kelbrin/video/fauxglrender/frames.h"

namespace gq::fauxglrender {
namespace {

void EmitTriangle(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Vec3f n, Color4 ca, Color4 cb, Color4 cc) {
  for (const Vec3f& p : {a, b, c}) m.Vertex3f(p.X, p.Y, p.Z);
  for (int i = 0; i < 3; ++i) m.Normal3f(n.X, n.Y, n.Z);
  for (const Color4& k : {ca, cb, cc}) m.Color4f(k.R, k.G, k.B, k.A);
}

Vec3f TriangleBackNormal(Vec3f n, bool twoSided) {
  if (!twoSided) return {0, 0, 0};
  return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z};
}

}  // namespace

Vec3f calcNormal(Vec3f p1, Vec3f p2, Vec3f p3, bool rev) {
  return rev ? calcNormalForTriangle(p1, p2, p3) : normal(p1, p2, p3);
}

void Triangle(Mesh& m, Vec3f a, Vec3f b, Vec3f c, const std::vector<float>& color, bool backSide,
              bool twoSided) {
  float k[4] = {1, 1, 1, 1};
  std::copy_n(color.begin(), std::min<size_t>(color.size(), 4), k);
  const Color4 col{k[0], k[1], k[2], k[3]};
  const Vec3f n = calcNormal(a, b, c, false);
  EmitTriangle(m, a, b, c, n, col, col, col);
  if (!backSide || STLOmitsBacks()) return;
  EmitTriangle(m, c, b, a, TriangleBackNormal(n, twoSided), col, col, col);
}

void TriangleC(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc, bool backSide,
               bool twoSided) {
  const Vec3f n = normal(a, b, c);
  EmitTriangle(m, a, b, c, n, ca, cb, cc);
  if (!backSide || STLOmitsBacks()) return;
  EmitTriangle(m, c, b, a, TriangleBackNormal(n, twoSided), cc, cb, ca);
}

std::vector<Color4> interpColors(Color4 c1, Color4 c2, int64_t midpoints) {
  if (midpoints < 0) return {c2};
  midpoints = std::min(midpoints, kMaxRampMidpoints);
  const float div = static_cast<float>(midpoints + 1);
  const Color4 step{(c2.R - c1.R) / div, (c2.G - c1.G) / div, (c2.B - c1.B) / div,
                    (c2.A - c1.A) / div};
  std::vector<Color4> out;
  out.reserve(static_cast<size_t>(midpoints + 2));
  out.push_back(c1);
  for (int64_t i = 1; i < midpoints + 2; ++i) {
    const Color4 p = out.back();
    out.push_back({p.R + step.R, p.G + step.G, p.B + step.B, p.A + step.A});
  }
  out.back() = c2;
  return out;
}

}  // namespace gq::fauxglrender
