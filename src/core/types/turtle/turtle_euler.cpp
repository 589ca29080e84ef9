/*
 * Turns an orthonormal frame into three angles by solving both candidate solutions and keeping the
 * one with less total rotation.
 */
#include "core/types/turtle/turtle_euler.h"

#include <cmath>

namespace gq::types {

std::array<double, 3> eulerAngles(const Vec3& up, const Vec3& right, const Vec3& forward) {
  constexpr double kPi = 3.141592653589793;
  constexpr double kEps = 0.0000001;
  const double x = right[2];
  // Near either pole the cosine below is almost 0 and dividing by it would blow up rounding
  // errors, so both poles are answered first.
  if (std::fabs(x + 1) < kEps) return {0, kPi / 2, std::atan2(up[0], forward[0])};
  if (std::fabs(x - 1) < kEps) return {0, -kPi / 2, std::atan2(-up[0], -forward[0])};
  const double a1 = -std::asin(x);
  const double a2 = kPi - a1;
  auto solve = [&](double a) -> std::array<double, 3> {
    const double c = std::cos(a);
    return {a, std::atan2(up[2] / c, forward[2] / c), std::atan2(right[1] / c, right[0] / c)};
  };
  const auto s1 = solve(a1), s2 = solve(a2);
  auto sum = [](const std::array<double, 3>& s) {
    return std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]);
  };
  // On a tie the first candidate stays.
  return sum(s2) < sum(s1) ? s2 : s1;
}

std::array<double, 3> eulerAnglesDegrees(const Vec3& up, const Vec3& right, const Vec3& forward) {
  constexpr double kPi = 3.141592653589793;
  auto r = eulerAngles(up, right, forward);
  for (auto& a : r) a *= 180 / kPi;
  return r;
}

}  // namespace gq::types
