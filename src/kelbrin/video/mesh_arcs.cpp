#include "kelbrin/video/mesh_arcs.h"

#include <cmath>
#include <mutex>

#include "kelbrin/video/mesh_sink.h"
#include "kelbrin/video/shapes/arcs.h"
#include "kelbrin/video/shapes/frame.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

struct Tables {
  std::mutex mu;
  PointList small, large;
  bool circles = false;
  shapes::PolygonCache<Vec3f> polys;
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

// The side count of a polygon, or none when it has fewer than three.
std::optional<int> PolySides(float sides) {
  auto k = TruncCount(sides, 0, kMaxPolySides);
  if (!k || *k < 3) return std::nullopt;
  return static_cast<int>(*k);
}

}  // namespace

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

PointList GetArcMesh(int64_t segments, double angle, double sangle, bool addCenter) {
  return shapes::ArcMesh<Vec3f>(segments, angle, sangle, addCenter);
}

std::shared_ptr<vantor::Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang,
                                               Vec3f v, Vec3f u, Vec3f r, bool ts) {
  const auto pts = GetArcMesh(ArcSegmentCount(rad), ang, sang, t == gl::TRIANGLE_FAN);
  return shapes::Fan<WindowSink>(t, pts, rad, rad, v, u, r, vantor::kWhite, vantor::kWhite, true,
                                 ts);
}

ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double, double dir,
                           bool asLines, Color4 rgba1, Color4 rgba2) {
  return shapes::ArcSegments<Vec3f>(segments, angle, startAngle, dir, asLines, rgba1, rgba2,
                                    WindowSink::kRules.arcStepScalesFirst);
}

std::shared_ptr<vantor::Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang,
                                                  Vec3f v, Vec3f u, Vec3f r, bool, float,
                                                  Color4 rgba1, Color4 rgba2, float dir) {
  return shapes::GradedArc<WindowSink>(t, rad, ang, sang, v, u, r, rgba1, rgba2, dir);
}

std::shared_ptr<vantor::Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v,
                                                   Vec3f u, Vec3f r, bool normals) {
  const PointList& circle = 0.5f * (radx + rady) > 10.0f ? largeUnitCircle() : smallUnitCircle();
  auto local = [&](Vec3f p) { return Vec3f{p.X * radx, p.Y * rady, 0}; };
  return shapes::Outline<WindowSink>(t, circle, local, v, u, r, normals);
}

std::shared_ptr<vantor::Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v,
                                                  Vec3f u, Vec3f r, bool, bool twosided, Color4 c1,
                                                  Color4 c2) {
  const bool large =
      (std::fabs(static_cast<double>(radx)) + std::fabs(static_cast<double>(rady))) * 0.5 > 10;
  PointList circle = large ? largeUnitCircle() : smallUnitCircle();
  circle.push_back(circle.front());
  return shapes::Fan<WindowSink>(t, circle, radx, rady, v, u, r, c1, c2, t == gl::TRIANGLES,
                                 twosided);
}

std::shared_ptr<vantor::Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew,
                                                Vec3f v, Vec3f u, Vec3f r, bool twosided, Color4 c1,
                                                Color4 c2) {
  const auto k = PolySides(sides);
  if (!k) return vantor::NewMesh(t);
  PointList corners = UnitPolygon(*k);
  corners.push_back(corners.front());
  return shapes::Fan<WindowSink>(t, corners, skew * rad, rad, v, u, r, c1, c2, true, twosided);
}

std::shared_ptr<vantor::Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew,
                                                 Vec3f v, Vec3f u, Vec3f r) {
  const auto k = PolySides(sides);
  if (!k) return vantor::NewMesh(t);
  auto local = [&](Vec3f p) { return Vec3f{p.X * skew * rad, p.Y * rad, 0}; };
  return shapes::Outline<WindowSink>(t, UnitPolygon(*k), local, v, u, r, t == gl::TRIANGLE_FAN);
}

PointList GetCircleMesh(int64_t segments) { return shapes::CircleMesh<Vec3f>(segments); }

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

PointList UnitPolygon(int k) { return Shared().polys.Get(k, 3); }

size_t PolyCacheSize() { return Shared().polys.Size(); }

void InitArcTables() {
  auto& t = Shared();
  std::lock_guard lock(t.mu);
  MakeCircles(t);
}

}  // namespace gq::video
