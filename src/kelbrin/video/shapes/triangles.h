#pragma once
// Small operations the solid builders share: one coloured triangle with its face normal and, on
// request, its back face; and an evenly spaced colour ramp between two colours.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kelbrin/video/shapes/limits.h"
#include "kelbrin/video/shapes/sink.h"

namespace gq::shapes {

// a, b, c, then three normals n, then the colours.
template <MeshSink S>
void EmitTriangle(typename S::Mesh& m, typename S::Vec3f a, typename S::Vec3f b,
                  typename S::Vec3f c, typename S::Vec3f n, typename S::Color4 ca,
                  typename S::Color4 cb, typename S::Color4 cc) {
  for (const auto& p : {a, b, c}) m.Vertex3f(p.X, p.Y, p.Z);
  for (int i = 0; i < 3; ++i) m.Normal3f(n.X, n.Y, n.Z);
  for (const auto& k : {ca, cb, cc}) m.Color4f(k.R, k.G, k.B, k.A);
}

// The back face's normal: 0 - n when two-sided, (0, 0, 0) when not.
template <class V>
V BackNormal(V n, bool twoSided) {
  if (!twoSided) return {0, 0, 0};
  return {0.0f - n.X, 0.0f - n.Y, 0.0f - n.Z};
}

// a, b, c with their normal and colours; with backSide (and backs not left out) also c, b, a
// with BackNormal.
template <MeshSink S>
void TriangleC(typename S::Mesh& m, typename S::Vec3f a, typename S::Vec3f b, typename S::Vec3f c,
               typename S::Color4 ca, typename S::Color4 cb, typename S::Color4 cc, bool backSide,
               bool twoSided) {
  const auto n = S::Normal(a, b, c);
  EmitTriangle<S>(m, a, b, c, n, ca, cb, cc);
  if (!backSide || S::OmitsBacks()) return;
  EmitTriangle<S>(m, c, b, a, BackNormal(n, twoSided), cc, cb, ca);
}

// midpoints + 2 colours from c1 to exactly c2 by repeated steps of (c2 - c1) / (midpoints + 1).
// Below 0 midpoints the single colour c2.
template <class C>
std::vector<C> InterpColors(C c1, C c2, int64_t midpoints) {
  if (midpoints < 0) return {c2};
  midpoints = std::min(midpoints, kMaxRampMidpoints);
  const float div = static_cast<float>(midpoints + 1);
  const C step{(c2.R - c1.R) / div, (c2.G - c1.G) / div, (c2.B - c1.B) / div, (c2.A - c1.A) / div};
  std::vector<C> out;
  out.reserve(static_cast<size_t>(midpoints + 2));
  out.push_back(c1);
  for (int64_t i = 1; i < midpoints + 2; ++i) {
    const C p = out.back();
    out.push_back({p.R + step.R, p.G + step.G, p.B + step.B, p.A + step.A});
  }
  out.back() = c2;
  return out;
}

}  // namespace gq::shapes
