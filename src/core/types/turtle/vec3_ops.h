/*
 * Small inline helpers that return new values and leave their arguments unchanged; length,
 * distance and normalising all rest on Dot.
 */
#pragma once
// Plain arithmetic on the turtle's 3-vectors of doubles.

#include <cmath>

#include "core/types/turtle/turtle_state.h"

namespace gq::types::vec3 {

inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Order matters: x cross y gives z, {1,0,0} and {0,1,0} making {0,0,1}, while swapping the
// arguments flips the sign.
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Len(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 AddScaled(const Vec3& a, const Vec3& d, double t) {
  return {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
}
// Needs a non-zero vector, since it divides by the length: {0,3,4} has length 5 and gives
// {0,0.6,0.8}.
inline Vec3 Unit(const Vec3& a) { return Scale(a, 1 / Len(a)); }
inline double Dist(const Vec3& a, const Vec3& b) { return Len(Sub(a, b)); }

}  // namespace gq::types::vec3
