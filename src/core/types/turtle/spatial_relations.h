#pragma once
// Small geometry of the spatial reporters: the corners of an oriented box, point-in-box and
// point-in-cylinder tests, a range test and the angle between two directions by quaternion.
// Pure functions of their arguments.

#include <array>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

// The eight corners of the box about c spanning -front..+rear along vfwd, -bottom..+top along
// vup and -left..+right along vright, in the order: p1 (-front, -bottom, -left), p2 (+rear,
// -bottom, -left), p3 (+rear, -bottom, +right), p4 (-front, -bottom, +right), then p5..p8 the
// same four with +top. The axes are used as given, not normalised.
using CubeCorners = std::array<Vec3, 8>;
CubeCorners projectCube(const Vec3& c, const Vec3& vfwd, const Vec3& vup, const Vec3& vright,
                        double left, double right, double front, double rear, double top,
                        double bottom);

// v within [min(a, b), max(a, b)].
bool between(double v, double a, double b);

// Whether x lies in the box of corners ordered as projectCube orders them, faces included. Only
// p1, p2, p4 and p5 are read; an edge of zero length leaves its axis unbounded.
bool pointInCube(const Vec3& x, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                 const Vec3& p5, const Vec3& p6, const Vec3& p7, const Vec3& p8);
inline bool pointInCube(const Vec3& x, const CubeCorners& p) {
  return pointInCube(x, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// Whether testpt lies in the cylinder of the radius about the axis pt1..pt2: the end discs are
// inside, the mantle is not. An axis of no length holds nothing.
bool pointInCylinder(const Vec3& pt1, const Vec3& pt2, double radius, const Vec3& testpt);

// The six axis points of the sphere about centre in the frame of forward, up and right, in the
// order centre - r*right, + r*right, + r*up, - r*up, - r*forward, + r*forward.
std::array<Vec3, 6> sphereAxisPoints(const Vec3& centre, double radius, const Vec3& vfwd,
                                     const Vec3& vup, const Vec3& vright);

// radius >= the distance from p to centre: the surface is within; a NaN radius or distance is not.
bool pointInSphere(const Vec3& p, const Vec3& centre, double radius);

// The angle in degrees (0 to 180) of the shortest rotation turning a's direction into b's.
double angleBetweenVectorsQuat(const Vec3& a, const Vec3& b);

}  // namespace gq::types
