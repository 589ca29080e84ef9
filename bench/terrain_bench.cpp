// bench-deps: gq_core_types gq_core_settings gq_kelbrin_video gq_log
// The terrain of setterrain [0 0 26 26] 50 1 "fbm "triangle (260 x 260 cells): its generation
// with the whole message it publishes, the window side's mesh build from that message, one
// setelevation of ten points with its delta, and one elevation query.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/types/world/terrain_store.h"
#include "kelbrin/video/terrain_nodes.h"
#include "log/log.h"

namespace gq::types {
namespace {

std::shared_ptr<GlobalTerrain> Fresh() {
  log::SetLogSink([](std::string_view) {});
  ClearAllTerrains(true);
  return GetGlobalTerrain("bench", nullptr);
}

Status Lay(GlobalTerrain& t) {
  return t.SetTerrain(0, 0, 26, 26, 50, -1, -1, 1, "fbm", 1, "triangle", false, 1, 6);
}

void BM_GenerateAndPublish(benchmark::State& state) {
  for (auto _ : state) {
    auto t = Fresh();
    if (!Lay(*t)) state.SkipWithError("setterrain failed");
    benchmark::DoNotOptimize(t->GetPalettized());
  }
}
BENCHMARK(BM_GenerateAndPublish)->Unit(benchmark::kMillisecond);

void BM_WindowMeshBuild(benchmark::State& state) {
  auto t = Fresh();
  if (!Lay(*t)) state.SkipWithError("setterrain failed");
  const auto pt = t->GetPalettized();
  for (auto _ : state) {
    video::BuildTerrains(&pt);
    benchmark::ClobberMemory();
  }
  video::ResetTerrainNodes();
}
BENCHMARK(BM_WindowMeshBuild)->Unit(benchmark::kMillisecond);

void BM_EditTenPoints(benchmark::State& state) {
  auto t = Fresh();
  if (!Lay(*t)) state.SkipWithError("setterrain failed");
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 10; ++i) points.push_back({i * 230.0 + 5, i * 170.0 + 5, 300});
  for (auto _ : state) t->SetElevationAt(points, false);
}
BENCHMARK(BM_EditTenPoints)->Unit(benchmark::kMicrosecond);

void BM_ElevationQuery(benchmark::State& state) {
  auto t = Fresh();
  if (!Lay(*t)) state.SkipWithError("setterrain failed");
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t->ElevationAt(x, 1234.5));
    x = x > 2590 ? 0 : x + 7.3;
  }
}
BENCHMARK(BM_ElevationQuery)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace gq::types
