#pragma once
// Flat figures in the turtle's plane (local x along the right r, y along the forward v, z along
// the up u; angles in degrees from right towards forward): unit circles and arcs as point lists,
// graded arcs, and the fans and outlines that filled and outlined arcs, circles and polygons are
// made of. Every builder returns a new mesh around the origin.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "kelbrin/video/shapes/arc_points.h"
#include "kelbrin/video/shapes/frame.h"
#include "kelbrin/video/shapes/limits.h"
#include "kelbrin/video/shapes/sink.h"

namespace gq::shapes {

// n points (cos θ, sin θ, 0), θ = 6.2831852 i / n; empty below 1.
template <class V>
std::vector<V> CircleMesh(int64_t segments) {
  std::vector<V> out;
  if (segments < 1) return out;
  out.reserve(static_cast<size_t>(segments));
  for (int64_t i = 0; i < segments; ++i) {
    const double theta = 6.2831852 * static_cast<double>(i) / static_cast<double>(segments);
    out.push_back({static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0});
  }
  return out;
}

// segments + 1 points sweeping angle from sangle, then the centre when addCenter.
template <class V>
std::vector<V> ArcMesh(int64_t segments, double angle, double sangle, bool addCenter) {
  std::vector<V> out;
  if (segments < 1) return out;
  const double ca = angle / static_cast<double>(segments);
  for (int64_t i = 0; i <= segments; ++i) {
    const double theta = ((static_cast<double>(i) * ca) / 360 + sangle / 360) * 2 * 3.1415926;
    out.push_back({static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0});
  }
  if (addCenter) out.push_back({0, 0, 0});
  return out;
}

// The arc from startAngle to angle as points with a colour ramp stepping
// (rgba2 - rgba1) / (segments - 1) (one segment keeps rgba1); with asLines the inner points come
// twice, as line pairs. The angle step is dir times sweep / segments, or with scaleFirst
// dir times sweep, divided by segments.
template <class V, class C>
ArcPoints<V, C> ArcSegments(int64_t segments, double angle, double startAngle, double dir,
                            bool asLines, C rgba1, C rgba2, bool scaleFirst) {
  ArcPoints<V, C> out;
  if (segments < 1) return out;
  const double sweep = angle - startAngle;
  if (dir == 0) dir = 1;
  const double n = static_cast<double>(segments);
  const double step = scaleFirst ? dir * sweep / n : dir * (sweep / n);
  C d{0, 0, 0, 0};
  if (segments > 1) {
    const float div = static_cast<float>(segments - 1);
    d = {(rgba2.R - rgba1.R) / div, (rgba2.G - rgba1.G) / div, (rgba2.B - rgba1.B) / div,
         (rgba2.A - rgba1.A) / div};
  }
  C c = rgba1;
  for (int64_t i = 0; i <= segments; ++i) {
    const double theta =
        ((static_cast<double>(i) * step) / 360 + startAngle / 360) * 2 * std::numbers::pi;
    const V p{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0};
    out.Points.push_back(p);
    out.Colors.push_back(c);
    c = {c.R + d.R, c.G + d.G, c.B + d.B, c.A + d.A};
    if (asLines && i > 0 && i < segments) {
      out.Points.push_back(p);
      out.Colors.push_back(c);
    }
  }
  return out;
}

// Unit polygons (CircleMesh of k points) by side count, made on first use and kept; at most
// kMaxPolySides of them, so the cache stays bounded. Locked.
template <class V>
class PolygonCache {
 public:
  // The polygon of k sides, cut to kMaxPolySides; empty below least.
  std::vector<V> Get(int k, int least) {
    if (k < least) return {};
    if (k > kMaxPolySides) k = kMaxPolySides;
    std::lock_guard lock(mu_);
    auto [it, added] = polys_.try_emplace(k);
    if (added) it->second = CircleMesh<V>(k);
    return it->second;
  }
  size_t Size() {
    std::lock_guard lock(mu_);
    return polys_.size();
  }

 private:
  std::mutex mu_;
  std::map<int, std::vector<V>> polys_;
};

// A mesh of kind t: triangles between neighbouring ring points (scaled by sx, sy) and the
// centre, rim colour on the ring and centre colour at the centre. With back (and backs not left
// out) each has a back face whose normal is the opposite one when twosided; otherwise the
// sink's rule for one-sided backs.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> Fan(uint32_t t, const std::vector<typename S::Vec3f>& ring,
                                      float sx, float sy, typename S::Vec3f v, typename S::Vec3f u,
                                      typename S::Vec3f r, typename S::Color4 rim,
                                      typename S::Color4 centre, bool back, bool twosided) {
  using V = typename S::Vec3f;
  auto m = S::NewMesh(t);
  back = back && !S::OmitsBacks();
  const auto M = S::Frame(v, u, r);
  auto put = [&m](V p, typename S::Color4 c) {
    m->Vertex3f(p.X, p.Y, p.Z);
    m->Color4f(c.R, c.G, c.B, c.A);
  };
  const V c = TransformPoint(M, V{0, 0, 0});
  for (size_t i = 1; i < ring.size(); ++i) {
    const V a = TransformPoint(M, V{ring[i - 1].X * sx, ring[i - 1].Y * sy, ring[i - 1].Z});
    const V b = TransformPoint(M, V{ring[i].X * sx, ring[i].Y * sy, ring[i].Z});
    put(a, rim);
    put(b, rim);
    put(c, centre);
    const V n = S::Normal(a, b, c);
    for (int k = 0; k < 3; ++k) m->Normal3f(n.X, n.Y, n.Z);
    if (!back) continue;
    put(c, centre);
    put(b, rim);
    put(a, rim);
    const V nb = twosided ? S::Normal(c, b, a) : S::kRules.backKeepsFrontNormal ? n : V{0, 0, 0};
    for (int k = 0; k < 3; ++k) m->Normal3f(nb.X, nb.Y, nb.Z);
  }
  return m;
}

// A mesh of kind t: the points as local(p) places them, white; with normals one normal of the
// first three placed points on every vertex.
template <MeshSink S, class Local>
std::shared_ptr<typename S::Mesh> Outline(uint32_t t, const std::vector<typename S::Vec3f>& pts,
                                          Local local, typename S::Vec3f v, typename S::Vec3f u,
                                          typename S::Vec3f r, bool normals) {
  using V = typename S::Vec3f;
  auto m = S::NewMesh(t);
  const auto M = S::Frame(v, u, r);
  V first[3];
  for (size_t i = 0; i < pts.size(); ++i) {
    const V p = TransformPoint(M, local(pts[i]));
    if (i < 3) first[i] = p;
    m->Vertex3f(p.X, p.Y, p.Z);
    m->Color4f(1, 1, 1, 1);
  }
  if (!normals) return m;
  const V n = S::Normal(first[0], first[1], first[2]);
  for (size_t i = 0; i < pts.size(); ++i) m->Normal3f(n.X, n.Y, n.Z);
  return m;
}

// The graded arc of ArcSegmentCount(rad) segments as line pairs of kind t, colours along it and
// the normal (0, 0, 1) on every point.
template <MeshSink S>
std::shared_ptr<typename S::Mesh> GradedArc(uint32_t t, float rad, float ang, float sang,
                                            typename S::Vec3f v, typename S::Vec3f u,
                                            typename S::Vec3f r, typename S::Color4 rgba1,
                                            typename S::Color4 rgba2, float dir) {
  using V = typename S::Vec3f;
  auto m = S::NewMesh(t);
  const auto seg = ArcSegments<V>(ArcSegmentCount(rad), ang, sang, dir, true, rgba1, rgba2,
                                  S::kRules.arcStepScalesFirst);
  const auto M = S::Frame(v, u, r);
  for (size_t k = 0; k < seg.Points.size(); ++k) {
    const V p = seg.Points[k];
    const V q = TransformPoint(M, V{p.X * rad, p.Y * rad, p.Z * rad});
    const auto& c = seg.Colors[k];
    m->Vertex3f(q.X, q.Y, q.Z);
    m->Color4f(c.R, c.G, c.B, c.A);
    m->Normal3f(0, 0, 1);
  }
  return m;
}

}  // namespace gq::shapes
