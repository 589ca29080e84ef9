#pragma once
// The few GL operations the display layers need, behind one interface so the layers run and are
// tested without a display. The window installs the real implementation (layer_graphics_gl.h)
// when its GL context exists; until then the default does nothing (no texture, nothing drawn).
// Called only on the window thread.

#include <memory>
#include <string>

#include "accelimage/image.h"
#include "core/errors/error.h"

namespace gq::vantor {
class Texture;
class Mesh;
struct RGBAImage;
}  // namespace gq::vantor

namespace gq::video {

struct Decal;

class LayerGraphics {
 public:
  virtual ~LayerGraphics() = default;
  // A new texture of the size, all pixels transparent black; none without GL.
  virtual std::shared_ptr<vantor::Texture> NewTextureBlank(int width, int height);
  // Replaces the texture's whole image; an image of another size is an error.
  virtual Status Upload(vantor::Texture* texture, const accelimage::RGBAImage& bitmap);
  // Replaces only the area (in the bitmap's coordinates) of the texture's image; by default the
  // whole image.
  virtual Status UploadArea(vantor::Texture* texture, const accelimage::RGBAImage& bitmap,
                            const accelimage::Rect& area);
  // Draws the decal's plane mesh with its texture, moved by (x, y, z). wide selects the wide
  // layer's linear filtering, blending and alpha test.
  virtual void DrawDecal(const Decal& decal, float x, float y, float z, bool wide);
  // Puts text on the system clipboard.
  virtual void WriteClipboard(const std::string& text);
  // A new texture holding the picture; none without GL.
  virtual std::shared_ptr<vantor::Texture> NewTexture(const vantor::RGBAImage& picture);
  // Draws the decal's mesh with its texture bound, moved by (x, y, z), in whatever blending
  // and texturing state the caller set up (the overlay's indicator lights).
  virtual void DrawLight(const Decal& decal, float x, float y, float z);
};

std::shared_ptr<LayerGraphics> GetLayerGraphics();
void SetLayerGraphics(std::shared_ptr<LayerGraphics> graphics);

// A w by h rectangle in the plane z = 0 centred on the origin, two white triangles facing +z
// with normals and texture coordinates. flipTexture puts texture row 0 at the top edge, so a
// picture stored top row first shows upright; without it row 0 lies at the bottom edge.
std::shared_ptr<vantor::Mesh> DecalPlane(float w, float h, bool flipTexture);

}  // namespace gq::video
