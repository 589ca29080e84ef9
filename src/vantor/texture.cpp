/*
 * Turns pictures into OpenGL textures: encoded bytes are checked, decoded to RGBA and uploaded,
 * and the resulting object deletes its GL name when it goes, unless it is only a view. Glyphs are
 * first composed in memory from coverage masks and then sent as a part of a texture. A
 * process-wide cache shares textures by name. Uploads other than Draw leave texture 0 bound, so
 * callers that rely on a binding must bind again.
 */
#include "vantor/texture.h"

#include <stb_image.h>

#include <algorithm>
#include <istream>
#include <iterator>
#include <utility>

#include "vantor/gl_api.h"

namespace gq::vantor {
namespace {

// Larger pictures are refused before they are decoded.
constexpr int kMaxImageSide = 16384;

// Matches signatures at the very start of the data. Other formats are refused even if stb_image
// could decode them, and so is empty input.
bool KnownFormat(const std::string& b) {
  return b.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || b.rfind("\xFF\xD8\xFF", 0) == 0 ||
         b.rfind("GIF87a", 0) == 0 || b.rfind("GIF89a", 0) == 0;
}

// Works on whichever texture is bound, so callers bind first. It replaces the storage, so the size
// may change.
void Upload(const RGBAImage& img) {
  GL().TexImage2D(gl::TEXTURE_2D, 0, gl::RGBA, img.Width, img.Height, 0, gl::RGBA,
                  gl::UNSIGNED_BYTE, img.Pix.data());
}

// Go-style "over" of a uniform colour through a coverage mask, on 16-bit channels.
uint8_t Over(uint8_t dst, uint8_t src, uint8_t src_alpha, uint8_t mask) {
  // Multiplying by 0x101 widens 8 bits to 16 exactly: 0xff becomes 0xffff.
  const uint32_t ma = mask * 0x101u;
  const uint32_t sa = src_alpha * 0x101u;
  const uint32_t a = 0xffffu - (sa * ma / 0xffffu);
  // src must already be multiplied by its alpha, that is, not exceed src_alpha; the sum then fits
  // 32 bits. Opaque 255 over 0 at mask 128 gives 32896, and the shift returns 128.
  const uint32_t v = (dst * 0x101u * a + src * 0x101u * ma) / 0xffffu;
  return static_cast<uint8_t>(v >> 8);
}

void Through(RGBAImage& img, const AlphaImage& mask, RGBA8 c) {
  // Only the area common to both is touched, aligned at the top left.
  const int w = std::min(img.Width, mask.Width);
  const int h = std::min(img.Height, mask.Height);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t m = mask.Pix[static_cast<size_t>(y) * mask.Width + x];
      if (m == 0) continue;
      uint8_t* p = &img.Pix[(static_cast<size_t>(y) * img.Width + x) * 4];
      p[0] = Over(p[0], c.R, c.A, m);
      p[1] = Over(p[1], c.G, c.A, m);
      p[2] = Over(p[2], c.B, c.A, m);
      p[3] = Over(p[3], c.A, c.A, m);
    }
  }
}

}  // namespace

RGBAImage RGBAImage::Filled(int w, int h, const uint8_t rgba[4]) {
  // Negative sizes become 0 and give an empty picture.
  RGBAImage img{std::max(w, 0), std::max(h, 0), {}};
  img.Pix.resize(static_cast<size_t>(img.Width) * img.Height * 4);
  for (size_t i = 0; i < img.Pix.size(); i += 4) std::copy_n(rgba, 4, &img.Pix[i]);
  return img;
}

Texture::~Texture() { Free(); }

// The source keeps handle 0 and no ownership, so its destructor does not delete the name moved
// here.
Texture::Texture(Texture&& o) noexcept
    : source_(std::move(o.source_)),
      handle_(std::exchange(o.handle_, 0)),
      w_(o.w_),
      h_(o.h_),
      owns_(std::exchange(o.owns_, false)) {}

Texture& Texture::operator=(Texture&& o) noexcept {
  if (this == &o) return *this;
  // Has to come before handle_ is overwritten, or the old GL name would be lost. The self check
  // above keeps it from deleting the name being moved.
  Free();
  source_ = std::move(o.source_);
  handle_ = std::exchange(o.handle_, 0);
  w_ = o.w_;
  h_ = o.h_;
  owns_ = std::exchange(o.owns_, false);
  return *this;
}

Texture Texture::View(std::string source, uint32_t handle, int w, int h) {
  Texture t(std::move(source), handle, w, h);
  // The name belongs to someone else, so destroying the view must not delete it.
  t.owns_ = false;
  return t;
}

void Texture::Free() noexcept {
  if (owns_ && handle_) GL().DeleteTexture(handle_);
  // Makes a second call do nothing.
  owns_ = false;
}

void Texture::Bind() const { GL().BindTexture(gl::TEXTURE_2D, handle_); }

void Texture::Unbind() { GL().BindTexture(gl::TEXTURE_2D, 0); }

void Texture::SetSource(const RGBAImage& img) {
  GL().BindTexture(gl::TEXTURE_2D, handle_);
  Upload(img);
  // SetSourceSame compares against these, so they must follow each new upload.
  w_ = img.Width;
  h_ = img.Height;
  source_ = "image.RGBA";
  GL().BindTexture(gl::TEXTURE_2D, 0);
}

// Sizes are checked before any GL call, so a refusal leaves pixels and binding alone; the upload
// reads w_ x h_ pixels from img.
Status Texture::SetSourceSame(const RGBAImage& img) {
  if (img.Width != w_) {
    return Fail("not same width - expected " + std::to_string(w_) + ", got " +
                std::to_string(img.Width));
  }
  if (img.Height != h_) {
    return Fail("not same height - expected " + std::to_string(h_) + ", got " +
                std::to_string(img.Height));
  }
  GL().BindTexture(gl::TEXTURE_2D, handle_);
  GL().TexSubImage2D(gl::TEXTURE_2D, 0, 0, 0, w_, h_, gl::RGBA, gl::UNSIGNED_BYTE, img.Pix.data());
  GL().BindTexture(gl::TEXTURE_2D, 0);
  return {};
}

// The rectangle must lie inside the texture; GL rejects one that sticks out.
void Texture::SetSourcePartial(int32_t x, int32_t y, const RGBAImage& img) {
  GL().BindTexture(gl::TEXTURE_2D, handle_);
  GL().TexSubImage2D(gl::TEXTURE_2D, 0, x, y, img.Width, img.Height, gl::RGBA, gl::UNSIGNED_BYTE,
                     img.Pix.data());
  GL().BindTexture(gl::TEXTURE_2D, 0);
}

void Texture::Draw(bool bind, int x, int y, const RGBAImage& img) {
  // Pass false when the texture is already bound, to send many pieces under one binding. It stays
  // bound afterwards.
  if (bind) GL().BindTexture(gl::TEXTURE_2D, handle_);
  GL().TexSubImage2D(gl::TEXTURE_2D, 0, x, y, img.Width, img.Height, gl::RGBA, gl::UNSIGNED_BYTE,
                     img.Pix.data());
}

void Texture::DrawGlyph(bool bind, int x, int y, const AlphaImage& mask1, const AlphaImage* mask2,
                        RGBA8 bg, RGBA8 c1, RGBA8 c2) {
  const uint8_t b[4] = {bg.R, bg.G, bg.B, bg.A};
  // mask1 sets the size of the piece, and a larger mask2 is cropped to it. c2 is laid over c1.
  RGBAImage img = RGBAImage::Filled(mask1.Width, mask1.Height, b);
  Through(img, mask1, c1);
  if (mask2) Through(img, *mask2, c2);
  Draw(bind, x, y, img);
}

std::unique_ptr<Texture> NewTextureFromRGBA(const RGBAImage& img) {
  auto& g = GL();
  g.Enable(gl::TEXTURE_2D);
  const uint32_t name = g.GenTexture();
  g.BindTexture(gl::TEXTURE_2D, name);
  // GL's default minifying filter needs mipmaps; with only level 0 uploaded, the texture would be
  // incomplete.
  g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, gl::LINEAR);
  g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, gl::LINEAR);
  g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_WRAP_S, gl::CLAMP_TO_EDGE);
  g.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_WRAP_T, gl::CLAMP_TO_EDGE);
  Upload(img);
  g.BindTexture(gl::TEXTURE_2D, 0);
  // Texturing ends up off even if it was on before the call.
  g.Disable(gl::TEXTURE_2D);
  return std::make_unique<Texture>("", name, img.Width, img.Height);
}

Result<RGBAImage> DecodeImage(const std::string& bytes) {
  if (!KnownFormat(bytes)) return Fail("image: unknown format");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  // stb_image takes the length as an int, so it is capped.
  const int len = static_cast<int>(std::min<size_t>(bytes.size(), 0x7fffffff));
  int w = 0, h = 0, comp = 0;
  // Reads the size from the header alone, so an oversized picture is refused before memory is
  // spent on its pixels.
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
    return Fail(std::string("image: ") + stbi_failure_reason());
  }
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    return Fail("image: picture too large");
  }
  // The final 4 asks for RGBA whatever the file holds, hence w x h x 4 bytes below.
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
  if (!pixels) return Fail(std::string("image: ") + stbi_failure_reason());
  RGBAImage img{w, h, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  return img;
}

Result<TextureRef> NewTextureFromBytes(std::istream& in) {
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto img = DecodeImage(bytes);
  if (!img) return std::unexpected(img.error());
  return NewTextureFromRGBA(*img);
}

Result<TextureRef> NewTextureFromBytesCache(std::istream& in, const std::string& name) {
  // On a hit the stream is not read at all.
  if (auto [t, found] = TexCache().GetTexture(name); found) return t;
  auto t = NewTextureFromBytes(in);
  // Failures are not stored, so a later call tries again.
  if (!t) return t;
  TexCache().SetTexture(name, *t);
  return t;
}

std::unique_ptr<Texture> NewTextureBlank(int w, int h, const uint8_t rgba[4]) {
  return NewTextureFromRGBA(RGBAImage::Filled(w, h, rgba));
}

TextureRef TextureFromID(uint32_t handle, int w, int h) {
  return std::make_shared<Texture>(Texture::View("virtual", handle, w, h));
}

int32_t GetMaxTextureSize() { return GL().GetInteger(gl::MAX_TEXTURE_SIZE); }

std::pair<TextureRef, bool> TextureCache::GetTexture(const std::string& name) const {
  auto it = textures_.find(name);
  if (it == textures_.end()) return {nullptr, false};
  return {it->second, true};
}

void TextureCache::SetTexture(const std::string& name, TextureRef t) {
  // Storing the texture that is there already must not drop it.
  if (auto it = textures_.find(name); it != textures_.end() && it->second != t) Free(name);
  textures_[name] = std::move(t);
}

void TextureCache::Free(const std::string& name) {
  auto it = textures_.find(name);
  if (it == textures_.end()) return;
  // The erase may drop the last reference and delete the texture, so it is unbound first. Holders
  // of another reference keep it alive.
  GL().BindTexture(gl::TEXTURE_2D, 0);
  textures_.erase(it);
}

std::shared_ptr<TextureCache> NewTextureCache() { return std::make_shared<TextureCache>(); }

TextureCache& TexCache() {
  // Never deleted, so no cached texture calls GL while the process exits.
  static auto* cache = new TextureCache;
  return *cache;
}

}  // namespace gq::vantor
