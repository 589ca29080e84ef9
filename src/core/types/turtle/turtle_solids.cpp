// Round solids: each is one vector whose coordinates hold the turtle's frame (position, forward,
// up and right axes) and the shape's parameters, which the window side's mesh builders read.
// The roller alone is composed of several such vectors.

#include <cmath>
#include <initializer_list>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

// The frame head (O, F, U, R) followed by the parameters; none for an empty palette.
VectorPtr FrameVector(const Turtle& t, VectorType k, uint32_t c, const Vec3& f, const Vec3& u,
                      std::initializer_list<double> params) {
  // Callers must accept a null result: Emit ignores it, and DrawHemisphere checks it before use.
  if (t.Palette.Size() <= 0) return nullptr;
  std::vector<float> xs;
  // Four vectors of three coordinates make the head, so the first parameter lands in slot 12.
  xs.reserve(12 + params.size());
  for (const Vec3* v : {&t.Position, &f, &u, &t.RightDir}) {
    // Coordinates narrow from double to float here; the turtle keeps the full precision.
    for (double d : *v) xs.push_back(static_cast<float>(d));
  }
  for (double d : params) xs.push_back(static_cast<float>(d));
  return NewVector(t.VectorSource, k, t.TwoSided, t.ColorOf(c), xs);
}

// Overrides whatever colours the vector already has, so it must run after any other colour is set.
// Without MultiColor it leaves them alone.
void SolidMultiColour(const Turtle& t, Vector& v) {
  if (!t.MultiColor) return;
  v.SetColor(t.ColorOf(t.PenColor));
  v.SetColorAlt(t.ColorOf(t.FillColor));
}

// The last step of each solid. A null vector, as an empty palette gives, adds nothing and is no
// error.
void Emit(Turtle& t, VectorPtr v, bool invert, bool multi) {
  if (!v) return;
  v->Invert = invert;
  if (multi) SolidMultiColour(t, *v);
  t.AddV(std::move(v));
}

}  // namespace

// The sphere has its own order of slots: position in 0 to 2, radius, stretch and iterations in 3
// to 5, then the axes in 6 to 14. It therefore cannot go through FrameVector and repeats the
// palette check itself.
Status Turtle::DrawSphere(double r, double s, VectorType k, uint32_t c) {
  if (Palette.Size() <= 0) return {};
  std::vector<float> xs;
  xs.reserve(15);
  for (double d : Position) xs.push_back(static_cast<float>(d));
  for (double d : {std::fabs(r), s, static_cast<double>(SphereIters)})
    xs.push_back(static_cast<float>(d));
  for (const Vec3* v : {&ViewDir, &UpDir, &RightDir}) {
    for (double d : *v) xs.push_back(static_cast<float>(d));
  }
  // The sign of the radius survives as Invert alone: -5 is stored as 5 with Invert set. The sphere
  // stays in one colour even when MultiColor is on.
  Emit(*this, NewVector(VectorSource, k, TwoSided, ColorOf(c), xs), r < 0, false);
  return {};
}

Status Turtle::DrawCylinder(double radius, double sides, double length, double stretch1,
                            double stretch2, VectorType k, uint32_t c) {
  // A negative length extends the other way: the frame turns half a turn about the right axis.
  const bool back = length < 0;
  // Forward and up are negated together, which is a half turn about right and keeps the frame's
  // handedness; negating one alone would mirror it. From forward (0, 1, 0) and up (0, 0, 1),
  // length -10 gives (0, -1, 0), (0, 0, -1) and a stored length of 10.
  const Vec3 f = back ? Scale(ViewDir, -1) : ViewDir, u = back ? Scale(UpDir, -1) : UpDir;
  Emit(*this,
       FrameVector(*this, k, c, f, u,
                   {std::fabs(radius), sides, std::fabs(length), stretch1, stretch2, 0}),
       radius < 0, true);
  return {};
}

Status Turtle::DrawSlice(double radius, double sides, double length, float angle, double stretch,
                         VectorType k, uint32_t c) {
  // Unlike the cylinder, the slice keeps the sign of its length and the frame as it is: -4 is
  // stored as -4.
  Emit(*this,
       FrameVector(*this, k, c, ViewDir, UpDir,
                   {std::fabs(radius), sides, length, angle, stretch, 0}),
       radius < 0, false);
  return {};
}

Status Turtle::DrawCone(double radius, double radius2, double sides, double length,
                        double actualSides, double stretch1, double stretch2, VectorType k,
                        uint32_t c) {
  // The second radius goes after the length, not beside the first. One negative radius is enough
  // to invert, and two do not cancel out: radii 4 and -1 are stored as 4 and 1 with Invert set.
  Emit(*this,
       FrameVector(*this, k, c, ViewDir, UpDir,
                   {std::fabs(radius), sides, length, std::fabs(radius2), actualSides, stretch1,
                    stretch2, 0, 0}),
       radius < 0 || radius2 < 0, true);
  return {};
}

Status Turtle::DrawTorus(double radius, double radius2, double sides, double rings,
                         float sidesCutoff, float rStart, float rEnd, float zStretch, VectorType k,
                         uint32_t c, double dir) {
  // Both radii keep their signs and Invert stays off, so a reader of the vector sees a radius of
  // -4 as it was given.
  Emit(*this,
       FrameVector(*this, k, c, ViewDir, UpDir,
                   {radius, sides, rings, radius2, sidesCutoff, rStart, rEnd, zStretch, dir}),
       false, true);
  return {};
}

Status Turtle::DrawHemisphere(double radius, double sectors, double stacks, double min, double max,
                              double stretch, double stretchAxis, double actualSectors,
                              VectorType k, uint32_t c, uint32_t c2, bool capped, double minSect,
                              double maxSect) {
  auto v =
      FrameVector(*this, k, c, ViewDir, UpDir,
                  {std::fabs(radius), sectors, stacks, min, max, stretch, stretchAxis,
                   actualSectors, capped ? 1.0 : 0.0, minSect, maxSect, MultiColor ? 1.0 : 0.0});
  // Needed here because the next line uses the vector before Emit can check it.
  if (!v) return {};
  // Set before Emit so that MultiColor wins: with it on, Emit replaces both colours by pen and
  // fill; with it off, c and c2 stand.
  v->SetColorAlt(ColorOf(c2));
  Emit(*this, std::move(v), radius < 0, true);
  return {};
}

Status Turtle::DrawRing(double radiusInner, double radiusOuter, double sectors, float startAngle,
                        float endAngle, VectorType k, uint32_t c, float stretch) {
  // The end angle sits in slot 15 and the start angle in slot 18, the reverse of the argument
  // order. Radii keep their signs.
  Emit(*this,
       FrameVector(*this, k, c, ViewDir, UpDir,
                   {radiusInner, radiusOuter, sectors, endAngle, 0, stretch, startAngle, 0, 0}),
       false, false);
  return {};
}

Status Turtle::DrawPoly(double size, double sides, double skew, VectorType k, uint32_t c) {
  Emit(*this, FrameVector(*this, k, c, ViewDir, UpDir, {std::fabs(size), sides, skew}), size < 0,
       true);
  return {};
}

Status Turtle::DrawCircle(double r1, double r2, VectorType k, uint32_t c) {
  // The first radius is stored twice, in slots 12 and 14, with the second between them; signs are
  // kept.
  Emit(*this, FrameVector(*this, k, c, ViewDir, UpDir, {r1, r2, r1}), false, true);
  return {};
}

// Built as near ring, outer tube, inner tube and far ring. It moves the turtle itself to place the
// far ring, so pose and pen are copied first and put back last. The inner tube gets its radius
// negated, which DrawCylinder turns into the same size with Invert set: 2 is passed as -2 and
// stored as 2.
Status Turtle::DrawRoller(double radiusInner, double radiusOuter, double sectors, float angle,
                          uint32_t c, float stretch, double length) {
  const TurtleOrientationState pose = *this;
  const TurtlePenState pen = *this;
  (void)DrawRing(radiusInner, radiusOuter, sectors, 0, angle, VT_RING, c, stretch);
  (void)DrawCylinder(radiusOuter, sectors, length, stretch, 1, VT_TUBE, c);
  (void)DrawCylinder(-radiusInner, sectors, length, stretch, 1, VT_TUBE, c);
  // Lifted so that the move to the far end leaves no line; the saved pen state brings the old
  // value back.
  PenUp = true;
  (void)Move(length, 2);
  // Half a roll turns up around, so the far ring faces the opposite way to the near one.
  RotateRoll(180);
  (void)DrawRing(radiusInner, radiusOuter, sectors, 0, angle, VT_RING, c, stretch);
  // Restores the saved values rather than moving back, so no rounding from the move or the roll is
  // left in the pose.
  static_cast<TurtleOrientationState&>(*this) = pose;
  static_cast<TurtlePenState&>(*this) = pen;
  return {};
}

}  // namespace gq::types
