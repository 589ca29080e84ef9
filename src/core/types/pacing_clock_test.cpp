#include "core/types/pacing_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace gq::types {
namespace {

using namespace std::chrono_literals;

TEST(YieldGate, LetsOneYieldThroughPerInterval) {
  struct Case {
    std::chrono::microseconds at;  // since the first request
    bool due;
  };
  // The first request passes; the next passes only once a whole interval has gone by since the
  // last one that passed, not since the last request.
  const std::vector<Case> cases = {
      {0us, true},     {1us, false},    {999us, false}, {1000us, true},
      {1500us, false}, {1999us, false}, {2000us, true}, {9000us, true},
  };
  YieldGate gate(1ms);
  const PacingClock::TimePoint start = PacingClock::TimePoint{} + 5s;
  for (const auto& c : cases) {
    EXPECT_EQ(gate.Due(start + c.at), c.due) << "at " << c.at.count() << "us";
  }
}

// A stream of requests, one every period, through Skip and Due as SystemYield makes them.
struct GateRun {
  int reads = 0;
  int passes = 0;
  std::chrono::nanoseconds widestRead{0};  // the longest time between two reads
  std::chrono::nanoseconds widestPass{0};  // the longest time between two passes
  std::chrono::nanoseconds closestPass{std::chrono::hours(1)};
};

void Feed(YieldGate& gate, PacingClock::TimePoint& now, std::chrono::nanoseconds period, int count,
          GateRun& run, PacingClock::TimePoint& lastRead, PacingClock::TimePoint& lastPass) {
  for (int i = 0; i < count; ++i) {
    now += period;
    if (gate.Skip()) continue;
    if (run.reads > 0) run.widestRead = std::max(run.widestRead, now - lastRead);
    ++run.reads;
    lastRead = now;
    if (!gate.Due(now)) continue;
    if (run.passes > 0) {
      run.widestPass = std::max(run.widestPass, now - lastPass);
      run.closestPass = std::min(run.closestPass, now - lastPass);
    }
    ++run.passes;
    lastPass = now;
  }
}

TEST(YieldGate, SkipsClockReadsOnlyWhileRequestsComeFast) {
  struct Case {
    std::chrono::nanoseconds period;
    int requests;
    int maxReads;  // at most this many clock reads
    int minReads;  // at least this many
  };
  // Fast requests read the clock a small share of the time (one in 64 at most) but still at least
  // every quarter interval (80 reads in each 20 ms stream), so that a pass comes within a quarter
  // interval of being due; requests a quarter interval apart read it every time.
  const std::vector<Case> cases = {
      {100ns, 200'000, 3'300, 80}, {1us, 20'000, 330, 80}, {20us, 1'000, 260, 80},
      {300us, 100, 100, 100},      {5ms, 20, 20, 20},
  };
  for (const auto& c : cases) {
    YieldGate gate(1ms);
    PacingClock::TimePoint now = PacingClock::TimePoint{} + 5s;
    PacingClock::TimePoint lastRead{}, lastPass{};
    GateRun run;
    Feed(gate, now, c.period, c.requests, run, lastRead, lastPass);
    const auto at = "period " + std::to_string(c.period.count()) + "ns";
    EXPECT_LE(run.reads, c.maxReads) << at;
    EXPECT_GE(run.reads, c.minReads) << at;
    EXPECT_LT(run.widestRead, std::max<std::chrono::nanoseconds>(250us, c.period + 1ns)) << at;
    // Never two yields within an interval, and none late by more than a read's gap.
    EXPECT_GE(run.closestPass, 1ms) << at;
    EXPECT_LE(run.widestPass, std::max<std::chrono::nanoseconds>(1250us, c.period)) << at;
  }
}

TEST(YieldGate, ReadsEveryRequestSoonAfterASlowdown) {
  YieldGate gate(1ms);
  PacingClock::TimePoint now = PacingClock::TimePoint{} + 5s;
  PacingClock::TimePoint lastRead{}, lastPass{};
  GateRun fast;
  Feed(gate, now, 50ns, 100'000, fast, lastRead, lastPass);
  // Requests now 2 ms apart: the skips left run out within kMaxSkip + 1 of them, and from then on
  // each request reads the clock and yields.
  GateRun slow;
  Feed(gate, now, 2ms, YieldGate::kMaxSkip + 1, slow, lastRead, lastPass);
  EXPECT_GE(slow.reads, 1);
  GateRun after;
  Feed(gate, now, 2ms, 10, after, lastRead, lastPass);
  EXPECT_EQ(after.reads, 10);
  EXPECT_EQ(after.passes, 10);
}

}  // namespace
}  // namespace gq::types
