#pragma once
// The capture texture: a small record around a rasteriser image texture, with the operations of
// the window's texture so that code written for that one works here. There is no GL object
// behind it; the operations that would upload or bind do nothing.
//
// The image's pixels are shared with whoever made the texture, not copied: whoever changes them
// must not do so while a capture draws with the texture. Not locked.

#include <cstdint>
#include <memory>
#include <string>

#include "accelimage/image.h"
#include "vantor/raster_mesh.h"

namespace gq::fauxglrender {

class Texture {
 public:
  Texture(std::string source, std::shared_ptr<vantor::RasterImageTexture> handle, int64_t w,
          int64_t h)
      : source(std::move(source)), handle(std::move(handle)), w(w), h(h) {}

  const std::shared_ptr<vantor::RasterImageTexture>& Handle() const { return handle; }
  int64_t Width() const { return w; }
  int64_t Height() const { return h; }
  const std::string& Source() const { return source; }

  // Takes the image's size and the source "image.RGBA"; the handle keeps its image.
  void SetSource(const accelimage::RGBAImage& rgba);
  // Throws gq::Abort when the image's size is not the texture's.
  void SetSourceSame(const accelimage::RGBAImage& rgba) const;
  void SetSourcePartial(int32_t, int32_t, const accelimage::RGBAImage&) {}
  void Draw(bool, int64_t, int64_t, const accelimage::RGBAImage&) {}
  void DrawGlyph(bool, int64_t, int64_t, const accelimage::RGBAImage&, const accelimage::RGBAImage*,
                 accelimage::Color, accelimage::Color, accelimage::Color) {}
  void Bind() {}
  void Unbind() {}

 private:
  std::string source;
  std::shared_ptr<vantor::RasterImageTexture> handle;
  int64_t w;
  int64_t h;
};

// A texture over rgba (shared): its size is that of the image's bounds, its source empty.
std::shared_ptr<Texture> NewTextureFromRGBA(std::shared_ptr<accelimage::RGBAImage> rgba);
// A texture over a new image with corners (0, 0) and (width, height), every pixel color. A
// negative width or height puts the corner on the other side; a size whose pixel count passes
// the capture limit gives an empty image.
std::shared_ptr<Texture> NewTextureBlank(int64_t width, int64_t height, accelimage::Color color);

}  // namespace gq::fauxglrender
