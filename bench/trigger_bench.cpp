// bench-deps: gq_core_dialect_logo gq_core_settings
// Triggers: the time from a key event to the first statement of its handler with 1 to 1,000
// stored triggers (block and queue modes), the fan-out of one event to 1,000 queue triggers,
// storing 10,000 triggers, and a reset of 1,000.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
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

// From the post to the handler's start: the launch sets the instance running (block) or the
// waiting thread does (queue); the one trigger that matches the key is watched. Its handler runs
// until the halt of all triggers ends it, so that its start cannot be missed.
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
  for (auto _ : state) {
    const auto start = Clock::now();
    reg->RunTriggers(*d, "keyp", key);
    while (!watched->HasExecuting()) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    reg->DisableAll(*d);
    while (CoroutineCount(*d, false) > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    reg->ClearOff();
    state.ResumeTiming();
  }
  reg->ClearAllTriggers();
  StopAndJoinAllCoroutines(*d);
}
BENCHMARK_CAPTURE(BM_EventToHandler, block, "block")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EventToHandler, queue, "queue")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
