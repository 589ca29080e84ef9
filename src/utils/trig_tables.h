#pragma once
// Sine and cosine of 0 to 89 whole degrees.

#include <array>

namespace gq::utils {

const std::array<double, 90>& SinTable();
const std::array<double, 90>& CosTable();

}  // namespace gq::utils
