#pragma once
// CubeScreen: a voxel display kept in memory words. Word 0 holds the highest slot that may be in
// use, word 1 a changed flag; voxel slot k lives in word 2 + k / 2 (even k in bits 32-63, odd k
// in bits 0-31) as X << 24 | Y << 16 | Z << 8 | colour, colour 0 marking an empty slot.
//
// One instance writes (it alone keeps the slot bookkeeping); others over the same words read,
// following the writer's word 0 through GetMap. Words are outside input: word 0 is bounded by the
// slots the block holds before it drives a read.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/memory/mcb.h"

namespace gq::types {

struct CubePoint {
  uint8_t X = 0, Y = 0, Z = 0;
  bool operator==(const CubePoint&) const = default;
};

struct CubePointColor {
  CubePoint P;
  uint8_t C = 0;
  bool operator==(const CubePointColor&) const = default;
};

// Slots of a 65,536-word screen, after its two header words.
inline constexpr int64_t CubeMaxPoints = 131068;

class CubeScreen {
 public:
  // Plots one voxel; colour 0 erases it.
  void Plot(uint8_t x, uint8_t y, uint8_t z, uint8_t colour);
  // Coordinates truncated toward zero; nothing is drawn when one is not finite or lies outside
  // -65,536 to 65,791.
  void Line3d(double x0, double y0, double z0, double x1, double y1, double z1, uint8_t colour);
  // Points outside 0 to 255 are skipped; nothing is drawn when an end lies outside -65,536 to
  // 65,791.
  void Bresenham3D(int64_t x1, int64_t y1, int64_t z1, int64_t x2, int64_t y2, int64_t z2,
                   uint8_t colour);
  uint8_t ColorAt(uint8_t x, uint8_t y, uint8_t z) const;
  // ((0, 0, 0), 0) for -1 and for a slot outside the screen.
  std::pair<CubePoint, uint8_t> ColorAtIndex(int64_t k) const;
  void SetColorAtIndex(int64_t k, CubePoint p, uint8_t colour);

  void Clear();
  // Publishes maxUsed in word 0 and sets the changed flag.
  void Render();
  uint64_t Size() const;
  bool Changed() const;
  // The voxels of slots 0 to word 0 (bounded by the block), in slot order; clears the flag.
  std::vector<CubePointColor> GetMap();

  int64_t baseAddr = 0;
  int64_t bufferSize = 0;
  uint8_t nullcolor = 0;
  memory::MemoryControlBlockRef buffer;
  bool DelayedRender = false;
  std::unordered_map<uint32_t, int64_t> cubeAddress;  // packed point → slot
  std::vector<bool> usedAddress = std::vector<bool>(CubeMaxPoints, false);
  int64_t earliestFree = 0;
  int64_t maxUsed = 0;

 private:
  // The slots the block has words for.
  int64_t SlotsHeld() const;
  int64_t NextFree();
};

// A screen over the block (an empty one when none is given), already cleared.
std::shared_ptr<CubeScreen> NewCubeScreen(int64_t base, int64_t bufferSize,
                                          memory::MemoryControlBlockRef block);

}  // namespace gq::types
