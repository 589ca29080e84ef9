// The graphics layer's colour values, its screen bitmap and its memory-write events.
#include <cstdlib>
#include <cstring>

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

// The colour PlotPixel paints for value c at (x, y); alpha 0 clears the box.
accelimage::Color GraphicsLayer::PixelColour(int64_t x, int64_t y, int64_t c,
                                             const PaintCache* cache) const {
  if (Format == types::LF_SUPER_HIRES) {
    const auto r = static_cast<uint8_t>((c >> 8) & 0xF);
    const auto g = static_cast<uint8_t>((c >> 4) & 0xF);
    const auto b = static_cast<uint8_t>(c & 0xF);
    if (c == 0 || (r == 0 && g == 0 && b == 0)) return {0, 0, 0, 0};
    return {static_cast<uint8_t>(r * 16 + 15), static_cast<uint8_t>(g * 16 + 15),
            static_cast<uint8_t>(b * 16 + 15), 255};
  }
  std::shared_ptr<types::VideoPaletteZoneConfig> zones;
  accelimage::Color base{0, 0, 0, 0};
  if (cache) {
    // An empty palette draws nothing; a negative value has no entry.
    const auto n = static_cast<int64_t>(cache->colours.size());
    if (n == 0 || c < 0) return {0, 0, 0, 0};
    base = cache->colours[static_cast<size_t>(c % n)];
    zones = cache->zones;
  } else {
    const int n = Palette.Size();
    auto entry = n > 0 ? Palette.Get(static_cast<int>(c % n)) : nullptr;
    if (!entry) return {0, 0, 0, 0};
    base = {entry->Red.Load(), entry->Green.Load(), entry->Blue.Load(), entry->Alpha.Load()};
    zones = PaintZones();
  }
  if (base.A == 0) return {0, 0, 0, 0};
  // A zone without a palette colour keeps the base colour.
  if (zones) {
    if (auto z = zones->GetColorAt(x, y, c)) {
      return {z->Red.Load(), z->Green.Load(), z->Blue.Load(), z->Alpha.Load()};
    }
  }
  return base;
}

std::shared_ptr<types::VideoPaletteZoneConfig> GraphicsLayer::PaintZones() const {
  // A block without chunks belongs to the one slot there is.
  int64_t slot = PxSlotOf(Buffer);
  if (slot < 0) slot = 0;
  if (DisableZones || slot >= settings::NUMSLOTS || Format >= settings::MaxColorZones) {
    return nullptr;
  }
  return settings::ColorZone[slot].Read(
      [this](const settings::ColorZoneSet& set) { return set[Format]; });
}

GraphicsLayer::PaintScope::PaintScope(GraphicsLayer& l) : l_(l) {
  if (l_.paintDepth_++ > 0) return;
  PaintCache& c = l_.paint_;
  c.colours.clear();
  for (const auto& e : l_.Palette.Entries()) {
    c.colours.push_back(
        e ? accelimage::Color{e->Red.Load(), e->Green.Load(), e->Blue.Load(), e->Alpha.Load()}
          : accelimage::Color{0, 0, 0, 0});
  }
  c.zones = l_.PaintZones();
}

GraphicsLayer::PaintScope::~PaintScope() {
  if (--l_.paintDepth_ == 0) l_.paint_.zones = nullptr;
}

void GraphicsLayer::PlotPixel(int64_t x, int64_t y, int64_t c) {
  if (subformat != types::LSF_SINGLE_LAYER || BitmapLayers.empty() || !BitmapLayers[0]) return;
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  const accelimage::Color colour = PixelColour(x, y, c, paintDepth_ > 0 ? &paint_ : nullptr);
  auto& bitmap = *BitmapLayers[0];
  // Box edges by column and row, made once per size.
  if (boxCols_.size() != static_cast<size_t>(Width + 1) ||
      boxRows_.size() != static_cast<size_t>(Height + 1) ||
      boxTex_ != std::pair{ScreenTexW, ScreenTexH}) {
    boxTex_ = {ScreenTexW, ScreenTexH};
    boxCols_.resize(static_cast<size_t>(Width + 1));
    boxRows_.resize(static_cast<size_t>(Height + 1));
    for (int64_t i = 0; i <= Width; ++i) boxCols_[static_cast<size_t>(i)] = GetPixelBox(i, 0).Min.X;
    for (int64_t i = 0; i <= Height; ++i) {
      boxRows_[static_cast<size_t>(i)] = GetPixelBox(0, i).Min.Y;
    }
  }
  const auto ux = static_cast<size_t>(x), uy = static_cast<size_t>(y);
  accelimage::Rect r =
      accelimage::MakeRect(boxCols_[ux], boxRows_[uy], boxCols_[ux + 1], boxRows_[uy + 1]);
  const accelimage::Rect& whole = bitmap.Rectangle;
  if (r.Min.X < whole.Min.X || r.Min.Y < whole.Min.Y || r.Max.X > whole.Max.X ||
      r.Max.Y > whole.Max.Y) {
    r = r.Intersect(whole);
  }
  if (r.Empty()) return;
  const uint8_t px[4] = {colour.R, colour.G, colour.B, colour.A};
  // Every box is painted whole (scan lines are cleared whole too), so a box whose first texel
  // holds the colour holds it everywhere.
  uint8_t* first = &bitmap.Pix[bitmap.PixOffset(r.Min.X, r.Min.Y)];
  if (std::memcmp(first, px, 4) == 0) return;
  for (int yy = r.Min.Y; yy < r.Max.Y; ++yy) {
    uint8_t* p = &bitmap.Pix[bitmap.PixOffset(r.Min.X, yy)];
    for (int xx = r.Min.X; xx < r.Max.X; ++xx, p += 4) std::memcpy(p, px, 4);
  }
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
