/*
 * Builds circle, arc and polygon meshes for the capture renderer. The functions pick a ring of
 * unit points, settle radii, colours and normals, and hand them to the shared shape templates with
 * CaptureSink as the target. Rings come from two fixed circle tables, a polygon cache or a freshly
 * made arc; the tables and the cache last for the whole program, so callers that extend a ring
 * work on a copy.
 */
#include "kelbrin/video/fauxglrender/points.h"

#include <cmath>

#include "kelbrin/video/fauxglrender/capture_sink.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/sphere.h"
#include "kelbrin/video/shapes/arcs.h"

namespace gq::fauxglrender {
namespace {

struct CircleTables {
  PointList small, large;
};

// Both tables are made together on first use; the language makes that initialisation happen once
// even with several threads.
const CircleTables& Circles() {
  static const CircleTables t{GetCircleMesh(10), GetCircleMesh(60)};
  return t;
}

shapes::PolygonCache<Vec3f>& polyCache() {
  static shapes::PolygonCache<Vec3f> c;
  return c;
}

// Gives nothing when TruncCount does or when the count is below least; callers then return a new
// mesh of kind t with no shape added.
std::optional<int> PolySides(float sides, int least) {
  const auto k = TruncCount(sides, 0, kMaxPolySides);
  if (!k || *k < least) return std::nullopt;
  return static_cast<int>(*k);
}

constexpr Color4 kRimWhite{1, 1, 1, 1};

}  // namespace

PointList GetCircleMesh(int64_t segments) { return shapes::CircleMesh<Vec3f>(segments); }

PointList GetArcMesh(int64_t segments, double angle, double sangle, bool addCenter) {
  return shapes::ArcMesh<Vec3f>(segments, angle, sangle, addCenter);
}

ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double, double dir,
                           bool asLines, Color4 rgba1, Color4 rgba2) {
  return shapes::ArcSegments<Vec3f>(segments, angle, startAngle, dir, asLines, rgba1, rgba2,
                                    CaptureSink::kRules.arcStepScalesFirst);
}

std::shared_ptr<Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                       Vec3f u, Vec3f r, bool ts) {
  // Only a fan gets the centre point, which its triangles share.
  const PointList ring = GetArcMesh(shapes::ArcSegmentCount(rad), ang, sang, t == TRIANGLE_FAN);
  return shapes::Fan<CaptureSink>(t, ring, rad, rad, v, u, r, kRimWhite, kRimWhite, true, ts);
}

std::shared_ptr<Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                          Vec3f r, bool, bool twosided, Color4 c1, Color4 c2) {
  // Radii of 10 and 10 average exactly 10 and still use the small circle; -30 and 0 average 15 and
  // use the large one.
  const bool large =
      (std::fabs(static_cast<double>(radx)) + std::fabs(static_cast<double>(rady))) * 0.5 > 10;
  // A copy, because the next line repeats the first point to close the ring and must not lengthen
  // the shared table.
  PointList ring = large ? largeUnitCircle() : smallUnitCircle();
  ring.push_back(ring.front());
  return shapes::Fan<CaptureSink>(t, ring, radx, rady, v, u, r, c1, c2, t == TRIANGLES, twosided);
}

std::shared_ptr<Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                        Vec3f u, Vec3f r, bool twosided, Color4 c1, Color4 c2) {
  const auto k = PolySides(sides, 1);
  if (!k) return NewMesh(t);
  PointList ring = UnitPolygon(*k);
  ring.push_back(ring.front());
  return shapes::Fan<CaptureSink>(t, ring, skew * rad, rad, v, u, r, c1, c2, true, twosided);
}

std::shared_ptr<Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                           Vec3f r, bool normals) {
  // The signs count here, unlike in GetCircleAsLinesRel: -30 and 0 average -15 and use the small
  // circle.
  const PointList& circle = (radx + rady) * 0.5f > 10.0f ? largeUnitCircle() : smallUnitCircle();
  auto local = [&](Vec3f p) { return Vec3f{p.X * radx, p.Y * rady, p.Z * 1}; };
  return shapes::Outline<CaptureSink>(t, circle, local, v, u, r, normals);
}

std::shared_ptr<Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                         Vec3f u, Vec3f r) {
  const auto k = PolySides(sides, 3);
  if (!k) return NewMesh(t);
  // Float products depend on their order, so regrouping skew and rad could change the last bit of
  // a position.
  auto local = [&](Vec3f p) { return Vec3f{(p.X * skew) * rad, p.Y * rad, p.Z * rad}; };
  return shapes::Outline<CaptureSink>(t, UnitPolygon(*k), local, v, u, r, t == TRIANGLE_FAN);
}

std::shared_ptr<Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                          Vec3f u, Vec3f r, bool, float, Color4 rgba1, Color4 rgba2,
                                          float dir) {
  return shapes::GradedArc<CaptureSink>(t, rad, ang, sang, v, u, r, rgba1, rgba2, dir);
}

const PointList& smallUnitCircle() { return Circles().small; }
const PointList& largeUnitCircle() { return Circles().large; }

PointList UnitPolygon(int k) { return polyCache().Get(k, 1); }

size_t PolyCacheSize() { return polyCache().Size(); }

TerrainNodeTable& TerrainNodes() {
  static TerrainNodeTable t;
  return t;
}

// Makes the shared tables ahead of their first use. The circles, polygon cache and terrain table
// would otherwise be made on demand, and the polygon cache starts without any polygons.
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
