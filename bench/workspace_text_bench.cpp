// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing gq_files
// The workspace text over generated workspaces of n procedures (5 lines each, over two turtles
// and a bale): writing it, reading it back into a store that holds every record (the unchanged
// case) and into an empty store, and comparing two texts that differ in one procedure.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/arity_collector.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_compare.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"

namespace {

using namespace gq::logo;

std::unique_ptr<testsupport::TestDriver> NewDriver() {
  DriverServices s;
  s.Collector = std::make_shared<testsupport::ArityCollector>();
  return std::make_unique<testsupport::TestDriver>(std::move(s));
}

// n procedures of five lines, alternating between verire, bob and the bale flock.
std::unique_ptr<testsupport::TestDriver> Workspace(int64_t n) {
  auto t = NewDriver();
  for (int64_t i = 0; i < n; ++i) {
    const std::string name = "proc" + std::to_string(i);
    const std::vector<std::string> body = {"  repeat 4 [fd :size rt 90]", "  print [a [b c] d]",
                                           "  ; a comment " + std::to_string(i), "  make \"x :size",
                                           "  fd " + std::to_string(i)};
    if (i % 3 == 2) {
      (void)StoreProcForBale(*t->d, "flock", name, {":size"}, body);
    } else {
      (void)StoreProcForTurtle(*t->d, i % 3 == 0 ? "verire" : "bob", name, {":size"}, body);
    }
  }
  return t;
}

void BM_WriteText(benchmark::State& state) {
  auto t = Workspace(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(GetWorkspaceBody(*t->d));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteText)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_ReadUnchanged(benchmark::State& state) {
  auto t = Workspace(state.range(0));
  const auto text = GetWorkspaceBody(*t->d);
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceToProcs(*t->d, text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadUnchanged)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_ReadIntoEmptyStore(benchmark::State& state) {
  const auto text = GetWorkspaceBody(*Workspace(state.range(0))->d);
  auto empty = NewDriver();
  for (auto _ : state) benchmark::DoNotOptimize(WorkspaceToProcs(*empty->d, text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadIntoEmptyStore)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_CompareOneChange(benchmark::State& state) {
  auto t = Workspace(state.range(0));
  const auto before = GetWorkspaceBody(*t->d);
  auto after = before;
  for (auto& line : after) {
    if (line == "  fd 0") {
      line = "  fd 1000000";
      break;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(CompareBuffers(*t->d, before, after));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompareOneChange)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace
