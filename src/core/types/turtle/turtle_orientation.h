#pragma once
// Orientation arithmetic of turtles: rounding, angle normalisation, quaternion and point
// rotations. The turtle's own turns and setters are operations of Turtle (turtle.h).

#include <array>
#include <string>
#include <vector>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

// num rounded to precision places, halves away from zero; a zero result is +0.
double toFixed(double num, int precision);
Vec3 clampV(const Vec3& v, int prec);
// n rounded to decimals places, halves away from zero; zero comes back as +0, NaN stays NaN.
double nclamp(double n, int decimals);
Vec3 vclamp(const Vec3& v, int places);
// f brought into 0 <= f < 360; an angle that is not finite counts as 0.
double angle(double f);
// The unsigned angle between a and b in degrees (NaN for a zero vector).
double angleBetweenVectors(const Vec3& a, const Vec3& b);
// 0 for equal directions, otherwise 360 less the unsigned angle about vec2 (180 to 360).
double angleBetweenVectorsWithUp(const Vec3& vec1, const Vec3& vec2, const Vec3& vec3);
// The shortest rotation turning v1's direction into v2's; no turn for parallel or opposite ones.
Quat quatBetweenVectors(const Vec3& v1, const Vec3& v2);
// The rotation of a degrees about the unit axis.
Quat QuatFromAxisAngle(double a, const Vec3& axis);
// q's rotation matrix applied to v.
Vec3 QuatRotate(const Quat& q, const Vec3& v);
// Rotates the points in place about the line through origin along axis; a zero axis leaves them.
std::vector<Vec3>& RotateAboutOrigin(double a, std::vector<Vec3>& points, const Vec3& origin,
                                     const Vec3& axis);
// The code points of s in reverse order.
std::string Reverse(const std::string& s);

}  // namespace gq::types
