// bench-deps: gq_core_dialect_logo gq_core_settings
// The cost of logoroutines: one newworker until it returns and until an empty list has ended,
// and the cost of a statement when many routines run one loop at once (CPU time of the process
// per statement, so that the figure compares whatever the number of cores).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"

namespace gq::logo {
namespace {

std::shared_ptr<const parcel::Lexer> BenchLexer() {
  static const std::shared_ptr<const parcel::Lexer> lexer = NewLogoLexer(nullptr);
  return lexer;
}

LogoDriverPtr BenchDriver() {
  DriverServices s;
  s.Registry = LanguageRegistry();
  s.Collector = std::make_shared<StatementCollector>();
  return NewLogoDriver(BenchLexer(), std::move(s));
}

// Polls rarely, so that the waiting costs the measured CPU little.
void WaitIdle(LogoDriver& d, std::chrono::microseconds step = std::chrono::microseconds(20)) {
  while (CoroutineCount(d, false) > 0) std::this_thread::sleep_for(step);
}

void BM_NewworkerReturns(benchmark::State& state) {
  auto d = BenchDriver();
  auto list = *d->Parse("");
  for (auto _ : state) {
    benchmark::DoNotOptimize(SpawnCoroutine(*d, list, false));
    state.PauseTiming();
    WaitIdle(*d);
    ReapEndedCoroutines(*d->Family);
    state.ResumeTiming();
  }
  StopAndJoinAllCoroutines(*d);
}
BENCHMARK(BM_NewworkerReturns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewworkerUntilEnded(benchmark::State& state) {
  auto d = BenchDriver();
  auto list = *d->Parse("");
  for (auto _ : state) {
    benchmark::DoNotOptimize(SpawnCoroutine(*d, list, false));
    WaitIdle(*d);
  }
  StopAndJoinAllCoroutines(*d);
}
BENCHMARK(BM_NewworkerUntilEnded)->Unit(benchmark::kMillisecond)->UseRealTime();

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// N routines each run the loop, each on its own copy of the list (viaProc 0) or all through one
// procedure (viaProc 1); the routines are made before the clock starts.
void BM_ManyRoutinesLoop(benchmark::State& state) {
  const int64_t n = state.range(0);
  constexpr int64_t kPasses = 10000;
  auto d = BenchDriver();
  (void)d->RunCommandLines({"define \"loop [[] [repeat 10000 [make \"x :x + 1]]]"});
  auto gate = *d->Parse(state.range(1) ? "while [:go = 0] [wait 0] loop"
                                       : "while [:go = 0] [wait 0] repeat 10000 [make \"x :x + 1]");
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d->SetVar("go", types::NewToken(types::TokenType::NUMBER, "0"), true);
    d->SetVar("x", types::NewToken(types::TokenType::NUMBER, "0"), true);
    for (int64_t i = 0; i < n; ++i) (void)SpawnCoroutine(*d, gate, false);
    state.ResumeTiming();
    const double before = CpuSeconds();
    d->SetVar("go", types::NewToken(types::TokenType::NUMBER, "1"), true);
    WaitIdle(*d, std::chrono::milliseconds(2));
    cpu += CpuSeconds() - before;
  }
  StopAndJoinAllCoroutines(*d);
  const double statements = static_cast<double>(state.iterations()) * static_cast<double>(n) *
                            static_cast<double>(kPasses);
  state.counters["cpu_ns_per_statement"] = cpu * 1e9 / statements;
}
BENCHMARK(BM_ManyRoutinesLoop)
    ->ArgsProduct({{1, 100, 1000}, {0, 1}})
    ->ArgNames({"routines", "viaProc"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace gq::logo
