/*
 * Implements LayerGraphics with direct GL calls. Uploads check the sizes, pack the rows where
 * needed, then bind, write and unbind. Draws share one mesh buffer with the rest of the frame, so
 * they first flush what is queued there, then bind their texture and send the decal through the
 * same buffer at once. That order keeps each batch with its own texture.
 */
#include "kelbrin/video/layer_graphics_gl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kelbrin/video/base_layer.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

namespace gl = vantor::gl;

// Queues the mesh moved by the offset as a fresh triangle batch and draws it.
void LgDrawMesh(const vantor::Mesh& mesh, float x, float y, float z) {
  vantor::SharedMeshBuffer().Begin(gl::TRIANGLES);
  // The draw methods return no status, so a failed append is only logged.
  if (auto s = vantor::MeshBuffer_Append(mesh, x, y, z); !s) {
    log::Printf("layer plane not drawn: %s", s.error().Message.c_str());
  }
  // Must happen before returning: the callers unbind the texture or disable texturing right
  // afterwards.
  vantor::MeshBuffer_Flush();
}

class GLLayerGraphics final : public LayerGraphics {
 public:
  explicit GLLayerGraphics(ClipboardWriter clipboard) : clipboard_(std::move(clipboard)) {}

  std::shared_ptr<vantor::Texture> NewTextureBlank(int width, int height) override {
    if (width <= 0 || height <= 0) return nullptr;
    const uint8_t clear[4] = {0, 0, 0, 0};
    return vantor::NewTextureBlank(width, height, clear);
  }

  Status Upload(vantor::Texture* texture, const accelimage::RGBAImage& bitmap) override {
    if (!texture) return Fail("no texture to upload into");
    const int w = bitmap.Rectangle.Dx(), h = bitmap.Rectangle.Dy();
    // TexSubImage2D writes into existing storage and cannot resize it, so both sizes must match
    // exactly.
    if (w != texture->Width()) {
      return Fail("not same width - expected " + std::to_string(texture->Width()) + ", got " +
                  std::to_string(w));
    }
    if (h != texture->Height()) {
      return Fail("not same height - expected " + std::to_string(texture->Height()) + ", got " +
                  std::to_string(h));
    }
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // The last row needs no padding up to the stride. A bitmap 10 wide and 3 high with stride 64
    // needs 64 * 2 + 40 = 168 bytes. The test on h keeps h - 1 from going negative and turning
    // into a huge unsigned number.
    if (bitmap.Pix.size() < static_cast<std::size_t>(bitmap.Stride) * (h > 0 ? h - 1 : 0) + row) {
      return Fail("bitmap holds fewer pixels than its bounds");
    }
    const uint8_t* pixels = bitmap.Pix.data();
    if (static_cast<std::size_t>(bitmap.Stride) != row) {
      // A picture cut from a larger one: its rows are gathered end to end first.
      packed_.resize(row * h);
      for (int y = 0; y < h; ++y) {
        std::memcpy(packed_.data() + row * y, bitmap.Pix.data() + bitmap.Stride * y, row);
      }
      pixels = packed_.data();
    }
    auto& g = vantor::GL();
    g.BindTexture(gl::TEXTURE_2D, texture->Handle());
    g.TexSubImage2D(gl::TEXTURE_2D, 0, 0, 0, w, h, gl::RGBA, gl::UNSIGNED_BYTE, pixels);
    g.BindTexture(gl::TEXTURE_2D, 0);
    return {};
  }

  Status UploadArea(vantor::Texture* texture, const accelimage::RGBAImage& bitmap,
                    const accelimage::Rect& area) override {
    if (!texture) return Fail("no texture to upload into");
    const accelimage::Rect& r = bitmap.Rectangle;
    // Upload rejects the mismatch with an error that names the expected and the actual size.
    if (r.Dx() != texture->Width() || r.Dy() != texture->Height()) return Upload(texture, bitmap);
    const accelimage::Rect part = area.Intersect(r);
    // An area wholly outside the bitmap is a success without any GL call.
    if (part.Empty()) return {};
    const int w = part.Dx(), h = part.Dy();
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Pix starts at the bitmap's Min, which need not be (0, 0). With Min (10, 20), stride 400 and
    // a part starting at (15, 22), first is 400 * 2 + 5 * 4 = 820.
    const std::size_t first = static_cast<std::size_t>(bitmap.Stride) * (part.Min.Y - r.Min.Y) +
                              static_cast<std::size_t>(part.Min.X - r.Min.X) * 4;
    if (bitmap.Pix.size() < first + static_cast<std::size_t>(bitmap.Stride) * (h - 1) + row) {
      return Fail("bitmap holds fewer pixels than its bounds");
    }
    packed_.resize(row * h);
    for (int y = 0; y < h; ++y) {
      std::memcpy(packed_.data() + row * y, bitmap.Pix.data() + first + bitmap.Stride * y, row);
    }
    auto& g = vantor::GL();
    g.BindTexture(gl::TEXTURE_2D, texture->Handle());
    // The texture's texel (0, 0) stands for the bitmap's Min, so the target is relative too: (5,
    // 2) for a part at (15, 22) in a bitmap starting at (10, 20).
    g.TexSubImage2D(gl::TEXTURE_2D, 0, part.Min.X - r.Min.X, part.Min.Y - r.Min.Y, w, h, gl::RGBA,
                    gl::UNSIGNED_BYTE, packed_.data());
    g.BindTexture(gl::TEXTURE_2D, 0);
    return {};
  }

  void DrawDecal(const Decal& decal, float x, float y, float z, bool wide) override {
    if (!decal.Texture || !decal.Mesh) return;
    auto& g = vantor::GL();
    // Whatever the frame queued before is drawn in its own state, not with this texture.
    vantor::MeshBuffer_Flush();
    if (wide) {
      g.Enable(gl::BLEND);
      g.BlendFunc(gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
      g.Enable(gl::ALPHA_TEST);
      // Drops nearly transparent fragments before blending: an alpha of 12/255 (0.047) fails,
      // 13/255 (0.051) passes.
      g.AlphaFunc(gl::GREATER, 0.05f);
    }
    g.Enable(gl::TEXTURE_2D);
    g.BindTexture(gl::TEXTURE_2D, decal.Texture->Handle());
    if (wide) {
      // The filters belong to the layer's own texture, so they are set once it is bound.
      g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, static_cast<int>(gl::LINEAR));
      g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, static_cast<int>(gl::LINEAR));
    }
    LgDrawMesh(*decal.Mesh, x, y, z);
    // States are switched off, not put back to what they were, so a caller that needs texturing
    // or, after a wide decal, blending must enable it again.
    g.Disable(gl::TEXTURE_2D);
    if (wide) {
      g.Disable(gl::ALPHA_TEST);
      g.Disable(gl::BLEND);
      g.Flush();
    }
  }

  void WriteClipboard(const std::string& text) override {
    // The writer may be empty; the text is then dropped.
    if (clipboard_) clipboard_(text);
  }

  std::shared_ptr<vantor::Texture> NewTexture(const vantor::RGBAImage& picture) override {
    if (picture.Width <= 0 || picture.Height <= 0) return nullptr;
    return vantor::NewTextureFromRGBA(picture);
  }

  void DrawLight(const Decal& decal, float x, float y, float z) override {
    if (!decal.Texture || !decal.Mesh) return;
    // Without this flush, geometry already queued would be drawn with the light's texture.
    vantor::MeshBuffer_Flush();
    auto& g = vantor::GL();
    g.BindTexture(gl::TEXTURE_2D, decal.Texture->Handle());
    LgDrawMesh(*decal.Mesh, x, y, z);
    // Unbound only after the mesh was drawn, so later geometry does not pick up the light's
    // picture.
    g.BindTexture(gl::TEXTURE_2D, 0);
  }

 private:
  ClipboardWriter clipboard_;
  // Scratch rows for both uploads, kept to reuse the memory. GL has read them when TexSubImage2D
  // returns, so the next upload may overwrite them; two uploads must not run at the same time.
  std::vector<uint8_t> packed_;
};

}  // namespace

// Makes no GL call itself, and takes effect only once passed to SetLayerGraphics.
std::shared_ptr<LayerGraphics> NewGLLayerGraphics(ClipboardWriter clipboard) {
  return std::make_shared<GLLayerGraphics>(std::move(clipboard));
}

}  // namespace gq::video
