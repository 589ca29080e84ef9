// bench-deps: gq_kelbrin_video gq_core_types gq_core_memory gq_core_settings
// gq_core_hardware_servicebus gq_vantor The window side's cost per frame for a drawing of n line
// segments: the regrouping after the track grew, the rebuild of the mesh cache (meshes reused,
// entries recorded anew), and the replay of a still scene. Each should grow linearly with n.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/mcb.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::video {
namespace {

struct Scene {
  std::shared_ptr<GraphicsLayer> layer;
  types::VectorList track;
};

Scene MakeScene(int n) {
  types::LayerSpec s;
  s.ID = "GFX0";
  s.Type = types::LayerKindGraphics;
  s.Format = types::LF_VECTOR;
  s.Active = 1;
  s.Width = 64;
  s.Height = 40;
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
  auto layer = NewGraphicsLayer(64, 40, 1706.6666f, 960, types::LF_VECTOR,
                                memory::NewMemoryControlBlock(nullptr, false), spec);
  Scene scene{layer ? *layer : nullptr, {}};
  for (int i = 0; i < n; ++i) {
    auto v = std::make_shared<types::Vector>();
    v->Type = types::VT_LINE;
    v->RGBA = v->RGBA2 = {1, 1, 1, 1};
    const float x = static_cast<float>(i);
    v->X = {x, x + 1};
    v->Y = {0, 1};
    v->Z = {0, 0};
    scene.track.push_back(v);
  }
  return scene;
}

void Publish(const Scene& s) {
  servicebus::SendServiceBusMessage(0, servicebus::SyncTurtleTrack,
                                    types::TurtleTrackSync{"verire", "home", s.track});
}

// A track that gains one segment per frame: the map is extended.
void BM_RegroupGrownTrack(benchmark::State& state) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  auto scene = MakeScene(static_cast<int>(state.range(0)));
  Publish(scene);
  scene.layer->Update();
  for (auto _ : state) {
    scene.track.push_back(scene.track.back());
    Publish(scene);
    scene.layer->Update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A track replaced by another of the same length: every vector is grouped again.
void BM_RegroupNewTrack(benchmark::State& state) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  auto scene = MakeScene(static_cast<int>(state.range(0)));
  const auto all = scene.track.ToVector();
  for (auto _ : state) {
    scene.track = types::VectorList(all);
    Publish(scene);
    scene.layer->Update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RebuildCache(benchmark::State& state) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  auto scene = MakeScene(static_cast<int>(state.range(0)));
  Publish(scene);
  scene.layer->Update();
  scene.layer->RenderVectors("home");  // meshes built once
  for (auto _ : state) {
    scene.layer->UseCache = false;
    scene.layer->RenderVectors("home");
    gl.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StillFrame(benchmark::State& state) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped(&gl);
  auto scene = MakeScene(static_cast<int>(state.range(0)));
  Publish(scene);
  scene.layer->Update();
  scene.layer->RenderVectors("home");
  for (auto _ : state) {
    scene.layer->Update();
    scene.layer->Render("home");
    gl.Clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RegroupGrownTrack)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegroupNewTrack)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildCache)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillFrame)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq::video
