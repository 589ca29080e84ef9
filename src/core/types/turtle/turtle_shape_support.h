#pragma once
// What the shape files of the turtle share: corner lists as vector coordinates and the skew of a
// point about an axis through the turtle.

#include <cstddef>
#include <vector>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

class Turtle;

namespace shape_support {

// x, y, z of each point as 32-bit floats.
std::vector<float> Floats(const Vec3* pts, size_t n);
// How far p moves when turned by angle degrees about the line through the turtle along axis.
Vec3 SkewDisplacement(const Turtle& t, const Vec3& p, const Vec3& axis, double angle);

}  // namespace shape_support
}  // namespace gq::types
