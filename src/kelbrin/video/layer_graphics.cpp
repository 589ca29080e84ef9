/*
 * Holds the LayerGraphics that does nothing, the one process-wide slot for the installed
 * implementation, and the builder of the textured plane. Layers fetch the implementation through
 * GetLayerGraphics at the time of use, so replacing it takes effect at their next fetch. A mutex
 * guards the slot, not the calls made on the object.
 */
#include "kelbrin/video/layer_graphics.h"

#include <mutex>

#include "vantor/gl_api.h"
#include "vantor/mesh.h"

namespace gq::video {

std::shared_ptr<vantor::Texture> LayerGraphics::NewTextureBlank(int, int) { return nullptr; }
Status LayerGraphics::Upload(vantor::Texture*, const accelimage::RGBAImage&) { return {}; }
Status LayerGraphics::UploadArea(vantor::Texture* texture, const accelimage::RGBAImage& bitmap,
                                 const accelimage::Rect&) {
  // Upload is virtual, so an implementation that overrides only Upload still handles area updates.
  return Upload(texture, bitmap);
}
void LayerGraphics::DrawDecal(const Decal&, float, float, float, bool) {}
void LayerGraphics::WriteClipboard(const std::string&) {}
std::shared_ptr<vantor::Texture> LayerGraphics::NewTexture(const vantor::RGBAImage&) {
  return nullptr;
}
void LayerGraphics::DrawLight(const Decal&, float, float, float) {}

namespace {
std::mutex& GraphicsMutex() {
  static std::mutex mu;
  return mu;
}
// Returns a reference to the slot itself, so GraphicsMutex must be held while it is used.
std::shared_ptr<LayerGraphics>& Installed() {
  static std::shared_ptr<LayerGraphics> graphics = std::make_shared<LayerGraphics>();
  return graphics;
}

// Corners of the unit plane and their texture coordinates, upright and flipped.
constexpr float kLgPlaneCorners[6][2] = {{1, 1}, {-1, 1}, {-1, -1}, {-1, -1}, {1, -1}, {1, 1}};
constexpr float kLgPlaneTex[6][2] = {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}};
constexpr float kLgPlaneTexFlipped[6][2] = {{1, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}};
}  // namespace

std::shared_ptr<LayerGraphics> GetLayerGraphics() {
  std::lock_guard lock(GraphicsMutex());
  // The caller gets its own shared_ptr, which keeps the object alive if another is installed
  // meanwhile.
  return Installed();
}

void SetLayerGraphics(std::shared_ptr<LayerGraphics> graphics) {
  std::lock_guard lock(GraphicsMutex());
  // Null installs a fresh default, so GetLayerGraphics never returns null and callers may
  // dereference it unchecked.
  Installed() = graphics ? std::move(graphics) : std::make_shared<LayerGraphics>();
}

std::shared_ptr<vantor::Mesh> DecalPlane(float w, float h, bool flipTexture) {
  auto m = vantor::NewMesh(vantor::gl::TRIANGLES);
  const float hw = 0.5f * w, hh = 0.5f * h;
  const auto& tex = flipTexture ? kLgPlaneTexFlipped : kLgPlaneTex;
  for (int i = 0; i < 6; ++i) {
    // Corner and texture tables are paired by index. With w = 48 and h = 24 the first vertex is
    // (24, 12).
    m->Vertex3f(kLgPlaneCorners[i][0] * hw, kLgPlaneCorners[i][1] * hh, 0);
    m->Normal3f(0, 0, 1);
    m->TexCoord2f(tex[i][0], tex[i][1]);
    m->Color4f(1, 1, 1, 1);
  }
  return m;
}

}  // namespace gq::video
