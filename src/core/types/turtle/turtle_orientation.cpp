// Turning a turtle: its axes by quaternions, its angle counters, the absolute setters, the world
// angles and the rounding and angle functions they rest on. The replay calls the turns holding
// tm; they take no lock of their own.

#include "core/types/turtle/turtle_orientation.h"

#include <cmath>
#include <iterator>
#include <mutex>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_euler.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
namespace {

constexpr double kPi = 3.141592653589793;

using namespace vec3;

// Takes whole turns off an angle beyond one turn; an angle that is not finite is no turn. The
// reduction is exact at any magnitude, so no loop depends on the size of the angle.
double WholeTurnsOff(double a) {
  if (!std::isfinite(a)) return 0;
  return std::fabs(a) > 360 ? std::fmod(a, 360) : a;
}

// Applies the angle letter of an orientation order; other characters are skipped.
template <class H, class P, class R>
void ByLetter(char c, H h, P p, R r) {
  if (c == 'h' || c == 'y') h();
  if (c == 'p') p();
  if (c == 'r') r();
}

// 360 added to a negative world angle; a negative zero stays.
double Positive(double a) { return a < 0 ? a + 360 : a; }

// 10 to the power of a whole number of places. Powers up to 1e22 are exact doubles, so the table
// gives what std::pow gives for them, without its cost on every move.
double TenTo(int places) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (places >= 0 && places < static_cast<int>(std::size(kPowers))) return kPowers[places];
  return std::pow(10.0, places);
}

}  // namespace

double toFixed(double num, int precision) {
  const double s = TenTo(precision);
  const double x = num * s;
  const double t = std::trunc(x + std::copysign(0.5, x));
  return t == 0 ? 0.0 : t / s;
}

Vec3 clampV(const Vec3& v, int prec) {
  return {toFixed(v[0], prec), toFixed(v[1], prec), toFixed(v[2], prec)};
}

double nclamp(double n, int decimals) {
  if (std::isnan(n)) return n;
  const double s = TenTo(decimals);
  const double r = std::round(n * s) / s;
  return r == 0 ? 0.0 : r;
}

Vec3 vclamp(const Vec3& v, int places) {
  return {nclamp(v[0], places), nclamp(v[1], places), nclamp(v[2], places)};
}

double angle(double f) {
  if (!std::isfinite(f)) return 0;
  double r = std::fmod(f, 360);
  if (r < 0) r += 360;
  if (r >= 360) r -= 360;
  return r;
}

double angleBetweenVectors(const Vec3& a, const Vec3& b) {
  return std::acos(Dot(a, b) / Len(a) / Len(b)) * 180 / kPi;
}

double angleBetweenVectorsWithUp(const Vec3& vec1, const Vec3& vec2, const Vec3& vec3) {
  const double t = std::fabs(std::atan2(Dot(vec2, Cross(vec1, vec3)), Dot(vec1, vec3))) * 180 / kPi;
  return t == 0 ? 0 : 360 - t;
}

Quat quatBetweenVectors(const Vec3& v1, const Vec3& v2) {
  Quat q{Len(v1) * Len(v2) + Dot(v1, v2), Cross(v1, v2)};
  const double l = std::sqrt(q.W * q.W + Dot(q.V, q.V));
  if (std::fabs(l - 1) <= 1e-10 * std::max(1.0, l)) return q;
  if (l == 0) return Quat{1, {0, 0, 0}};
  return Quat{q.W / l, Scale(q.V, 1 / l)};
}

Quat QuatFromAxisAngle(double a, const Vec3& axis) {
  const double r = kPi * a / 180;
  return Quat{std::cos(r / 2), Scale(axis, std::sin(r / 2))};
}

Vec3 QuatRotate(const Quat& q, const Vec3& v) {
  const double w = q.W, x = q.V[0], y = q.V[1], z = q.V[2];
  // Columns (1-2y2-2z2, 2xy+2wz, 2xz-2wy), (2xy-2wz, 1-2x2-2z2, 2yz+2wx), (2xz+2wy, 2yz-2wx,
  // 1-2x2-2y2).
  return {(1 - 2 * y * y - 2 * z * z) * v[0] + (2 * x * y - 2 * w * z) * v[1] +
              (2 * x * z + 2 * w * y) * v[2],
          (2 * x * y + 2 * w * z) * v[0] + (1 - 2 * x * x - 2 * z * z) * v[1] +
              (2 * y * z - 2 * w * x) * v[2],
          (2 * x * z - 2 * w * y) * v[0] + (2 * y * z + 2 * w * x) * v[1] +
              (1 - 2 * x * x - 2 * y * y) * v[2]};
}

std::vector<Vec3>& RotateAboutOrigin(double a, std::vector<Vec3>& points, const Vec3& origin,
                                     const Vec3& axis) {
  const double l = Len(axis);
  if (l == 0) return points;
  const Quat q = QuatFromAxisAngle(a, Scale(axis, 1 / l));
  for (auto& p : points) p = Add(origin, QuatRotate(q, Sub(p, origin)));
  return points;
}

std::string Reverse(const std::string& s) {
  // Whole UTF-8 sequences are kept together: a lead byte and its continuation bytes.
  std::string out;
  out.reserve(s.size());
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    out.append(s, start, end - start);
    end = start;
  }
  return out;
}

// ---- the turtle's turns ----

void Turtle::RotateAxis(double a, const Vec3& axis) {
  const Quat q = QuatFromAxisAngle(a, axis);
  for (Vec3* v : {&UpDir, &RightDir, &ViewDir}) *v = clampV(Unit(QuatRotate(q, *v)), 15);
}

void Turtle::RotateLR(double a) {
  a = WholeTurnsOff(a);
  RotateAxis(a, UpDir);
  Heading -= a;
  Clamp();
}

void Turtle::RotateUD(double a) {
  a = WholeTurnsOff(a);
  RotateAxis(a, RightDir);
  Pitch += a;
  Clamp();
}

void Turtle::RotateRoll(double a) {
  a = WholeTurnsOff(a);
  RotateAxis(a, ViewDir);
  Roll += a;
  Clamp();
}

// The home-axis turns take the angle as given; one that is not finite is no turn.
void Turtle::RotateLRC(double a) { RotateAxis(std::isfinite(a) ? a : 0, HomeOrientation.UpDir); }
void Turtle::RotateUDC(double a) { RotateAxis(std::isfinite(a) ? a : 0, HomeOrientation.RightDir); }
void Turtle::RotateRollC(double a) {
  RotateAxis(std::isfinite(a) ? a : 0, HomeOrientation.ViewDir);
}

void Turtle::Clamp() {
  Heading = angle(Heading);
  Pitch = angle(Pitch);
  Roll = angle(Roll);
}

void Turtle::rotateAroundOriginByQuat(const Vec3& origin, const Quat& quat) {
  Position = Add(origin, QuatRotate(quat, Sub(Position, origin)));
  ViewDir = QuatRotate(quat, ViewDir);
  UpDir = QuatRotate(quat, UpDir);
  RightDir = QuatRotate(quat, RightDir);
}

void Turtle::InternalSetHeading(float f) { RotateLR(angle(Heading) - angle(f)); }
void Turtle::InternalSetPitch(float f) { RotateUD(angle(f) - angle(Pitch)); }
void Turtle::InternalSetRoll(float f) { RotateRoll(angle(f) - angle(Roll)); }

void Turtle::InternalSetSpecOrientation(const Vec3& v) {
  const std::string order = OrientationOrder;
  const std::string reversed = Reverse(order);
  for (char c : reversed) {
    ByLetter(
        c, [&] { InternalSetHeading(0); }, [&] { InternalSetPitch(0); },
        [&] { InternalSetRoll(0); });
  }
  // Only positions 0 to 2 carry a value; letters further on have none to take.
  for (size_t i = 0; i < order.size() && i < 3; ++i) {
    const float f = static_cast<float>(v[i]);
    ByLetter(
        order[i], [&] { InternalSetHeading(f); }, [&] { InternalSetPitch(f); },
        [&] { InternalSetRoll(f); });
  }
}

Vec3 Turtle::GetSpecOrientation() const {
  Vec3 out{};
  const auto& o = LastOrientation;
  for (size_t i = 0; i < o.OrientationOrder.size() && i < 3; ++i) {
    ByLetter(
        o.OrientationOrder[i], [&] { out[i] = o.Heading; }, [&] { out[i] = o.Pitch; },
        [&] { out[i] = o.Roll; });
  }
  return out;
}

void Turtle::SetPitchHeadingRoll(double p, double h, double r) {
  ViewDir = BaseViewDir;
  UpDir = BaseUpDir;
  RightDir = BaseRightDir;
  Heading = Pitch = Roll = 0;
  if (OrientationOrder == "phr") {
    RotateUD(p);
    RotateLR(360 - h);
    RotateRoll(r);
  } else if (OrientationOrder == "rph") {
    RotateRoll(r);
    RotateUD(p);
    RotateLR(360 - h);
  } else {
    RotateLR(360 - h);
    RotateUD(p);
    RotateRoll(r);
  }
}

void Turtle::SetOrientation(const Vec3& fwd, const Vec3& up, const Vec3& right) {
  RightDir = Unit(right);
  UpDir = Unit(up);
  ViewDir = Unit(fwd);
}

void Turtle::SetBaseOrientation(const Vec3& fwd, const Vec3& up, const Vec3& right) {
  Vec3 F = Unit(fwd), U = Unit(up), R = Unit(right);
  if (Dot(R, F) == 0 && Dot(U, R) == 0) {
  } else if (Dot(R, F) == 0) {
    U = Cross(F, R);
  } else if (Dot(U, F) == 0) {
    R = Cross(F, U);
  } else if (Dot(R, U) == 0) {
    F = Cross(U, R);
  }
  BaseRightDir = R;
  BaseUpDir = U;
  BaseViewDir = F;
}

double Turtle::GetWorldHeading() const {
  const auto& o = LastOrientation;
  return Positive(eulerAnglesDegrees(o.UpDir, o.RightDir, o.ViewDir)[2]);
}
double Turtle::GetWorldPitch() const {
  const auto& o = LastOrientation;
  return Positive(eulerAnglesDegrees(o.UpDir, o.RightDir, o.ViewDir)[1]);
}
double Turtle::GetWorldRoll() const {
  const auto& o = LastOrientation;
  return Positive(eulerAnglesDegrees(o.UpDir, o.RightDir, o.ViewDir)[0]);
}
double Turtle::GetWorldHeadingC() const {
  return Positive(eulerAnglesDegrees(UpDir, RightDir, ViewDir)[2]);
}
double Turtle::GetWorldPitchC() const {
  return Positive(eulerAnglesDegrees(UpDir, RightDir, ViewDir)[1]);
}
double Turtle::GetWorldRollC() const {
  return Positive(eulerAnglesDegrees(UpDir, RightDir, ViewDir)[0]);
}

std::array<float, 4> Turtle::GetQuat() const {
  const double rho = kPi * Roll / 360;
  const Vec3 v = Scale(ViewDir, std::sin(rho));
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
          static_cast<float>(std::cos(rho))};
}

Vec3 Turtle::RotateArb(const Vec3& p, const Vec3& zeroAdjust, const Vec3& axis, double a) const {
  const double r = kPi * a / 180;
  const double x = axis[0], y = axis[1], z = axis[2];
  const double c = std::cos(r), s = std::sin(r), k = 1 - c;
  const Vec3 q = Add(p, zeroAdjust);
  const Vec3 m{(x * x * k + c) * q[0] + (x * y * k - z * s) * q[1] + (x * z * k + y * s) * q[2],
               (x * y * k + z * s) * q[0] + (y * y * k + c) * q[1] + (y * z * k - x * s) * q[2],
               (x * z * k - y * s) * q[0] + (y * z * k + x * s) * q[1] + (z * z * k + c) * q[2]};
  return Sub(m, zeroAdjust);
}

Vec3 Turtle::GetRotateArbAdjust(const Vec3& p, const Vec3& zeroAdjust, const Vec3& axis,
                                double a) const {
  return Sub(RotateArb(p, zeroAdjust, axis, a), p);
}

void Turtle::SetViewVectors(const Vec3& fwd, const Vec3& up, const Vec3& right) {
  std::lock_guard lock(tm);
  ViewVectors =
      std::make_shared<TurtleViewVectors>(TurtleViewVectors{Unit(fwd), Unit(up), Unit(right)});
}

void Turtle::ClearViewVectors() {
  std::lock_guard lock(tm);
  ViewVectors.reset();
}

}  // namespace gq::types
