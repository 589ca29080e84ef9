#pragma once
// Round solids along the turtle's up axis in the turtle frame (local x along right, y along
// forward, z along up): the top rim lies at z = 0 and the bottom rim at z = -length.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "kelbrin/video/shapes/frame.h"
#include "kelbrin/video/shapes/limits.h"
#include "kelbrin/video/shapes/sink.h"
#include "kelbrin/video/shapes/triangles.h"

namespace gq::shapes {

namespace cone_detail {

inline double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

inline float F(double d) { return static_cast<float>(d); }

}  // namespace cone_detail

// A white cylinder from the origin to -length, wedges of 360 / sides whole degrees (at least 5),
// the last wedge overlapping the first when the step does not divide 360; caps only when capped.
// Normals point out, or in when twosided. A side count that is not a number builds nothing; one
// that gives no step (0, negative, or too small) takes the sink's fallback step, and a fallback
// of 0 builds nothing.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Cylinder(bool twosided, float radius, float sides, float length,
                                           typename S::Vec3f v, typename S::Vec3f u,
                                           typename S::Vec3f r, bool capped) {
  using V = typename S::Vec3f;
  using cone_detail::F;
  using cone_detail::Radians;
  auto m = S::NewMesh(kTriangles);
  if (std::isnan(sides)) return m;
  // Beyond a million degrees there is one wedge.
  const float quotient = 360.0f / sides;
  int64_t step = S::kRules.cylinderFallbackStep;
  if (sides > 0 && std::isfinite(quotient)) step = *TruncCount(quotient, 5, 1 << 20);
  if (step <= 0) return m;
  std::vector<std::array<V, 3>> list;
  const double rd = radius;
  for (int64_t a0 = 0; a0 < 360; a0 += step) {
    const int64_t a1 = (a0 + step) % 360;
    const double r0 = Radians(static_cast<double>(a0)), r1 = Radians(static_cast<double>(a1));
    const float x0 = F(std::cos(r0) * rd), y0 = F(std::sin(r0) * rd);
    const float x1 = F(std::cos(r1) * rd), y1 = F(std::sin(r1) * rd);
    const V p00{x0, y0, 0}, p10{x1, y1, 0}, p11{x1, y1, -length}, p01{x0, y0, -length};
    list.push_back({p00, p10, p11});
    list.push_back({p00, p11, p01});
    if (capped) {
      list.push_back({V{0, 0, 0}, p10, p00});
      list.push_back({V{0, 0, -length}, p01, p11});
    }
  }
  const auto M = S::Frame(v, u, r);
  for (const auto& tri : list) {
    const V A = TransformPoint(M, tri[0]), B = TransformPoint(M, tri[1]),
            C = TransformPoint(M, tri[2]);
    const V n = twosided ? S::Normal(A, B, C) : S::ReverseNormal(A, B, C);
    for (const V& p : {A, B, C}) m->Vertex3f(p.X, p.Y, p.Z);
    for (int i = 0; i < 3; ++i) m->Color4f(1, 1, 1, 1);
    for (int i = 0; i < 3; ++i) m->Normal3f(n.X, n.Y, n.Z);
  }
  return m;
}

// The general frustum: actualSides of sides drawn, stretches on local x at the top and bottom,
// caps and cut walls when capped, c1 at the top and c2 at the bottom, the inside shown when
// uncapped or two-sided (unless backs are left out). Appends to m (a new mesh when none) moved by
// offs and returns it. A side count of 0 or one that is not finite builds nothing.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Cone(std::shared_ptr<typename S::Mesh> m, bool twosided,
                                       float radiustop, float radiusbot, float sides,
                                       float actualSides, float length, float stretch,
                                       float stretch2, bool capped, typename S::Vec3f v,
                                       typename S::Vec3f u, typename S::Vec3f r, bool invert,
                                       typename S::Color4 c1, typename S::Color4 c2,
                                       typename S::Vec3f offs) {
  using V = typename S::Vec3f;
  using C = typename S::Color4;
  using cone_detail::F;
  using cone_detail::Radians;
  struct Tri {
    V a, b, c;
    C ca, cb, cc;
  };
  if (!m) m = S::NewMesh(kTriangles);
  sides = std::fabs(sides);
  actualSides = std::fabs(actualSides);
  if (!std::isfinite(sides) || !std::isfinite(actualSides) || !(sides > 0)) return m;
  if (sides > kMaxRoundSides) {
    actualSides = actualSides * (kMaxRoundSides / sides);
    sides = kMaxRoundSides;
  }
  const bool needsInner = (!capped || twosided) && !S::OmitsBacks();
  const float step = 360.0f / sides;
  const float iang = actualSides * step;
  // Turns past the second lie over the first two.
  const int64_t sideTarget = *TruncCount(actualSides, 0, static_cast<int64_t>(2 * kMaxRoundSides));
  const V Ot{0, 0, 0}, Ob{0, 0, -length};
  std::vector<Tri> list;
  auto add = [&](bool inner, Tri t) {
    if (!inner || needsInner) list.push_back(t);
  };
  const double rt = radiustop, rb = radiusbot;
  for (int64_t k = 0; k < sideTarget; ++k) {
    const float a0 = static_cast<float>(k) * step;
    const float a1 = step + a0;
    const double r0 = Radians(a0), r1 = Radians(a1);
    const V p00{F(std::cos(r0) * rt) * stretch, F(std::sin(r0) * rt), 0};
    const V p10{F(std::cos(r1) * rt) * stretch, F(std::sin(r1) * rt), 0};
    const V p01{F(std::cos(r0) * rb) * stretch2, F(std::sin(r0) * rb), -length};
    const V p11{F(std::cos(r1) * rb) * stretch2, F(std::sin(r1) * rb), -length};
    add(true, {p00, p10, p11, c1, c1, c2});
    add(false, {p11, p10, p00, c2, c1, c1});
    add(true, {p00, p11, p01, c1, c2, c2});
    add(false, {p01, p11, p00, c2, c2, c1});
    if (capped && sides > actualSides) {
      // The start wall on the first segment, the end wall on the last; whether one segment has
      // both is the sink's rule.
      const bool start = a0 == 0;
      if (start) {
        add(true, {Ob, Ot, p00, c2, c1, c1});
        add(false, {p00, Ot, Ob, c1, c1, c2});
        add(true, {Ob, p00, p01, c2, c1, c2});
        add(false, {p01, p00, Ob, c2, c1, c2});
      }
      if (iang < a1 + step && (!start || S::kRules.coneSegmentHasBothWalls)) {
        add(true, {p10, Ot, Ob, c1, c1, c2});
        add(false, {Ob, Ot, p10, c2, c1, c1});
        add(true, {p11, p10, Ob, c2, c1, c2});
        add(false, {Ob, p10, p11, c2, c1, c2});
      }
    }
    if (capped) {
      add(true, {Ot, p10, p00, c1, c1, c1});
      add(false, {p00, p10, Ot, c1, c1, c1});
      add(true, {Ob, p01, p11, c2, c2, c2});
      add(false, {p11, p01, Ob, c2, c2, c2});
    }
  }
  const auto M = S::Frame(v, u, r);
  auto place = [&](V p) {
    const V q = TransformPoint(M, p);
    return V{q.X + offs.X, q.Y + offs.Y, q.Z + offs.Z};
  };
  for (const Tri& t : list) {
    const V a = place(t.a), b = place(t.b), c = place(t.c);
    if (invert) {
      TriangleC<S>(*m, c, b, a, t.cc, t.cb, t.ca, needsInner, twosided);
    } else {
      TriangleC<S>(*m, a, b, c, t.ca, t.cb, t.cc, needsInner, twosided);
    }
  }
  return m;
}

}  // namespace gq::shapes
