#pragma once
// The scene's flat figures: filled arcs (wedges), graded line arcs, ellipses and regular polygons,
// filled or as outlines, laid out in the drawing turtle's own plane. Local x runs along the
// turtle's right r, y along its forward v and z along its up u; angles are in degrees from the
// right towards forward. Every builder returns a new mesh around the origin; the caller places it.
//
// The frame matrix and the triangle normals are the toolkit's (vantor::GetWorldToLocalMatrix,
// vantor::normal, vantor::calcNormalForTriangle). Counts that come from vectors are clamped here:
// a side count is cut to kMaxPolySides, and a count below what a figure needs builds nothing.
//
// The unit circles and the polygon cache are shared tables; the cache holds one corner list per
// side count up to kMaxPolySides, so it stays bounded. Scene-building thread; the cache has a
// lock of its own for the capture renderer.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelbrin/video/shapes/arc_points.h"
#include "kelbrin/video/shapes/limits.h"
#include "vantor/mesh.h"

namespace gq::video {

using vantor::Color4;
using vantor::Vec3f;
using PointList = std::vector<Vec3f>;

inline constexpr int kMaxPolySides = shapes::kMaxPolySides;
inline constexpr int kMaxArcSegments = shapes::kMaxArcSegments;

using shapes::TruncCount;

// The frame matrix for the reference axes forward (0, 1, 0), up (0, 0, 1), right (1, 0, 0).
std::array<float, 16> FrameMatrix(Vec3f v, Vec3f u, Vec3f r);
// M · (p, 1), divided by the fourth component.
Vec3f TransformPoint(const std::array<float, 16>& M, Vec3f p);
// M · (p, 0), not renormalised.
Vec3f TransformDirection(const std::array<float, 16>& M, Vec3f p);

// The same value as vantor::normal.
Vec3f calcNormalForTriangleInv(Vec3f p1, Vec3f p2, Vec3f p3);

// n points (cos θ, sin θ, 0), θ = 6.2831852 · i / n; empty for n below 1.
PointList GetCircleMesh(int64_t segments);
// n + 1 points of the sweep `angle` from `sangle`, the centre appended when addCenter.
PointList GetArcMesh(int64_t segments, double angle, double sangle, bool addCenter);

using ArcSegments = shapes::ArcPoints<Vec3f, Color4>;
// The arc as points with a colour ramp whose steps are (rgba2 − rgba1) / (n − 1); one segment
// keeps rgba1 throughout. With asLines the inner points come twice, as line pairs.
ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double fullAngle,
                           double dir, bool asLines, Color4 rgba1, Color4 rgba2);

using shapes::ArcSegmentCount;

std::shared_ptr<vantor::Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang,
                                               Vec3f v, Vec3f u, Vec3f r, bool ts);
std::shared_ptr<vantor::Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang,
                                                  Vec3f v, Vec3f u, Vec3f r, bool ts,
                                                  float fullAngle, Color4 rgba1, Color4 rgba2,
                                                  float dir);
std::shared_ptr<vantor::Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v,
                                                   Vec3f u, Vec3f r, bool normals);
std::shared_ptr<vantor::Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v,
                                                  Vec3f u, Vec3f r, bool normals, bool twosided,
                                                  Color4 c1, Color4 c2);
// Filled polygon; fewer than 3 sides (or a count that is not a number) builds nothing.
std::shared_ptr<vantor::Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew,
                                                Vec3f v, Vec3f u, Vec3f r, bool twosided, Color4 c1,
                                                Color4 c2);
// Polygon outline; fewer than 3 sides builds nothing.
std::shared_ptr<vantor::Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew,
                                                 Vec3f v, Vec3f u, Vec3f r);

// The shared tables: GetCircleMesh(10), GetCircleMesh(60), and the unit polygon of k sides
// (k from 3 to kMaxPolySides), made on first use and kept.
const PointList& smallUnitCircle();
const PointList& largeUnitCircle();
PointList UnitPolygon(int k);
// Side counts held by the polygon cache.
size_t PolyCacheSize();
// Makes the unit circles and the empty polygon cache (package start-up).
void InitArcTables();

}  // namespace gq::video
