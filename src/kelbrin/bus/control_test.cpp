#include "kelbrin/bus/control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/settings/settings.h"
#include "utils/scope_exit.h"

namespace gq::bus {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

class FakeClock final : public settings::Clock {
 public:
  settings::TimePoint Now() const override { return now; }
  void Advance(nanoseconds d) { now += d; }
  settings::TimePoint now = settings::TimePoint{} + std::chrono::hours(1);
};

struct Counting {
  FakeClock time;
  BusClock clock{time};
  int syncs = 0;
  Counting() { clock.SetCallback([this] { ++syncs; }); }
  // One ticker tick after advancing the time by `d`.
  void Tick(nanoseconds d = kDefaultClockTime) {
    time.Advance(d);
    clock.OnTick();
  }
};

TEST(BusClock, CountsNothingUntilStarted) {
  Counting c;
  for (int i = 0; i < 5; ++i) c.Tick();
  EXPECT_EQ(c.syncs, 0);
  EXPECT_FALSE(c.clock.IsRunning());
  EXPECT_EQ(c.clock.ClockTime(), kDefaultClockTime);
}

TEST(BusClock, SyncsOncePerClockTimeThoughTicksWakeUnevenly) {
  struct Case {
    nanoseconds clock_time;
    std::vector<nanoseconds> ticks;  // the time each tick finds passed since the one before
    int syncs;
  };
  const nanoseconds t = kDefaultClockTime;
  const nanoseconds early = t - milliseconds(3), late = t + milliseconds(3);
  const Case cases[] = {
      {t, {t, t, t, t, t, t}, 6},                            // one sync per tick
      {t * 2, {t, t, t, t, t, t}, 3},                        // every second tick
      // Ticks that wake a little early or late still sync once each: the rate holds.
      {t, {early, t, early, late, early, t}, 6},
      {t, {t - nanoseconds(1), t - nanoseconds(1), t - nanoseconds(1), t - nanoseconds(1)}, 4},
      {t * 2, {early, late, early, late, early, late}, 3},
      // Yet two syncs are never closer than ClockTime less half a tick.
      {t, {t / 3, t / 3, t / 3, t / 3, t / 3, t / 3, t / 3, t / 3}, 4},
      {nanoseconds(0), {t, t, t}, 3},
  };
  for (const auto& k : cases) {
    Counting c;
    c.clock.StartClock(k.clock_time);
    for (const auto d : k.ticks) c.Tick(d);
    EXPECT_EQ(c.syncs, k.syncs) << k.clock_time.count() << " " << k.ticks.size();
  }
}

TEST(BusClock, StopAndStartDefaultKeepTheClockTime) {
  Counting c;
  c.clock.StartClock(milliseconds(20));
  c.Tick(milliseconds(20));
  c.clock.StopClock();
  c.Tick(milliseconds(20));
  c.Tick(milliseconds(20));
  EXPECT_EQ(c.syncs, 1);
  c.clock.StartDefault();
  EXPECT_EQ(c.clock.ClockTime(), milliseconds(20));
  c.Tick(milliseconds(20));
  EXPECT_EQ(c.syncs, 2);
}

TEST(BusClock, RemoteInterpreterModeDoesNothing) {
  settings::IsRemInt = true;
  auto restore = utils::ScopeExit([] { settings::IsRemInt = false; });
  FakeClock time;
  BusClock clock(time);
  int calls = 0;
  clock.SetCallback([&] { ++calls; });
  clock.StartClock(milliseconds(1));
  EXPECT_FALSE(clock.IsRunning());
  clock.Sync();
  clock.SyncDo([&] { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(BusClock, ThrowingCallbacksReleaseTheLock) {
  FakeClock time;
  BusClock clock(time);
  clock.SetCallback([] { throw std::runtime_error("sync"); });
  EXPECT_THROW(clock.Sync(), std::runtime_error);
  EXPECT_THROW(clock.SyncDo([] { throw std::runtime_error("draw"); }), std::runtime_error);
  bool ran = false;
  clock.SyncDo([&] { ran = true; });  // would deadlock if the lock had been kept
  EXPECT_TRUE(ran);
}

TEST(BusClock, ThreadIsStoppedAndJoined) {
  std::atomic<int> syncs{0};
  {
    BusClock clock;  // real time
    clock.SetCallback([&] { ++syncs; });
    clock.StartClock(nanoseconds(0));
    clock.StartThread();
    clock.StartThread();  // a second start keeps the one thread
    clock.StopThread();
    const int after_stop = syncs.load();
    clock.StopThread();
    EXPECT_EQ(syncs.load(), after_stop);
  }
  // The process clock is installed for the file system and removed again.
  auto clock = Start();
  EXPECT_EQ(Start(), clock);
  EXPECT_EQ(files::GetBusClock(), clock);
  EXPECT_EQ(Current(), clock);
  Shutdown();
  EXPECT_EQ(Current(), nullptr);
  EXPECT_NE(files::GetBusClock(), clock);
  Shutdown();
}

}  // namespace
}  // namespace gq::bus
