#include "kelbrin/bus/control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
  Counting() {
    clock.SetCallback([this] { ++syncs; });
  }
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
      {t, {t, t, t, t, t, t}, 6},      // one sync per tick
      {t * 2, {t, t, t, t, t, t}, 3},  // every second tick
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

// The ticker's own schedule under uneven wake-ups keeps the configured rate: a tick that wakes
// late does not make the next one look early, and a stall costs only the ticks it covered.
TEST(BusClock, TickerKeepsTheRateWhateverItsWakeUps) {
  struct Case {
    const char* name;
    std::function<nanoseconds(int)> lateness;  // how late the ticker wakes for tick k
  };
  const nanoseconds t = kDefaultClockTime;
  const Case cases[] = {
      {"on time", [](int) { return nanoseconds(0); }},
      {"half a period late", [t](int) { return t / 2; }},
      {"alternating", [t](int k) { return k % 2 ? t * 6 / 10 : nanoseconds(0); }},
      {"jittery", [t](int k) { return k % 3 == 0 ? t * 9 / 10 : t / 10; }},
      {"one long stall", [t](int k) { return k == 50 ? t * 5 / 2 : nanoseconds(0); }},
  };
  constexpr int kTicks = 200;
  for (const Case& c : cases) {
    Counting counting;
    counting.clock.StartClock(t);
    const auto start = counting.time.now;
    const auto nanosOf = [](settings::TimePoint p) {
      return std::chrono::duration_cast<nanoseconds>(p.time_since_epoch()).count();
    };
    int64_t scheduled = nanosOf(start) + t.count();
    for (int k = 0; k < kTicks; ++k) {
      counting.time.now = settings::TimePoint(nanoseconds(scheduled)) + c.lateness(k);
      counting.clock.OnTickAt(scheduled);
      scheduled = BusClock::NextScheduled(scheduled, nanosOf(counting.time.now), t.count());
    }
    const double periods =
        static_cast<double>((counting.time.now - start).count()) / static_cast<double>(t.count());
    EXPECT_GE(counting.syncs, 0.97 * periods)
        << c.name << ": " << counting.syncs << " syncs in " << periods;
    EXPECT_LE(counting.syncs, periods + 1) << c.name;
  }
}

// A sync from outside the ticker makes the ticker's next tick redundant only when it is recent.
TEST(BusClock, AnOutsideSyncSkipsOnlyANearTick) {
  Counting c;
  c.clock.StartClock(kDefaultClockTime);
  c.Tick();
  EXPECT_EQ(c.syncs, 1);
  c.time.Advance(kDefaultClockTime - milliseconds(2));
  c.clock.Sync();  // 2 ms before the next tick
  c.Tick(milliseconds(2));
  EXPECT_EQ(c.syncs, 2) << "the tick right after an outside sync is skipped";
  c.Tick();
  EXPECT_EQ(c.syncs, 3);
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
