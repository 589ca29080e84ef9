#include "core/hires/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gq::hires {
namespace {

// A scale beyond any walk that stays on the grid; the pen only moves one dot a step.
constexpr int64_t kMaxScale = 1024;
constexpr int64_t kFar = int64_t{1} << 40;

}  // namespace

void ShapeState::Record(int64_t x, int64_t y, int64_t col) {
  if (x < 0 || x >= kShapeWidth || y < 0 || y >= kShapeHeight) return;
  Spritedata[y * kShapeWidth + x] = col;
}

bool ShapeState::Walk(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg,
                      int64_t c, bool usecol) {
  Spritedata.clear();
  CollisionCount = 0;
  // Far-off starts stay far off the grid without overflowing the pen.
  x = std::clamp<int64_t>(x, -kFar, kFar);
  y = std::clamp<int64_t>(y, -kFar, kFar);
  double ox = static_cast<double>(x), oy = static_cast<double>(y);
  if (scl > kMaxScale) scl = kMaxScale;
  if (!std::isfinite(deg)) deg = 0;
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360;
  for (int64_t byte : shape.Bytes) {
    auto v = static_cast<uint64_t>(byte & 0xFF);
    if (v == 0) return true;
    for (int s = 0; s < 3 && v > 0; ++s, v >>= 3) {
      const uint64_t t = v & 7;
      if (s == 2 && t == 0) continue;
      double angle = deg + 90.0 * static_cast<double>(t % 4);
      while (angle >= 360) angle -= 360;
      const double rad = angle * std::numbers::pi / 180.0;
      for (int64_t k = 0; k < scl; ++k) {
        const auto px = static_cast<int64_t>(std::floor(ox + 0.5));
        const auto py = static_cast<int64_t>(std::floor(oy + 0.5));
        if (t >= 4) Record(px, py, usecol ? c : -c);
        LASTX = px;
        LASTY = py;
        ox += std::sin(rad);
        oy -= std::cos(rad);
      }
    }
  }
  return false;
}

}  // namespace gq::hires
