#pragma once
// The software rasteriser's records: triangle meshes holding a triangle list and a line list,
// whose vertices carry double-precision positions, normals and texture coordinates and a colour,
// and image textures over a shared RGBA image.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gq::accelimage {
class RGBAImage;
}

namespace gq::vantor {

struct RasterVertex {
  std::array<double, 3> Position{};
  std::array<double, 3> Normal{};
  std::array<double, 3> Texture{};
  std::array<double, 4> Color{};
};

struct RasterTriangle {
  RasterVertex V1, V2, V3;
};

struct RasterLine {
  RasterVertex V1, V2;
};

struct RasterMesh {
  std::vector<RasterTriangle> Triangles;
  std::vector<RasterLine> Lines;
};

// An image texture: its size and the image whose pixels it reads (shared with the caller, not
// copied). Serial numbers every texture made in the process, so that a texture has a code that
// names it without naming a memory address.
struct RasterImageTexture {
  int64_t Width = 0;
  int64_t Height = 0;
  std::shared_ptr<accelimage::RGBAImage> Image;
  uint64_t Serial = 0;

  // "tex" and the serial number.
  std::string Code() const { return "tex" + std::to_string(Serial); }
};

inline std::shared_ptr<RasterImageTexture> NewRasterImageTexture(
    int64_t width, int64_t height, std::shared_ptr<accelimage::RGBAImage> image) {
  static std::atomic<uint64_t> next{1};
  auto t = std::make_shared<RasterImageTexture>();
  t->Width = width;
  t->Height = height;
  t->Image = std::move(image);
  t->Serial = next.fetch_add(1, std::memory_order_relaxed);
  return t;
}

}  // namespace gq::vantor
