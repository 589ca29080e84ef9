#include "kelbrin/video/mesh_cones.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_triangles.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

using vantor::Color4;
using vantor::Vec3f;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

Vec3f Add(Vec3f a, Vec3f b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

struct Tri {
  Vec3f a, b, c;
  Color4 ca, cb, cc;
};

}  // namespace

std::shared_ptr<vantor::Mesh> GetCylinderAsMesh(bool twosided, float radius, float sides,
                                                float length, Vec3f v, Vec3f u, Vec3f r,
                                                types::VectorType t) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  if (!(sides > 0)) return m;
  // Beyond a million degrees the loop has one side whatever the step.
  const auto step = TruncCount(360.0f / sides, 5, 1 << 20);
  if (!step) return m;
  std::vector<std::array<Vec3f, 3>> list;
  const double rd = radius;
  for (int64_t a0 = 0; a0 < 360; a0 += *step) {
    const int64_t a1 = (a0 + *step) % 360;
    const double r0 = Radians(static_cast<double>(a0)), r1 = Radians(static_cast<double>(a1));
    const float x0 = static_cast<float>(std::cos(r0) * rd),
                y0 = static_cast<float>(std::sin(r0) * rd);
    const float x1 = static_cast<float>(std::cos(r1) * rd),
                y1 = static_cast<float>(std::sin(r1) * rd);
    const Vec3f p00{x0, y0, 0}, p10{x1, y1, 0}, p11{x1, y1, -length}, p01{x0, y0, -length};
    list.push_back({p00, p10, p11});
    list.push_back({p00, p11, p01});
    if (t == types::VT_CYLINDER) {
      list.push_back({Vec3f{0, 0, 0}, p10, p00});
      list.push_back({Vec3f{0, 0, -length}, p01, p11});
    }
  }
  const auto M = FrameMatrix(v, u, r);
  for (const auto& tri : list) {
    const Vec3f A = TransformPoint(M, tri[0]), B = TransformPoint(M, tri[1]),
                C = TransformPoint(M, tri[2]);
    const Vec3f n =
        twosided ? calcNormalForTriangleInv(A, B, C) : vantor::calcNormalForTriangle(A, B, C);
    for (const Vec3f& p : {A, B, C}) m->Vertex3f(p.X, p.Y, p.Z);
    for (int i = 0; i < 3; ++i) m->Color4f(1, 1, 1, 1);
    for (int i = 0; i < 3; ++i) m->Normal3f(n.X, n.Y, n.Z);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetConeAsMesh(std::shared_ptr<vantor::Mesh> m, bool twosided,
                                            float radiustop, float radiusbot, float sides,
                                            float actualSides, float length, float stretch,
                                            float stretch2, bool capped, Vec3f v, Vec3f u, Vec3f r,
                                            types::VectorType, bool invert, Color4 c1, Color4 c2,
                                            Vec3f offs) {
  if (!m) m = vantor::NewMesh(vantor::gl::TRIANGLES);
  sides = std::fabs(sides);
  actualSides = std::fabs(actualSides);
  if (!std::isfinite(sides) || !std::isfinite(actualSides) || !(sides > 0)) return m;
  if (sides > kMaxRoundSides) {
    actualSides = actualSides * (kMaxRoundSides / sides);
    sides = kMaxRoundSides;
  }
  const bool needsInner = !capped || twosided;
  const float step = 360.0f / sides;
  const float iang = actualSides * step;
  // Turns past the second lie over the first two.
  const int64_t sideTarget = *TruncCount(actualSides, 0, static_cast<int64_t>(2 * kMaxRoundSides));
  const Vec3f mt{0, 0, 0}, mb{0, 0, -length}, p0{0, 0, 0}, p1{0, 0, -length};
  std::vector<Tri> list;
  auto add = [&list](bool inner, bool wanted, Tri t) {
    if (!inner || wanted) list.push_back(t);
  };
  const double rt = radiustop, rb = radiusbot;
  for (int64_t sideCount = 0; sideCount < sideTarget; ++sideCount) {
    const float a0 = static_cast<float>(sideCount) * step;
    const float a1 = step + a0;
    const double r0 = Radians(a0), r1 = Radians(a1);
    const Vec3f p00{static_cast<float>(std::cos(r0) * rt) * stretch,
                    static_cast<float>(std::sin(r0) * rt), 0};
    const Vec3f p10{static_cast<float>(std::cos(r1) * rt) * stretch,
                    static_cast<float>(std::sin(r1) * rt), 0};
    const Vec3f p01{static_cast<float>(std::cos(r0) * rb) * stretch2,
                    static_cast<float>(std::sin(r0) * rb), -length};
    const Vec3f p11{static_cast<float>(std::cos(r1) * rb) * stretch2,
                    static_cast<float>(std::sin(r1) * rb), -length};
    add(true, needsInner, {p00, p10, p11, c1, c1, c2});
    add(false, needsInner, {p11, p10, p00, c2, c1, c1});
    add(true, needsInner, {p00, p11, p01, c1, c2, c2});
    add(false, needsInner, {p01, p11, p00, c2, c2, c1});
    if (sides > actualSides && capped) {
      if (a0 == 0) {
        add(true, needsInner, {mb, mt, p00, c2, c1, c1});
        add(false, needsInner, {p00, mt, mb, c1, c1, c2});
        add(true, needsInner, {mb, p00, p01, c2, c1, c2});
        add(false, needsInner, {p01, p00, mb, c2, c1, c2});
      } else if (a1 + step > iang) {
        add(true, needsInner, {p10, mt, mb, c1, c1, c2});
        add(false, needsInner, {mb, mt, p10, c2, c1, c1});
        add(true, needsInner, {p11, p10, mb, c2, c1, c2});
        add(false, needsInner, {mb, p10, p11, c2, c1, c2});
      }
    }
    if (capped) {
      add(true, needsInner, {p0, p10, p00, c1, c1, c1});
      add(false, needsInner, {p00, p10, p0, c1, c1, c1});
      add(true, needsInner, {p1, p01, p11, c2, c2, c2});
      add(false, needsInner, {p11, p01, p1, c2, c2, c2});
    }
  }
  const auto M = FrameMatrix(v, u, r);
  for (const Tri& t : list) {
    const Vec3f a = Add(TransformPoint(M, t.a), offs), b = Add(TransformPoint(M, t.b), offs),
                c = Add(TransformPoint(M, t.c), offs);
    if (invert) {
      TriangleC(*m, c, b, a, t.cc, t.cb, t.ca, needsInner, twosided);
    } else {
      TriangleC(*m, a, b, c, t.ca, t.cb, t.cc, needsInner, twosided);
    }
  }
  return m;
}

}  // namespace gq::video
