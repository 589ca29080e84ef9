#pragma once
// CubeMap: voxels kept in a table and published as cube vectors into a vector buffer, as one
// track named "cube" that replaces every other track of the buffer.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>

namespace gq::types {

class VectorBuffer;

struct CubePos {
  int64_t x = 0, y = 0, z = 0;
  auto operator<=>(const CubePos&) const = default;
};

class CubeMap {
 public:
  bool Within(int64_t x, int64_t y, int64_t z) const;
  // nullcolor when outside or not stored.
  int64_t ColorAt(int64_t x, int64_t y, int64_t z) const;
  // Ignored outside; nullcolor erases. Renders.
  void Plot(int64_t x, int64_t y, int64_t z, int64_t colour);
  void Clear();
  void Render();
  // Nothing is drawn when an end lies outside -65,536 to 65,791.
  void Line(int64_t x0, int64_t y0, int64_t z0, int64_t x1, int64_t y1, int64_t z1, int64_t colour);

  std::map<CubePos, int64_t> cubes;
  int64_t maxwidth = 0, maxheight = 0, maxdepth = 0;
  int64_t nullcolor = 0;
  std::shared_ptr<VectorBuffer> vb;
};

std::shared_ptr<CubeMap> NewCubeMap(int64_t width, int64_t height, int64_t depth,
                                    std::shared_ptr<VectorBuffer> vb);

}  // namespace gq::types
