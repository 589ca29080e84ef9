// The walks that carry a line through a turtle's limits: wrapping at the box or sphere, bouncing
// off the box, and wrapping inside the enclosure.
//
// Each walk is defined by unit steps, but the stretches between crossings are taken in one jump:
// a jump covers only whole steps that cannot meet a limit, with two steps to spare, so the
// segments and the end point are those of the unit steps while the work grows with the number of
// crossings, not with the distance. A walk stops making segments at kMaxWalkSegments and reports
// itself too long.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The largest t for which p + t·d stays within [lo, hi] on every axis (strictly inside on the
// axes marked open); 0 when p itself is not.
double BoxExit(const Vec3& p, const Vec3& d, const Vec3& lo, const Vec3& hi,
               const std::array<bool, 3>& open) {
  double t = kInf;
  for (int i = 0; i < 3; ++i) {
    const bool inside = open[i] ? (lo[i] < p[i] && p[i] < hi[i]) : (lo[i] <= p[i] && p[i] <= hi[i]);
    if (!inside) return 0;
    if (d[i] > 0) t = std::min(t, (hi[i] - p[i]) / d[i]);
    if (d[i] < 0) t = std::min(t, (lo[i] - p[i]) / d[i]);
  }
  return t;
}

// The largest t for which p + t·d stays inside the radial bound.
double SphereExit(const Vec3& p, const Vec3& d, double radius, bool posZOnly) {
  if (!WithinRadialBounds(p, {0, 0, 0}, radius, posZOnly)) return 0;
  const double a = Dot(d, d);
  if (a == 0) return kInf;
  const double b = Dot(p, d);
  const double c = Dot(p, p) - radius * radius;
  double t = (-b + std::sqrt(std::max(0.0, b * b - a * c))) / a;
  if (posZOnly && d[2] < 0) t = std::min(t, -p[2] / d[2]);
  return t;
}

// Whole steps that may be jumped: two short of the exit, and never the last step of the walk.
double JumpSteps(double exitT, double dist) {
  if (!(exitT > 3) || !(dist > 3)) return 0;
  const double steps = std::min(std::floor(exitT) - 2, std::floor(dist) - 1);
  return steps > 1 ? steps : 0;
}

Vec3 EndOf(const Vector& v) { return {v.X.back(), v.Y.back(), v.Z.back()}; }

void SetEnd(Vector& v, const Vec3& p) {
  v.X.back() = float(p[0]);
  v.Y.back() = float(p[1]);
  v.Z.back() = float(p[2]);
}

}  // namespace

WalkResult Turtle::GetRelativePointWithWrap(const Vec3& dir, double dist, int mode) {
  WalkResult out;
  Vec3 p = Position;
  Vec3 start = p;
  const auto close = [&](const Vec3& end) {
    if (auto v = mode == 1 ? NewCylinder(start, end) : NewLine(start, end))
      out.Vectors.push_back(v);
  };
  const Vec3 lo{Bx1, By1, Bz1}, hi{Bx2, By2, Bz2};
  while (dist > 0) {
    const double exitT = UseRadius ? SphereExit(p, dir, Radius, RadiusConstrainZ)
                                   : BoxExit(p, dir, lo, hi, {true, true, false});
    if (const double k = JumpSteps(exitT, dist); k > 0) {
      p = vclamp(AddScaled(p, dir, k), 10);
      dist -= k;
      continue;
    }
    const double step = dist < 1 ? dist : 1;
    Vec3 n = vclamp(AddScaled(p, dir, step), 10);
    bool crossed = false;
    if (UseRadius) {
      if (!WithinRadialBounds(n, {0, 0, 0}, Radius, RadiusConstrainZ)) {
        OutDim = SideSphere;
        crossed = true;
        const auto opp = FindOppositePoint(n, {0, 0, 0}, Scale(dir, -1), Radius, RadiusConstrainZ);
        if (!opp.empty()) n = opp.front();
      }
    } else if (n[0] >= Bx2) {
      n[0] = n[0] - Bx2 + Bx1, OutDim = SideXHigh, crossed = true;
    } else if (n[0] <= Bx1) {
      n[0] = Bx2 + (n[0] - Bx1), OutDim = SideXLow, crossed = true;
    } else if (n[1] >= By2) {
      n[1] = n[1] - By2 + By1, OutDim = SideYHigh, crossed = true;
    } else if (n[1] <= By1) {
      n[1] = By2 + (n[1] - By1), OutDim = SideYLow, crossed = true;
    } else if (n[2] > Bz2) {
      n[2] = n[2] - Bz2 + Bz1, OutDim = SideZHigh, crossed = true;
    } else if (n[2] < Bz1) {
      n[2] = Bz2 + (n[2] - Bz1), OutDim = SideZLow, crossed = true;
    }
    if (crossed) {
      close(p);
      start = n;
      if (out.Vectors.size() >= kMaxWalkSegments) {
        out.TooLong = true;
        break;
      }
    }
    dist -= 1;
    p = n;
  }
  close(p);
  out.End = p;
  return out;
}

WalkResult Turtle::GetRelativePointWithBounce(Vec3 dir, double dist) {
  WalkResult out;
  Vec3 p = Position;
  VectorPtr open = NewLine(p, p);
  const Vec3 lo{Bx1, By1, Bz1}, hi{Bx2, By2, Bz2};
  const auto turnAtX = [&](const Vec3& w) {
    const double theta = angleBetweenVectors(w, dir);
    dir = clampV(Unit(QuatRotate(QuatFromAxisAngle(theta, {0, 0, 1}), dir)), 15);
  };
  while (dist > 0) {
    if (const double k = JumpSteps(BoxExit(p, dir, lo, hi, {true, true, true}), dist); k > 0) {
      p = AddScaled(p, dir, k);
      dist -= k;
      continue;
    }
    const double step = dist < 1 ? dist : 1;
    Vec3 n = AddScaled(p, dir, step);
    bool hit = false;
    if (n[0] >= Bx2) n[0] = 2 * Bx2 - n[0], turnAtX({0, 1, 0}), OutDim = SideXHigh, hit = true;
    if (n[0] <= Bx1) n[0] = 2 * Bx1 - n[0], turnAtX({0, -1, 0}), OutDim = SideXLow, hit = true;
    if (n[1] >= By2) n[1] = 2 * By2 - n[1], dir[1] = -dir[1], OutDim = SideYHigh, hit = true;
    if (n[1] <= By1) n[1] = 2 * By1 - n[1], dir[1] = -dir[1], OutDim = SideYLow, hit = true;
    if (n[2] >= Bz2) n[2] = 2 * Bz2 - n[2], dir[2] = -dir[2], OutDim = SideZHigh, hit = true;
    if (n[2] <= Bz1) n[2] = 2 * Bz1 - n[2], dir[2] = -dir[2], OutDim = SideZLow, hit = true;
    if (hit) {
      SetEnd(*open, p);
      out.Vectors.push_back(open);
      open = NewLine(n, n);
      if (out.Vectors.size() >= kMaxWalkSegments) {
        out.TooLong = true;
        break;
      }
    }
    dist -= 1;
    p = n;
  }
  SetEnd(*open, p);
  out.Vectors.push_back(open);
  out.End = EndOf(*open);
  return out;
}

WalkResult Turtle::GetRelativePointWithWrap3D(const Vec3& r) {
  WalkResult out;
  Vec3 p = Position;
  VectorPtr open = NewLine(p, p);
  double remaining = Len(r);
  if (remaining > 0 && Enclosure) {
    const Vec3 u = Scale(r, 1 / remaining);
    Vec3 s;
    for (int i = 0; i < 3; ++i) s[i] = u[0] * RightDir[i] + u[1] * ViewDir[i] - u[2] * UpDir[i];
    const BoundingCube& e = *Enclosure;
    const Vec3 lo{e.X1, e.Y1, e.Z1}, hi{e.X2, e.Y2, e.Z2};
    while (remaining > 0) {
      if (const double k = JumpSteps(BoxExit(p, s, lo, hi, {false, false, false}), remaining);
          k > 0) {
        p = AddScaled(p, s, k);
        remaining -= k;
        continue;
      }
      Vec3 n = AddScaled(p, s, std::min(remaining, 1.0));
      if (!Contains(e, n).first) {
        for (int i = 0; i < 3; ++i) {
          if (n[i] > hi[i])
            n[i] = lo[i];
          else if (n[i] < lo[i])
            n[i] = hi[i];
        }
        SetEnd(*open, p);
        out.Vectors.push_back(open);
        open = NewLine(n, n);
        if (out.Vectors.size() >= kMaxWalkSegments) {
          out.TooLong = true;
          break;
        }
      }
      remaining -= 1;
      p = n;
    }
  }
  SetEnd(*open, p);
  out.Vectors.push_back(open);
  out.End = EndOf(*open);
  return out;
}

}  // namespace gq::types
