// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_settings gq_core_types
// Bales: the time of one pass of a bale of 10,000 members whose main runs three statements, on 4
// workers, and what a pass costs besides its members' steps (starting and joining its workers),
// measured on a bale of 4 members that do next to nothing and on the bare start and join of 4
// threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/workspace/workspace_services.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

using Clock = std::chrono::steady_clock;

// A world with the whole vocabulary and no screen.
struct BaleBench {
  testsupport::BufferWorldDriver<> w;
  BaleBench() {
    w.d->ent = nullptr;
    SetWorkspaceServices(std::make_shared<ConcurrencyWorkspaceServices>());
  }
  ~BaleBench() {
    StopAndJoinAllCoroutines(*w.d);
    SetWorkspaceServices(nullptr);
  }
  bool Run(const std::string& line) {
    w.d->Reset();
    return w.d->RunCommandLines({line}).has_value();
  }
  // Starts the bale and waits for its first pass, which runs every member's init.
  BaleConfigPtr Start(const std::string& name, int members, int workers,
                      const std::vector<std::string>& main) {
    if (!Run("newbale \"" + name)) return nullptr;
    (void)StoreProcForBale(*w.d, name, "init", {}, {"output [n 0]"});
    (void)StoreProcForBale(*w.d, name, "main", {}, main);
    if (!Run("startbale \"" + name + " [" + std::to_string(members) + " " +
             std::to_string(workers) + "]"))
      return nullptr;
    auto b = FindBaleExact(*w.d, name);
    while (b && b->Passes.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return b;
  }
};

// Each iteration waits for the loop to finish ten more passes; the time per pass includes the
// loop's rest of 2 ms between passes.
void BalePasses(benchmark::State& state, int members, int workers,
                const std::vector<std::string>& main) {
  BaleBench bench;
  auto b = bench.Start("herd", members, workers, main);
  if (!b) {
    state.SkipWithError("the bale did not start");
    return;
  }
  uint64_t passes = 0;
  for (auto _ : state) {
    const uint64_t from = b->Passes.load();
    const auto start = Clock::now();
    while (b->Passes.load() < from + 10)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const uint64_t ran = b->Passes.load() - from;
    passes += ran;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() /
                           static_cast<double>(ran));
  }
  state.counters["passes"] = static_cast<double>(passes);
  (void)bench.Run("stopbale \"herd");
}

void BM_PassOf10000Members(benchmark::State& state) {
  BalePasses(state, 10000, 4, {"make \"n :n + 1", "make \"m :n * 2", "make \"k :m - :n"});
}
BENCHMARK(BM_PassOf10000Members)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PassOf4IdleMembers(benchmark::State& state) { BalePasses(state, 4, 4, {"make \"n 1"}); }
BENCHMARK(BM_PassOf4IdleMembers)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a pass pays for its workers alone: four threads started and joined.
void BM_StartAndJoinFourThreads(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i) threads.emplace_back([] {});
    for (auto& t : threads) t.join();
  }
}
BENCHMARK(BM_StartAndJoinFourThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace gq::logo
