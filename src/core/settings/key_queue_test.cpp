#include <gtest/gtest.h>

#include <vector>

#include "core/settings/input.h"

namespace gq::settings {
namespace {

TEST(KeyQueue, HoldsALineTypedAheadAndDropsPastItsCapacity) {
  KeyQueue queue;
  constexpr auto n = static_cast<uint32_t>(KeyQueueCapacity);
  // More than a line of typing waits: well past the 32 codes a paste waits for.
  static_assert(KeyQueueCapacity >= 4 * MaxKeyBuffer);
  for (uint32_t code = 1; code <= n; ++code) EXPECT_TRUE(queue.Push(code));
  EXPECT_FALSE(queue.Push(n + 1));
  EXPECT_EQ(queue.Size(), n);
  EXPECT_FALSE(queue.Contains(n + 1));
  EXPECT_EQ(queue.Front(), 1u);
  EXPECT_EQ(queue.Pop(), 1u);
  EXPECT_TRUE(queue.Push(n + 2));  // room again after one is taken
  std::vector<uint32_t> want;
  for (uint32_t code = 2; code <= n; ++code) want.push_back(code);
  want.push_back(n + 2);
  EXPECT_EQ(queue.Codes(), want);
}

TEST(KeyQueue, WrapsAroundTheRing) {
  KeyQueue queue;
  for (int round = 0; round < 5; ++round) {
    for (uint32_t code = 0; code < 20; ++code) ASSERT_TRUE(queue.Push(code + round * 100));
    for (uint32_t code = 0; code < 20; ++code) ASSERT_EQ(queue.Pop(), code + round * 100);
  }
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Pop(), std::nullopt);
  EXPECT_EQ(queue.Front(), std::nullopt);
}

TEST(KeyQueue, ContainsAndClear) {
  KeyQueue queue;
  queue.Push('a');
  queue.Push(27);
  queue.Push(0xE073);
  EXPECT_TRUE(queue.Contains(27));
  EXPECT_TRUE(queue.Contains(0xE073));
  EXPECT_FALSE(queue.Contains(13));
  queue.Pop();
  queue.Pop();
  EXPECT_FALSE(queue.Contains(27));  // taken codes are gone
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.Contains(0xE073));
}

}  // namespace
}  // namespace gq::settings
