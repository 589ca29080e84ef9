// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_interfaces_testing
// Built tracks and plots: the first build of a command list on the scratch turtle, a cached hit,
// one pre-model set on 1,000 turtles within one command line, and one plot cell set on a full
// 160 by 160 plot placed by a turtle, with the redraw it causes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/build_track.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace {

using gq::logo::testsupport::BufferWorldDriver;

constexpr const char* kCircle = "repeat 36 [fd 10 rt 10]";

std::unique_ptr<BufferWorldDriver<>> World() {
  auto w = std::make_unique<BufferWorldDriver<>>();
  w->d->ent = nullptr;
  return w;
}

void BM_BuildTrackFirst(benchmark::State& state) {
  auto w = World();
  auto commands = w->d->Parse(kCircle).value();
  auto verire = w->T("verire");
  for (auto _ : state) {
    gq::logo::PurgeTrackCache();
    auto built = gq::logo::BuildTrack(*w->d, *verire, commands, false);
    if (!built) state.SkipWithError(built.error().Message.c_str());
  }
}
BENCHMARK(BM_BuildTrackFirst)->Unit(benchmark::kMicrosecond);

void BM_BuildTrackCachedHit(benchmark::State& state) {
  auto w = World();
  auto commands = w->d->Parse(kCircle).value();
  auto verire = w->T("verire");
  gq::logo::PurgeTrackCache();
  (void)gq::logo::BuildTrack(*w->d, *verire, commands, false);
  for (auto _ : state) {
    auto built = gq::logo::BuildTrack(*w->d, *verire, commands, false);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildTrackCachedHit)->Unit(benchmark::kMicrosecond);

// The line entry purges only after a whole line, so these 1,000 runs share one cache.
void BM_PreModelOnThousandTurtles(benchmark::State& state) {
  auto w = World();
  std::string make;
  for (int i = 0; i < 1000; ++i) make += "newturtle \"t" + std::to_string(i) + " ";
  if (!w->Run(make).empty()) state.SkipWithError("newturtle failed");
  const std::string line = std::string("setpremodel [") + kCircle + "]";
  for (auto _ : state) {
    gq::logo::PurgeTrackCache();
    for (int i = 0; i < 1000; ++i) (void)w->Run(line, "t" + std::to_string(i));
  }
}
BENCHMARK(BM_PreModelOnThousandTurtles)->Unit(benchmark::kMillisecond);

void BM_PlotCellOnFullPlacedPlot(benchmark::State& state) {
  auto w = World();
  auto grid = std::make_shared<gq::types::TurtleGrid>();
  grid->Max = {160, 160, 1};
  for (int x = 0; x < 160; ++x)
    for (int y = 0; y < 160; ++y) grid->Points[{uint8_t(x), uint8_t(y), 0}] = (x + y) % 16;
  gq::types::SetGridByName("board", grid);
  if (!w->Run("selectplot \"board placeplot \"board [1 1]").empty())
    state.SkipWithError("placeplot failed");
  int i = 0;
  for (auto _ : state) {
    (void)w->Run("setfc " + std::to_string(i % 16) + " plot [5 5]");
    ++i;
  }
  gq::types::SetGridByName("board", nullptr);
}
BENCHMARK(BM_PlotCellOnFullPlacedPlot)->Unit(benchmark::kMillisecond);

}  // namespace
