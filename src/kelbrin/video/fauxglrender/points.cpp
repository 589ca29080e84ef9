#include "kelbrin/video/fauxglrender/points.h"

#include <cmath>
#include <numbers>

#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/sphere.h"

namespace gq::fauxglrender {
namespace {

struct CircleTables {
  PointList small, large;
};

const CircleTables& Circles() {
  static const CircleTables t{GetCircleMesh(10), GetCircleMesh(60)};
  return t;
}

struct PolyCache {
  std::mutex mu;
  std::map<int, PointList> polys;
};

PolyCache& polyCache() {
  static PolyCache c;
  return c;
}

constexpr Vec3f kCentre{0, 0, 0};
constexpr Color4 kRimWhite{1, 1, 1, 1};

std::array<float, 16> Frame(Vec3f v, Vec3f u, Vec3f r) {
  return GetWorldToLocalMatrix({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, v, u, r, {1, 1, 1});
}

void Put(Mesh& m, Vec3f p, Color4 c) {
  m.Vertex3f(p.X, p.Y, p.Z);
  m.Color4f(c.R, c.G, c.B, c.A);
}

// One segment of a filled figure: a, b on the rim, c the centre. The back face, when asked
// for, carries the opposite normal when two-sided and the front normal when not.
void Segment(Mesh& m, Vec3f a, Vec3f b, Vec3f c, Color4 rim, Color4 centre, bool back,
             bool twosided) {
  Put(m, a, rim);
  Put(m, b, rim);
  Put(m, c, centre);
  const Vec3f n = normal(a, b, c);
  for (int i = 0; i < 3; ++i) m.Normal3f(n.X, n.Y, n.Z);
  if (!back) return;
  Put(m, c, centre);
  Put(m, b, rim);
  Put(m, a, rim);
  const Vec3f nb = twosided ? normal(c, b, a) : n;
  for (int i = 0; i < 3; ++i) m.Normal3f(nb.X, nb.Y, nb.Z);
}

// Triangles between neighbouring ring points (scaled by sx, sy) and the centre.
void Fan(Mesh& m, const PointList& ring, float sx, float sy, const std::array<float, 16>& M,
         Color4 rim, Color4 centre, bool back, bool twosided) {
  const Vec3f c = TransformPoint(M, kCentre);
  for (size_t i = 1; i < ring.size(); ++i) {
    const Vec3f a = TransformPoint(M, {ring[i - 1].X * sx, ring[i - 1].Y * sy, ring[i - 1].Z});
    const Vec3f b = TransformPoint(M, {ring[i].X * sx, ring[i].Y * sy, ring[i].Z});
    Segment(m, a, b, c, rim, centre, back, twosided);
  }
}

int ArcSegmentCount(float rad) { return rad < 10.0f ? 10 : 30; }

std::optional<int> PolySides(float sides, int least) {
  const auto k = TruncCount(sides, 0, kMaxPolySides);
  if (!k || *k < least) return std::nullopt;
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
  const double ca = angle / static_cast<double>(segments);
  for (int64_t ii = 0; ii <= segments; ++ii) {
    const double theta = ((static_cast<double>(ii) * ca) / 360 + sangle / 360) * 2 * 3.1415926;
    out.push_back({static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0});
  }
  if (addCenter) out.push_back(kCentre);
  return out;
}

ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double, double dir,
                           bool asLines, Color4 rgba1, Color4 rgba2) {
  ArcSegments out;
  if (segments < 1) return out;
  const double sweep = angle - startAngle;
  if (dir == 0) dir = 1;
  const double step = dir * (sweep / static_cast<double>(segments));
  Color4 d{0, 0, 0, 0};
  if (segments > 1) {
    const float div = static_cast<float>(segments - 1);
    d = {(rgba2.R - rgba1.R) / div, (rgba2.G - rgba1.G) / div, (rgba2.B - rgba1.B) / div,
         (rgba2.A - rgba1.A) / div};
  }
  Color4 c = rgba1;
  for (int64_t ii = 0; ii <= segments; ++ii) {
    const double theta =
        ((static_cast<double>(ii) * step) / 360 + startAngle / 360) * 2 * std::numbers::pi;
    const Vec3f p{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0};
    out.Points.push_back(p);
    out.Colors.push_back(c);
    c = {c.R + d.R, c.G + d.G, c.B + d.B, c.A + d.A};
    if (asLines && ii > 0 && ii < segments) {
      out.Points.push_back(p);
      out.Colors.push_back(c);
    }
  }
  return out;
}

std::shared_ptr<Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                       Vec3f u, Vec3f r, bool ts) {
  auto m = NewMesh(t);
  const PointList ring = GetArcMesh(ArcSegmentCount(rad), ang, sang, t == TRIANGLE_FAN);
  Fan(*m, ring, rad, rad, Frame(v, u, r), kRimWhite, kRimWhite, !STLOmitsBacks(), ts);
  return m;
}

std::shared_ptr<Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                          Vec3f r, bool, bool twosided, Color4 c1, Color4 c2) {
  auto m = NewMesh(t);
  const bool large =
      (std::fabs(static_cast<double>(radx)) + std::fabs(static_cast<double>(rady))) * 0.5 > 10;
  PointList ring = large ? largeUnitCircle() : smallUnitCircle();
  ring.push_back(ring.front());
  Fan(*m, ring, radx, rady, Frame(v, u, r), c1, c2, t == TRIANGLES && !STLOmitsBacks(), twosided);
  return m;
}

std::shared_ptr<Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                        Vec3f u, Vec3f r, bool twosided, Color4 c1, Color4 c2) {
  auto m = NewMesh(t);
  const auto k = PolySides(sides, 1);
  if (!k) return m;
  PointList ring = UnitPolygon(*k);
  ring.push_back(ring.front());
  Fan(*m, ring, skew * rad, rad, Frame(v, u, r), c1, c2, !STLOmitsBacks(), twosided);
  return m;
}

namespace {

// The placed outline in white; with normals one normal of its first three points per vertex.
void Outline(Mesh& m, const PointList& pts, float sx, float sy, float sz,
             const std::array<float, 16>& M, bool normals, bool skewFirst, float skew) {
  Vec3f first[3];
  for (size_t i = 0; i < pts.size(); ++i) {
    const float x = skewFirst ? (pts[i].X * skew) * sx : pts[i].X * sx;
    const Vec3f p = TransformPoint(M, {x, pts[i].Y * sy, pts[i].Z * sz});
    if (i < 3) first[i] = p;
    Put(m, p, kRimWhite);
  }
  if (!normals) return;
  const Vec3f n = calcNormalForTriangleInv(first[0], first[1], first[2]);
  for (size_t i = 0; i < pts.size(); ++i) m.Normal3f(n.X, n.Y, n.Z);
}

}  // namespace

std::shared_ptr<Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                           Vec3f r, bool normals) {
  auto m = NewMesh(t);
  const PointList& circle = (radx + rady) * 0.5f > 10.0f ? largeUnitCircle() : smallUnitCircle();
  Outline(*m, circle, radx, rady, 1, Frame(v, u, r), normals, false, 1);
  return m;
}

std::shared_ptr<Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                         Vec3f u, Vec3f r) {
  auto m = NewMesh(t);
  const auto k = PolySides(sides, 3);
  if (!k) return m;
  Outline(*m, UnitPolygon(*k), rad, rad, rad, Frame(v, u, r), t == TRIANGLE_FAN, true, skew);
  return m;
}

std::shared_ptr<Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                          Vec3f u, Vec3f r, bool, float fullAngle, Color4 rgba1,
                                          Color4 rgba2, float dir) {
  auto m = NewMesh(t);
  const ArcSegments seg =
      GetArcSegments(ArcSegmentCount(rad), ang, sang, fullAngle, dir, true, rgba1, rgba2);
  const auto M = Frame(v, u, r);
  for (size_t k = 0; k < seg.Points.size(); ++k) {
    const Vec3f p = seg.Points[k];
    Put(*m, TransformPoint(M, {p.X * rad, p.Y * rad, p.Z * rad}), seg.Colors[k]);
    m->Normal3f(0, 0, 1);
  }
  return m;
}

const PointList& smallUnitCircle() { return Circles().small; }
const PointList& largeUnitCircle() { return Circles().large; }

PointList UnitPolygon(int k) {
  if (k < 1) return {};
  if (k > kMaxPolySides) k = kMaxPolySides;
  auto& c = polyCache();
  std::lock_guard lock(c.mu);
  auto [it, added] = c.polys.try_emplace(k);
  if (added) it->second = GetCircleMesh(k);
  return it->second;
}

size_t PolyCacheSize() {
  auto& c = polyCache();
  std::lock_guard lock(c.mu);
  return c.polys.size();
}

TerrainNodeTable& TerrainNodes() {
  static TerrainNodeTable t;
  return t;
}

void InitFauxGLRender() {
  static std::once_flag once;
  std::call_once(once, [] {
    smallUnitCircle();
    largeUnitCircle();
    polyCache();
    sphereBuilder(0);  // the builders of levels 0 to 4 are made together
    TerrainNodes();
  });
}

}  // namespace gq::fauxglrender
