#pragma once
// The Euler angles of a turtle's orientation, from which its world roll, pitch and heading are
// read.

#include <array>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

// The angles, in radians, of the matrix whose rows are right, up and forward.
std::array<double, 3> eulerAngles(const Vec3& up, const Vec3& right, const Vec3& forward);
// The same in degrees (times 180 / pi).
std::array<double, 3> eulerAnglesDegrees(const Vec3& up, const Vec3& right, const Vec3& forward);

}  // namespace gq::types
