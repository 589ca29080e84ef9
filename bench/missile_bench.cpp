// bench-deps: gq_core_types gq_core_settings
// Missiles: one missile pass with 1,000 flying missiles and 10 turtles watching for near misses,
// the class and nearness queries over them, one launch, and the track a missile keeps after
// 10 and after 10,000 passes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/types/turtle/turtle.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;

// A clock that only the benchmark moves.
class StepClock final : public PacingClock {
 public:
  TimePoint Now() override { return now; }
  void SleepFor(std::chrono::nanoseconds d, std::stop_token) override { now += d; }
  void Yield() override {}
  TimePoint now{};
};

struct Fleet {
  std::shared_ptr<VectorBuffer> w = NewVectorBufferMapped(0, false);
  std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
  std::shared_ptr<Turtle> gun;

  explicit Fleet(int missiles) {
    w->StopMissiles();
    w->SetMissileClock(clock);
    gun = *w->GetTurtle("verire");
    for (int i = 0; i < 10; ++i) {
      const std::string name = "watch" + std::to_string(i);
      auto t = w->GetTurtleOrCreate(name);
      t->AddCommandV(TURTLE_SPOS, {i * 40.0 - 200, 100, 0});
      (void)t->render();
      (*w->MissileThreshold)[name] = 5;
      (*w->MissileNearTrigger)[name] = true;
    }
    for (int i = 0; i < missiles; ++i) {
      const double x = (i % 40) * 10.0 - 200;
      const double z = (i / 40) * 4.0;
      gun->SpawnMissile({0, 1, 0}, std::chrono::hours(1000), 0, 1, i % 2 ? "shell" : "dart",
                        "turtle", {x, -100, z});
    }
  }
  void Pass() {
    clock->now += 50ms;
    w->ProcessMissiles();
  }
};

void BM_MissilePass(benchmark::State& state) {
  Fleet f(1000);
  for (auto _ : state) f.Pass();
}
BENCHMARK(BM_MissilePass)->Unit(benchmark::kMillisecond);

void BM_NearMissiles(benchmark::State& state) {
  Fleet f(1000);
  f.Pass();
  const Vec3 at = f.gun->LastPose().Position;
  for (auto _ : state) {
    auto near = f.w->MissilesWithinDistance("home", at, "", 120);
    benchmark::DoNotOptimize(near);
  }
}
BENCHMARK(BM_NearMissiles)->Unit(benchmark::kMicrosecond);

void BM_MissilesOfAClass(benchmark::State& state) {
  Fleet f(1000);
  f.Pass();
  for (auto _ : state) {
    auto shells = f.w->MissilesWithClass("home", "shell");
    benchmark::DoNotOptimize(shells);
  }
}
BENCHMARK(BM_MissilesOfAClass)->Unit(benchmark::kMicrosecond);

void BM_Launch(benchmark::State& state) {
  Fleet f(0);
  int n = 0;
  for (auto _ : state) {
    auto m = f.gun->SpawnMissile({1, 0, 0}, 1s, 0, 10, "shell", "turtle", {0, 0, 0});
    benchmark::DoNotOptimize(m);
    // The list stays as it was, so every launch is timed against the same world.
    if (++n % 256 == 0) {
      state.PauseTiming();
      f.w->ClearMissiles();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Launch)->Unit(benchmark::kMicrosecond);

// The commands a missile's track holds after 10 and after 10,000 passes.
void BM_TrackAfterPasses(benchmark::State& state) {
  for (auto _ : state) {
    Fleet f(1);
    auto m = f.w->GetMissiles().front();
    for (int i = 0; i < 10; ++i) f.Pass();
    size_t after10;
    {
      std::lock_guard lock(m->Turtle->tm);
      after10 = m->Turtle->Track.size() + m->Turtle->Track.capacity();
    }
    for (int i = 0; i < 10000; ++i) f.Pass();
    std::lock_guard lock(m->Turtle->tm);
    state.counters["after10"] = static_cast<double>(after10);
    state.counters["after10000"] =
        static_cast<double>(m->Turtle->Track.size() + m->Turtle->Track.capacity());
  }
}
BENCHMARK(BM_TrackAfterPasses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq::types
