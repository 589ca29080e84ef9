/*
 * Computes the sine and cosine tables on the first call of each accessor and returns a reference
 * to the same table from then on.
 */
#include "utils/trig_tables.h"

#include <cmath>

namespace gq::utils {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

template <class F>
std::array<double, 90> Fill(F f) {
  std::array<double, 90> table{};
  // The index is the degree itself, so 89 is the last valid one.
  for (int degree = 0; degree < 90; ++degree) table[degree] = f(degree * kRadiansPerDegree);
  return table;
}

}  // namespace

const std::array<double, 90>& SinTable() {
  static const std::array<double, 90> table = Fill([](double r) { return std::sin(r); });
  return table;
}

const std::array<double, 90>& CosTable() {
  static const std::array<double, 90> table = Fill([](double r) { return std::cos(r); });
  return table;
}

}  // namespace gq::utils
