#pragma once
// The operations a graphics layer calls on the screen model that decodes its memory: addressing,
// plotting, scan-line decoding and shape drawing with collision counts. Colour values are the
// model's own (lo-res colour numbers or 12-bit colours).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace gq::hires {

// Shape vectors, 3 bits each.
enum ShapeVector : int {
  ST_UP_WITHOUT_PLOT = 0,
  ST_RT_WITHOUT_PLOT = 1,
  ST_DN_WITHOUT_PLOT = 2,
  ST_LT_WITHOUT_PLOT = 3,
  ST_UP_WITH_PLOT = 4,
  ST_RT_WITH_PLOT = 5,
  ST_DN_WITH_PLOT = 6,
  ST_LT_WITH_PLOT = 7,
};

// A shape table: bytes of up to three vectors each (bits 0-2, 3-5, 6-7), ended by a 0 byte.
struct ShapeEntry {
  std::vector<int64_t> Bytes;
  void Add(int64_t) {}  // has no effect
};

class HGRControllable {
 public:
  virtual ~HGRControllable() = default;
  virtual void Clear(uint64_t fv) = 0;
  virtual int64_t ColorAt(int64_t x, int64_t y) = 0;
  virtual std::vector<int64_t> ColorsForScanLine(std::span<const uint64_t> b, bool mono) = 0;
  virtual void Fill(int64_t c) = 0;
  virtual uint64_t GetCollisionCount() const = 0;
  virtual std::pair<int64_t, int64_t> GetLastXY() const = 0;
  virtual void HgrSpritePlot(int64_t x, int64_t y, int64_t col) = 0;
  virtual bool MixedMono() = 0;
  virtual int64_t OffsetToScanline(int64_t offset) = 0;
  virtual void Plot(int64_t x, int64_t y, int64_t c) = 0;
  virtual void SetCollisionCount(uint64_t v) = 0;
  virtual void Shape(const ShapeEntry& shape, int64_t x, int64_t y, int64_t scl, double deg,
                     int64_t c, bool usecol) = 0;
  virtual int64_t XYToOffset(int64_t x, int64_t y) = 0;
};

}  // namespace gq::hires
