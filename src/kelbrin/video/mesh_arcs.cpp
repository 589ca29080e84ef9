#include "kelbrin/video/mesh_arcs.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "kelbrin/video/shapes/frame.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

void Vertex(vantor::Mesh& m, Vec3f p) { m.Vertex3f(p.X, p.Y, p.Z); }
void Normal(vantor::Mesh& m, Vec3f n) { m.Normal3f(n.X, n.Y, n.Z); }
void Colour(vantor::Mesh& m, Color4 c) { m.Color4f(c.R, c.G, c.B, c.A); }

constexpr Vec3f kZero{0, 0, 0};

struct Tables {
  std::mutex mu;
  PointList small, large;
  bool circles = false;
  std::map<int, PointList> polys;
};

Tables& Shared() {
  static Tables t;
  return t;
}

void MakeCircles(Tables& t) {
  if (t.circles) return;
  t.small = GetCircleMesh(10);
  t.large = GetCircleMesh(60);
  t.circles = true;
}

// Appends a front triangle a, b, c with its normal, then the reversed back face with the
// opposite normal when two-sided, a zero normal otherwise.
void FrontBack(vantor::Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 ca, Color4 cb, Color4 cc,
               bool back, bool twosided) {
  const Vec3f n = vantor::normal(a, b, c);
  Vertex(m, a), Colour(m, ca), Normal(m, n);
  Vertex(m, b), Colour(m, cb), Normal(m, n);
  Vertex(m, c), Colour(m, cc), Normal(m, n);
  if (!back) return;
  const Vec3f nb = twosided ? vantor::normal(c, b, a) : kZero;
  Vertex(m, c), Colour(m, cc), Normal(m, nb);
  Vertex(m, b), Colour(m, cb), Normal(m, nb);
  Vertex(m, a), Colour(m, ca), Normal(m, nb);
}

// The side count of a polygon, or none when it has fewer than three.
std::optional<int> PolySides(float sides) {
  auto k = TruncCount(sides, 0, kMaxPolySides);
  if (!k || *k < 3) return std::nullopt;
  return static_cast<int>(*k);
}

}  // namespace

std::optional<int64_t> TruncCount(double f, int64_t lo, int64_t hi) {
  if (!std::isfinite(f)) return std::nullopt;
  const double t = std::trunc(f);
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(t);
}

std::array<float, 16> FrameMatrix(Vec3f v, Vec3f u, Vec3f r) {
  return vantor::GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
}

Vec3f TransformPoint(const std::array<float, 16>& M, Vec3f p) {
  return shapes::TransformPoint(M, p);
}

Vec3f TransformDirection(const std::array<float, 16>& M, Vec3f p) {
  return shapes::TransformDirection(M, p);
}

Vec3f calcNormalForTriangleInv(Vec3f p1, Vec3f p2, Vec3f p3) { return vantor::normal(p1, p2, p3); }

PointList GetCircleMesh(int64_t segments) {
  PointList out;
  if (segments < 1) return out;
  out.reserve(static_cast<size_t>(segments));
  for (int64_t i = 0; i < segments; ++i) {
    const double theta = 6.2831852 * static_cast<double>(i) / static_cast<double>(segments);
    out.push_back({static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0});
  }
  return out;
}

PointList GetArcMesh(int64_t segments, double angle, double sangle, bool addCenter) {
  PointList out;
  if (segments < 1) return out;
  const double n = static_cast<double>(segments);
  for (int64_t i = 0; i <= segments; ++i) {
    const double theta = (angle / n * static_cast<double>(i) / 360 + sangle / 360) * 2 * 3.1415926;
    out.push_back({static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0});
  }
  if (addCenter) out.push_back(kZero);
  return out;
}

ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double, double dir,
                           bool asLines, Color4 rgba1, Color4 rgba2) {
  ArcSegments out;
  if (segments < 1) return out;
  const double n = static_cast<double>(segments);
  const double sweep = angle - startAngle;
  if (dir == 0) dir = 1;
  const double step = dir * sweep / n;
  Color4 d{0, 0, 0, 0};
  if (segments > 1) {
    const float div = static_cast<float>(segments - 1);
    d = {(rgba2.R - rgba1.R) / div, (rgba2.G - rgba1.G) / div, (rgba2.B - rgba1.B) / div,
         (rgba2.A - rgba1.A) / div};
  }
  Color4 c = rgba1;
  for (int64_t i = 0; i <= segments; ++i) {
    const double theta =
        (static_cast<double>(i) * step / 360 + startAngle / 360) * 2 * std::numbers::pi;
    const Vec3f p{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0};
    out.Points.push_back(p);
    out.Colors.push_back(c);
    c = {c.R + d.R, c.G + d.G, c.B + d.B, c.A + d.A};
    if (asLines && i != 0 && i != segments) {
      out.Points.push_back(p);
      out.Colors.push_back(c);
    }
  }
  return out;
}

int ArcSegmentCount(float rad) { return rad < 10.0f ? 10 : 30; }

std::shared_ptr<vantor::Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang,
                                               Vec3f v, Vec3f u, Vec3f r, bool ts) {
  auto m = vantor::NewMesh(t);
  const auto pts = GetArcMesh(ArcSegmentCount(rad), ang, sang, t == gl::TRIANGLE_FAN);
  const auto M = FrameMatrix(v, u, r);
  const Vec3f c = TransformPoint(M, kZero);
  for (size_t i = 1; i < pts.size(); ++i) {
    const Vec3f a = TransformPoint(M, {rad * pts[i - 1].X, rad * pts[i - 1].Y, pts[i - 1].Z});
    const Vec3f b = TransformPoint(M, {rad * pts[i].X, rad * pts[i].Y, pts[i].Z});
    FrontBack(*m, a, b, c, vantor::kWhite, vantor::kWhite, vantor::kWhite, true, ts);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang,
                                                  Vec3f v, Vec3f u, Vec3f r, bool, float fullAngle,
                                                  Color4 rgba1, Color4 rgba2, float dir) {
  auto m = vantor::NewMesh(t);
  const auto seg =
      GetArcSegments(ArcSegmentCount(rad), ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = FrameMatrix(v, u, r);
  for (size_t i = 0; i < seg.Points.size(); ++i) {
    const Vec3f p = seg.Points[i];
    Vertex(*m, TransformPoint(M, {rad * p.X, rad * p.Y, rad * p.Z}));
    Colour(*m, seg.Colors[i]);
    m->Normal3f(0, 0, 1);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v,
                                                   Vec3f u, Vec3f r, bool normals) {
  auto m = vantor::NewMesh(t);
  const PointList& circle = 0.5f * (radx + rady) > 10.0f ? largeUnitCircle() : smallUnitCircle();
  const auto M = FrameMatrix(v, u, r);
  Vec3f first[3];
  for (size_t i = 0; i < circle.size(); ++i) {
    const Vec3f p = TransformPoint(M, {circle[i].X * radx, circle[i].Y * rady, 0});
    if (i < 3) first[i] = p;
    Vertex(*m, p);
    Colour(*m, vantor::kWhite);
  }
  if (normals) {
    const Vec3f n = calcNormalForTriangleInv(first[0], first[1], first[2]);
    for (size_t i = 0; i < circle.size(); ++i) Normal(*m, n);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v,
                                                  Vec3f u, Vec3f r, bool, bool twosided, Color4 c1,
                                                  Color4 c2) {
  auto m = vantor::NewMesh(t);
  const bool large =
      (std::fabs(static_cast<double>(radx)) + std::fabs(static_cast<double>(rady))) * 0.5 > 10;
  PointList circle = large ? largeUnitCircle() : smallUnitCircle();
  circle.push_back(circle.front());
  const auto M = FrameMatrix(v, u, r);
  const Vec3f c = TransformPoint(M, kZero);
  for (size_t i = 1; i < circle.size(); ++i) {
    const Vec3f a = TransformPoint(M, {circle[i - 1].X * radx, circle[i - 1].Y * rady, 0});
    const Vec3f b = TransformPoint(M, {circle[i].X * radx, circle[i].Y * rady, 0});
    FrontBack(*m, a, b, c, c1, c1, c2, t == gl::TRIANGLES, twosided);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew,
                                                Vec3f v, Vec3f u, Vec3f r, bool twosided, Color4 c1,
                                                Color4 c2) {
  auto m = vantor::NewMesh(t);
  const auto k = PolySides(sides);
  if (!k) return m;
  PointList corners = UnitPolygon(*k);
  corners.push_back(corners.front());
  const auto M = FrameMatrix(v, u, r);
  const Vec3f c = TransformPoint(M, kZero);
  const float sx = skew * rad;
  for (size_t i = 1; i < corners.size(); ++i) {
    const Vec3f a = TransformPoint(M, {corners[i - 1].X * sx, corners[i - 1].Y * rad, 0});
    const Vec3f b = TransformPoint(M, {corners[i].X * sx, corners[i].Y * rad, 0});
    FrontBack(*m, a, b, c, c1, c1, c2, true, twosided);
  }
  return m;
}

std::shared_ptr<vantor::Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew,
                                                 Vec3f v, Vec3f u, Vec3f r) {
  auto m = vantor::NewMesh(t);
  const auto k = PolySides(sides);
  if (!k) return m;
  const PointList corners = UnitPolygon(*k);
  const auto M = FrameMatrix(v, u, r);
  Vec3f first[3];
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vec3f p = TransformPoint(M, {corners[i].X * skew * rad, corners[i].Y * rad, 0});
    if (i < 3) first[i] = p;
    Vertex(*m, p);
    Colour(*m, vantor::kWhite);
  }
  if (t == gl::TRIANGLE_FAN) {
    const Vec3f n = calcNormalForTriangleInv(first[0], first[1], first[2]);
    for (size_t i = 0; i < corners.size(); ++i) Normal(*m, n);
  }
  return m;
}

const PointList& smallUnitCircle() {
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  MakeCircles(t);
  return t.small;
}

const PointList& largeUnitCircle() {
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  MakeCircles(t);
  return t.large;
}

PointList UnitPolygon(int k) {
  if (k < 3) return {};
  if (k > kMaxPolySides) k = kMaxPolySides;
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  auto [it, added] = t.polys.try_emplace(k);
  if (added) it->second = GetCircleMesh(k);
  return it->second;
}

size_t PolyCacheSize() {
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  return t.polys.size();
}

void InitArcTables() {
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  MakeCircles(t);
}

}  // namespace gq::video
