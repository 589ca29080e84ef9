// bench-deps: gq_kelbrin gq_kelbrin_video gq_core_types gq_core_memory gq_core_settings gq_vantor
// The window side's cost of a drawn frame over a scene of n line segments: the scene alone, with
// 32 placed stickers, and with 8 placed overlays (each a view of the scene drawn into its frame
// buffer) besides the stickers. The GL calls are recorded, not executed: the figures are the
// program's own work per frame. The stickers should add well under 2 ms, each overlay about one
// scene draw.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/settings/camera_state.h"
#include "core/settings/overlays.h"
#include "core/settings/scene.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "kelbrin/layer_views.h"
#include "kelbrin/overlay_drawing.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "vantor/camera3.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::kelbrin {
namespace {

constexpr int kSegments = 10'000;

struct Scene {
  std::shared_ptr<video::GraphicsLayer> layer;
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
  auto layer = video::NewGraphicsLayer(64, 40, 1706.6666f, 960, types::LF_VECTOR,
                                       memory::NewMemoryControlBlock(nullptr, false), spec);
  Scene scene{layer ? *layer : nullptr, {}};
  for (int i = 0; i < n; ++i) {
    auto v = std::make_shared<types::Vector>();
    v->Type = types::VT_LINE;
    v->RGBA = v->RGBA2 = {1, 1, 1, 1};
    const float x = static_cast<float>(i % 400);
    const float y = static_cast<float>(i / 400);
    v->X = {x, x + 1};
    v->Y = {y, y + 1};
    v->Z = {0, 0};
    scene.track.push_back(v);
  }
  servicebus::SendServiceBusMessage(0, servicebus::SyncTurtleTrack,
                                    types::TurtleTrackSync{"verire", "home", scene.track});
  scene.layer->Update();
  scene.layer->RenderVectors("home");  // meshes built once
  return scene;
}

// The frame as the window draws it: the scene with the graphics camera, then the overlays'
// views and the pictures over it.
struct Frame {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  Scene scene = MakeScene(kSegments);
  std::shared_ptr<vantor::PerspCamera> graphics = vantor::NewPerspCameraWithConfig(
      nullptr, 0, memory::GfxCameraBase(0), settings::GFXCameraDefaults[0]);
  std::shared_ptr<vantor::PerspCamera> text = vantor::NewPerspCameraWithConfig(
      nullptr, 0, memory::KELBRIN_MAPPED_CAM_BASE, settings::CameraTextDefaults);
  Playfield play = CalcPlayfield(1024, 576, text.get());
  OverlayDrawing overlays;

  Frame(int stickers, int views) {
    settings::ClearOverlays();
    settings::ClearStickers();
    auto eye = std::make_shared<settings::CameraDefaults>(settings::GFXCameraDefaults[0]);
    eye->Up = {0, 1, 0};
    eye->Right = {1, 0, 0};
    eye->Fwd = {0, 0, 1};
    settings::SetCameraState("eye", eye);
    for (int i = 0; i < stickers; ++i) {
      const std::string name = "s" + std::to_string(i);
      (void)settings::AddSticker(name, static_cast<uint32_t>(100 + i));
      const float x = static_cast<float>(i % 8) / 8, y = static_cast<float>(i / 8) / 4;
      (void)settings::PlaceSticker(name, x, y, x + 0.1f, y + 0.1f);
    }
    for (int i = 0; i < views; ++i) {
      const std::string name = "o" + std::to_string(i);
      (void)settings::AddOverlay(name, "eye", {});
      const float x = static_cast<float>(i % 4) / 4, y = static_cast<float>(i / 4) / 2;
      (void)settings::PlaceOverlay(name, x, y, x + 0.2f, y + 0.3f);
    }
  }
  ~Frame() {
    overlays.Release();
    settings::ClearOverlays();
    settings::ClearStickers();
    settings::SetCameraState("eye", nullptr);
  }

  void DrawScene(vantor::PerspCamera& cam, const Playfield& field) {
    cam.ApplyWindow(field.Field, {}, field.Space, field.Aspect, 60, 1, nullptr);
    scene.layer->Render("home");
  }

  void Draw(bool pictures) {
    scene.layer->Update();
    DrawScene(*graphics, play);
    if (pictures) {
      overlays.RenderViews(
          nullptr, [this](vantor::PerspCamera& cam, const Playfield& f) { DrawScene(cam, f); },
          {1024, 576}, true);
      overlays.Draw(*text, play);
    }
    gl.Clear();
  }
};

void BM_SceneOnly(benchmark::State& state) {
  Frame f(0, 0);
  for (auto _ : state) f.Draw(false);
}

void BM_SceneWithStickers(benchmark::State& state) {
  Frame f(32, 0);
  for (auto _ : state) f.Draw(true);
}

void BM_SceneWithStickersAndOverlays(benchmark::State& state) {
  Frame f(32, 8);
  for (auto _ : state) f.Draw(true);
}

BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneWithStickers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneWithStickersAndOverlays)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gq::kelbrin
