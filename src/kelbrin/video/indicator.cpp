/*
 * Makes and draws a light from up to two pictures. NewLED fills the fields and runs Init, which
 * takes each path through assetBytes, the decoder and the installed LayerGraphics to get a
 * texture. Draw then refreshes StateBool, picks the matching texture and passes it to DrawLight
 * with the square both states share.
 */
#include "kelbrin/video/indicator.h"

#include "kelbrin/assets/assets.h"
#include "kelbrin/video/base_layer.h"
#include "kelbrin/video/layer_graphics.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

Result<std::shared_ptr<vantor::Texture>> LedPicture(LayerGraphics& graphics,
                                                    const std::string& path) {
  auto bytes = assetBytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto picture = vantor::DecodeImage(*bytes);
  // The path goes in front because the decoder sees bytes alone; the asset error above is passed
  // on as it is.
  if (!picture) return Fail(path + ": " + picture.error().Message);
  return graphics.NewTexture(*picture);
}

}  // namespace

Result<std::string> assetBytes(const std::string& path) { return assets::Asset(path); }

Status LED::Init() {
  auto graphics = GetLayerGraphics();
  std::shared_ptr<vantor::Texture> on, off;
  if (!OnImage.empty()) {
    auto t = LedPicture(*graphics, OnImage);
    if (!t) return std::unexpected(t.error());
    on = *t;
  }
  if (!OffImage.empty()) {
    auto t = LedPicture(*graphics, OffImage);
    if (!t) return std::unexpected(t.error());
    off = *t;
  }
  // Stored only after both pictures succeeded, so a failing off picture leaves the earlier
  // textures in place.
  OnTex = std::move(on);
  OffTex = std::move(off);
  m = DecalPlane(W, H, false);
  return {};
}

void LED::Draw(float x, float y) {
  if (State) StateBool = State();
  const auto& texture = StateBool ? OnTex : OffTex;
  // The default LayerGraphics yields null textures without an error, so a light made under it
  // stays dark until Init runs again.
  if (!texture || !m) return;
  Decal d;
  d.Texture = texture;
  d.Mesh = m;
  GetLayerGraphics()->DrawLight(d, X + x, Y + y, Z);
}

Result<std::shared_ptr<LED>> NewLED(const std::string& onimage, const std::string& offimage,
                                    float x, float y, float z, float w, float h, bool statebool,
                                    std::function<bool()> statefunc) {
  auto led = std::make_shared<LED>();
  led->State = std::move(statefunc);
  led->StateBool = statebool;
  led->OnImage = onimage;
  led->OffImage = offimage;
  led->X = x;
  led->Y = y;
  led->Z = z;
  led->W = w;
  led->H = h;
  if (auto s = led->Init(); !s) return std::unexpected(s.error());
  return led;
}

}  // namespace gq::video
