/*
 * Converts between screen coordinates and offsets in interleaved video memory, unpacks fields of
 * stored cells, and answers a layer's transparency and position queries. The OffsetTo functions
 * undo the XYToOffset ones, so a change to either layout must be made on both sides.
 */
#include "kelbrin/video/base_layer.h"

#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"

namespace gq::video {

// Rows eight apart share a 128-byte block: x 5, y 9 gives 128 + 40 + 5 = 173.
int64_t XYToOffset40(int64_t x, int64_t y) { return (y % 8) * 128 + (y / 8) * 40 + x; }

int64_t XYToOffset80(int64_t x, int64_t y) {
  int64_t offset = (y % 8) * 128 + (y / 8) * 40 + x / 2;
  // Even columns live in the upper 1,024 bytes, odd ones in the lower.
  if (x % 2 == 0) offset += 1024;
  return offset;
}

int64_t OffsetToX40(int64_t address) { return (address % 128) % 40; }

int64_t OffsetToX80(int64_t address) {
  return 2 * ((address % 128) % 40) + (address < 1024 ? 1 : 0);
}

int64_t OffsetToX(int cols, int64_t address) {
  return cols == 80 ? OffsetToX80(address) : OffsetToX40(address);
}

int64_t OffsetToY(int64_t address) {
  // The last term removes the 8 rows that the upper bank would add: 1197 gives 9 + 8 - 8 = 9.
  return address / 128 + ((address % 128) / 40) * 8 - (address / 1024) * 8;
}

uint64_t PokeToAsciiApple(uint64_t v, bool) { return v & 0xFFFF; }
uint64_t PokeToAsciiBBC(uint64_t v, bool) { return v & 0x7F; }
uint64_t PokeToAttribute(uint64_t v, bool) { return (v >> 32) & 7; }
bool Between(uint64_t v, uint64_t lo, uint64_t hi) { return lo <= v && v <= hi; }

int64_t BaseLayer::baseOffsetLinear(int64_t x, int64_t y) const {
  if (Width <= 0 || Height <= 0) return 0;
  return (x % Width) + Width * (y % Height);
}

namespace {
// Two pixel rows share each r, told apart by vBump.
int64_t Woz(int64_t x, int64_t y, int64_t bank) {
  const int64_t r = y / 2;
  return (r % 8) * 128 + (r / 8) * 40 + x / 2 + bank + (y % 2) * vBump;
}
}  // namespace

int64_t BaseLayer::baseOffsetWoz(int64_t x, int64_t y) const { return Woz(x, y, (x % 2) * hBump); }

int64_t BaseLayer::baseOffsetWozAlt(int64_t x, int64_t y) const {
  return Woz(x, y, ((x + 1) % 2) * hBump);
}

bool BaseLayer::IsTransparent(uint64_t c, const types::VideoPalette& palette) const {
  if (Format == types::LF_SUPER_HIRES) return c == 0;
  const int n = palette.Size();
  // This also keeps the modulo below from dividing by zero.
  if (n <= 0) return true;
  auto colour = palette.Get(static_cast<int>(c % static_cast<uint64_t>(n)));
  return !colour || colour->Alpha.Load() == 0;
}

std::array<float, 3> BaseLayer::GetPosition() const {
  if (!Spec) return {X, Y, Z};
  auto p = Spec->GetPos();
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

void BaseLayer::SetPosition(float x, float y, float z) {
  if (Spec) Spec->SetPos(x, y, z);
  PosChanged = true;
}

}  // namespace gq::video
