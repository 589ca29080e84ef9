// Arcs, marks and ropes. Marks and ropes remember where the last piece ended so that the next
// piece joins it: marks with two wedge triangles, ropes by lengthening a piece at a bend. An arc
// may carry the turtle along it; an arc that leaves the bounds is taken back.

#include <algorithm>
#include <cmath>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"
#include "log/log.h"

namespace gq::types {
using namespace vec3;

// Compares coordinate by coordinate with a relative tolerance: the gap over the sum of the
// magnitudes must stay below t. With t 0.1, 10 and 10.5 match, since 0.5 / 20.5 is about 0.024. A
// NaN coordinate makes the points unequal.
bool ApproxPointEqual(const Vec3& a, const Vec3& b, double t) {
  for (int i = 0; i < 3; ++i) {
    const double x = a[i], y = b[i];
    if (x == y) continue;
    const double d = std::fabs(x - y);
    // A relative test is useless against zero, because the ratio is then 1 however small the gap,
    // so the gap itself is held against t squared: with t 0.1, 0 matches 0.005 but not 0.05.
    if (x * y == 0 || d < 1.1754943508222875e-38) {
      if (d < t * t) continue;
      return false;
    }
    if (d / (std::fabs(x) + std::fabs(y)) < t) continue;
    return false;
  }
  return true;
}

// Euclid's method. The sign follows the C++ remainder, so the result can be negative: gcd(-90,
// 450) is -90. With b at 0 it returns a unchanged.
int64_t gcd(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Returns the sectors in a full circle and how many of them the angle covers. The listed angles
// ignore acc, and some get a finer split than the general rule gives: 90 yields {8, 2} here, not
// {4, 1}.
std::pair<int64_t, int64_t> smallestSectorCount(int64_t angle, int64_t acc) {
  switch (angle) {
    case 45:
      return {8, 1};
    case 90:
      return {8, 2};
    case 120:
      return {9, 3};
    case 180:
      return {8, 4};
    case 240:
      return {9, 6};
    case 360:
      return {8, 8};
    default:
      break;
  }
  if (acc <= 0) acc = 1;
  // The angle is cut towards zero to a multiple of acc. An angle of 30 then gives gcd(30, 330) =
  // 30 and so {12, 1}; an angle of 0 gives gcd(0, 360) = 360 and so {1, 0}.
  const int64_t a = (angle / acc) * acc;
  const int64_t d = gcd(a, 360 - a);
  if (d == 0) return {1, 0};
  return {360 / d, a / d};
}

namespace {

// Arc angles and radii come from the track as floats; counts derived from them stay in range.
int64_t ArcInt(double v) {
  // Casting a NaN, an infinity or a value too big for int64_t is undefined, so these are dealt
  // with before the cast. Fractions are dropped: 90.9 becomes 90.
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -1e9, 1e9));
}

// A positive turn lowers the heading: 0 turned by 90 becomes 270. Only one full circle is added or
// taken off, so the result stays in 0 to 360 for a heading already in that range and a turn of at
// most one circle.
double ArcHeading(double heading, double turn) {
  double h = heading - turn;
  if (h < 0)
    h += 360;
  else if (h >= 360)
    h -= 360;
  return h;
}

// The vectors come first, three floats each, then the numbers. After a four-vector frame the first
// number therefore sits in slot 12.
std::vector<float> ArcFloats(std::initializer_list<Vec3> frame,
                             std::initializer_list<double> params) {
  std::vector<float> xs;
  for (const Vec3& v : frame) {
    for (double d : v) xs.push_back(static_cast<float>(d));
  }
  for (double d : params) xs.push_back(static_cast<float>(d));
  return xs;
}

size_t VectorCountOf(const Turtle& t) { return t.vb ? t.vb->List.size() : 0; }

// Paired with VectorCountOf: a count taken before drawing and passed here later drops whatever was
// added in between.
void CutVectors(Turtle& t, size_t n) {
  if (t.vb) t.vb->List.Truncate(n);
}

// Moves along the arc with the bounds mode WINDOW and the pen up, both restored after.
void ReposUnbounded(Turtle& t, double r, double a, double dir) {
  // With WINDOW set the move is not judged on the way. The callers ask BoundsOk themselves once
  // the turtle's own mode is back.
  const TurtleBoundsMode mode = t.BoundsMode;
  const bool up = t.PenUp;
  t.BoundsMode = WINDOW;
  t.PenUp = true;
  t.DrawArcRepos(r, a, dir);
  t.BoundsMode = mode;
  t.PenUp = up;
}

// The two wedge triangles between the last mark's end edge and a new mark's start edge.
void JointTriangles(Turtle& t, const Vec3& s, const Vec3& startLeft, const Vec3& startRight,
                    bool arc) {
  if (t.Palette.Size() <= 0) return;
  // Slots 1 and 3 are the left and right corners of the last mark's end, so this must run before
  // the caller overwrites LastMarkPoints.
  const Vec3& p2 = t.LastMarkPoints[1];
  const Vec3& p4 = t.LastMarkPoints[3];
  const auto colour = t.ColorOf(t.PenColor);
  const std::array<Vec3, 3> first{s, startLeft, p2};
  // The two corner orders wind in opposite directions, so an arc's second triangle faces the other
  // way from a line's.
  const std::array<Vec3, 3> second =
      arc ? std::array<Vec3, 3>{s, p4, startRight} : std::array<Vec3, 3>{startRight, p4, s};
  for (const auto* tri : {&first, &second}) {
    std::vector<float> xs;
    for (const Vec3& p : *tri) {
      for (double d : p) xs.push_back(static_cast<float>(d));
    }
    t.AddV(NewVector(t.VectorSource, VT_TRIANGLE, t.TwoSided, colour, xs));
  }
}

}  // namespace

// Orbits about the arc's centre by borrowing AnchorPoint, which is put back after. The centre lies
// r to the left for dir 1: radius 10 and angle 90 carry a turtle facing up the y axis from the
// origin to (-10, 10, 0). Heading is left to the callers.
void Turtle::DrawArcRepos(double r, double a, double dir) {
  const Vec3 anchor = AnchorPoint;
  const bool up = PenUp;
  PenUp = true;
  AnchorPoint = AddScaled(Position, RightDir, -(r * dir));
  (void)OrbitLR(dir * a);
  AnchorPoint = anchor;
  PenUp = up;
}

Status Turtle::DrawArc(double r, double a, double dir, double fullAngle, VectorType kind,
                       uint32_t c, bool repos, int64_t segments) {
  const size_t n0 = VectorCountOf(*this);
  const TurtleOrientationState saved = *this;
  // Worked out before the half turn below, which would flip RightDir and put the centre on the
  // wrong side.
  const Vec3 centre = repos ? AddScaled(Position, RightDir, -(dir * r)) : Position;
  // Only a dir of exactly -1 turns the axes stored in the vector. The turtle gets its own axes
  // back before it moves.
  if (dir == -1) RotateLR(180);
  VectorPtr v;
  if (Palette.Size() > 0) {
    v = NewVector(VectorSource, kind, TwoSided, ColorOf(c),
                  ArcFloats({centre, ViewDir, UpDir, RightDir},
                            {r, a, dir, fullAngle, static_cast<double>(segments), 0}));
  }
  static_cast<TurtleOrientationState&>(*this) = saved;
  if (v && MultiColor) {
    if (kind == VT_ARC) v->SetColorAlt(ColorOf(PenColor));
    if (kind == VT_LINEARC) v->SetColorAlt(ColorOf(FillColor));
  }
  // The pen matters only to an arc that carries the turtle; one drawn about the turtle's position
  // is added even with the pen up.
  if (!(PenUp && repos)) AddV(std::move(v));
  if (repos) {
    ReposUnbounded(*this, r, a, dir);
    Heading = ArcHeading(Heading, dir * a);
  }
  // Tested after the move, so both the vectors and the pose have to be undone. The status returned
  // is the same as for an arc that stands.
  if (!BoundsOk()) {
    CutVectors(*this, n0);
    static_cast<TurtleOrientationState&>(*this) = saved;
  }
  return {};
}

Status Turtle::DrawArcMark(double r, double a, double dir, double fullAngle, VectorType, uint32_t c,
                           bool repos) {
  (void)fullAngle;
  // Must be settled before the turtle moves and LastMarkEnd is replaced.
  const bool join = ApproxPointEqual(LastMarkEnd, Position, 0.1) && MarkCount > 0;
  const Vec3 o = Position;
  const Vec3 h = Scale(RightDir, MarkWidth / 2);
  const Vec3 centre = repos ? AddScaled(Position, RightDir, -(dir * r)) : Position;
  const auto [total, count] = smallestSectorCount(ArcInt(a), 1);
  // Larger radii get finer sectors, scaling both counts alike so the angle covered is unchanged:
  // radius 25 and angle 30 give {12, 1} times 3, or 3 sectors of 36.
  const int64_t mult = ArcInt(r) / 10 + 1;
  const double inner = r - MarkWidth / 2, outer = inner + MarkWidth;
  if (Palette.Size() > 0) {
    AddV(NewVector(
        VectorSource, VT_RING, TwoSided, ColorOf(c),
        ArcFloats({centre, ViewDir, UpDir, RightDir}, {inner, outer, double(total) * double(mult),
                                                       double(count) * double(mult), dir, 1.0})));
  }
  // A mark arc that leaves the turtle in place neither joins the last mark nor is remembered for
  // the next.
  if (!repos) return {};
  DrawArcRepos(r, a, dir);
  Heading = ArcHeading(Heading, dir * a);
  LastMarkEnd = Position;
  // Uses o and h from the start pose, as RightDir has turned with the move, and reads the old
  // LastMarkPoints before they are replaced below.
  if (join) JointTriangles(*this, o, Sub(o, h), Add(o, h), true);
  const Vec3 h2 = Scale(RightDir, MarkWidth / 2);
  LastMarkPoints = {Sub(o, h), Sub(Position, h2), Add(o, h), Add(Position, h2)};
  ++MarkCount;
  return {};
}

Status Turtle::DrawArcRope(double r, double a, double dir, double fullAngle, VectorType, uint32_t c,
                           bool repos, double width, int64_t segments) {
  (void)fullAngle;
  // Also keeps 360 / a below from dividing by zero.
  if (a == 0) return {};
  const size_t n0 = VectorCountOf(*this);
  const TurtleOrientationState saved = *this;
  // The torus is drawn about Position, so the turtle stands at the centre for the drawing and is
  // put back before it travels the arc.
  Position = repos ? AddScaled(Position, RightDir, -(dir * r)) : Position;
  const auto [total, count] = smallestSectorCount(ArcInt(a), 1);
  double drawn = 0, totalSectors = 0;
  if (segments < 1) {
    const int64_t mult = ArcInt(r) / 10 + 1;
    drawn = double(count) * double(mult);
    totalSectors = double(total) * double(mult);
  } else {
    drawn = double(segments);
    // Rounds to the nearest whole circle count: angle 100 in 5 segments gives 3.6 * 5 = 18
    // sectors.
    totalSectors = std::floor(0.5 + (360 / a) * double(segments));
  }
  if (!(PenUp && repos)) {
    (void)DrawTorus(width, r, totalSectors, double(RopeSides), float(drawn), 0,
                    float(RopeSides - 1), 1, VT_TORUS, c, dir);
  }
  static_cast<TurtleOrientationState&>(*this) = saved;
  if (repos) {
    ReposUnbounded(*this, r, a, dir);
    Heading = ArcHeading(Heading, dir * a);
    LastRopeEnd = Position;
    LastRopeViewDir = ViewDir;
    ++RopeCount;
  }
  if (!BoundsOk()) {
    log::Printf("revoking the arc\n");
    CutVectors(*this, n0);
    static_cast<TurtleOrientationState&>(*this) = saved;
  }
  return {};
}

// The length comes from the two points but the direction from ViewDir, so the quad ends at the end
// point only if the turtle faces along the line.
void Turtle::MarkLineTo(double x1, double y1, double z1, double x2, double y2, double z2) {
  const TurtleOrientationState saved = *this;
  const Vec3 start{x1, y1, z1}, end{x2, y2, z2};
  const bool join = ApproxPointEqual(LastMarkEnd, Position) && MarkCount > 0;
  const double w = MarkWidth * ModelScale;
  const double len = Dist(start, end);
  const Vec3 origin = AddScaled(start, RightDir, -w / 2);
  const Vec3 p1 = origin, p2 = AddScaled(origin, ViewDir, len), p3 = AddScaled(origin, RightDir, w),
             p4 = AddScaled(p3, ViewDir, len);
  if (join) JointTriangles(*this, Position, p1, p3, false);
  if (Palette.Size() > 0) {
    AddV(NewVector(VectorSource, VT_QUAD, TwoSided, ColorOf(PenColor),
                   ArcFloats({p1, p2, p3, p4}, {})));
  }
  static_cast<TurtleOrientationState&>(*this) = saved;
  LastMarkEnd = end;
  // Same corner order as DrawArcMark: start left, end left, start right, end right. JointTriangles
  // relies on it.
  LastMarkPoints = {p1, p2, p3, p4};
  ++MarkCount;
}

// Lays the cylinder against UpDir after the optional tilt and roll, and returns its far end
// without moving the turtle. With skip set, only that end is worked out and the rope memory is
// untouched.
Vec3 Turtle::CylinderLineTo(double l, double width, int64_t numsides, double ud, double lr,
                            bool skip, TurtleCommandType) {
  const TurtleOrientationState saved = *this;
  const Vec3 f0 = ViewDir;
  if (ud != 0) RotateUD(ud);
  if (lr != 0) RotateRoll(lr);
  const Vec3 end = AddScaled(Position, UpDir, -l);
  if (skip) {
    static_cast<TurtleOrientationState&>(*this) = saved;
    return end;
  }
  width *= ModelScale;
  // Only a rope that starts where the last one ended, in a new direction, is lengthened.
  if (ApproxPointEqual(LastRopeEnd, Position) && RopeCount > 0 &&
      !ApproxPointEqual(f0, LastRopeViewDir)) {
    double alpha = angleBetweenVectorsWithUp(f0, Cross(f0, LastRopeViewDir), LastRopeViewDir);
    if (alpha > 180) alpha = 360 - alpha;
    const double s = std::fabs(std::sin(alpha * 3.141592653589793 / 180));
    if (s > 1e-5) {
      // The start is pulled back by e and the length grows by e, so the far end stays put. A bend
      // of 90 degrees at width 2 gives e = 1, turning 10 into 11.
      const double e = s * width / 2;
      Position = AddScaled(Position, UpDir, e);
      l += e;
    }
  }
  (void)DrawCylinder(width, double(numsides), l, 1, 1, VT_CYLINDER, PenColor);
  ++RopeCount;
  LastRopeEnd = end;
  // The view direction from before the tilt and roll is kept, since the next call compares it with
  // its own untilted one.
  LastRopeViewDir = f0;
  static_cast<TurtleOrientationState&>(*this) = saved;
  return end;
}

// Queues a command rather than drawing. The second point holds the full angle, 1 for carrying the
// turtle along, and the segment count, which a solid arc leaves at 0.
void Turtle::ArcRepos(float r, float angle, float fullAngle, float dir, bool solid,
                      int64_t segments) {
  AddCommandP(solid ? TURTLE_ARC : TURTLE_LINEARC,
              {{r, angle, dir}, {fullAngle, 1.0, solid ? 0.0 : double(segments)}});
}

void Turtle::ArcReposMark(float r, float angle, float fullAngle, float dir) {
  AddCommandP(TURTLE_MARK_ARC, {{r, angle, dir}, {fullAngle, 1.0, 0}});
}

}  // namespace gq::types
