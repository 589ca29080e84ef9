// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing
// gq_core_interpreter gq_core_memory gq_core_settings The Logo executor's run loop: a repeat loop
// doing a variable update per pass, and a recursive procedure, both through the test primitives.
// Items are loop passes and procedure calls. The loop runs once more with the slot's world poll
// asked before every statement, as the main driver asks it, beside the same loop without it in one
// run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/dialect/logo/testing/exec_prims.h"
#include "core/interpreter/interpreter.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"

namespace {

using gq::logo::testsupport::ExecDriver;

void BM_RepeatLoopPass(benchmark::State& state) {
  ExecDriver d;
  const int64_t n = state.range(0);
  const std::string line = "make \"s 0 repeat " + std::to_string(n) + " [make \"s :s + repcount]";
  for (auto _ : state) {
    auto r = d.Run(line);
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RepeatLoopPass)->Arg(100000);

// The same loop with the per-statement pacing's processor yield taken out, to show its share.
void BM_RepeatLoopPassNoYield(benchmark::State& state) {
  ExecDriver d;
  d->SleepAccumulator.yieldMax = 1 << 30;
  const int64_t n = state.range(0);
  const std::string line = "make \"s 0 repeat " + std::to_string(n) + " [make \"s :s + repcount]";
  for (auto _ : state) {
    auto r = d.Run(line);
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RepeatLoopPassNoYield)->Arg(100000);

// A host that polls a real interpreter's world before every statement, as the slot's main
// driver does.
struct WorldPollHost : gq::logo::DriverHost {
  std::shared_ptr<gq::interpreter::Interpreter> e;
  bool HasReboot(gq::logo::LogoDriver&) override {
    e->WaitForWorld();
    return gq::settings::SlotRestart.load();
  }
};

void BM_RepeatLoopPassWorldPoll(benchmark::State& state) {
  auto host = std::make_shared<WorldPollHost>();
  gq::interpreter::NewInterpreterArgs args;
  args.Name = "main";
  args.Memory = gq::memory::NewMemoryMap();
  host->e = gq::interpreter::NewInterpreter(args);
  gq::logo::DriverServices services;
  services.Host = host;
  ExecDriver d(std::move(services));
  const int64_t n = state.range(0);
  const std::string line = "make \"s 0 repeat " + std::to_string(n) + " [make \"s :s + repcount]";
  for (auto _ : state) {
    auto r = d.Run(line);
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
  host->e->StopThreads();
}
BENCHMARK(BM_RepeatLoopPassWorldPoll)->Arg(100000);

void BM_RecursiveCall(benchmark::State& state) {
  ExecDriver d;
  d.Define("fib", {"n"}, {"if :n < 2 [output :n]", "output (fib :n - 1) + (fib :n - 2)"});
  // fib 18 makes 8361 calls.
  for (auto _ : state) {
    auto r = d.Run("make \"f fib 18");
    if (!r) state.SkipWithError(r.error().Message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 8361);
}
BENCHMARK(BM_RecursiveCall);

}  // namespace
