#include "kelbrin/video/fauxglrender/texture.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/errors/error.h"
#include "core/settings/exports.h"

namespace gq::fauxglrender {

std::shared_ptr<Texture> NewTextureFromRGBA(std::shared_ptr<accelimage::RGBAImage> rgba) {
  const accelimage::Rect r = rgba ? rgba->Bounds() : accelimage::Rect{};
  const int64_t w = r.Dx(), h = r.Dy();
  return std::make_shared<Texture>("", vantor::NewRasterImageTexture(w, h, std::move(rgba)), w, h);
}

std::shared_ptr<Texture> NewTextureBlank(int64_t width, int64_t height, accelimage::Color color) {
  // Corners may lie either side of the origin; a size past the pixel limit (or the int range
  // of image coordinates) gives an empty image rather than an allocation the caller did not
  // mean.
  const int64_t limit = settings::MaxCapturePixels.load();
  const int64_t aw = width < 0 ? -width : width, ah = height < 0 ? -height : height;
  const bool fits = aw <= INT32_MAX && ah <= INT32_MAX && (ah == 0 || aw <= limit / ah);
  const int x = fits ? static_cast<int>(width) : 0, y = fits ? static_cast<int>(height) : 0;
  auto img = accelimage::NewRGBA(
      accelimage::MakeRect(std::min(0, x), std::min(0, y), std::max(0, x), std::max(0, y)));
  accelimage::FillRGBA(*img, img->Bounds(), color);
  return NewTextureFromRGBA(std::move(img));
}

void Texture::SetSource(const accelimage::RGBAImage& rgba) {
  w = rgba.Bounds().Dx();
  h = rgba.Bounds().Dy();
  source = "image.RGBA";
}

void Texture::SetSourceSame(const accelimage::RGBAImage& rgba) const {
  const int64_t iw = rgba.Bounds().Dx(), ih = rgba.Bounds().Dy();
  if (iw != w) throw Abort(fmt::format("not same width - expected {}, got {}", w, iw));
  if (ih != h) throw Abort(fmt::format("not same height - expected {}, got {}", h, ih));
}

}  // namespace gq::fauxglrender
