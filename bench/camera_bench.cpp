// bench-deps: gq_core_dialect_logo gq_core_types gq_core_settings
// The camera: `orbitleft 1` on the camera turtle, recorded and rendered, in a world of 1,000
// idle turtles.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

// Measures a whole command line, handed over as text, while a thousand other turtles sit in the
// same vector buffer. The buffer is filled and rendered once before the driver is made, so that
// first render is not timed. One driver then serves the entire loop, and the camera keeps turning
// from one iteration to the next.
void BM_OrbitTheCamera(benchmark::State& state) {
  auto world = types::NewVectorBufferMapped(0, false);
  for (int i = 0; i < 1000; ++i) {
    // Values are half a unit apart: idle3 gets 1.5, 10, 0.
    auto t = world->GetTurtleOrCreate("idle" + std::to_string(i));
    t->AddCommandV(types::TURTLE_SPOS, {i * 0.5, 10, 0});
  }
  (void)world->Render();
  DriverServices s;
  s.Registry = LanguageRegistry();
  s.World = NewBufferTurtleWorld();
  s.Collector = std::make_shared<StatementCollector>();
  auto d = NewLogoDriver(NewLogoLexer(nullptr), std::move(s));
  d->SetTurtle("verire");
  settings::WindowDrawing = false;
  auto program = d->Parse("cam:orbitleft 1");
  for (auto _ : state) {
    auto r = d->RunCommandLines({"cam:orbitleft 1"});
    benchmark::DoNotOptimize(r);
  }
  (void)program;
  // The driver is released first, while the vector buffer is still set.
  d.reset();
  types::SetVBuffer(nullptr);
}
BENCHMARK(BM_OrbitTheCamera)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gq::logo
