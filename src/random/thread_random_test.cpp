/*
 * Checks the length, alphabet and range of what the random helpers return, and that two threads
 * get different generators.
 */
#include "random/thread_random.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <thread>

namespace gq::random {
namespace {

TEST(ThreadRandom, LettersAndRangesKeepTheirBounds) {
  for (std::size_t n : {0u, 1u, 16u, 200u}) {
    const std::string s = RandomLetters(n);
    ASSERT_EQ(s.size(), n);
    for (char c : s) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
  }
  // With 400 draws over the five values -2 to 2, missing one is practically impossible, so the set
  // must hold exactly 5.
  std::set<std::int64_t> seen;
  for (int i = 0; i < 400; ++i) {
    const std::int64_t v = ThreadRandomIn(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(ThreadRandomIn(7, 7), 7);
}

TEST(ThreadRandom, EachThreadHasItsOwnGenerator) {
  const auto* here = &ThreadRandom();
  EXPECT_EQ(here, &ThreadRandom());
  const std::mt19937_64* there = nullptr;
  // join makes the write to there visible before it is read; only the address is used, as the
  // generator ends with its thread.
  std::thread([&] { there = &ThreadRandom(); }).join();
  EXPECT_NE(here, there);
  EXPECT_NE(RandomLetters(32), RandomLetters(32));
}

}  // namespace
}  // namespace gq::random
