// Orbits about the anchor point, chord orbits and arcs, aiming at a point, and the recorders of
// spins, orbits about a vector, the orbit distance and a fixed gaze.

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

constexpr double kOrbitPi = 3.141592653589793;

// The side code of the fence that refuses p, or 0.
int64_t OrbitFenceSide(const Turtle& t, const Vec3& p) {
  // A limit counts as inside, because the comparisons are strict: with Bx2 = 100 an end at x = 100
  // passes, and with Bx2 = 50 it gives SideXHigh. The axes are tried in the order x, y, z, so a
  // point past two sides reports the first one found. A radial fence takes the place of the box
  // limits.
  if (t.BoundsMode != FENCE) return 0;
  if (t.UseRadius)
    return WithinRadialBounds(p, {0, 0, 0}, t.Radius, t.RadiusConstrainZ) ? int64_t{0}
                                                                          : int64_t{SideSphere};
  if (p[0] < t.Bx1) return SideXLow;
  if (p[0] > t.Bx2) return SideXHigh;
  if (p[1] < t.By1) return SideYLow;
  if (p[1] > t.By2) return SideYHigh;
  if (p[2] < t.Bz1) return SideZLow;
  if (p[2] > t.Bz2) return SideZHigh;
  return 0;
}

// The shortest-arc turn from a to b.
Quat ShortestArc(const Vec3& from, const Vec3& to) {
  const Vec3 a = Unit(from), b = Unit(to);
  const double c = Dot(a, b);
  // Near opposite directions both the cross product and k shrink towards zero, so the division
  // below would lose its meaning. A half turn about an axis perpendicular to a is used instead.
  if (c < -0.999) {
    Vec3 axis = Cross({1, 0, 0}, a);
    // (1, 0, 0) x a nearly vanishes when a lies along x, so y supplies the axis there.
    if (Dot(axis, axis) < 0.001) axis = Cross({0, 1, 0}, a);
    return QuatFromAxisAngle(180, Unit(axis));
  }
  // k is twice the cosine of the half angle, which gives a unit quaternion without trigonometry.
  // At 90 degrees c = 0 and k = 1.4142, so W and the length of the vector part are both 0.7071.
  const double k = std::sqrt(2 * (1 + c));
  return Quat{k / 2, Scale(Cross(a, b), 1 / k)};
}

// Orbits by angle about the axis through the anchor. Refused at a fence or by the move itself,
// it changes nothing: the turtle keeps its position and its axes.
bool Orbit(Turtle& t, double angle, const Vec3& axis, int code, bool moveFirst) {
  const Vec3 p = t.Position;
  // The axes travel as points one unit away from the position. They turn with it in one call, and
  // subtracting the new position gives them back as directions.
  std::vector<Vec3> pts{p, Add(p, t.ViewDir), Add(p, t.UpDir), Add(p, t.RightDir)};
  // axis may refer to the turtle's own UpDir or RightDir, as it does from OrbitLR and OrbitUD. It
  // has to be used up here, before the axes are assigned below.
  RotateAboutOrigin(angle, pts, t.AnchorPoint, axis);
  const Vec3 to = pts[0];
  if (const int64_t side = OrbitFenceSide(t, to)) {
    t.OutDim = side;
    return false;
  }
  const Vec3 f = Unit(Sub(pts[1], to)), u = Unit(Sub(pts[2], to)), r = Unit(Sub(pts[3], to));
  const Vec3 of = t.ViewDir, ou = t.UpDir, orr = t.RightDir;
  // Without moveFirst, SetPos runs with the turned axes already in place; with it, SetPos still
  // sees the old ones. The saved copies put the old axes back if the move is refused.
  if (!moveFirst) t.ViewDir = f, t.UpDir = u, t.RightDir = r;
  if (!t.SetPos(to[0], to[1], to[2], code)) {
    t.ViewDir = of, t.UpDir = ou, t.RightDir = orr;
    return false;
  }
  t.ViewDir = f, t.UpDir = u, t.RightDir = r;
  return true;
}

}  // namespace

bool Turtle::OrbitLR(double angle) {
  return Orbit(*this, angle, UpDir, BoundsMode == WRAP ? 3 : 0, false);
}

bool Turtle::OrbitUD(double angle) {
  return Orbit(*this, angle, RightDir, BoundsMode == WRAP ? 3 : 2, false);
}

bool Turtle::OrbitCustom(double angle, const Vec3& custom) {
  return Orbit(*this, angle, custom, 3, true);
}

namespace {

// Replaces the arc by its straight chord: turn, move, turn. It ends on the circle only if the
// turtle faces the anchor at the start.
void Chord(Turtle& t, double theta, bool lr, double first, double second) {
  const double c = std::cos(kOrbitPi * theta / 180);
  const double r = Dist(t.Position, t.AnchorPoint);
  // This is the law of cosines for two sides r enclosing theta: r = 100 and theta = 90 give
  // 141.42. The max keeps a rounding error just below zero out of the square root.
  const double chord = std::sqrt(std::max(0.0, 2 * r * r - 2 * r * r * c));
  lr ? t.RotateLR(first) : t.RotateUD(first);
  (void)t.Move(chord, 1);
  lr ? t.RotateLR(second) : t.RotateUD(second);
}

}  // namespace

// For 90 degrees h is 45: from (0, -100, 0) facing the origin, left 45 and a move of 141.42 reach
// (-100, 0, 0), and right 135 faces the origin again. The two turns add up to -theta.
void Turtle::OrbitRT(double theta) {
  const double h = (180 - theta) / 2;
  Chord(*this, theta, true, h, -(180 - h));
}

void Turtle::OrbitLT(double theta) {
  const double h = (180 - theta) / 2;
  Chord(*this, theta, true, -h, 180 - h);
}

void Turtle::OrbitUP(double theta) {
  const double h = (180 - theta) / 2;
  Chord(*this, theta, false, h, -(180 - h));
}

void Turtle::OrbitDN(double theta) {
  const double h = (180 - theta) / 2;
  Chord(*this, theta, false, -h, 180 - h);
}

namespace {

// Works out the end point from the turned view direction. Half a turn makes the view point from
// the anchor back to the turtle, -angle swings that ray, and the last half turn faces inwards
// again. This too relies on the turtle facing the anchor at the start.
void ArcTo(Turtle& t, double angle, const std::function<void(double)>& turn, int code) {
  const Vec3 p0 = t.Position;
  t.Position = t.AnchorPoint;
  turn(180);
  turn(-angle);
  const Vec3 d = t.ViewDir;
  turn(180);
  // The real position is put back before the distance is taken and before SetPos, so the move
  // starts from where the turtle stood.
  t.Position = p0;
  const double r = Dist(p0, t.AnchorPoint);
  const Vec3 to = AddScaled(t.AnchorPoint, d, r);
  (void)t.SetPos(to[0], to[1], to[2], code);
}

}  // namespace

void Turtle::ArcLR(double angle) {
  ArcTo(
      *this, angle, [this](double a) { RotateLR(a); }, 0);
}

void Turtle::ArcUD(double angle) {
  ArcTo(
      *this, angle, [this](double a) { RotateUD(a); }, 2);
}

// Turning through RotateAxis leaves Heading, Pitch and Roll as they were, whereas ArcLR changes
// Heading.
void Turtle::ArcLRC(double angle) {
  const Vec3 axis = HomeOrientation.UpDir;
  ArcTo(
      *this, angle, [this, axis](double a) { RotateAxis(a, axis); }, 0);
}

void Turtle::ArcUDC(double angle) {
  const Vec3 axis = HomeOrientation.RightDir;
  ArcTo(
      *this, angle, [this, axis](double a) { RotateAxis(a, axis); }, 2);
}

bool aEquals(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Written as a negated less-than so that a NaN difference makes the vectors unequal.
    if (!(std::fabs(a[i] - b[i]) < 1e-6)) return false;
  }
  return true;
}

Aim CalcVectorsTowardsPos(const TurtleOrientationState& s, const Vec3& target, const Quat& lastQ) {
  const Vec3& p = s.Position;
  // A target within 1e-6 in each coordinate gives no usable direction, so the axes stay and the
  // caller's last quaternion is handed back.
  if (aEquals({p[0], p[1], p[2]}, {target[0], target[1], target[2]})) {
    return {s.ViewDir, s.UpDir, s.RightDir, lastQ};
  }
  const Vec3 d = Unit(Sub(target, p));
  const Quat q = ShortestArc(s.ViewDir, d);
  return {d, Unit(QuatRotate(q, s.UpDir)), Unit(QuatRotate(q, s.RightDir)), q};
}

void Turtle::LookAtWithPositionUpDir() {
  if (aEquals({Position[0], Position[1], Position[2]},
              {AnchorPoint[0], AnchorPoint[1], AnchorPoint[2]})) {
    return;
  }
  const Quat q = ShortestArc(ViewDir, Unit(Sub(AnchorPoint, Position)));
  ViewDir = QuatRotate(q, ViewDir);
  UpDir = QuatRotate(q, UpDir);
  RightDir = QuatRotate(q, RightDir);
}

bool Turtle::IsLookingAt(const Vec3& point, double angle) const {
  const Vec3 d = Unit(Sub(point, LastOrientation.Position));
  // This measures from LastOrientation, not from the live axes. A NaN angle makes the comparison
  // below false.
  const double a = std::fabs(angleBetweenVectors(LastOrientation.ViewDir, d));
  return angle > a;
}

double Turtle::GetAnchorDist() const { return Dist(Position, AnchorPoint); }

std::vector<VectorPtr> Turtle::GetVectors() const {
  return vb ? vb->List.ToVector() : std::vector<VectorPtr>{};
}

std::vector<VectorPtr> Turtle::GetVectorsWithout() const {
  if (!vb) return {};
  // An index below 0 yields nothing and one beyond the list yields the whole list, so with three
  // vectors -1 gives 0 and 99 gives 3.
  const int64_t n = std::clamp<int64_t>(NextVectorIndex, 0, static_cast<int64_t>(vb->List.size()));
  std::vector<VectorPtr> out;
  out.reserve(static_cast<size_t>(n));
  size_t i = 0;
  for (const auto& v : vb->List) {
    if (i++ >= static_cast<size_t>(n)) break;
    out.push_back(v);
  }
  return out;
}

bool Turtle::Spin(const Vec3& vec, double angle) {
  const double l = Len(vec);
  // The negated test also catches a NaN length, so nothing is recorded for an axis that cannot be
  // normalised.
  if (!(l > 0) || !std::isfinite(l)) return false;
  // The angle travels in the first component of a second vector: axis (0, 0, 2) with 90 is stored
  // as (0, 0, 1), (90, 0, 0).
  AddCommandP(TURTLE_SPIN, {Scale(vec, 1 / l), {angle, 0, 0}});
  return true;
}

void Turtle::OrbitVec(float amt, const Vec3& v) {
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_ORBIT_CUSTOM);
  c->FValue = amt;
  c->MutVValue() = v;
  Append(std::move(c));
}

void Turtle::SetOrbitDistance(double f) {
  double d = 0;
  {
    // Both points are read under one lock, which ends with this block, before AddCommand is
    // called.
    std::lock_guard lock(tm);
    d = Dist(Position, AnchorPoint);
  }
  // The command holds the change, not the distance: at 100 from the anchor, 30 records 70 and 120
  // records -20.
  AddCommand(TURTLE_PULL_IO, static_cast<float>(d - f), 0);
}

void Turtle::Fixate(const std::string&, const Vec3& pos) {
  AddCommandV(TURTLE_SETANCHORPOINT, pos);
  const Aim aim = CalcVectorsTowardsPos(LastOrientation, pos, LastFacingQuat);
  // Kept for the next call, which gets it back if its target coincides with the position.
  LastFacingQuat = aim.Q;
  AddCommandP(TURTLE_SORI, {aim.Forward, aim.Up, aim.Right});
}

}  // namespace gq::types
