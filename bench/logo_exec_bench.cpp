// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing
// The Logo executor's run loop: a repeat loop doing a variable update per pass, and a recursive
// procedure, both through the test primitives. Items are loop passes and procedure calls.

#include <benchmark/benchmark.h>

#include <string>

#include "core/dialect/logo/testing/exec_prims.h"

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
