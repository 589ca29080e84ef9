#include "core/dialect/logo/prims/wait/wait_primitives.h"

#include "core/dialect/logo/exec/logo_coroutine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/types/pacing_clock.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Time that passes only by sleeping on it (and by the tick primitive).
class WaitFakeClock : public types::PacingClock {
 public:
  TimePoint Now() override { return now; }
  void SleepFor(nanoseconds d, std::stop_token) override {
    if (d <= nanoseconds::zero()) return;
    now += d;
    slept += d;
    if (afterSleep) afterSleep();
  }
  void Yield() override {}
  TimePoint now{};
  nanoseconds slept{0};
  std::function<void()> afterSleep;
};

// A world that keeps the track commands handed to it.
struct WaitWorld : SimpleTurtleWorld {
  std::vector<std::tuple<std::string, int32_t, int64_t>> commands;
  Status AddCommand(const std::string& turtle, int32_t kind, float, int64_t value) override {
    commands.emplace_back(turtle, kind, value);
    return {};
  }
};

// A host whose timers fire at once and whose logoroutines are only noted.
struct WaitHost : DriverHost {
  std::vector<nanoseconds> delays;
  std::vector<std::string> spawned;
  Status StartTimer(LogoDriver&, nanoseconds delay, std::function<void()> fire) override {
    delays.push_back(delay);
    fire();
    return {};
  }
  Result<std::string> SpawnCoroutineSeeded(LogoDriver&, const CoroutineSeed&,
                                           const types::TokenListPtr& commands, bool) override {
    spawned.push_back(DisplayForm(commands));
    return std::string("r1");
  }
};

class WaitPrint : public LegacyCommand {
 public:
  explicit WaitPrint(std::vector<std::string>& out) : out_(out) {}
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    out_.push_back(testsupport::ExecJoin(in));
    return 0;
  }

 private:
  std::vector<std::string>& out_;
};

struct WaitDriver {
  std::vector<std::string> out;
  std::shared_ptr<WaitFakeClock> clock = std::make_shared<WaitFakeClock>();
  std::shared_ptr<WaitWorld> world = std::make_shared<WaitWorld>();
  std::shared_ptr<WaitHost> host = std::make_shared<WaitHost>();
  LogoDriverPtr d;

  WaitDriver() {
    PrimitiveBindings b;
    BindWaitPrimitives(b);
    BindControlPrimitives(b);
    b.CommandClass("StandardCommandSHOW",
                   [this](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                     return std::make_shared<WaitPrint>(out);
                   });
    auto reg = NewPrimitiveRegistry(b);
    if (!reg) throw Abort(reg.error().Message);
    DriverServices s;
    s.Registry = *reg;
    s.Collector = std::make_shared<StatementCollector>();
    s.World = world;
    s.Host = host;
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->SleepInterval = nanoseconds{0};
    d->SleepAccumulator.clock = clock;
  }
  // What the line printed, "; "-joined, then "!" and the error when it failed.
  std::string Run(const std::string& line) {
    out.clear();
    d->Reset();
    auto r = d->RunCommandLines({line});
    std::string s;
    for (const auto& p : out) s += (s.empty() ? "" : "; ") + p;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  // The time the line slept, from a clear carry.
  nanoseconds Slept(const std::string& line) {
    d->SleepAccumulator.acc = nanoseconds{0};
    clock->slept = nanoseconds{0};
    (void)Run(line);
    return clock->slept;
  }
};

TEST(WaitPrimitives, PlainWaitsSleepWholeChunks) {
  WaitDriver w;
  struct Case {
    const char* line;
    nanoseconds slept;
  };
  const Case cases[] = {
      {"wait 60", 1000ms}, {"sleep 1000", 1000ms}, {"sleep 5", 5ms},
      {"wait 1", 16ms},    {"wait 0", 0ms},        {"sleep -5", 0ms},
      {"wait 4", 100ms},   {"sleep 25", 30ms},     {"wait 2.9", 32ms},
  };
  for (const auto& c : cases) EXPECT_EQ(w.Slept(c.line), c.slept) << c.line;
  // A negative sleep leaves a carry that the next short sleep uses up.
  w.d->SleepAccumulator.acc = nanoseconds{0};
  (void)w.Run("sleep -5");
  w.clock->slept = nanoseconds{0};
  (void)w.Run("sleep 8");
  EXPECT_EQ(w.clock->slept, 3ms);
}

TEST(WaitPrimitives, PacedWaitsSleepWhatTheirPositionLeaves) {
  WaitDriver w;
  // The first paced wait at a position sleeps the whole duration.
  EXPECT_EQ(w.Slept("wait [2]"), 32ms);
  EXPECT_EQ(w.Slept("sleep [40]"), 40ms);
  // Each wait of a loop is one position: the passes after the first are paced against it and
  // the lateness is kept on the driver.
  w.clock->slept = nanoseconds{0};
  (void)w.Run("repeat 3 [sleep [20]]");
  EXPECT_GT(w.clock->slept, 20ms);
  EXPECT_LE(w.clock->slept, 60ms);
  EXPECT_EQ(w.Run("wait [] print 1"), "!VALUE EXPECTED");
}

TEST(WaitPrimitives, EveryWaitEndsSoonAfterAHalt) {
  struct Case {
    const char* line;
  };
  const Case cases[] = {{"wait 100000"},      {"sleep 100000000"},
                        {"wait [100000]"},    {"sleep [100000000]"},
                        {"when 0 [print 1]"}, {"dosleep [100000000] [print 2]"}};
  for (const auto& c : cases) {
    WaitDriver w;
    w.clock->afterSleep = [&] {
      if (w.clock->slept >= 20ms) w.d->HaltImmediate = true;
    };
    const std::string printed = w.Run(c.line);
    EXPECT_LT(w.clock->slept, 100ms) << c.line;
    EXPECT_EQ(printed.find("1"), std::string::npos) << c.line;
  }
}

// On the real clock a wait sleeps in one piece on the wake board: a halt from another thread
// must still end it (a wait of weeks would hang the test otherwise).
TEST(WaitPrimitives, ARealClockWaitEndsWhenAnotherThreadHalts) {
  for (const char* line : {"wait 100000000", "sleep 100000000", "wait [100000000]"}) {
    WaitDriver w;
    w.d->SleepAccumulator.clock = types::SystemPacingClock();
    w.d->CoroutineId = "r7";
    // The line's start clears the halt: the other thread raises it until the line returns.
    std::atomic<bool> done{false};
    std::thread halter([&] {
      while (!done.load()) {
        std::this_thread::sleep_for(20ms);
        w.d->ThrowTopLevel();
      }
    });
    (void)w.Run(line);
    done = true;
    halter.join();
  }
}

TEST(WaitPrimitives, HugeAndNegativeDurationsStayInRange) {
  WaitDriver w;
  w.d->SleepAccumulator.acc = nanoseconds{0};
  for (int i = 0; i < 5; ++i) (void)w.Run("sleep -9000000000000000");
  EXPECT_GE(w.d->SleepAccumulator.acc, nanoseconds(-1'000'000'000'000'000'000));
  // A chunked wait still ends when the carry swallows its chunks.
  w.clock->slept = nanoseconds{0};
  (void)w.Run("wait 4");
  EXPECT_EQ(w.clock->slept, 0ms);
  // A duration far beyond any run is still a span the halt can end.
  WaitDriver h;
  h.clock->afterSleep = [&] {
    if (h.clock->slept >= 60ms) h.d->HaltImmediate = true;
  };
  (void)h.Run("wait 1e300");
  EXPECT_GE(h.clock->slept, 60ms);
  EXPECT_LT(h.clock->slept, 200ms);
}

TEST(WaitPrimitives, DosleepRunsItsBodyThenSleepsTheRest) {
  WaitDriver w;
  EXPECT_EQ(w.Run("dosleep 100 [print 1]"), "1");
  w.clock->slept = nanoseconds{0};
  w.d->SleepAccumulator.acc = nanoseconds{0};
  (void)w.Run("dosleep 100 [print 1]");
  EXPECT_EQ(w.clock->slept, 100ms);
  // A body that takes longer than the duration leaves nothing to sleep.
  w.clock->slept = nanoseconds{0};
  (void)w.Run("dosleep 10 [sleep 30]");
  EXPECT_EQ(w.clock->slept, 30ms);
  EXPECT_EQ(w.Run("dosleep 5 [print 1 print undefined.word]").substr(0, 2), "1!");
}

TEST(WaitPrimitives, WhenRunsItsListOnceTheConditionHolds) {
  WaitDriver w;
  EXPECT_EQ(w.Run("when 1 [print 3]"), "3");
  EXPECT_EQ(w.Run("when 1 print 3"), "!expected list");
  // The condition is evaluated again at every poll, a sixtieth of a second apart.
  w.d->SetVar("ready", types::NewToken(types::TokenType::NUMBER, "0"), true);
  w.clock->slept = nanoseconds{0};
  w.clock->afterSleep = [&] {
    if (w.clock->slept >= 500ms)
      w.d->SetVar("ready", types::NewToken(types::TokenType::NUMBER, "1"), true);
  };
  EXPECT_EQ(w.Run("when :ready [print 4]"), "4");
  EXPECT_GE(w.clock->slept, 500ms);
  EXPECT_LE(w.clock->slept, 520ms);
}

TEST(WaitPrimitives, AfterArmsATimerThatStartsALogoroutine) {
  WaitDriver w;
  EXPECT_EQ(w.Run("after 500 [print 1]"), "");
  ASSERT_EQ(w.host->delays.size(), 1u);
  EXPECT_EQ(w.host->delays[0], 500ms);
  ASSERT_EQ(w.host->spawned.size(), 1u);
  EXPECT_EQ(w.host->spawned[0], "[print 1]");
  EXPECT_EQ(w.Run("after \"x [print 1]"), "!EXPECT EXPRESSION THEN LIST");
  // Without timers the command says so.
  auto bare = NewLogoDriver(testsupport::SharedLexer(), {});
  EXPECT_FALSE(bare->services.Host->StartTimer(*bare, 1ms, [] {}));
}

TEST(WaitPrimitives, RemTraceAndSphereSettings) {
  WaitDriver w;
  EXPECT_EQ(w.Run("rem [hello [big] world]"), "");
  EXPECT_EQ(w.d->LastRem(), "hello [big] world ");
  EXPECT_EQ(w.Run("print lastrem"), "hello [big] world ");

  auto a = testsupport::MakeProc(*w.d, "a", {}, {{"print 1"}});
  w.d->AddProc(a);
  EXPECT_EQ(w.Run("trace [a b]"), "!no such proc b");
  EXPECT_TRUE(a->Trace.load());
  EXPECT_EQ(w.Run("untrace \"a"), "");
  EXPECT_FALSE(a->Trace.load());
  EXPECT_EQ(w.Run("step \"a"), "");
  EXPECT_TRUE(a->Step.load());
  w.d->StepExecMode = stepPaused;
  DisableStepping(*w.d);
  EXPECT_FALSE(a->Step.load());
  EXPECT_EQ(w.d->StepExecMode, stepDisabled);

  w.world->commands.clear();
  EXPECT_EQ(w.Run("sisi 9 sisi -2 ssa 3 ssa -1"), "");
  const std::vector<std::tuple<std::string, int32_t, int64_t>> recorded = {
      {"verire", 108, 4}, {"verire", 108, 0}, {"verire", 121, 1}, {"verire", 121, -1}};
  EXPECT_EQ(w.world->commands, recorded);
  EXPECT_EQ(w.Run("sisi [1]"), "!EXPECT VALUE");
  // Pausing a typed line does nothing.
  EXPECT_EQ(w.Run("pause print 5"), "5");
  EXPECT_FALSE(w.d->GetSavedRunState());
}

}  // namespace
}  // namespace gq::logo
