#include "kelbrin/scene_layers.h"

#include <memory>
#include <shared_mutex>

#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/world/vector_buffer.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/scene_world.h"
#include "log/log.h"

namespace gq::kelbrin {
namespace {

class SceneLayerView final : public GraphicsLayerView {
 public:
  explicit SceneLayerView(std::shared_ptr<video::GraphicsLayer> layer) : layer_(std::move(layer)) {}
  ~SceneLayerView() override { Release(); }

  void Update() override {
    // The new layer's batch hears only what is published from now on: before its first frame the
    // world sends its whole picture again. This runs outside the layer registry's lock, since
    // the world's pass takes the render lock.
    if (!synced_) {
      synced_ = true;
      if (auto world = types::VBuffer(0)) {
        if (auto s = world->Resync(); !s)
          log::Println("the world did not resync: " + s.error().Message);
      }
    }
    layer_->Update();
    // A batch that brought anything (tracks, poses, the camera) or a map that had to be rebuilt
    // changes the picture; a frame that found nothing new replays the same cache.
    if (settings::GraphicsNewFrame.load() || !layer_->UseCache) changed_ = true;
  }
  void Render(const std::string& space) override { layer_->Render(space); }
  void Release() override {
    if (released_) return;
    released_ = true;
    layer_->Free();
  }
  bool TakePictureChanged() override {
    const bool was = changed_ || settings::InvalidateSceneCache.load();
    changed_ = false;
    return was;
  }

 private:
  std::shared_ptr<video::GraphicsLayer> layer_;
  bool changed_ = true;
  bool released_ = false;
  bool synced_ = false;
};

class SlotWorld final : public video::SceneWorld {
 public:
  bool HasBuffer() override { return types::VBuffer(0) != nullptr; }
  void LockRead() override { types::VBLock(0).lock_shared(); }
  void UnlockRead() override { types::VBLock(0).unlock_shared(); }
  void AccumulateDt() override {
    if (auto b = types::VBuffer(0)) (void)b->AccumulateDt();
  }
  void ServiceBusProcessPending() override {
    if (auto b = types::VBuffer(0)) b->ServiceBusProcessPending();
  }
  void ClearUpdated() override {
    if (auto b = types::VBuffer(0)) b->SetUpdated(false);
  }
};

}  // namespace

GraphicsLayerFactory SceneLayerFactory() {
  return [](const std::shared_ptr<types::LayerSpecMapped>& spec,
            const std::shared_ptr<memory::MemoryMap>&) -> std::unique_ptr<GraphicsLayerView> {
    if (!spec || spec->GetFormat() != types::LF_VECTOR) return nullptr;
    auto made = video::NewGraphicsLayer(spec->GetWidth(), spec->GetHeight(), kWorldWidth,
                                        kWorldHeight, types::LF_VECTOR, nullptr, spec);
    if (!made) {
      log::Println("vector layer " + spec->GetID() + " not built: " + made.error().Message);
      return nullptr;
    }
    (*made)->VControl = spec->GetVControl();
    return std::make_unique<SceneLayerView>(*made);
  };
}

video::SceneWorld& SlotSceneWorld() {
  static SlotWorld world;
  return world;
}

}  // namespace gq::kelbrin
