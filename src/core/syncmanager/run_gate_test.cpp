#include "core/syncmanager/run_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/syncmanager/wake_board.h"
#include "utils/testing/wait_until.h"

namespace gq::syncmanager {
namespace {

using namespace std::chrono_literals;
using utils::testing::WaitUntil;

// A gate whose ways out never open by time: only hand-overs, releases and rechecks move it.
std::shared_ptr<RunGate> StrictGate(size_t slots, std::chrono::nanoseconds quantum = 0ns) {
  return std::make_shared<RunGate>(slots, quantum, 1h, 1h);
}

// A flag to block on without letting go of the slot: a wait the gate knows nothing of.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

// Workers that take a slot and then count steps, pacing after each, until told to stop; the
// steps record how many run at once.
struct Crowd {
  std::shared_ptr<RunGate> gate;
  std::atomic<bool> stop{false};
  std::atomic<int> inside{0}, most{0};
  std::vector<std::atomic<int64_t>> steps;
  std::vector<std::thread> threads;

  Crowd(std::shared_ptr<RunGate> g, size_t n) : gate(std::move(g)), steps(n) {
    for (size_t i = 0; i < n; ++i) {
      threads.emplace_back([this, i] {
        RunSlot slot(gate, [this] { return stop.load(); });
        while (!stop.load()) {
          const int now = inside.fetch_add(1) + 1;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          steps[i].fetch_add(1);
          inside.fetch_sub(1);
          PaceRunSlot(RunGate::Clock::now());
        }
      });
    }
  }
  bool EveryoneReached(int64_t n) const {
    return std::all_of(steps.begin(), steps.end(), [n](const auto& s) { return s.load() >= n; });
  }
  ~Crowd() {
    stop = true;
    WakeWaiters();
    for (auto& t : threads) t.join();
  }
};

TEST(RunGate, HoldsTheRunnersToItsSlotsAndHandsOverInTurn) {
  for (size_t slots : {1u, 2u, 3u}) {
    auto gate = StrictGate(slots);
    {
      Crowd crowd(gate, 7);
      // Every worker moves on although only `slots` of them may run at a time: the pacing
      // points hand the slots round the line.
      EXPECT_TRUE(WaitUntil([&] { return crowd.EveryoneReached(50); })) << slots << " slots";
      EXPECT_LE(crowd.most.load(), static_cast<int>(slots)) << slots << " slots";
      EXPECT_LE(gate->Running(), slots);
    }
    EXPECT_EQ(gate->Running(), 0u);
    EXPECT_EQ(gate->Waiting(), 0u);
  }
}

TEST(RunGate, KeepsTheSlotForAQuantumAndWhileNobodyWaits) {
  auto gate = StrictGate(1, 1h);
  RunSlot slot(gate, nullptr);
  // Nobody waits: nothing to hand over, whatever the time.
  EXPECT_FALSE(PaceRunSlot(RunGate::Clock::now() + 2h));

  std::atomic<bool> entered{false};
  std::thread other([&] {
    RunSlot mine(gate, nullptr);
    entered = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 1; }));
  // Within the quantum the slot stays; after it, the first in line gets it.
  EXPECT_FALSE(PaceRunSlot(RunGate::Clock::now()));
  EXPECT_FALSE(entered.load());
  EXPECT_TRUE(PaceRunSlot(RunGate::Clock::now() + 2h));
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(RunGate, AThreadWithoutASlotIsNeverHeldBack) {
  auto gate = StrictGate(1);
  EXPECT_FALSE(PaceRunSlot(RunGate::Clock::now() + 2h));
  RunSlotReleased away;  // no slot: nothing to let go of or take back
  EXPECT_EQ(gate->Running(), 0u);
}

// The holder sleeps on the wake board, which lets go of its slot: the other thread runs to its
// end meanwhile. Had the sleep kept the slot, the second would wait for ever (the gate's ways out
// are shut).
TEST(RunGate, ABlockingWaitLetsOthersRunAndTakesTheSlotBackAfter) {
  auto gate = StrictGate(1);
  std::atomic<bool> asleep{false}, woke{false}, otherDone{false};
  std::thread holder([&] {
    RunSlot slot(gate, nullptr);
    const uint64_t seen = WakeGeneration();
    asleep = true;
    SleepUntilWoken(seen, 1h);
    woke = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return asleep.load() && gate->Running() == 0; }));
  std::thread other([&] {
    RunSlot slot(gate, nullptr);
    otherDone = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return otherDone.load(); }));
  WakeWaiters();
  holder.join();
  other.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(gate->Running(), 0u);
}

// A thread back from a wait goes ahead of the line, behind nobody that only waits its turn.
TEST(RunGate, AReturningWaiterGoesFirst) {
  auto gate = StrictGate(1);
  std::vector<int> order;
  std::mutex orderMu;
  Latch release;
  std::atomic<bool> away{false};
  std::thread holder([&] {
    RunSlot slot(gate, nullptr);
    {
      RunSlotReleased out;
      away = true;
      release.Wait();
    }
    std::lock_guard lock(orderMu);
    order.push_back(0);
  });
  ASSERT_TRUE(WaitUntil([&] { return away.load(); }));
  // A blocker takes the free slot, then one more lines up behind it.
  Latch blockerGo;
  std::atomic<bool> blocking{false};
  std::thread blocker([&] {
    RunSlot slot(gate, nullptr);
    blocking = true;
    blockerGo.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return blocking.load(); }));
  std::thread queued([&] {
    RunSlot slot(gate, nullptr);
    std::lock_guard lock(orderMu);
    order.push_back(1);
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 1; }));
  release.Open();
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 2; }));
  blockerGo.Open();
  holder.join();
  blocker.join();
  queued.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

// A waiter whose end condition comes true is let through at the next wake, beyond the slots,
// while the holder still blocks; its slice is an hour, so only the wake's recheck can free it.
TEST(RunGate, AWakeLetsThroughTheWaitersThatMustEnd) {
  auto gate = StrictGate(1);
  Latch holderGo;
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    RunSlot slot(gate, nullptr);
    holding = true;
    holderGo.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  std::atomic<bool> halt{false}, haltedIn{false}, othersIn{false};
  std::thread halted([&] {
    RunSlot slot(gate, [&] { return halt.load(); });
    haltedIn = true;
  });
  std::thread bystander([&] {
    RunSlot slot(gate, nullptr);
    othersIn = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 2; }));
  halt = true;
  WakeWaiters();
  EXPECT_TRUE(WaitUntil([&] { return haltedIn.load(); }));
  halted.join();
  // The bystander's condition does not hold: it still waits its turn.
  EXPECT_FALSE(othersIn.load());
  EXPECT_EQ(gate->Waiting(), 1u);
  holderGo.Open();
  holder.join();
  bystander.join();
  EXPECT_TRUE(othersIn.load());
  EXPECT_EQ(gate->Running(), 0u);
}

// Every holder blocks in a wait that keeps its slot: after the stall time the first in line is
// let through anyway, and the count of runners falls back to the slots as the holders leave.
TEST(RunGate, ALineThatStandsStillLetsItsFirstThrough) {
  auto gate = std::make_shared<RunGate>(1, 0ns, 1ms, 1h);
  Latch holderGo;
  std::atomic<bool> holding{false}, through{false};
  std::thread holder([&] {
    RunSlot slot(gate, nullptr);
    holding = true;
    holderGo.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  Latch throughGo;
  std::thread late([&] {
    RunSlot slot(gate, nullptr);
    through = true;
    throughGo.Wait();
  });
  EXPECT_TRUE(WaitUntil([&] { return through.load(); }));
  EXPECT_EQ(gate->Running(), 2u);
  holderGo.Open();
  holder.join();
  EXPECT_EQ(gate->Running(), 1u);
  throughGo.Open();
  late.join();
  EXPECT_EQ(gate->Running(), 0u);
}

// Runners that report a taken lock often are admitted half as many at once, so that they stop
// waiting on each other; a calm span lets one more in again.
TEST(RunGate, RunnersThatMeetOnALockAreAdmittedFewerAtOnce) {
  auto gate = StrictGate(2);
  const auto start = RunGate::Clock::now();
  RunSlot mine(gate, nullptr);
  Latch otherEnds, firstEnds, secondEnds;
  std::thread other([&] {
    RunSlot slot(gate, nullptr);
    otherEnds.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Running() == 2; }));
  std::atomic<bool> firstIn{false};
  std::thread first([&] {
    RunSlot slot(gate, nullptr);
    firstIn = true;
    firstEnds.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 1; }));

  std::thread watcher([&] {
    // The hand-over below admits nobody in this thread's place: one runner, two in line.
    EXPECT_TRUE(WaitUntil([&] { return gate->Waiting() == 2; }));
    EXPECT_EQ(gate->Admitted(), 1u);
    EXPECT_EQ(gate->Running(), 1u);
    otherEnds.Open();
    // The first in line takes the freed slot; this thread still waits behind it.
    EXPECT_TRUE(WaitUntil([&] { return firstIn.load(); }));
    EXPECT_EQ(gate->Running(), 1u);
    EXPECT_EQ(gate->Waiting(), 1u);
    firstEnds.Open();
  });
  for (uint64_t i = 0; i < RunGate::kContended; ++i) NoteLockContention();
  EXPECT_TRUE(PaceRunSlot(start + 1h));
  watcher.join();
  other.join();
  first.join();

  // A span without reports: the next hand-over admits two at once again.
  std::thread second([&] {
    RunSlot slot(gate, nullptr);
    secondEnds.Wait();
  });
  ASSERT_TRUE(WaitUntil([&] { return gate->Waiting() == 1; }));
  EXPECT_TRUE(PaceRunSlot(start + 2h));
  EXPECT_EQ(gate->Admitted(), 2u);
  EXPECT_EQ(gate->Running(), 2u);
  secondEnds.Open();
  second.join();
}

TEST(RunGate, NoSlotsMeansNoLimit) {
  auto gate = StrictGate(0);
  Crowd crowd(gate, 5);
  EXPECT_TRUE(WaitUntil([&] { return crowd.EveryoneReached(10); }));
  EXPECT_FALSE(PaceRunSlot(RunGate::Clock::now() + 2h));
}

TEST(RunGate, TheRoutineGateCanBeReplacedAndRestored) {
  auto usual = RoutineGate();
  EXPECT_GE(usual->Slots(), 1u);
  auto mine = StrictGate(3);
  ReplaceRoutineGate(mine);
  EXPECT_EQ(RoutineGate(), mine);
  ReplaceRoutineGate(nullptr);
  EXPECT_NE(RoutineGate(), mine);
  EXPECT_EQ(RoutineGate()->Slots(), RoutineSlotCount());
}

}  // namespace
}  // namespace gq::syncmanager
