#include "core/types/pacing_clock.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace gq::types
