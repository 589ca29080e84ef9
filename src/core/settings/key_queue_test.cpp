#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// Codes pushed together keep their order and stop at the capacity, across the ring's end and
// with codes already waiting; the count tells the caller where to go on.
TEST(KeyQueue, PushSomeTakesWhatFitsInOrder) {
  constexpr auto n = static_cast<size_t>(KeyQueueCapacity);
  struct Case {
    const char* name;
    size_t waiting;  // codes queued (and some taken, to move the ring's start) before
    size_t pushed;
  };
  for (const Case c :
       {Case{"empty", 0, 10}, Case{"exactly full", 3, n - 3}, Case{"past the end", 5, n},
        Case{"full already", n, 4}, Case{"none", 2, 0}}) {
    SCOPED_TRACE(c.name);
    KeyQueue queue;
    // Seven taken first: the pushed codes wrap around the ring's end.
    for (uint32_t code = 0; code < 7; ++code) ASSERT_TRUE(queue.Push(code));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(queue.Pop());
    std::vector<uint32_t> want;
    for (size_t i = 0; i < c.waiting; ++i) {
      ASSERT_TRUE(queue.Push(static_cast<uint32_t>(1000 + i)));
      want.push_back(static_cast<uint32_t>(1000 + i));
    }
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < c.pushed; ++i) codes.push_back(static_cast<uint32_t>(5000 + i));
    const size_t room = n - c.waiting;
    EXPECT_EQ(queue.PushSome(codes), std::min(room, c.pushed));
    for (size_t i = 0; i < std::min(room, c.pushed); ++i) want.push_back(codes[i]);
    EXPECT_EQ(queue.Codes(), want);
    EXPECT_EQ(queue.Size(), want.size());
  }
}

// The printable run at the front goes in one piece and the key after it is shown, not taken;
// the count of codes gone moves with every take and clear, across the ring's end.
TEST(KeyQueue, PopWhileTakesTheRunAndShowsTheNextKey) {
  const auto printable = [](uint32_t k) { return k >= 32 && k < 127; };
  struct Case {
    const char* name;
    std::vector<uint32_t> queued;
    std::vector<int32_t> taken;
    std::optional<uint32_t> next;
  };
  for (const Case& c : {
           Case{"line and return", {'a', 'b', ' ', 13, 'c'}, {'a', 'b', ' '}, 13u},
           Case{"run to the end", {'x', 'y'}, {'x', 'y'}, std::nullopt},
           Case{"control key first", {27, 'q'}, {}, 27u},
           Case{"empty", {}, {}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    KeyQueue queue;
    for (uint32_t code = 0; code < KeyQueueCapacity - 2; ++code) ASSERT_TRUE(queue.Push(code));
    while (queue.Pop()) {
    }
    const uint64_t before = queue.Taken();
    for (uint32_t code : c.queued) ASSERT_TRUE(queue.Push(code));
    std::vector<int32_t> out{-1};  // appended to, not replaced
    EXPECT_EQ(queue.PopWhile(+printable, out), c.next);
    std::vector<int32_t> want{-1};
    want.insert(want.end(), c.taken.begin(), c.taken.end());
    EXPECT_EQ(out, want);
    EXPECT_EQ(queue.Size(), c.queued.size() - c.taken.size());
    EXPECT_EQ(queue.Taken(), before + c.taken.size());
    queue.Clear();
    EXPECT_EQ(queue.Taken(), before + c.queued.size());
  }
}

}  // namespace
}  // namespace gq::settings
