#include "kelbrin/video/layer_graphics.h"

#include <mutex>

namespace gq::video {

std::shared_ptr<vantor::Texture> LayerGraphics::NewTextureBlank(int, int) { return nullptr; }
Status LayerGraphics::Upload(vantor::Texture*, const accelimage::RGBAImage&) { return {}; }
void LayerGraphics::DrawDecal(const Decal&, float, float, float, bool) {}
void LayerGraphics::WriteClipboard(const std::string&) {}

namespace {
std::mutex& GraphicsMutex() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<LayerGraphics>& Installed() {
  static std::shared_ptr<LayerGraphics> graphics = std::make_shared<LayerGraphics>();
  return graphics;
}
}  // namespace

std::shared_ptr<LayerGraphics> GetLayerGraphics() {
  std::lock_guard lock(GraphicsMutex());
  return Installed();
}

void SetLayerGraphics(std::shared_ptr<LayerGraphics> graphics) {
  std::lock_guard lock(GraphicsMutex());
  Installed() = graphics ? std::move(graphics) : std::make_shared<LayerGraphics>();
}

}  // namespace gq::video
