/*
 * Keeps coloured voxels in an ordered table and turns them into cube vectors for a vector buffer.
 * Line feeds its points to Plot, and each accepted Plot changes the table and calls Render, which
 * rebuilds the complete track and swaps it in. Without a vector buffer the table still works and
 * nothing is published.
 */
#include "core/types/retro/cube_map.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/types/world/vector.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {

// Swaps the whole table of vector tracks, under the buffer's track lock.
class VectorBufferAccess {
 public:
  static void ReplaceTracks(VectorBuffer& vb,
                            std::unordered_map<std::string, std::shared_ptr<VectorTrack>> tracks) {
    // The finished table is moved in under the lock, so other holders of it see either the old
    // tracks or the new ones.
    std::lock_guard lock(vb.vtm);
    vb.Vectors = std::move(tracks);
  }
};

namespace {

// Bounds a line to 65791 + 65536 + 1 = 131328 steps and keeps the coordinate differences far from
// overflow.
constexpr bool InCubeLineRange(int64_t v) { return v >= -65536 && v <= 65791; }

}  // namespace

bool CubeMap::Within(int64_t x, int64_t y, int64_t z) const {
  return x >= 0 && x < maxwidth && y >= 0 && y < maxheight && z >= 0 && z < maxdepth;
}

int64_t CubeMap::ColorAt(int64_t x, int64_t y, int64_t z) const {
  if (!Within(x, y, z)) return nullcolor;
  auto it = cubes.find({x, y, z});
  return it == cubes.end() ? nullcolor : it->second;
}

void CubeMap::Plot(int64_t x, int64_t y, int64_t z, int64_t colour) {
  if (!Within(x, y, z)) return;
  // Erasing instead of storing nullcolor keeps empty voxels out of the table, so Render needs no
  // colour test.
  if (colour == nullcolor)
    cubes.erase({x, y, z});
  else
    cubes[{x, y, z}] = colour;
  Render();
}

void CubeMap::Clear() {
  cubes.clear();
  Render();
}

void CubeMap::Render() {
  if (!vb) return;
  auto track = std::make_shared<VectorTrack>();
  for (const auto& [p, colour] : cubes) {
    (void)colour;  // the published vectors are white
    // Centres x and y on the origin and flips y, so row 0 is at the top; z is kept. In a 10 by 8
    // map, voxel (2, 1, 3) lands at (2 - 5, 8 - 1 - 1 - 4, 3) = (-3, 2, 3).
    track->List.push_back(NewVector({"", ""}, VT_CUBE, false, {1, 1, 1, 1},
                                    {static_cast<float>(p.x - maxwidth / 2),
                                     static_cast<float>(maxheight - p.y - 1 - maxheight / 2),
                                     static_cast<float>(p.z), 1, 1, 1}));
  }
  std::unordered_map<std::string, std::shared_ptr<VectorTrack>> tracks;
  tracks.emplace("cube", std::move(track));
  VectorBufferAccess::ReplaceTracks(*vb, std::move(tracks));
}

void CubeMap::Line(int64_t x0, int64_t y0, int64_t z0, int64_t x1, int64_t y1, int64_t z1,
                   int64_t colour) {
  for (int64_t v : {x0, y0, z0, x1, y1, z1})
    if (!InCubeLineRange(v)) return;
  // The two swaps make x the longest axis, so one loop serves every direction. The second test
  // uses the x already swapped, so the order matters.
  const bool swapXY = std::llabs(y1 - y0) > std::llabs(x1 - x0);
  if (swapXY) std::swap(x0, y0), std::swap(x1, y1);
  const bool swapXZ = std::llabs(z1 - z0) > std::llabs(x1 - x0);
  if (swapXZ) std::swap(x0, z0), std::swap(x1, z1);
  const int64_t ddx = std::llabs(x1 - x0), ddy = std::llabs(y1 - y0), ddz = std::llabs(z1 - z0);
  // Each drift starts at half the long axis and loses the short axis length per step; below zero,
  // that axis moves by one. From (0, 0, 0) to (1, 3, 2) the points are (0, 0, 0), (0, 1, 1), (1,
  // 2, 1) and (1, 3, 2).
  int64_t driftXY = ddx / 2, driftXZ = ddx / 2;
  const int64_t sx = x0 > x1 ? -1 : 1, sy = y0 > y1 ? -1 : 1, sz = z0 > z1 ? -1 : 1;
  int64_t y = y0, z = z0;
  for (int64_t x = x0;; x += sx) {
    int64_t cx = x, cy = y, cz = z;
    // The swaps are undone on copies in reverse order, XZ and then XY, or the points would land on
    // the wrong axes.
    if (swapXZ) std::swap(cx, cz);
    if (swapXY) std::swap(cx, cy);
    Plot(cx, cy, cz, colour);
    driftXY -= ddy;
    driftXZ -= ddz;
    if (driftXY < 0) y += sy, driftXY += ddx;
    if (driftXZ < 0) z += sz, driftXZ += ddx;
    // Tested after plotting, so the end point is drawn and a line of zero length gives one voxel.
    if (x == x1) break;
  }
}

std::shared_ptr<CubeMap> NewCubeMap(int64_t width, int64_t height, int64_t depth,
                                    std::shared_ptr<VectorBuffer> vb) {
  auto m = std::make_shared<CubeMap>();
  m->maxwidth = width;
  m->maxheight = height;
  m->maxdepth = depth;
  m->vb = std::move(vb);
  return m;
}

}  // namespace gq::types
