// bench-deps: gq_core_dialect_logo gq_core_dialect_logo_testing gq_core_types
// The spatial reporters over a world of 10,000 turtles spread through a cube 1,000 units wide,
// each search finding about 100 (near, nearme, around, encroaching, inside); the geometry over
// 10,000 points (box corners and the point-in-box test, the cylinder test, the sphere tests);
// and a table of 1,000 rows by 100 columns searched by row and by column and sorted by a column.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/stores/token_tables.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/token_list.h"
#include "core/types/turtle/spatial_relations.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::Vec3;

std::vector<Vec3> Spread(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-500, 500);
  std::vector<Vec3> out(n);
  for (auto& p : out) p = {u(gen), u(gen), u(gen)};
  return out;
}

// The world, made once: verire at the origin, 10,000 others at their rendered places.
struct Crowd {
  testsupport::BufferWorldDriver<> w;
  Crowd() {
    const auto at = Spread(10000, 7);
    for (size_t i = 0; i < at.size(); ++i) {
      auto t = w.buffer->GetTurtleOrCreate("t" + std::to_string(i));
      t->AddCommandV(types::TURTLE_SPOS, at[i]);
      (void)t->render();
    }
  }
  static Crowd& Get() {
    static Crowd c;
    return c;
  }
  // The reporter's handler on inputs read from a Logo list.
  void Call(benchmark::State& state, const std::string& name, const std::string& args) {
    (void)w.Run("make \"args [" + args + "]");
    const TokenPtr in = GetVar(*w.d, "args").Value;
    const auto& handler = CommandTableOf(*w.d).at(name)->Handler;
    const types::TokenList none;
    w.d->SetTurtle("verire");
    int64_t found = 0;
    for (auto _ : state) {
      auto r = handler(*w.d, nullptr, name, none, *in->List);
      if (!r || !*r || !(*r)->List) {
        state.SkipWithError("no list");
        return;
      }
      found = (*r)->List->Size();
      benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
  }
};

void BM_Near(benchmark::State& s) { Crowd::Get().Call(s, "near", "[0 0 0] 134"); }
void BM_NearMe(benchmark::State& s) { Crowd::Get().Call(s, "nearme", "134"); }
void BM_Around(benchmark::State& s) {
  Crowd::Get().Call(s, "around", "[0 -500 0] [0 1 0] 1000 56");
}
void BM_Encroaching(benchmark::State& s) {
  Crowd::Get().Call(s, "encroaching",
                    "[0 0 0] [[0 1 0] [0 0 1] [1 0 0]] [108 108 108 108 108 108]");
}
void BM_Inside(benchmark::State& s) {
  Crowd::Get().Call(s, "inside", "[[-108 -108 -108] [108 108 108]]");
}
// The floor under every search: the world's own list of its turtles.
void BM_WorldTurtleList(benchmark::State& state) {
  auto& world = *Crowd::Get().w.buffer;
  for (auto _ : state) benchmark::DoNotOptimize(world.GetTurtlesWithEx(false, true).size());
}
BENCHMARK(BM_WorldTurtleList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Near)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearMe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Around)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encroaching)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inside)->Unit(benchmark::kMillisecond);

// ---- geometry over 10,000 points ----

const std::vector<Vec3>& Points() {
  static const std::vector<Vec3> p = Spread(10000, 11);
  return p;
}

void BM_CubeCornersAndPointInCube(benchmark::State& state) {
  for (auto _ : state) {
    const auto box = types::projectCube({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 108, 108, 108,
                                        108, 108, 108);
    int in = 0;
    for (const Vec3& p : Points()) in += types::pointInCube(p, box);
    benchmark::DoNotOptimize(in);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_PointInCylinder(benchmark::State& state) {
  for (auto _ : state) {
    int in = 0;
    for (const Vec3& p : Points()) in += types::pointInCylinder({0, -500, 0}, {0, 500, 0}, 56, p);
    benchmark::DoNotOptimize(in);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

// One sphere of radius 50 at each point against a sphere of radius 100 at the origin, both ways.
void BM_SphereAxisPoints(benchmark::State& state) {
  for (auto _ : state) {
    int hits = 0;
    for (const Vec3& c : Points()) {
      for (const Vec3& a : types::sphereAxisPoints(c, 50, {0, 1, 0}, {0, 0, 1}, {1, 0, 0})) {
        hits += types::pointInSphere(a, {0, 0, 0}, 100);
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CubeCornersAndPointInCube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointInCylinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereAxisPoints)->Unit(benchmark::kMicrosecond);

// ---- a table of 1,000 by 100 ----

TokenPtr BigTable() {
  auto t = TableCreate(1000, 100, 1);
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> u(0, 999);
  for (int64_t r = 1; r <= 1000; ++r) {
    auto row = types::NewToken(types::TokenType::LIST, "");
    row->List = types::NewTokenList();
    for (int c = 0; c < 100; ++c) row->List->Push(Float64Token(u(gen)));
    (void)TableSetRow(*t, r, row);
  }
  return *t;
}

void BM_TableSearchRow(benchmark::State& state) {
  const TokenPtr t = BigTable();
  const TokenPtr value = types::NewToken(types::TokenType::NUMBER, "500");
  const TokenPtr tolerance = types::NewToken(types::TokenType::NUMBER, "50");
  for (auto _ : state) benchmark::DoNotOptimize(TableSearchRow(t, 500, value, tolerance));
}

void BM_TableSearchColumn(benchmark::State& state) {
  const TokenPtr t = BigTable();
  const TokenPtr value = types::NewToken(types::TokenType::IDENTIFIER, "500");
  for (auto _ : state) benchmark::DoNotOptimize(TableSearchColumn(t, 50, value, nullptr));
}

void BM_TableSortColumn(benchmark::State& state) {
  const TokenPtr t = BigTable();
  auto column = TableGetColumn(t, 7);
  for (auto _ : state) {
    state.PauseTiming();
    (void)TableSetColumn(t, 7, *column);
    state.ResumeTiming();
    benchmark::DoNotOptimize(TableSortColumnValues(t, 7));
  }
}
BENCHMARK(BM_TableSearchRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableSearchColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableSortColumn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq::logo
