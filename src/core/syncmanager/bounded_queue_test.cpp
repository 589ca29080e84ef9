/*
 * Exercises BoundedQueue on one thread first, where the earlier calls settle each result, and then
 * with threads blocked inside it. The blocking tests start a std::jthread, check for a few
 * milliseconds that its flag has not changed, unblock it from the test thread and join it before
 * reading the outcome. The last test runs several producers and consumers at once and counts each
 * delivered value.
 */
#include "core/syncmanager/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "utils/testing/wait_until.h"

namespace gq::syncmanager {
namespace {

using namespace std::chrono_literals;

TEST(BoundedQueue, KeepsOrderAndRefusesBeyondCapacity) {
  BoundedQueue<int> q(3);
  EXPECT_EQ(q.Capacity(), 3u);
  EXPECT_TRUE(q.TryPush(1));
  EXPECT_TRUE(q.TryPush(2));
  EXPECT_TRUE(q.TryPush(3));
  EXPECT_FALSE(q.TryPush(4));
  // Nobody pops meanwhile, so this runs out its 5 ms and the 4 is not stored.
  EXPECT_FALSE(q.PushFor(4, 5ms));
  EXPECT_EQ(q.Size(), 3u);
  EXPECT_EQ(q.TryPop(), 1);
  EXPECT_TRUE(q.TryPush(4));
  EXPECT_EQ(q.TryPop(), 2);
  EXPECT_EQ(q.Pop(), 3);
  EXPECT_EQ(q.PopFor(1ms), 4);
  EXPECT_EQ(q.TryPop(), std::nullopt);
  EXPECT_EQ(q.PopFor(5ms), std::nullopt);
}

TEST(BoundedQueue, ZeroCapacityHoldsOne) {
  BoundedQueue<int> q(0);
  EXPECT_EQ(q.Capacity(), 1u);
  EXPECT_TRUE(q.TryPush(7));
  EXPECT_FALSE(q.TryPush(8));
}

TEST(BoundedQueue, FailedPushLeavesMoveOnlyValue) {
  BoundedQueue<std::unique_ptr<int>> q(1);
  ASSERT_TRUE(q.TryPush(std::make_unique<int>(1)));
  auto second = std::make_unique<int>(2);
  // std::move is only a cast; the queue moves from the value once it has room, so second still
  // owns its 2 and can be offered again.
  EXPECT_FALSE(q.TryPush(std::move(second)));
  EXPECT_FALSE(q.PushFor(std::move(second), 1ms));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second, 2);
  q.Close();
  // The queue is still full and no stop token is given, so without the Close above this call would
  // wait for ever.
  EXPECT_FALSE(q.Push(std::move(second)));
  ASSERT_NE(second, nullptr);
}

TEST(BoundedQueue, BlockedPushResumesWhenRoomIsMade) {
  BoundedQueue<int> q(1);
  ASSERT_TRUE(q.TryPush(1));
  std::atomic<bool> pushed{false};
  std::jthread producer([&] { pushed = q.Push(2); });
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !pushed.load(); }, 10ms));
  EXPECT_EQ(q.Pop(), 1);
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(q.TryPop(), 2);
}

TEST(BoundedQueue, BlockedPopResumesWhenAnEntryArrives) {
  BoundedQueue<int> q(2);
  // A plain optional is enough: the consumer writes it and the test reads it only after join.
  std::optional<int> got;
  std::atomic<bool> popped{false};
  std::jthread consumer([&] {
    got = q.Pop();
    popped = true;
  });
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !popped.load(); }, 5ms));
  ASSERT_TRUE(q.Push(9));
  consumer.join();
  EXPECT_EQ(got, 9);
}

// Every blocking wait must end on the caller's stop token or on Close.
TEST(BoundedQueue, WaitsEndOnStopAndOnClose) {
  struct Case {
    const char* name;
    bool fill;      // block in a push on a full queue instead of a pop on an empty one
    bool by_close;  // end the wait by Close instead of a stop request
  };
  const Case cases[] = {
      {"pop/stop", false, false},
      {"pop/close", false, true},
      {"push/stop", true, false},
      {"push/close", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundedQueue<int> q(1);
    // With capacity 1 a single entry fills the queue, so the push case blocks; the pop case leaves
    // it empty.
    if (c.fill) {
      ASSERT_TRUE(q.TryPush(0));
    }
    std::atomic<int> outcome{-1};  // 1 = the call succeeded, 0 = it gave up
    // std::jthread passes in its own stop token, so request_stop below reaches the wait inside the
    // queue.
    std::jthread waiter([&](std::stop_token stop) {
      if (c.fill) {
        outcome = q.Push(1, stop) ? 1 : 0;
      } else {
        outcome = q.Pop(stop).has_value() ? 1 : 0;
      }
    });
    EXPECT_TRUE(utils::testing::HoldsFor([&] { return outcome.load() == -1; }, 5ms));
    if (c.by_close) {
      q.Close();
    } else {
      waiter.request_stop();
    }
    waiter.join();
    EXPECT_EQ(outcome, 0);
  }
}

TEST(BoundedQueue, CloseDrainsRemainingThenReportsEmpty) {
  BoundedQueue<int> q(4);
  ASSERT_TRUE(q.TryPush(1));
  ASSERT_TRUE(q.TryPush(2));
  q.Close();
  EXPECT_TRUE(q.Closed());
  EXPECT_FALSE(q.TryPush(3));
  EXPECT_FALSE(q.PushFor(3, 1ms));
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.PopFor(1ms), 2);
  EXPECT_EQ(q.Pop(), std::nullopt);
}

TEST(BoundedQueue, ManyProducersAndConsumersDeliverEachEntryOnce) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  BoundedQueue<int> q(8);
  std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
  std::atomic<int> popped{0};
  {
    std::vector<std::jthread> consumers;
    for (int i = 0; i < 3; ++i) {
      consumers.emplace_back([&] {
        while (auto v = q.Pop()) {
          // Each value is its own index: producer 2 at i = 7 pushes 2 * 500 + 7 = 1007.
          seen[*v].fetch_add(1);
          popped.fetch_add(1);
        }
      });
    }
    {
      // This inner scope joins the producers before Close, which would otherwise make their
      // remaining pushes fail.
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(q.Push(p * kPerProducer + i));
        });
      }
    }
    // Lets the consumers drain the queue and leave their loops; their Pop takes no stop token, so
    // without this the joins at the end of the scope would hang.
    q.Close();
  }
  EXPECT_EQ(popped, kProducers * kPerProducer);
  for (auto& n : seen) ASSERT_EQ(n.load(), 1);
}

}  // namespace
}  // namespace gq::syncmanager
