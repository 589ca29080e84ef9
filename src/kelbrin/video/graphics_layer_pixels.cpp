// The graphics layer's colour values, its screen bitmap and its memory-write events.
#include <cstdlib>

#include "core/hires/hgr_controllable.h"
#include "core/memory/mcb.h"
#include "core/settings/screen.h"
#include "core/settings/slots.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette_zone.h"
#include "kelbrin/video/graphics_layer.h"

namespace gq::video {
namespace {

constexpr int64_t kSlotWords = 0x100000;
// Lines reaching further out than this are ignored: drawing one costs a step per unit of
// length, wherever it lies.
constexpr int64_t kLineCoordLimit = int64_t{1} << 20;

// x + y × width, or -1 when it does not fit.
int64_t PxIndex(int64_t x, int64_t y, int64_t width) {
  int64_t row = 0, index = 0;
  if (__builtin_mul_overflow(y, width, &row) || __builtin_add_overflow(x, row, &index)) return -1;
  return index;
}

// The slot of a memory block (its first chunk's global address), or -1 when it has none.
int64_t PxSlotOf(const std::shared_ptr<memory::MemoryControlBlock>& b) {
  if (!b || b->GStart.empty()) return -1;
  return b->GStart[0] / kSlotWords;
}

}  // namespace

void GraphicsLayer::Plot(int64_t x, int64_t y, int64_t c) {
  const int64_t index = PxIndex(x, y, Width);
  if (index < 0 || index >= static_cast<int64_t>(PixelData.size())) return;
  auto& v = PixelData[static_cast<size_t>(index)];
  if (v != c) {
    v = c;
    Changed = true;
  }
}

void GraphicsLayer::Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t c) {
  for (int64_t v : {x0, y0, x1, y1}) {
    if (v < -kLineCoordLimit || v > kLineCoordLimit) return;
  }
  const int64_t dx = std::llabs(x1 - x0);
  const int64_t dy = std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1;
  const int64_t sy = y0 < y1 ? 1 : -1;
  int64_t err = dx - dy;
  for (;;) {
    Plot(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int64_t e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x0 += sx;
    }
    if (e2 < dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void GraphicsLayer::Fill(int64_t c, const types::VideoPalette& p) {
  bool transparent = false;
  if (Format == types::LF_SUPER_HIRES) {
    transparent = c == 0;
  } else {
    // An empty palette has no colour to fill with.
    const int n = p.Size();
    auto colour = n > 0 ? p.Get(static_cast<int>(c % n)) : nullptr;
    transparent = !colour || colour->Alpha.Load() == 0;
  }
  if (transparent) {
    Clear();
    return;
  }
  for (auto& v : PixelData) {
    if (v != c) {
      v = c;
      Changed = true;
    }
  }
}

void GraphicsLayer::Clear() {
  PixelData.assign(static_cast<size_t>(Width * Height), 0);
  Changed = false;
}

void GraphicsLayer::PlotPixel(int64_t x, int64_t y, int64_t c) {
  if (subformat != types::LSF_SINGLE_LAYER || BitmapLayers.empty() || !BitmapLayers[0]) return;
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  // A block without chunks belongs to the one slot there is.
  int64_t slot = PxSlotOf(Buffer);
  if (slot < 0) slot = 0;

  bool paint = false;
  accelimage::Color colour;
  if (Format == types::LF_SUPER_HIRES) {
    const auto r = static_cast<uint8_t>((c >> 8) & 0xF);
    const auto g = static_cast<uint8_t>((c >> 4) & 0xF);
    const auto b = static_cast<uint8_t>(c & 0xF);
    colour = {static_cast<uint8_t>(r * 16 + 15), static_cast<uint8_t>(g * 16 + 15),
              static_cast<uint8_t>(b * 16 + 15),
              static_cast<uint8_t>(r == 0 && g == 0 && b == 0 ? 0 : 255)};
    paint = c != 0;
  } else {
    // An empty palette draws nothing; a negative value has no entry.
    const int n = Palette.Size();
    auto base = n > 0 ? Palette.Get(static_cast<int>(c % n)) : nullptr;
    if (base && base->Alpha.Load() != 0) {
      paint = true;
      std::shared_ptr<types::VideoColor> chosen = base;
      if (!DisableZones && slot < settings::NUMSLOTS && Format < settings::MaxColorZones) {
        auto zones = settings::ColorZone[slot].Read(
            [this](const settings::ColorZoneSet& set) { return set[Format]; });
        // A zone without a palette colour keeps the base colour.
        if (zones) {
          if (auto z = zones->GetColorAt(x, y, c)) chosen = z;
        }
      }
      colour = {chosen->Red.Load(), chosen->Green.Load(), chosen->Blue.Load(),
                chosen->Alpha.Load()};
    }
  }
  auto& bitmap = *BitmapLayers[0];
  accelimage::FillRGBA(bitmap, GetPixelBox(x, y), paint ? colour : accelimage::Color{0, 0, 0, 0});
  if (!BitmapDirty.empty()) BitmapDirty[0] = true;
}

void GraphicsLayer::PlotScanLine(int64_t y, int64_t) {
  if (BitmapLayers.empty() || !BitmapLayers[0]) return;
  accelimage::FillRGBA(*BitmapLayers[0], GetScanLineBox(0, y), {0, 0, 0, 0});
}

int64_t GraphicsLayer::GetHashKey(int64_t x, int64_t y, int64_t z) const {
  return x + Width * (y + z * Height);
}

std::array<int64_t, 3> GraphicsLayer::GetPointFromHashKey(int64_t key) const {
  return {key % Width, (key / Width) % Height, 0};
}

std::pair<bool, bool> GraphicsLayer::ProcessEvent(const std::string&, int64_t addr, uint64_t&,
                                                  memory::MemoryAction) {
  if (Format != types::LF_HGR_WOZ && Format != types::LF_DHGR_WOZ) return {true, true};
  // Layers without a screen model, and blocks without a slot, mark nothing.
  if (!HControl || !Buffer || Buffer->GStart.empty()) return {true, true};
  const int64_t offset = addr - Buffer->GStart[0] % kSlotWords;
  if (offset % 128 >= 120) return {true, true};  // screen holes
  const int64_t line = HControl->OffsetToScanline(offset);
  if (line >= 0 && line < kScanLines) scanchanged[static_cast<size_t>(line)] = true;
  return {true, true};
}

void GraphicsLayer::VideoRAMUpdateSHR(int64_t, uint64_t&) { Force = true; }

}  // namespace gq::video
