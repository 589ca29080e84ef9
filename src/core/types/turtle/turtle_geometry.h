#pragma once
// Helpers the turtle's shape, arc and orbit operations share: point equality within a tolerance,
// the sector counts of arcs and the aim towards a point.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/types/turtle/turtle_state.h"

namespace gq::types {

// Each coordinate pair equal, or within t² of each other when one is 0 (or they are closer than
// the smallest normal float), or otherwise within t relative to their magnitudes.
bool ApproxPointEqual(const Vec3& a, const Vec3& b, double t = 1e-10);

// Euclid's algorithm on signed integers (the remainder takes the sign of a).
int64_t gcd(int64_t a, int64_t b);
// (total, count): how many equal sectors make a circle and how many the arc covers.
std::pair<int64_t, int64_t> smallestSectorCount(int64_t angle, int64_t acc);

// The result of aiming: the turned axes and the turn.
struct Aim {
  Vec3 Forward{};
  Vec3 Up{};
  Vec3 Right{};
  Quat Q;
};

// The shortest-arc turn of s's axes that brings its forward axis onto the direction of target;
// the axes and lastQ unchanged when s stands on the target.
Aim CalcVectorsTowardsPos(const TurtleOrientationState& s, const Vec3& target, const Quat& lastQ);
// Equal lengths and every element within 1e-6.
bool aEquals(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace gq::types
