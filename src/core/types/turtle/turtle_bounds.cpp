// A turtle's limits: boxes, the radial bound and its sphere intersections, the points of the
// turtle frame, pen lines, and the effects of the replayed bounds commands.

#include "core/types/turtle/turtle_bounds.h"

#include <cmath>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

// The tests run x, y, z with the low side first, so a point outside on several axes reports only
// the first: (-2, 2, 0) against a box from -1 to 1 gives SideXLow. Corners are used unsorted, so a
// box with X1 above X2 holds no ordinary number.
std::pair<bool, int64_t> Contains(const BoundingCube& b, const Vec3& p) {
  // Written so that a coordinate that is not a number fails no test.
  if (p[0] < b.X1) return {false, SideXLow};
  if (p[0] > b.X2) return {false, SideXHigh};
  if (p[1] < b.Y1) return {false, SideYLow};
  if (p[1] > b.Y2) return {false, SideYHigh};
  if (p[2] < b.Z1) return {false, SideZLow};
  if (p[2] > b.Z2) return {false, SideZHigh};
  return {true, -1};
}

bool WithinRadialBounds(const Vec3& pos, const Vec3& origin, double radius, bool posZOnly) {
  if (posZOnly && pos[2] < 0) return false;
  return Dist(pos, origin) <= std::fabs(radius);
}

std::vector<Vec3> FindSphereIntersections(const Vec3& p, const Vec3& origin, const Vec3& direction,
                                          double radius) {
  const Vec3 pc = Sub(p, origin);
  const double a = Dot(direction, direction);
  const double b = 2 * Dot(pc, direction);
  const double k = Dot(pc, pc) - radius * radius;
  // Putting p + t·direction into the sphere equation gives a·t² + b·t + k = 0. Keeping a means
  // direction need not have unit length.
  const double disc = b * b - 4 * a * k;
  if (disc < 0) return {};
  if (disc > 0) {
    // With a positive, t1 is the larger root, so the point farthest along direction comes first.
    const double t1 = (std::sqrt(disc) - b) / (2 * a);
    // The two roots add up to -b / a, which gives the second without another square root.
    const double t2 = -b / a - t1;
    return {AddScaled(p, direction, t1), AddScaled(p, direction, t2)};
  }
  return {AddScaled(p, direction, -b / (2 * a))};
}

std::vector<Vec3> FindOppositePoint(const Vec3& p, const Vec3& origin, const Vec3& direction,
                                    double radius, bool posZOnly) {
  const auto hits = FindSphereIntersections(p, origin, direction, radius);
  if (hits.empty()) return {};
  std::vector<Vec3> kept;
  for (const auto& q : hits) {
    // The distance test drops the crossing p is right beside. From (10.5, 0, 0) heading -x with
    // radius 10, t is 20.5 and 0.5, so only (-10, 0, 0) stays.
    if ((!posZOnly || q[2] >= 0) && Dist(q, p) >= 1) kept.push_back(q);
  }
  if (posZOnly && kept.empty()) {
    // Solves for the t at which the line reaches the height of origin. A horizontal direction
    // divides by zero, and the distance test below then fails, so nothing is added.
    const Vec3 q0 = AddScaled(p, direction, -(p[2] - origin[2]) / direction[2]);
    if (Dist(q0, origin) < radius) kept.push_back(q0);
  }
  return kept;
}

Vec3 Turtle::GetRelativePointCustom(const Vec3& origin, const Vec3& r) const {
  Vec3 out;
  for (int i = 0; i < 3; ++i)
    out[i] = origin[i] + r[0] * RightDir[i] + r[1] * ViewDir[i] - r[2] * UpDir[i];
  return out;
}

Vec3 Turtle::GetRelativePoint(const Vec3& relative) const {
  return GetRelativePointCustom(Position, relative);
}

Vec3 Turtle::GetRelativePointAxis(const Vec3& origin, const Vec3& axis, double size) const {
  return AddScaled(origin, axis, size);
}

FloatArray Turtle::ColorOf(uint32_t word) const {
  // A palette without entries has no colour to give: such lines are transparent black.
  auto c = Palette.Get(static_cast<int>(word & 63));
  if (!c) return FloatArray{0, 0, 0, 0};
  const std::array<float, 4> rgba = c->ToFRGBAI(word);
  return FloatArray(rgba.begin(), rgba.end());
}

VectorPtr Turtle::NewLine(const Vec3& a, const Vec3& b) const {
  const float ends[6] = {float(a[0]), float(a[1]), float(a[2]),
                         float(b[0]), float(b[1]), float(b[2])};
  auto v = NewVector(VectorSource, VT_LINE, false, ColorOf(PenColor), ends, 2);
  if (MultiColor) v->SetColorAlt(ColorOf(FillColor));
  return v;
}

namespace {

bool NearlyEqual(const Vec3& a, const Vec3& b) {
  for (int i = 0; i < 3; ++i) {
    const double x = a[i], y = b[i];
    if (x == y) continue;
    // Against zero the relative difference is always 1, so an absolute limit is used instead.
    if (x == 0 || y == 0) {
      if (std::fabs(x - y) < 1e-20) continue;
      return false;
    }
    if (std::fabs(x - y) / (std::fabs(x) + std::fabs(y)) < 1e-10) continue;
    return false;
  }
  return true;
}

}  // namespace

VectorPtr Turtle::NewCylinder(const Vec3& a, const Vec3& b) {
  double l = Dist(b, a);
  // Equal ends have no direction; leaving here avoids dividing by zero and keeps the rope state as
  // it was.
  if (l == 0) return nullptr;
  const Vec3 d = Scale(Sub(b, a), 1 / l);
  const Vec3 down = Scale(UpDir, -1);
  const double c = Dot(down, d);
  Quat q;
  // Close to opposite directions, s and the cross product both approach zero, so a half turn about
  // an axis perpendicular to down replaces the general formula.
  if (c < -0.999) {
    Vec3 axis = Cross({1, 0, 0}, down);
    // When down lies along x the first cross product vanishes, and y serves instead.
    if (Dot(axis, axis) < 0.001) axis = Cross({0, 1, 0}, down);
    q = Quat{0, Unit(axis)};
  } else {
    // Here s is twice the cosine of half the angle, which makes q the shortest turn from down onto
    // d. For a right angle c is 0, s is √2, and both the scalar part and the axis length are about
    // 0.707.
    const double s = std::sqrt(2 * (1 + c));
    q = Quat{0.5 * s, Scale(Cross(down, d), 1 / s)};
  }
  const Vec3 f = Unit(QuatRotate(q, ViewDir));
  const Vec3 u = Unit(QuatRotate(q, UpDir));
  const Vec3 r = Unit(QuatRotate(q, RightDir));
  const double rho0 = 0.5 * PenWidth * ModelScale;
  const double rho1 = 0.5 * PenEndWidth * ModelScale;
  // Only a segment that starts where the last one ended and changes direction gets a joint. This
  // has to read the LastRope fields before they are overwritten below.
  if (RopeCount > 0 && NearlyEqual(a, LastRopeEnd) && !NearlyEqual(f, LastRopeViewDir)) {
    double theta = angleBetweenVectorsWithUp(f, Cross(f, LastRopeViewDir), LastRopeViewDir);
    if (theta > 180) theta = 360 - theta;
    const double s = std::sin(theta * 3.141592653589793 / 180);
    // The extension follows the sine of the bend: a right angle with rho0 of 2 turns length 10
    // into 11, while a straight run adds nothing.
    if (std::fabs(s) > 1e-5) l += 0.5 * std::fabs(s) * rho0;
  }
  const float sides = static_cast<float>(RopeSides);
  auto v = NewVector(
      VectorSource, VT_CONE, false, ColorOf(PenColor),
      {float(a[0]), float(a[1]), float(a[2]), float(f[0]), float(f[1]), float(f[2]), float(u[0]),
       float(u[1]), float(u[2]), float(r[0]), float(r[1]), float(r[2]), float(rho0), sides,
       float(l),    float(rho1), sides,       1,           1,           0,           0});
  if (MultiColor) v->SetColorAlt(ColorOf(FillColor));
  ++RopeCount;
  // Stores b itself, not the lengthened end, so a following segment that starts at b is recognised
  // as joined.
  LastRopeEnd = b;
  LastRopeLP = AddScaled(b, r, rho0);
  LastRopeUpDir = u;
  LastRopeRightDir = r;
  LastRopeViewDir = f;
  LastRopeSign = false;
  return v;
}

bool Turtle::InsideLimits(const Vec3& p) const {
  // The radial bound replaces the box altogether and is centred on the world origin, not on the
  // turtle.
  if (UseRadius) return WithinRadialBounds(p, {0, 0, 0}, Radius, RadiusConstrainZ);
  return Contains(BoundingCube{Bx1, By1, Bz1, Bx2, By2, Bz2}, p).first;
}

// The result tells whether the command type belongs here, not whether anything changed: a short
// payload still returns true.
bool Turtle::ApplyBoundsCommand(const TurtleCommand& c) {
  switch (c.Type) {
    case TURTLE_BOUNDS:
      if (c.PValue().size() < 2) return true;  // nothing to take from a short payload
      Bx1 = c.PValue()[0][0], By1 = c.PValue()[0][1], Bz1 = c.PValue()[0][2];
      Bx2 = c.PValue()[1][0], By2 = c.PValue()[1][1], Bz2 = c.PValue()[1][2];
      return true;
    case TURTLE_BOUNDS_MODE:
      // An unknown mode changes nothing rather than leaving the mode outside its values.
      if (c.IValue >= WINDOW && c.IValue <= BOUNCE)
        BoundsMode = static_cast<TurtleBoundsMode>(c.IValue);
      return true;
    case TURTLE_BOUNDS_RADIAL:
      // One number carries three settings: zero turns the radial bound off, the magnitude is the
      // radius, and a negative sign also refuses points below z = 0. So -50 means radius 50 above
      // the floor.
      UseRadius = c.FValue != 0;
      Radius = std::fabs(double(c.FValue));
      RadiusConstrainZ = c.FValue < 0;
      return true;
    case TURTLE_BARRIERS:
      Barriers = c.Ex().BValue;
      HasBarriers = !Barriers.empty();
      return true;
    case TURTLE_ENCLOSE:
      if (c.PValue().size() < 2) return true;
      // Unlike the bounds above, which are stored as given, these corners come out ordered: 3 and
      // 0 become X1 = 0 and X2 = 3.
      Enclosure = NewBoundingCube(c.PValue()[0][0], c.PValue()[0][1], c.PValue()[0][2],
                                  c.PValue()[1][0], c.PValue()[1][1], c.PValue()[1][2]);
      return true;
    case TURTLE_NOENCLOSE:
      Enclosure.reset();
      return true;
    case TURTLE_JAIL:
    case TURTLE_NOJAIL:
      return true;
    default:
      return false;
  }
}

}  // namespace gq::types
