// The vector format's per-frame work on a graphics layer: the grouping of the camera's space
// into the vector map, and the scene drawing from the mesh cache. A layer of another format owns
// no frame batch and is passed over.
#include <cmath>
#include <cstring>
#include <mutex>

#include "accelimage/image.h"
#include "core/types/texture_info.h"

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_world.h"
#include "kelbrin/video/stl_export.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/gl_api.h"
#include "vantor/mesh_buffer.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

constexpr const char* kHomeSpace = "home";

// Uploads an image texture the first time its vector is grouped. An image whose size is not
// a texture's is left without one.
void EnsureTexture(types::Vector& v) {
  if (!v.Info || v.Info->TextureID != 0 || !v.Info->TextureData) return;
  const auto& src = *v.Info->TextureData;
  const auto b = src.Bounds();
  const int w = b.Dx(), h = b.Dy();
  const int max = vantor::GetMaxTextureSize();
  if (w <= 0 || h <= 0 || w > max || h > max || src.Stride < 4 * w) return;
  if (src.Pix.size() < static_cast<size_t>(src.Stride) * static_cast<size_t>(h - 1) +
                           4 * static_cast<size_t>(w)) {
    return;
  }
  vantor::RGBAImage img;
  img.Width = w;
  img.Height = h;
  img.Pix.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    std::memcpy(img.Pix.data() + static_cast<size_t>(y) * w * 4,
                src.Pix.data() + static_cast<size_t>(y) * src.Stride, static_cast<size_t>(w) * 4);
  }
  if (auto tex = vantor::NewTextureFromRGBA(img)) v.Info->TextureID = tex->Handle();
}

void AddVector(VectorTable& table, const types::VectorPtr& v) {
  EnsureTexture(*v);
  table[v->Type].push_back(v);
}

}  // namespace

void GraphicsLayer::MakeUpdatesVECTOR() {
  if (!Batch) return;
  if (settings::LogoSuspendRender[0].load()) return;
  // The finishing steps run in reverse order of their arranging, on every way out.
  const bool suspendAfter = settings::NoRenderNextFrame.load();
  utils::ScopeExit finishSuspend([suspendAfter] {
    if (!suspendAfter) return;
    settings::LogoSuspendRender[0] = true;
    settings::NoRenderNextFrame = false;
  });
  SceneWorld& world = GetSceneWorld();
  const bool hasBuffer = world.HasBuffer();
  if (hasBuffer) world.AccumulateDt();
  utils::ScopeExit finishPending([&world, hasBuffer] {
    if (hasBuffer) world.ServiceBusProcessPending();
  });
  world.LockRead();
  utils::ScopeExit finishRead([&world] { world.UnlockRead(); });

  if (!hasBuffer) {
    UseCache = false;
    LastVectorMap = {};
    return;
  }
  auto retired = Batch;
  Batch = NewFrameBatch(retired);
  lastBatch = retired;
  std::lock_guard retiredLock(retired->Mutex);
  settings::GraphicsNewFrame = false;
  if (!retired->Updated) {
    UseCache = true;
    return;
  }
  settings::GraphicsNewFrame = true;
  std::string space = kHomeSpace;
  if (retired->CameraState) {
    auto view = std::make_shared<const settings::CameraDefaults>(*retired->CameraState);
    settings::MainCameraView.Set(view);
    space = view->Space;
  }
  // A new camera space is regrouped even when no track changed, or it would show the old
  // space's map until some track changes.
  if (!retired->NuggetsUpdated && space == LastVectorSpace) {
    UseCache = true;
  } else {
    UseCache = false;
    VectorMap fresh;
    for (const auto& [name, live] : retired->Nuggets) {
      auto sp = retired->Spaces.find(name);
      if (sp == retired->Spaces.end() || sp->second != space) continue;
      auto& sides = fresh[space];
      sides.try_emplace(true);
      sides.try_emplace(false);
      for (const auto& v : live) {
        if (v) AddVector(sides[v->TwoSided], v);
      }
      auto frozen = retired->FrozenNuggets.find(name);
      if (frozen == retired->FrozenNuggets.end()) continue;
      for (const auto& [tag, nugget] : frozen->second) {
        if (nugget.Hidden) continue;
        for (const auto& v : nugget.Data) {
          if (v) AddVector(sides[v->TwoSided], v);
        }
      }
    }
    LastVectorMap = std::move(fresh);
    LastVectorSpace = space;
  }
  world.ClearUpdated();
}

void GraphicsLayer::Update() {
  MakeUpdatesVECTOR();
  Force = false;
}

void GraphicsLayer::ApplyAspect(double aspect) {
  // An aspect that is not a positive number would leave the layer without a width.
  if (aspect == lastAspect || !std::isfinite(aspect) || aspect <= 0) return;
  lastAspect = aspect;
  glWidth = static_cast<float>(aspect * static_cast<double>(glHeight));
  CalcDims();
}

void GraphicsLayer::Render(const std::string& space) {
  if (!Batch) return;
  const auto now = std::chrono::steady_clock::now();
  LastDt = now - LastRender;
  LastRender = std::chrono::steady_clock::now();
  DisableZones = (Spec && Spec->GetMono()) || Tint != nullptr;
  auto& gl = vantor::GL();
  gl.Enable(vantor::gl::TEXTURE_2D);
  // The layer's camera data has no words of its own: its aspect word reads 0.
  ApplyAspect(0);
  RenderVectors(space);
  PosChanged = false;
  gl.Disable(vantor::gl::TEXTURE_2D);
}

void GraphicsLayer::RenderVectors(const std::string& space) {
  if (Spec) Palette = Spec->GetPalette();
  if (!meshCache) return;
  const bool rebuild = !UseCache || settings::InvalidateSceneCache.load() ||
                       settings::STLExportRequested.load() || (lastBatch && lastBatch->TrackPurge);
  if (rebuild) {
    meshCache->Empty();
    const VectorTable* sides[2] = {nullptr, nullptr};  // one-sided, two-sided
    if (auto it = LastVectorMap.find(space); it != LastVectorMap.end()) {
      for (bool two : {false, true}) {
        if (auto s = it->second.find(two); s != it->second.end()) sides[two] = &s->second;
      }
    }
    SceneGL& sg = GetSceneGL();
    auto state = [&sg](bool two) {
      sg.LightModelTwoSide(two);
      sg.ColorMaterialBoth();
      sg.PolygonFillBoth();
    };
    if (sides[0] && !sides[0]->empty()) {
      state(false);
      DrawVectorData(false, *sides[0], false, nullptr);
      state(false);
    }
    if (sides[1] && !sides[1]->empty()) {
      state(true);
      DrawVectorData(true, *sides[1], false, nullptr);
      state(false);
    }
    settings::InvalidateSceneCache = false;
    if (settings::STLExportRequested.load()) {
      auto written = ExportSceneSTL(*meshCache, settings::STLExportMono.load(), CurrentSTLTarget());
      if (written) {
        LastSTLExport = {};
      } else {
        log::Printf("STL export failed: %s", written.error().Message.c_str());
        servicebus::SendServiceBusMessage(
            0, servicebus::GeneralError,
            servicebus::PayloadValue("@STL export failed: " + written.error().Message));
        LastSTLExport = std::unexpected(written.error());
      }
      settings::STLExportRequested = false;
    }
  }
  vantor::SharedMeshBuffer().ClearCounts();
  meshCache->Replay();
  if (settings::PurgeModelCache.load()) {
    settings::PurgeModelCache = false;
    turtleModelData.clear();
  }
  // The turtles' own figures and the terrain of the space are drawn here once the turtle models
  // and terrain meshes exist; until then lastBatch's turtles and terrain draw nothing.
}

}  // namespace gq::video
