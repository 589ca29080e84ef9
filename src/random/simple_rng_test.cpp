/*
 * Pins the generator's arithmetic to exact states and checks that draws stay within their bounds.
 * The tests read the public X after a call to see the state itself.
 */
#include "random/simple_rng.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace gq::random {
namespace {

// Same parameters as ProcessRNG but a separate object, so draws here leave the shared state alone.
SimpleRNG Fresh() { return New(3349327, 7, 111, 536451); }

TEST(SimpleRNG, FirstStepOfTheProcessGenerator) {
  SimpleRNG rng = Fresh();
  EXPECT_EQ(rng.Intn(10), 1);
  EXPECT_EQ(rng.X, 405941);
  EXPECT_EQ(ProcessRNG().Modulus, 3349327);
}

TEST(SimpleRNG, StepWrapsAt32BitsBeforeTheRemainder) {
  // 7 * 2^30 wraps to -2^30 (plus the increment 1), and the negative remainder is negated.
  SimpleRNG rng = New(1000, 7, 1, 1 << 30);
  const std::int32_t wrapped = static_cast<std::int32_t>(std::uint32_t{7} * (1u << 30) + 1u);
  ASSERT_LT(wrapped, 0);
  // wrapped is -1073741823, whose remainder by 1000 is -823, so the state becomes 823.
  rng.Intn(1000);
  EXPECT_EQ(rng.X, -(wrapped % 1000));
}

TEST(SimpleRNG, SeedKeepsTheSignOfTheDividend) {
  SimpleRNG rng = New(3, 1, 0, 0);
  rng.Seed(-7);
  // The remainder truncates toward zero, so -7 by 3 leaves -1 and not 2.
  EXPECT_EQ(rng.X, -1);
  rng.Seed(7);
  EXPECT_EQ(rng.X, 1);
  rng.TimeSeed();
  EXPECT_GE(rng.X, 0);
  EXPECT_LT(rng.X, 3);
}

TEST(SimpleRNG, FloatsAndRangesStayInBounds) {
  SimpleRNG rng = Fresh();
  for (int i = 0; i < 2000; ++i) {
    const float f = rng.Float();
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
    // The larger bound goes first to cover the ordering of the bounds.
    const float r = rng.FloatRange(5, 2);
    EXPECT_GE(r, 2.0f);
    EXPECT_LE(r, 5.0f);
    const std::int64_t n = rng.IntRange(10, -3);
    EXPECT_GE(n, -3);
    EXPECT_LT(n, 10);
  }
  // Float reaches 1 exactly at state modulus - 1: a generator that steps to it.
  SimpleRNG top = New(11, 1, 10, 0);
  // The step gives (1 * 0 + 10) % 11 = 10, and 10 / (11 - 1) is 1.
  EXPECT_EQ(top.Float(), 1.0f);
}

}  // namespace
}  // namespace gq::random
