// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_settings gq_core_types
// Messages between turtles: one round trip from the main driver to a routine waiting in `listen`
// and back, `tell "echo 1 ignore listen`, against an echo routine that answers each packet to its
// sender. The median and the 99th percentile of the iterations are counters, in microseconds; a
// line that only tells and drains its own queue shows what the line itself costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/workspace/workspace_host.h"

namespace gq::logo {
namespace {

using Clock = std::chrono::steady_clock;

struct SpawningHost : WorkspaceHost {
  Result<std::string> SpawnCoroutineSeeded(LogoDriver& d, const CoroutineSeed& seed,
                                           const types::TokenListPtr& commands,
                                           bool system) override {
    return logo::SpawnCoroutineSeeded(d, seed, commands, system);
  }
};

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<size_t>(std::ceil(p * static_cast<double>(samples.size()))) - 1;
  return samples[std::min(at, samples.size() - 1)];
}

void TimedLines(benchmark::State& state, const std::string& line, bool echo) {
  testsupport::BufferWorldDriver<> w;
  w.d->ent = nullptr;
  ServicesOf(*w.d).Host = std::make_shared<SpawningHost>();
  const auto run = [&](const std::string& text, const std::string& as) {
    w.d->Reset();
    w.d->SetTurtle(as);
    return w.d->RunCommandLines({text}).has_value();
  };
  if (!run("newturtle \"echo tu \"verire", "verire")) {
    state.SkipWithError("no echo turtle");
    return;
  }
  if (echo && !run("newworker [forever [make \"p listen tell first :p last :p]]", "echo")) {
    state.SkipWithError("no echo routine");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!run(line, "verire")) state.SkipWithError("the line failed");
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    samples.push_back(took * 1e6);
  }
  state.counters["p50_us"] = Percentile(samples, 0.5);
  state.counters["p99_us"] = Percentile(samples, 0.99);
  StopAndJoinAllCoroutines(*w.d);
}

void BM_TellToAWaitingListenAndBack(benchmark::State& state) {
  TimedLines(state, "tell \"echo 1 ignore listen", true);
}
BENCHMARK(BM_TellToAWaitingListenAndBack)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TellToSelfAndListen(benchmark::State& state) {
  TimedLines(state, "tell \"verire 1 ignore listen", false);
}
BENCHMARK(BM_TellToSelfAndListen)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq::logo
