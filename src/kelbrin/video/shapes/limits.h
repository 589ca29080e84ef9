#pragma once
// The bounds the shape builders put on counts that come from vectors, and the rules that make
// counts of them.

#include <cmath>
#include <cstdint>
#include <optional>

namespace gq::shapes {

// The longest colour ramp; more midpoints are cut to it.
inline constexpr int64_t kMaxRampMidpoints = 4096;
// Ring, tube, stack and sector counts of round solids.
inline constexpr int64_t kMaxRoundSegments = 720;
// The most sides a frustum is built with; a larger count is cut to it with the drawn part of
// the turn kept.
inline constexpr float kMaxRoundSides = 720;
// Subdivision passes of an icosphere (level 6 has 81,920 faces).
inline constexpr int64_t kMaxSphereLevel = 6;
// Sides of a flat polygon and segments of an arc.
inline constexpr int kMaxPolySides = 360;
inline constexpr int kMaxArcSegments = 360;

// f truncated toward zero and clamped to [lo, hi]; none for a value that is not finite.
inline std::optional<int64_t> TruncCount(double f, int64_t lo, int64_t hi) {
  if (!std::isfinite(f)) return std::nullopt;
  const double t = std::trunc(f);
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(t);
}

// The segments of an arc of radius rad when none are asked for: 10 below a radius of 10, else 30.
inline int ArcSegmentCount(float rad) { return rad < 10.0f ? 10 : 30; }

}  // namespace gq::shapes
