#include <gtest/gtest.h>

#include <vector>

#include "core/settings/input.h"

namespace gq::settings {
namespace {

TEST(KeyQueue, KeepsOrderAndDropsThe33rdKey) {
  KeyQueue queue;
  for (uint32_t code = 1; code <= 32; ++code) EXPECT_TRUE(queue.Push(code));
  EXPECT_FALSE(queue.Push(33));
  EXPECT_EQ(queue.Size(), 32u);
  EXPECT_FALSE(queue.Contains(33));
  EXPECT_EQ(queue.Front(), 1u);
  EXPECT_EQ(queue.Pop(), 1u);
  EXPECT_TRUE(queue.Push(34));  // room again after one is taken
  std::vector<uint32_t> want;
  for (uint32_t code = 2; code <= 32; ++code) want.push_back(code);
  want.push_back(34);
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
