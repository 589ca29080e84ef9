// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing gq_files
// The gyrodeck's costs over a workspace of 1,000 procedures (about 87 KB of text) in a fresh user
// area: the autosave with an unchanged text and with a changed one, each with 10, 1,000 and
// 10,000 autosaves already in the folder; a one-line define typed with an active user (the
// command, its publish and its autosave); a formal save without a window; the structural load of
// the whole text. Undo's reload through the line-running loader is measured by
// bench/autosave_bench.sh instead, since it needs the console's line entry.

#include <benchmark/benchmark.h>
#include <fmt/printf.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/settings.h"
#include "files/userarea.h"
#include "files/users.h"

namespace {

using namespace gq;
using namespace gq::logo;
namespace fs = std::filesystem;

// A fresh HOME with a user area and the user "ann" active, removed at the end.
class Area {
 public:
  Area() {
    char pattern[] = "/tmp/gqbench.XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("HOME", root_.c_str(), 1);
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    (void)files::SetupUserArea();
    files::SetUSERS(files::NewUserManager(root_ + "/gyroquill"));
    (void)files::USERS()->Add("ann");
    (void)files::USERS()->Select("ann");
    settings::SuppressAutoSave = false;
  }
  ~Area() {
    files::SetUSERS(nullptr);
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string AutoSaveFolder() const {
    return root_ + "/gyroquill/user_ann/untitled_gyroquill/untitled/autosave";
  }
  // n small autosaves written straight to the host.
  void Prefill(int64_t n) const {
    fs::create_directories(AutoSaveFolder());
    for (int64_t i = 1; i <= n; ++i)
      std::ofstream(AutoSaveFolder() + fmt::sprintf("/autosave_%.5d.lgo", i)) << "x";
  }

 private:
  std::string root_;
};

std::unique_ptr<testsupport::TestDriver> Workspace(int64_t n) {
  DriverServices s;
  s.Registry = LanguageRegistry();
  s.Collector = std::make_shared<StatementCollector>();
  s.Host = std::make_shared<WorkspaceHost>();
  auto t = std::make_unique<testsupport::TestDriver>(std::move(s));
  for (int64_t i = 0; i < n; ++i) {
    (void)StoreProcForTurtle(*t->d, i % 2 ? "verire" : "bob", "proc" + std::to_string(i), {":size"},
                             {"  repeat 4 [fd :size rt 90]", "  print [a [b c] d]", "  ; a comment",
                              "  make \"x :size", "  fd " + std::to_string(i)});
  }
  return t;
}

void BM_SaveSpaceUnchanged(benchmark::State& state) {
  Area area;
  area.Prefill(state.range(0));
  auto t = Workspace(1000);
  (void)SaveSpace(*t->d);
  for (auto _ : state) benchmark::DoNotOptimize(SaveSpace(*t->d));
}
BENCHMARK(BM_SaveSpaceUnchanged)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SaveSpaceChanged(benchmark::State& state) {
  Area area;
  area.Prefill(state.range(0));
  auto t = Workspace(1000);
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)StoreProcForTurtle(*t->d, "verire", "changing", {}, {"fd " + std::to_string(++n)});
    state.ResumeTiming();
    benchmark::DoNotOptimize(SaveSpace(*t->d));
  }
}
BENCHMARK(BM_SaveSpaceChanged)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// A one-line define with an active user: the definition, its publish and its autosave.
void BM_DefineWithAUser(benchmark::State& state) {
  Area area;
  auto t = Workspace(1000);
  (void)SaveSpace(*t->d);
  int64_t n = 0;
  for (auto _ : state) {
    const std::string line = "define \"typed [[] [fd " + std::to_string(++n) + "]]";
    benchmark::DoNotOptimize(t->d->RunCommandLines({line}));
  }
}
BENCHMARK(BM_DefineWithAUser)->Unit(benchmark::kMillisecond)->Iterations(50);

// A formal save without a window: the old main text copied to "oldsaves", the new one written.
void BM_FormalSave(benchmark::State& state) {
  Area area;
  auto t = Workspace(1000);
  (void)FormalSaveSpace(*t->d);
  for (auto _ : state) benchmark::DoNotOptimize(FormalSaveSpace(*t->d));
}
BENCHMARK(BM_FormalSave)->Unit(benchmark::kMillisecond)->Iterations(50);

// The whole text read back structurally, as load does, its halt and the world reset included.
void BM_LoadStructural(benchmark::State& state) {
  Area area;
  auto t = Workspace(1000);
  std::string text;
  for (const auto& line : GetWorkspaceBody(*t->d)) text += line + "\r\n";
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(LoadWorkspaceNew(*t->d, text, true, true, LCMEraseAll));
}
BENCHMARK(BM_LoadStructural)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
