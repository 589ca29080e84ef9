#include "core/types/turtle/turtle_euler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gq::types {
namespace {

TEST(TurtleEuler, AnglesOfOrientations) {
  const double deg = 180 / 3.141592653589793;
  struct Case {
    const char* name;
    Vec3 up, right, forward;
    std::array<double, 3> degrees;
  };
  const std::vector<Case> cases = {
      {"identity: the first candidate has sum 0", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
      {"right straight down",
       {0.6, 0.8, 0},
       {0, 0, -1},
       {0.8, -0.6, 0},
       {0, 90, std::atan2(0.6, 0.8) * deg}},
      {"right.z within the pole's epsilon of 1",
       {0.6, 0.8, 0},
       {0, 0, 0.99999995},
       {0.8, -0.6, 0},
       {0, -90, std::atan2(-0.6, -0.8) * deg}},
      {"home turtle: up z, right x, forward y", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
      // Both candidates describe the same frame; the smaller sum of magnitudes wins.
      {"turned half way round", {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 180}},
  };
  for (const auto& c : cases) {
    const auto r = eulerAnglesDegrees(c.up, c.right, c.forward);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.degrees[i], 1e-9) << c.name << " " << i;
  }
}

TEST(TurtleEuler, TheSmallerCandidateWins) {
  // Right leans down and back, up points at -y: the first candidate needs two half turns
  // (0.3, pi, pi), the second none (pi - 0.3, 0, 0).
  const double s = std::sin(0.3), c = std::cos(0.3);
  const Vec3 right{-c, 0, -s}, up{0, -1, 0}, forward{s, 0, -c};
  const auto r = eulerAngles(up, right, forward);
  EXPECT_NEAR(r[0], 3.141592653589793 - 0.3, 1e-12);
  EXPECT_NEAR(r[1], 0, 1e-12);
  EXPECT_NEAR(r[2], 0, 1e-12);
  // Turned the other way up, the first candidate is the smaller and wins.
  const auto first = eulerAngles({0, 1, 0}, right, {-s, 0, c});
  EXPECT_NEAR(first[0], 0.3, 1e-12);
}

}  // namespace
}  // namespace gq::types
