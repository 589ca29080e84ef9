#pragma once
// The pen walk of a shape table shared by the screen models: points recorded under their key
// y × 280 + x, the last pen position, and the collision count of the last drawing.

#include <cstdint>
#include <map>
#include <utility>

#include "core/hires/hgr_controllable.h"

namespace gq::hires {

inline constexpr int64_t kShapeWidth = 280;
inline constexpr int64_t kShapeHeight = 192;

struct ShapeState {
  std::map<int64_t, int64_t> Spritedata;  // point key → recorded colour
  uint64_t CollisionCount = 0;
  int64_t LASTX = 0, LASTY = 0;

  // Records the point when it lies on the 280 × 192 grid.
  void Record(int64_t x, int64_t y, int64_t col);
  // Starts a new shape and walks it from (x, y). True when a 0 byte ended it (its points are
  // then to be drawn); a shape without one leaves its points recorded and undrawn.
  bool Walk(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg, int64_t c,
            bool usecol);
};

}  // namespace gq::hires
