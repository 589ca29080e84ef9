/*
 * Keeps a voxel display in a block of memory words, with bookkeeping beside it that maps each
 * point to its slot. Plot finds or assigns a slot, writes it, and calls Render to publish the
 * highest slot and raise the changed flag. Lines are cut into Plot calls. GetMap goes the other
 * way: it relies on the words alone, so it also serves an instance that never plotted.
 */
#include "core/types/retro/cube_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gq::types {
namespace {

constexpr uint32_t PointKey(uint8_t x, uint8_t y, uint8_t z) {
  return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | z;
}

constexpr uint32_t SlotBits(CubePoint p, uint8_t c) {
  return static_cast<uint32_t>(p.X) << 24 | static_cast<uint32_t>(p.Y) << 16 |
         static_cast<uint32_t>(p.Z) << 8 | c;
}

constexpr CubePointColor FromBits(uint32_t v) {
  return {
      {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8)},
      static_cast<uint8_t>(v)};
}

// Lines beyond this reach of the 0-255 cube are refused before they drive a walk.
constexpr int64_t kLineLow = -65536;
constexpr int64_t kLineHigh = 65791;

constexpr bool InLineRange(int64_t v) { return v >= kLineLow && v <= kLineHigh; }

}  // namespace

int64_t CubeScreen::SlotsHeld() const {
  const int64_t words = buffer ? buffer->Size : 0;
  // Two header words are taken off and each remaining word holds two slots, so 10 words give (10 -
  // 2) * 2 = 16.
  return words <= 2 ? 0 : std::min<int64_t>((words - 2) * 2, CubeMaxPoints);
}

std::pair<CubePoint, uint8_t> CubeScreen::ColorAtIndex(int64_t k) const {
  if (k < 0 || k >= CubeMaxPoints || !buffer) return {{}, 0};
  const uint64_t word = buffer->Read(2 + k / 2);
  // The narrowing cast keeps the low 32 bits, which is the odd slot; the shift brings the even one
  // down first.
  const auto v = static_cast<uint32_t>(k % 2 == 0 ? word >> 32 : word);
  const CubePointColor pc = FromBits(v);
  return {pc.P, pc.C};
}

void CubeScreen::SetColorAtIndex(int64_t k, CubePoint p, uint8_t colour) {
  if (k < 0 || k >= CubeMaxPoints || !buffer) return;
  const int64_t at = 2 + k / 2;
  const uint64_t word = buffer->Read(at);
  // Held in 64 bits so that the shift by 32 below is valid. The mask keeps the other slot of the
  // same word.
  const uint64_t bits = SlotBits(p, colour);
  buffer->Write(
      at, k % 2 == 0 ? (word & 0xFFFFFFFFull) | bits << 32 : (word & 0xFFFFFFFF00000000ull) | bits);
}

// The slot comes from this instance's bookkeeping but the colour from memory, so an instance that
// has not plotted the point gets 0.
uint8_t CubeScreen::ColorAt(uint8_t x, uint8_t y, uint8_t z) const {
  auto it = cubeAddress.find(PointKey(x, y, z));
  return it == cubeAddress.end() ? 0 : ColorAtIndex(it->second).second;
}

// Returns the lowest free slot, or -1 when all are taken. It does not mark the slot: Plot does,
// and the next call then steps past it. Slots below earliestFree are in use, so the search need
// not start at 0.
int64_t CubeScreen::NextFree() {
  while (earliestFree < CubeMaxPoints) {
    if (!usedAddress[static_cast<size_t>(earliestFree)]) {
      if (earliestFree >= maxUsed) maxUsed = earliestFree;
      return earliestFree;
    }
    earliestFree++;
  }
  return -1;
}

void CubeScreen::Plot(uint8_t x, uint8_t y, uint8_t z, uint8_t colour) {
  const uint32_t key = PointKey(x, y, z);
  const CubePoint p{x, y, z};
  auto it = cubeAddress.find(key);
  if (it != cubeAddress.end()) {
    // Copied out before the erase below invalidates the iterator.
    const int64_t k = it->second;
    if (colour == 0) {
      cubeAddress.erase(it);
      SetColorAtIndex(k, p, 0);
      usedAddress[static_cast<size_t>(k)] = false;
      // Lowering earliestFree lets the freed slot be reused first. maxUsed is an upper bound: it
      // drops by at most one here, even if the slot below is empty too, and GetMap skips such
      // gaps.
      if (k < earliestFree)
        earliestFree = k;
      else if (k == maxUsed && maxUsed > 0)
        maxUsed--;
    } else {
      usedAddress[static_cast<size_t>(k)] = true;
      SetColorAtIndex(k, p, colour);
    }
  } else if (colour != 0) {
    const int64_t k = NextFree();
    // With no slot left the voxel is dropped and no address is recorded.
    if (k >= 0) {
      usedAddress[static_cast<size_t>(k)] = true;
      SetColorAtIndex(k, p, colour);
      cubeAddress[key] = k;
    }
  }
  Render();
}

void CubeScreen::Line3d(double x0, double y0, double z0, double x1, double y1, double z1,
                        uint8_t colour) {
  for (double v : {x0, y0, z0, x1, y1, z1}) {
    // Tested before the casts, since converting a double outside the integer's range is undefined.
    // The limits are one further out because truncation pulls values in: 65791.9 passes and
    // becomes 65791.
    if (!std::isfinite(v) || v <= static_cast<double>(kLineLow - 1) ||
        v >= static_cast<double>(kLineHigh + 1))
      return;
  }
  Bresenham3D(static_cast<int64_t>(std::trunc(x0)), static_cast<int64_t>(std::trunc(y0)),
              static_cast<int64_t>(std::trunc(z0)), static_cast<int64_t>(std::trunc(x1)),
              static_cast<int64_t>(std::trunc(y1)), static_cast<int64_t>(std::trunc(z1)), colour);
}

// Steps along the longest axis, x before y before z on ties, with one error term for each other
// axis. From (0, 0, 0) to (3, 1, 0), e1 runs -1, 1, -3, so y moves after the second point: (0, 0),
// (1, 0), (2, 1), (3, 1).
void CubeScreen::Bresenham3D(int64_t x1, int64_t y1, int64_t z1, int64_t x2, int64_t y2, int64_t z2,
                             uint8_t colour) {
  for (int64_t v : {x1, y1, z1, x2, y2, z2})
    if (!InLineRange(v)) return;
  auto plot = [&](int64_t x, int64_t y, int64_t z) {
    // Skipped before the casts, which would wrap 256 to 0 and draw on the opposite side.
    if (x < 0 || x > 255 || y < 0 || y > 255 || z < 0 || z > 255) return;
    Plot(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z), colour);
  };
  const int64_t dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  const int64_t xs = dx < 0 ? -1 : 1, ys = dy < 0 ? -1 : 1, zs = dz < 0 ? -1 : 1;
  const int64_t l = std::llabs(dx), m = std::llabs(dy), n = std::llabs(dz);
  const int64_t dx2 = 2 * l, dy2 = 2 * m, dz2 = 2 * n;
  int64_t x = x1, y = y1, z = z1;
  if (l >= m && l >= n) {
    int64_t e1 = dy2 - l, e2 = dz2 - l;
    for (int64_t i = 0; i < l; i++) {
      plot(x, y, z);
      if (e1 > 0) y += ys, e1 -= dx2;
      if (e2 > 0) z += zs, e2 -= dx2;
      e1 += dy2, e2 += dz2, x += xs;
    }
  } else if (m >= l && m >= n) {
    int64_t e1 = dx2 - m, e2 = dz2 - m;
    for (int64_t i = 0; i < m; i++) {
      plot(x, y, z);
      if (e1 > 0) x += xs, e1 -= dy2;
      if (e2 > 0) z += zs, e2 -= dy2;
      e1 += dx2, e2 += dz2, y += ys;
    }
  } else {
    int64_t e1 = dy2 - n, e2 = dx2 - n;
    for (int64_t i = 0; i < n; i++) {
      plot(x, y, z);
      if (e1 > 0) y += ys, e1 -= dz2;
      if (e2 > 0) x += xs, e2 -= dz2;
      e1 += dy2, e2 += dx2, z += zs;
    }
  }
  // The loops stop one short of the end, so the last point is plotted here; it is also the only
  // one when both ends are equal.
  plot(x, y, z);
  Render();
}

void CubeScreen::Clear() {
  cubeAddress.clear();
  usedAddress.assign(CubeMaxPoints, false);
  earliestFree = 0;
  maxUsed = 0;
  // Only slot 0 is blanked. Older voxels above it stay in memory but out of reach, as word 0 is
  // now 0 and rises again only as slots are rewritten in order.
  SetColorAtIndex(0, {}, 0);
  Render();
}

void CubeScreen::Render() {
  if (!buffer) return;
  buffer->Write(0, static_cast<uint64_t>(maxUsed));
  buffer->Write(1, 1);
}

// The highest slot, not a count: 0 means either no voxel or one in slot 0.
uint64_t CubeScreen::Size() const { return buffer ? buffer->Read(0) : 0; }

bool CubeScreen::Changed() const { return buffer && buffer->Read(1) != 0; }

std::vector<CubePointColor> CubeScreen::GetMap() {
  std::vector<CubePointColor> out;
  const int64_t held = SlotsHeld();
  if (held == 0) return out;
  const uint64_t top = buffer->Read(0);
  // Compared as unsigned, so a huge word 0 is cut to the last held slot instead of turning
  // negative.
  maxUsed = static_cast<int64_t>(std::min<uint64_t>(top, static_cast<uint64_t>(held - 1)));
  const int64_t slots = maxUsed + 1;
  // Rounded up to whole words: 5 slots need (5 + 1) / 2 = 3.
  const std::vector<uint64_t> words = buffer->ReadSlice(2, 2 + (slots + 1) / 2);
  out.reserve(static_cast<size_t>(slots));
  for (int64_t k = 0; k < slots; k++) {
    const uint64_t word = words[static_cast<size_t>(k / 2)];
    const auto v = static_cast<uint32_t>(k % 2 == 0 ? word >> 32 : word);
    if ((v & 0xFF) != 0) out.push_back(FromBits(v));
  }
  // The flag lies in the shared words, so this clears it for every screen over the same block.
  buffer->Write(1, 0);
  return out;
}

std::shared_ptr<CubeScreen> NewCubeScreen(int64_t base, int64_t bufferSize,
                                          memory::MemoryControlBlockRef block) {
  auto s = std::make_shared<CubeScreen>();
  s->baseAddr = base;
  s->bufferSize = bufferSize;
  s->buffer = block ? std::move(block) : memory::NewMemoryControlBlock(nullptr, false);
  // Clear writes to the given block, so a second screen must be made before the first one plots,
  // or word 0 and slot 0 are reset under it.
  s->Clear();
  return s;
}

}  // namespace gq::types
