#pragma once
// The bounds the shape builders put on counts that come from vectors.

#include <cstdint>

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

}  // namespace gq::shapes
