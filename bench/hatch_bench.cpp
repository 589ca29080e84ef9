// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_settings gq_core_types
// gq_core_types_testing Hatching: what one hatch costs besides its permit (the permits come from a
// clock that never waits), `repeat 200 [hatch [fd 10]]` at the start-up rate of 100 a second, and
// 1,000 hatchlings alive at once, each moving its turtle: the time until all are launched and
// running, and the time the halt (Escape) takes until every one has ended and its turtle is gone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/dialect/logo/exec/hatchling_manager.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/workspace/halt.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/settings/settings.h"
#include "core/types/rate_limiter.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using Clock = std::chrono::steady_clock;

// A world with the whole vocabulary and no screen.
struct HatchBench {
  testsupport::BufferWorldDriver<> w;
  HatchBench() {
    w.d->ent = nullptr;
    types::SetBlockHatchesFor("*", false);
    SetWorkspaceServices(std::make_shared<ConcurrencyWorkspaceServices>());
  }
  ~HatchBench() {
    StopAndJoinAllCoroutines(*w.d);
    types::ReplaceHatchLimiter(nullptr);
    SetWorkspaceServices(nullptr);
  }
  bool Run(const std::string& line) {
    HaltImmediateOf(*w.d) = false;
    w.d->Reset();
    return w.d->RunCommandLines({line}).has_value();
  }
  HatchlingManagerPtr Manager() {
    auto m = GetHatchlingManager(*w.d, "verire");
    return m ? *m : nullptr;
  }
  void WaitNone(const HatchlingManagerPtr& m) {
    while (m && (m->Count() > 0 || m->QueuedCount() > 0))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
};

void BM_OneHatchBesidesItsPermit(benchmark::State& state) {
  HatchBench bench;
  types::ReplaceHatchLimiter(
      types::NewRateLimiter(1000, std::make_shared<types::FakePacingClock>()));
  (void)bench.Run("sethatchlimit 0");
  auto m = bench.Manager();
  for (auto _ : state) {
    if (!bench.Run("hatch []")) state.SkipWithError("hatch failed");
    state.PauseTiming();
    bench.WaitNone(m);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OneHatchBesidesItsPermit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Repeat200AtTheStartRate(benchmark::State& state) {
  HatchBench bench;
  types::HatchLimiter().AdjustRate(100);
  auto m = bench.Manager();
  for (auto _ : state) {
    if (!bench.Run("repeat 200 [hatch [fd 10]]")) state.SkipWithError("hatch failed");
    state.PauseTiming();
    bench.WaitNone(m);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Repeat200AtTheStartRate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandAliveThenTheHalt(benchmark::State& state) {
  HatchBench bench;
  auto m = bench.Manager();
  double launched = 0, halted = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    (void)bench.Run("sethatchlimit 0 sethatchrate 1000 repeat 1000 [hatch [forever [fd 1 rt 1]]]");
    while (m->Count() < 1000) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto all = Clock::now();
    HaltWorkspace(*bench.w.d);
    while (m->Count() > 0 || !bench.w.buffer->GetTurtleIDsByParent("verire").empty())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto end = Clock::now();
    launched = std::chrono::duration<double, std::milli>(all - start).count();
    halted = std::chrono::duration<double, std::milli>(end - all).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The halt dropped the manager: the next round gets a fresh one.
    m = bench.Manager();
  }
  state.counters["launched_ms"] = launched;
  state.counters["halted_ms"] = halted;
}
BENCHMARK(BM_ThousandAliveThenTheHalt)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq::logo
