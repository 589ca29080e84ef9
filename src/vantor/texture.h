#pragma once
// Textures made from RGBA pictures, from encoded image bytes (PNG, JPEG, GIF) or as a plain
// colour, and the process's texture cache by source name. Main thread only, context current.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::vantor {

// A picture of 4 bytes per pixel, rows top first, its top-left corner at (0, 0).
struct RGBAImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pix;

  static RGBAImage Filled(int w, int h, const uint8_t rgba[4]);
};

// A mask of one coverage byte per pixel.
struct AlphaImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pix;
};

struct RGBA8 {
  uint8_t R = 0, G = 0, B = 0, A = 0;
};

// A texture name and what it holds. A texture made by the toolkit owns its name and frees it
// when destroyed, as the other GL owners do: it moves, never copies. A view (TextureFromID, a
// framebuffer's Texture) names a texture another owner frees. Destroy on the main thread, or
// where no context is current, where the free does nothing.
class Texture {
 public:
  // Takes the name over.
  Texture(std::string source, uint32_t handle, int w, int h)
      : source_(std::move(source)), handle_(handle), w_(w), h_(h), owns_(true) {}
  ~Texture();
  Texture(Texture&& o) noexcept;
  Texture& operator=(Texture&& o) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // A view of a name that another owner frees.
  static Texture View(std::string source, uint32_t handle, int w, int h);

  uint32_t Handle() const { return handle_; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  const std::string& Source() const { return source_; }
  bool Owns() const { return owns_; }
  // Gives the name up without freeing it, for a holder that keeps only the number; the
  // texture becomes a view.
  uint32_t HandOver() {
    owns_ = false;
    return handle_;
  }

  void Bind() const;
  static void Unbind();

  // Replaces the whole image; its size may change.
  void SetSource(const RGBAImage& img);
  // Replaces the pixels of an image of exactly the texture's size; another size is refused
  // with an error and nothing is uploaded.
  Status SetSourceSame(const RGBAImage& img);
  void SetSourcePartial(int32_t x, int32_t y, const RGBAImage& img);
  void Draw(bool bind, int x, int y, const RGBAImage& img);
  // Composes background, first colour through mask1 and second through mask2 (when given),
  // and writes the glyph at (x, y) as Draw does.
  void DrawGlyph(bool bind, int x, int y, const AlphaImage& mask1, const AlphaImage* mask2,
                 RGBA8 bg, RGBA8 c1, RGBA8 c2);

 private:
  void Free() noexcept;

  std::string source_;
  uint32_t handle_;
  int w_;
  int h_;
  bool owns_;
};

using TextureRef = std::shared_ptr<Texture>;

// A new texture of the picture, owned by the caller.
std::unique_ptr<Texture> NewTextureFromRGBA(const RGBAImage& img);
// Decodes PNG, JPEG or GIF bytes read from `in` and uploads them.
Result<TextureRef> NewTextureFromBytes(std::istream& in);
// The cached texture of `name`, without reading `in`; else decodes, uploads and caches.
Result<TextureRef> NewTextureFromBytesCache(std::istream& in, const std::string& name);
std::unique_ptr<Texture> NewTextureBlank(int w, int h, const uint8_t rgba[4]);
// A view of the name (see Texture::View), of the given size.
TextureRef TextureFromID(uint32_t handle, int w = 0, int h = 0);
int32_t GetMaxTextureSize();

// Decodes PNG, JPEG or GIF bytes into an RGBA picture.
Result<RGBAImage> DecodeImage(const std::string& bytes);

class TextureCache {
 public:
  bool Exists(const std::string& name) const { return textures_.contains(name); }
  std::pair<TextureRef, bool> GetTexture(const std::string& name) const;
  // Drops the texture already under the name first; a texture is freed when its last holder
  // lets it go.
  void SetTexture(const std::string& name, TextureRef t);
  void Free(const std::string& name);
  size_t Size() const { return textures_.size(); }

 private:
  std::map<std::string, TextureRef> textures_;
};

std::shared_ptr<TextureCache> NewTextureCache();
// The process's cache. It lives to the end of the process and frees nothing then: the
// context goes with it.
TextureCache& TexCache();

}  // namespace gq::vantor
