#pragma once
// The software rasteriser's triangle mesh as mesh conversion fills it: a growable list of
// triangles whose vertices carry double-precision positions and normals.

#include <array>
#include <vector>

namespace gq::vantor {

struct RasterVertex {
  std::array<double, 3> Position{};
  std::array<double, 3> Normal{};
  std::array<double, 3> Texture{};
  std::array<double, 4> Color{};
  std::array<double, 4> Output{};
};

struct RasterTriangle {
  RasterVertex V1, V2, V3;
};

struct RasterMesh {
  std::vector<RasterTriangle> Triangles;
};

}  // namespace gq::vantor
