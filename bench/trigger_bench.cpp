// bench-deps: gq_core_dialect_logo gq_core_settings
// Triggers: the time from a key event to the first statement of its handler with 1 to 1,000
// stored triggers in each queueing mode (the median, the 99th percentile and the slowest of the
// iterations as counters, in milliseconds), the fan-out of one event to 1,000 queue triggers,
// storing 10,000 triggers, what 10,000 stored triggers take in memory and cost while idle, and a
// reset of 1,000.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"

namespace gq::logo {
namespace {

using Clock = std::chrono::steady_clock;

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

TriggerPtr Make(LogoDriver& d, const std::string& owner, const std::string& name,
                const std::string& mode, const std::string& filter,
                const std::string& body = "make \"x 1") {
  auto proc = CreateProc(d, name, {":" + name}, {body});
  auto t = std::make_shared<TurtleTriggerState>();
  t->Turtle = owner;
  t->Type = "keyp";
  t->Name = name;
  t->Mode = mode;
  t->Action = *proc;
  t->TriggerArgs = types::NewToken(types::TokenType::LIST, "");
  t->TriggerArgs->List = *d.Parse(filter);
  t->Args = {name};
  return t;
}

// Whether a handler of the trigger has its scope on its stack: its first statement runs next.
bool HandlerStarted(TurtleTriggerState& t) {
  std::lock_guard lock(t.Mutex);
  for (const auto& [id, inst] : t.Executing) {
    if (auto r = inst->Routine.lock(); r && r->driver && r->driver->PublishedStackSize() > 0)
      return true;
  }
  return false;
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<size_t>(std::ceil(p * static_cast<double>(samples.size()))) - 1;
  return samples[std::min(at, samples.size() - 1)];
}

// From the post to the handler's first statement: the launch starts the instance's routine on
// the caller's thread (once, block) or the waiting thread does on its next cycle (the queue
// modes); the one trigger that matches the key is watched. Its handler runs until the halt of all
// triggers ends it, so that its start cannot be missed.
void BM_EventToHandler(benchmark::State& state, const char* mode) {
  auto d = BenchDriver();
  d->SetTurtle("verire");
  auto reg = std::make_shared<TriggerRegistry>(false);
  const int64_t n = state.range(0);
  for (int64_t i = 1; i < n; ++i)
    reg->StoreTrigger(*d, Make(*d, "verire", "t" + std::to_string(i), mode, "x"));
  auto watched = Make(*d, "verire", "t0", mode, "k", "forever [ ]");
  reg->StoreTrigger(*d, watched);
  auto key = *d->Parse("k");
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    reg->RunTriggers(*d, "keyp", key);
    while (!HandlerStarted(*watched)) std::this_thread::yield();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    samples.push_back(took * 1e3);
    state.PauseTiming();
    reg->DisableAll(*d);
    while (CoroutineCount(*d, false) > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    reg->ClearOff();
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = Percentile(samples, 0.5);
  state.counters["p99_ms"] = Percentile(samples, 0.99);
  state.counters["max_ms"] = Percentile(samples, 1.0);
  reg->ClearAllTriggers();
  StopAndJoinAllCoroutines(*d);
}
#define GQ_EVENT_TO_HANDLER(mode)                   \
  BENCHMARK_CAPTURE(BM_EventToHandler, mode, #mode) \
      ->Arg(1)                                      \
      ->Arg(100)                                    \
      ->Arg(1000)                                   \
      ->Iterations(300)                             \
      ->UseManualTime()                             \
      ->Unit(benchmark::kMillisecond)
GQ_EVENT_TO_HANDLER(once);
GQ_EVENT_TO_HANDLER(block);
GQ_EVENT_TO_HANDLER(queue);
GQ_EVENT_TO_HANDLER(uqueue);
GQ_EVENT_TO_HANDLER(noqueue);
GQ_EVENT_TO_HANDLER(unoqueue);

// One event handed to 1,000 queue triggers (the handlers start later, on the waiting thread).
void BM_FanOutToQueueTriggers(benchmark::State& state) {
  auto d = BenchDriver();
  auto reg = std::make_shared<TriggerRegistry>(false);
  for (int i = 0; i < 1000; ++i)
    reg->StoreTrigger(*d, Make(*d, "verire", "t" + std::to_string(i), "uqueue", ""));
  auto key = *d->Parse("k");
  for (auto _ : state) {
    reg->RunTriggers(*d, "keyp", key);
    state.PauseTiming();
    reg->DisableAll(*d);
    reg->ClearOff();
    state.ResumeTiming();
  }
  reg->ClearAllTriggers();
  StopAndJoinAllCoroutines(*d);
}
BENCHMARK(BM_FanOutToQueueTriggers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Store10000(benchmark::State& state) {
  auto d = BenchDriver();
  std::vector<TriggerPtr> made;
  for (int i = 0; i < 10000; ++i)
    made.push_back(Make(*d, "." + std::to_string(i), "go", "queue", ""));
  for (auto _ : state) {
    auto reg = std::make_shared<TriggerRegistry>(true);
    for (const auto& t : made) reg->StoreTrigger(*d, t);
    benchmark::DoNotOptimize(reg->CountTriggersOfType("keyp"));
  }
}
BENCHMARK(BM_Store10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int64_t ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// 10,000 stored triggers, one for each member of a bale (each with a handler of its own): the
// resident memory they add (their handlers included) and the share of one core the process uses
// over two idle seconds once they are stored.
void BM_Stored10000MemoryAndIdle(benchmark::State& state) {
  auto d = BenchDriver();
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t before = ResidentKilobytes();
    state.ResumeTiming();
    auto reg = std::make_shared<TriggerRegistry>(true);
    for (int i = 0; i < 10000; ++i)
      reg->StoreTrigger(*d, Make(*d, "." + std::to_string(i), "go", "queue", ""));
    state.PauseTiming();
    state.counters["added_mb"] = static_cast<double>(ResidentKilobytes() - before) / 1024.0;
    const double cpu = ProcessCpuSeconds();
    const auto wall = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["idle_core_pct"] = 100.0 * (ProcessCpuSeconds() - cpu) /
                                      std::chrono::duration<double>(Clock::now() - wall).count();
    reg->ClearAllTriggers();
    reg.reset();
    state.ResumeTiming();
  }
  StopAndJoinAllCoroutines(*d);
}
BENCHMARK(BM_Stored10000MemoryAndIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResetAll1000(benchmark::State& state) {
  auto d = BenchDriver();
  auto reg = std::make_shared<TriggerRegistry>(false);
  for (int i = 0; i < 1000; ++i)
    reg->StoreTrigger(*d, Make(*d, "t" + std::to_string(i), "go", "queue", ""));
  for (auto _ : state) reg->ResetAll(*d);
  reg->ClearAllTriggers();
}
BENCHMARK(BM_ResetAll1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace gq::logo
