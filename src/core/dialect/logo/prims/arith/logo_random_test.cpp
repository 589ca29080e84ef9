#include "core/dialect/logo/prims/arith/logo_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace gq::logo {
namespace {

// The first n fractions of the sequence from seed, the generator seeded again afterwards.
std::vector<double> Sequence(uint64_t seed, size_t n) {
  SeedRandom(seed);
  std::vector<double> out;
  for (size_t i = 0; i < n; ++i) out.push_back(RandomFraction());
  SeedRandom(seed);
  return out;
}

TEST(RandomDrawsKept, GivenBackDrawsComeOutAgainInTheirOrder) {
  const std::vector<double> want = Sequence(7, 4);
  {
    RandomDrawsKept kept;
    EXPECT_EQ(RandomFraction(), want[0]);
    EXPECT_EQ(RandomFraction(), want[1]);
    kept.GiveBack();
  }
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(RandomFraction(), want[i]) << i;
}

TEST(RandomDrawsKept, AnOuterKeeperGivesBackWhatAnInnerOneRedrew) {
  const std::vector<double> want = Sequence(7, 4);
  {
    RandomDrawsKept outer;
    EXPECT_EQ(RandomFraction(), want[0]);
    {
      RandomDrawsKept inner;
      EXPECT_EQ(RandomFraction(), want[1]);
      inner.GiveBack();
    }
    EXPECT_EQ(RandomFraction(), want[1]);
    outer.GiveBack();
  }
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(RandomFraction(), want[i]) << i;
}

TEST(RandomDrawsKept, ClosedDrawsStayDrawn) {
  const std::vector<double> want = Sequence(7, 3);
  {
    RandomDrawsKept kept;
    EXPECT_EQ(RandomFraction(), want[0]);
    kept.Close();
    kept.GiveBack();
  }
  {
    RandomDrawsKept ended;
    EXPECT_EQ(RandomFraction(), want[1]);
  }
  EXPECT_EQ(RandomFraction(), want[2]);
}

TEST(RandomDrawsKept, ASeedDropsDrawsGivenBack) {
  const std::vector<double> other = Sequence(9, 1);
  SeedRandom(7);
  {
    RandomDrawsKept kept;
    (void)RandomFraction();
    kept.GiveBack();
  }
  SeedRandom(9);
  EXPECT_EQ(RandomFraction(), other[0]);
}

// Whole numbers below a bound come from the same words, so a draw given back as a fraction's
// comes out again for them.
TEST(RandomDrawsKept, WholeDrawsTakeGivenBackWords) {
  SeedRandom(7);
  const int64_t want = RandomBelow(1000000);
  SeedRandom(7);
  {
    RandomDrawsKept kept;
    (void)RandomFraction();
    kept.GiveBack();
  }
  EXPECT_EQ(RandomBelow(1000000), want);
}

}  // namespace
}  // namespace gq::logo
