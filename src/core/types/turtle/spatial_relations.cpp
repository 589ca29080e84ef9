/*
 * Answers geometric questions about boxes, cylinders, spheres and pairs of directions, working
 * from the arguments alone with no shared state or order of calls. The corner order projectCube
 * returns is a contract with pointInCube, which takes the box's three edges as p1 to p2, p1 to p4
 * and p1 to p5, so the two must change together. The box and cylinder tests compare dot products
 * against those of the end points, which spares normalising any axis.
 */
#include "core/types/turtle/spatial_relations.h"

#include <algorithm>
#include <cmath>

#include "core/types/turtle/vec3_ops.h"

namespace gq::types {

using vec3::Dot;
using vec3::Sub;

namespace {

// Each distance is signed and scales its axis as given: fs 3 on an axis of length 2 moves the
// corner by 6.
Vec3 Corner(const Vec3& c, const Vec3& f, double fs, const Vec3& u, double us, const Vec3& r,
            double rs) {
  return {c[0] + fs * f[0] + us * u[0] + rs * r[0], c[1] + fs * f[1] + us * u[1] + rs * r[1],
          c[2] + fs * f[2] + us * u[2] + rs * r[2]};
}

}  // namespace

CubeCorners projectCube(const Vec3& c, const Vec3& vfwd, const Vec3& vup, const Vec3& vright,
                        double left, double right, double front, double rear, double top,
                        double bottom) {
  return {Corner(c, vfwd, -front, vup, -bottom, vright, -left),
          Corner(c, vfwd, rear, vup, -bottom, vright, -left),
          Corner(c, vfwd, rear, vup, -bottom, vright, right),
          Corner(c, vfwd, -front, vup, -bottom, vright, right),
          Corner(c, vfwd, -front, vup, top, vright, -left),
          Corner(c, vfwd, rear, vup, top, vright, -left),
          Corner(c, vfwd, rear, vup, top, vright, right),
          Corner(c, vfwd, -front, vup, top, vright, right)};
}

bool between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// The edges run from the far corner towards p1, so the two limits can come in descending order,
// which between accepts. With p1 (-1,-1,-1) and p2 (-1,-1,1), u is (0,0,-2) and the limits are 2
// and -2; a point at z 0.5 gives -1 and passes.
bool pointInCube(const Vec3& x, const Vec3& p1, const Vec3& p2, const Vec3& /*p3*/, const Vec3& p4,
                 const Vec3& p5, const Vec3& /*p6*/, const Vec3& /*p7*/, const Vec3& /*p8*/) {
  const Vec3 u = Sub(p1, p2), v = Sub(p1, p4), w = Sub(p1, p5);
  return between(Dot(u, x), Dot(u, p1), Dot(u, p2)) && between(Dot(v, x), Dot(v, p1), Dot(v, p4)) &&
         between(Dot(w, x), Dot(w, p1), Dot(w, p5));
}

bool pointInCylinder(const Vec3& pt1, const Vec3& pt2, double radius, const Vec3& testpt) {
  const Vec3 d = Sub(pt2, pt1), pd = Sub(testpt, pt1);
  // The projection onto the axis scaled by the axis length, so the far cap lies at lengthsq and no
  // root is needed.
  const double dot = Dot(pd, d);
  if (dot < 0) return false;
  const double lengthsq = Dot(d, d);
  if (dot > lengthsq) return false;
  // A zero-length axis passes both caps only at pt1, and there the division has no answer.
  if (lengthsq == 0) return false;
  // Pythagoras: the squared distance to pt1 less the squared part along the axis. For the axis
  // (0,0,10) and the point (1,0,5) this is 26 - 50 * 50 / 100 = 1, which a radius of 1 leaves
  // outside.
  const double dsq = Dot(pd, pd) - dot * dot / lengthsq;
  return dsq < radius * radius;
}

std::array<Vec3, 6> sphereAxisPoints(const Vec3& centre, double radius, const Vec3& vfwd,
                                     const Vec3& vup, const Vec3& vright) {
  const auto at = [&](const Vec3& axis, double k) {
    return Vec3{centre[0] + k * axis[0], centre[1] + k * axis[1], centre[2] + k * axis[2]};
  };
  return {at(vright, -radius), at(vright, radius), at(vup, radius),
          at(vup, -radius),    at(vfwd, -radius),  at(vfwd, radius)};
}

bool pointInSphere(const Vec3& p, const Vec3& centre, double radius) {
  const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
  // Compared unsquared so that a negative radius holds nothing: squares would let -1 pass as 1.
  return radius >= std::sqrt(dx * dx + dy * dy + dz * dz);
}

double angleBetweenVectorsQuat(const Vec3& a, const Vec3& b) {
  // The shortest arc's quaternion before normalising: (|a||b| + a.b, a x b).
  const double la = std::sqrt(Dot(a, a)), lb = std::sqrt(Dot(b, b));
  if (la == 0 || lb == 0 || !std::isfinite(la) || !std::isfinite(lb)) return 0;
  const double w0 = la * lb + Dot(a, b);
  const Vec3 v = vec3::Cross(a, b);
  const double l = std::sqrt(w0 * w0 + Dot(v, v));
  // Opposite directions: every half turn is a shortest arc.
  if (l == 0) return 180;
  // Rounding can carry the quotient just past 1, where acos would give NaN.
  const double w = std::clamp(w0 / l, -1.0, 1.0);
  // w is the cosine of half the angle, hence the doubling: (1,0,0) and (0,1,0) give w0 1, l 1.414
  // and w 0.707, so 45 degrees becomes 90.
  return 2 * std::acos(w) * 180 / 3.141592653589793;
}

}  // namespace gq::types
