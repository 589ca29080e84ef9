#pragma once
// Boxes and the radial bound of a turtle's limits, and the points of the turtle frame.

#include <utility>
#include <vector>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

// Side codes of a crossing or refusal.
enum : int64_t {
  SideXLow = 1,
  SideXHigh = 2,
  SideYLow = 3,
  SideYHigh = 4,
  SideZLow = 5,
  SideZHigh = 6,
  SideSphere = 7,
};

// (true, -1) inside (faces included), else false and the side code of the first failing test.
std::pair<bool, int64_t> Contains(const BoundingCube& box, const Vec3& p);
// False below z = 0 when posZOnly; otherwise |pos - origin| <= |radius|.
bool WithinRadialBounds(const Vec3& pos, const Vec3& origin, double radius, bool posZOnly);
// The points where the line p + t·direction meets the sphere: none, one, or two in order.
std::vector<Vec3> FindSphereIntersections(const Vec3& p, const Vec3& origin, const Vec3& direction,
                                          double radius);
// The intersections at least one unit from p (above the floor with posZOnly), or the floor point
// inside the sphere when posZOnly keeps none.
std::vector<Vec3> FindOppositePoint(const Vec3& p, const Vec3& origin, const Vec3& direction,
                                    double radius, bool posZOnly);

}  // namespace gq::types
