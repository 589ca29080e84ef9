#pragma once
// Flat figures of the capture renderer: filled arcs, circles, ellipses and regular polygons,
// their outlines and graded line arcs, laid out in the turtle's plane (local x along the right
// r, y along the forward v, z along the up u; angles in degrees from right towards forward) and
// returned around the origin. Also the package start-up that fills the shared tables.
//
// The unit circles and the cached unit polygons are never changed once made; builders that close
// a ring do so on a copy. The polygon cache is process-wide and locked.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kelbrin/video/fauxglrender/mesh.h"
#include "kelbrin/video/shapes/arc_points.h"
#include "kelbrin/video/shapes/limits.h"

namespace gq::fauxglrender {

using PointList = std::vector<Vec3f>;

// The window's bounds on counts that come from vectors.
inline constexpr int kMaxPolySides = shapes::kMaxPolySides;
inline constexpr int kMaxArcSegments = shapes::kMaxArcSegments;

using shapes::TruncCount;

// n points (cos θ, sin θ, 0), θ = 6.2831852 i / n; empty below 1.
PointList GetCircleMesh(int64_t segments);
// segments + 1 points sweeping angle from sangle, then the centre when addCenter.
PointList GetArcMesh(int64_t segments, double angle, double sangle, bool addCenter);

using ArcSegments = shapes::ArcPoints<Vec3f, Color4>;
// The arc from startAngle to angle with a colour ramp stepping (rgba2 - rgba1) / (segments - 1)
// (one segment keeps rgba1); with asLines the inner points come twice, as line pairs.
ArcSegments GetArcSegments(int64_t segments, double angle, double startAngle, double fullAngle,
                           double dir, bool asLines, Color4 rgba1, Color4 rgba2);

std::shared_ptr<Mesh> GetArcAsLinesRel(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                       Vec3f u, Vec3f r, bool ts);
std::shared_ptr<Mesh> GetCircleAsLinesRel(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                          Vec3f r, bool normals, bool twosided, Color4 c1,
                                          Color4 c2);
// A side count below 1, or one that is not finite, builds nothing; 1 and 2 sides build their
// degenerate triangles.
std::shared_ptr<Mesh> GetPolyAsLinesRel(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                        Vec3f u, Vec3f r, bool twosided, Color4 c1, Color4 c2);
std::shared_ptr<Mesh> GetCircleAsLinesLoop(uint32_t t, float radx, float rady, Vec3f v, Vec3f u,
                                           Vec3f r, bool normals);
// Fewer than 3 sides builds nothing.
std::shared_ptr<Mesh> GetPolyAsLinesLoop(uint32_t t, float rad, float sides, float skew, Vec3f v,
                                         Vec3f u, Vec3f r);
std::shared_ptr<Mesh> GetArcAsLinesStrip2(uint32_t t, float rad, float ang, float sang, Vec3f v,
                                          Vec3f u, Vec3f r, bool ts, float fullAngle, Color4 rgba1,
                                          Color4 rgba2, float dir);

// GetCircleMesh(10) and GetCircleMesh(60).
const PointList& smallUnitCircle();
const PointList& largeUnitCircle();
// The cached unit polygon of k sides (1 to kMaxPolySides), made on first use.
PointList UnitPolygon(int k);
size_t PolyCacheSize();

// Meshes of terrain nodes by space and node name; empty until terrain is captured. Mutex is
// taken for writing only to replace a space's map or file a finished mesh.
struct TerrainNodeTable {
  std::shared_mutex Mutex;
  std::map<std::string, std::map<std::string, std::shared_ptr<Mesh>>> Nodes;
};
TerrainNodeTable& TerrainNodes();

// The package start-up, once per process: the unit circles, the empty polygon cache, the
// icosphere builders of levels 0 to 4 and the empty terrain node table.
void InitFauxGLRender();

}  // namespace gq::fauxglrender
