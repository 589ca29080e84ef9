#pragma once
// SuperHiResBuffer: a super hi-res picture in a memory block, one byte per word. Words 0 to
// 31,999 are 200 scan lines of 160 pixel bytes; 32,000 to 32,199 the scan-line control bytes
// (bit 7 640 mode, bit 5 fill mode, bits 0-3 the palette); 32,256 to 32,767 16 palettes of 16
// 12-bit colours, two words each (green × 16 + blue, then red).
//
// Decoded palettes are cached. The cache is refreshed only by LoadPaletteCache, GetScanData of
// scan line 0, SetTint, and entry by entry by setVideoPalette; palette words written by others
// are seen after such a refresh.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hires/hgr_controllable.h"
#include "core/hires/shape.h"
#include "core/memory/mcb.h"

namespace gq::hires {

inline constexpr int64_t kSHRControl = 32000;
inline constexpr int64_t kSHRPalettes = 32256;
inline constexpr int64_t kSHRLineBytes = 160;
inline constexpr int64_t kSHRWords = 32768;

using SHRPalette = std::array<uint16_t, 16>;

class SuperHiResBuffer final : public HGRControllable {
 public:
  SuperHiResBuffer(memory::MemoryControlBlockRef data, int64_t width, int64_t height);

  void Init320();
  void Init640();
  // Init320 or Init640 by the first control byte's mode.
  void Clear(uint64_t fv) override;
  // The dithered 640 palette in 640 mode, else palette 0.
  SHRPalette GetPalette();
  // Tinted components are clamped to 0 to 15, whatever the factors.
  void SetTint(float r, float g, float b, bool tint);
  void ClearPaletteCache(int64_t p);
  void LoadPaletteCache();
  void setVideoPalette(int64_t p, const SHRPalette& palette);
  SHRPalette getVideoPalette(int64_t p);

  void Plot(int64_t x, int64_t y, int64_t c) override;
  int64_t ColorAt(int64_t x, int64_t y) override;
  void Fill(int64_t c) override;
  // The control byte of scan line y, then its 160 pixel bytes; line 0 reloads the palettes.
  std::vector<uint64_t> GetScanData(int64_t y);
  // 640 12-bit colours of a 161-word scan line; 640 zeros for any other length.
  std::vector<int64_t> ColorsForScanLine(std::span<const uint64_t> b, bool mono) override;
  int64_t GetWidth() const;
  int64_t GetHeight() const { return height; }
  std::vector<uint64_t> GetData() const;
  int64_t OffsetToScanline(int64_t chunkaddr) override;
  static std::array<uint8_t, 4> UnpackPixels(uint32_t chunk);
  int64_t XYToOffset(int64_t, int64_t) override { return 0; }
  bool MixedMono() override { return false; }
  void CheckDuplicate(int64_t, int64_t, int64_t) {}
  void LogPixel(int64_t, uint32_t, int64_t, int64_t, int64_t) {}

  // Change records; key -2 asks for a repaint of everything.
  void Repaint() { txns = {{-2, 0}}; }
  void ClearTransactions() { txns.clear(); }
  bool HasTransactions() const { return !txns.empty(); }
  std::unordered_map<int64_t, uint64_t> GetTransactions() { return std::exchange(txns, {}); }

  uint64_t GetCollisionCount() const override { return shape_.CollisionCount; }
  void SetCollisionCount(uint64_t v) override { shape_.CollisionCount = v; }
  std::pair<int64_t, int64_t> GetLastXY() const override { return {shape_.LASTX, shape_.LASTY}; }
  void HgrSpritePlot(int64_t x, int64_t y, int64_t col) override { shape_.Record(x, y, col); }
  void Shape(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg, int64_t c,
             bool usecol) override;
  const std::map<int64_t, int64_t>& Spritedata() const { return shape_.Spritedata; }

  std::unordered_map<int64_t, int64_t> duplicate;
  memory::MemoryControlBlockRef data;
  int64_t width = 320;
  int64_t height = 200;
  std::unordered_map<int64_t, uint64_t> txns;
  bool InterleavedMemory = false;
  std::array<std::optional<SHRPalette>, 16> palettes;
  float r = 1, g = 1, b = 1;
  bool tint = false;

 private:
  uint64_t Word(int64_t at) const { return data->Read(at) & 0xFF; }
  void InitAll(const SHRPalette& palette, uint64_t control);

  ShapeState shape_;
};

}  // namespace gq::hires
