#pragma once
// DHGRScreen: a double hi-res picture in a memory block, one byte per word: 560 × 192 dots or
// 140 × 192 colour pixels in two banks of 8,192 words (auxiliary bank at +8192), 40 bytes per
// scan line and bank, bit 7 of a byte its colour/monochrome flag. The 8 words at offsets 120 to
// 127 of every 128-word group belong to no scan line. Reads beyond the block give 0 and writes
// beyond it are dropped.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/hires/hgr_controllable.h"
#include "core/hires/shape.h"
#include "core/memory/mcb.h"

namespace gq::hires {

inline constexpr int64_t kDHGRBank = 8192;
inline constexpr int64_t kDHGRLines = 192;
inline constexpr int64_t kDHGRDots = 560;
inline constexpr int64_t kDHGRPixels = 140;

class DHGRScreen final : public HGRControllable {
 public:
  explicit DHGRScreen(memory::MemoryControlBlockRef data);

  // Writes fv into every word of the block.
  void Clear(uint64_t fv) override;
  // The colour of colour pixel x on scan line y; 0 outside the screen.
  int64_t ColorAt(int64_t x, int64_t y) override;
  // 560 colour values of 80 bytes in screen order, neighbours smoothing each pixel.
  std::vector<int64_t> ColorsForScanLine(std::span<const uint64_t> b, bool mono) override;
  // 560 colour values, each pixel from its own four dots.
  std::vector<int64_t> ColorsForScanLineOld(std::span<const uint64_t> b, bool mono);
  void Fill(int64_t c) override;
  uint64_t GetCollisionCount() const override { return shape_.CollisionCount; }
  std::pair<int64_t, int64_t> GetLastXY() const override { return {shape_.LASTX, shape_.LASTY}; }
  void HgrSpritePlot(int64_t x, int64_t y, int64_t col) override { shape_.Record(x, y, col); }
  // Whether any byte of the screen has bit 7 set; kept in `mixed`.
  bool MixedMono() override;
  int64_t OffsetToScanline(int64_t offset) override;
  // Plot140 on the 140 × 192 screen; nothing outside it.
  void Plot(int64_t x, int64_t y, int64_t c) override;
  void SetCollisionCount(uint64_t v) override { shape_.CollisionCount = v; }
  void Shape(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg, int64_t c,
             bool usecol) override;
  // The start of scan line y in the bank of dot x.
  int64_t XYToOffset(int64_t x, int64_t y) override;

  bool PixelAt(int64_t x, int64_t y) const;
  void SetPixelAt(int64_t x, int64_t y);
  void ClearPixelAt(int64_t x, int64_t y);
  // Colour pixel px of scan line py gets colour c mod 16.
  void Plot140(int64_t px, int64_t py, int64_t c);
  // Dot (x, y) set for an odd c, cleared for an even one.
  void Plot560(int64_t x, int64_t y, int64_t c);
  // The 80 bytes of scan line y in screen order.
  std::vector<uint64_t> GetScanData(int64_t y) const;

  const std::map<int64_t, int64_t>& Spritedata() const { return shape_.Spritedata; }

  memory::MemoryControlBlockRef Data;
  std::array<int64_t, kDHGRLines> SLUpdated{};
  bool mixed = false;

 private:
  // The word and bit of dot (x, y), or a word of -1 off the screen.
  std::pair<int64_t, int> DotAddress(int64_t x, int64_t y) const;
  // Whether bytes without bit 7 show monochrome, from the slot's settings.
  bool MixedSetting() const;

  ShapeState shape_;
};

// The main-bank start of scan line y (0 to 191).
constexpr int64_t DHGRRowStart(int64_t y) {
  return 1024 * (y % 8) + 128 * ((y / 8) % 8) + 40 * (y / 64);
}

// The slot of a memory block: its first chunk's global start over 1,048,576; 0 without chunks.
int64_t SlotOfBlock(const memory::MemoryControlBlockRef& b);

}  // namespace gq::hires
