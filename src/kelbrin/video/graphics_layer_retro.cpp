// The retro bitmap formats' frame operations: a fetch copies the layer memory (or decodes it) and
// moves the scan-line marks, an update turns the copy into PixelData and the screen bitmap, and
// the sprite overlay is drawn last. Memory words and profile sizes are outside input: every
// address is checked against the copy (a read outside it gives 0), and only the first 200 scan
// lines, the lines the mark arrays hold, are processed.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/hires/dhgr_screen.h"
#include "core/hires/hgr_controllable.h"
#include "core/hires/shr_buffer.h"
#include "core/memory/mcb.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"
#include "core/types/retro/sprite_controller.h"
#include "kelbrin/video/graphics_layer.h"
#include "log/log.h"

namespace gq::video {
namespace {

// Turns a layer's memory words into one colour value per pixel, frame by frame. A fetch fills
// framedata, or scandata directly for extended hi-res; the update after it decodes the words, by
// nibble for lo-res and through HControl otherwise, into PixelData and, except in
// MakeUpdatesLORES, the screen bitmap. Memory writes set scanchanged, a fetch moves those marks to
// fscanchanged, and sprites leave theirs in sscanchanged. Sprites go over the finished background,
// so their marks make the next update restore the rows beneath. The extended and super hi-res
// updates redo every line regardless of marks.
constexpr int64_t kSlotWords = 0x100000;
constexpr int64_t kLoresWords = 4096;
constexpr int64_t kHGRRowWords = 40;
constexpr int64_t kXHGRRowWords = 70;
constexpr int64_t kSHRControl = 32000;
constexpr int64_t kSHRRowWords = 160;

uint64_t WordAt(const std::vector<uint64_t>& words, int64_t at) {
  return at >= 0 && static_cast<uint64_t>(at) < words.size() ? words[static_cast<size_t>(at)] : 0;
}

// count words from at, zeros where the copy ends.
std::vector<uint64_t> WordsAt(const std::vector<uint64_t>& words, int64_t at, int64_t count) {
  std::vector<uint64_t> out(static_cast<size_t>(count), 0);
  for (int64_t k = 0; k < count; ++k) out[static_cast<size_t>(k)] = WordAt(words, at + k);
  return out;
}

// A nibble rotated left by one bit within its four bits.
constexpr int64_t Rotate4(int64_t n) { return ((n << 1) | (n >> 3)) & 15; }

// The slot is the first chunk's address divided by the slot size, so 0x250000 gives 2. A layer
// without a block or chunks counts as slot 0 and follows that slot's sprite switch.
int64_t SlotOf(const std::shared_ptr<memory::MemoryControlBlock>& b) {
  if (!b || b->GStart.empty()) return 0;
  return b->GStart[0] / kSlotWords;
}

// Both edges belong to the rectangle: with X1 at 279, column 279 is still inside.
bool Inside(const types::LayerRect& r, int64_t x, int64_t y) {
  return r.X0 <= x && x <= r.X1 && r.Y0 <= y && y <= r.Y1;
}

}  // namespace

int64_t GraphicsLayer::ScanLines() const { return std::clamp<int64_t>(Height, 0, kScanLines); }

void GraphicsLayer::SetValue(int64_t x, int64_t y, int64_t c) {
  // Unlike Plot, which checks only the combined index, this tests x and y separately, so x equal
  // to Width cannot spill into the next row.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  const auto at = static_cast<size_t>(x + y * Width);
  if (at >= PixelData.size()) return;
  if (PixelData[at] != c) {
    PixelData[at] = c;
    Changed = true;
  }
}

bool GraphicsLayer::ModelReady(bool needDHGR) {
  // Testing HControl first keeps the cast off a null pointer. A true result for needDHGR is also
  // what entitles MakeUpdatesWozDHGR to use a plain static_cast afterwards.
  const bool ok = HControl && (!needDHGR || dynamic_cast<hires::DHGRScreen*>(HControl.get()));
  if (!ok && !modelMissingLogged_) {
    modelMissingLogged_ = true;
    log::Println(ModelMissingText(needDHGR));
  }
  return ok;
}

std::string GraphicsLayer::ModelMissingText(bool needDHGR) const {
  const std::string id = Spec ? Spec->GetID() : "";
  return "graphics layer " + id + ": " +
         (needDHGR ? "no double hi-res screen model" : "no screen model") + ", nothing drawn";
}

// ---- lo-res ----

void GraphicsLayer::FetchUpdatesLORES() {
  framedata = Buffer ? Buffer->ReadSlice(0, kLoresWords) : std::vector<uint64_t>{};
}

// Two pixel rows share one memory word, so y is rounded down to its pair before the address is
// made. In the linear format at width 40, pixels (5, 6) and (5, 7) both give 5 + 40 × 3 = 125.
int64_t GraphicsLayer::LoresCell(int64_t x, int64_t y) const {
  if (Format == types::LF_LOWRES_WOZ) {
    return DoubleRes ? baseOffsetWozAlt(x, 2 * (y / 2)) : baseOffsetWoz(2 * x, 2 * (y / 2));
  }
  // One word per cell, row by row: the cell row of pixel row y is y div 2.
  return x + Width * (y / 2);
}

void GraphicsLayer::LoresPass(bool bitmap) {
  if (Format != types::LF_LOWRES_LINEAR && Format != types::LF_LOWRES_WOZ) return;
  // The palette is read once here; UpdateSpriteData at the end opens a nested scope that reuses
  // the same colours.
  const PaintScope paint(*this);
  Changed = false;
  bool sameBounds = true;
  // The pass without a bitmap ignores the layer's bounds: this wide rectangle stands in for them,
  // and lastBounds stays untouched.
  types::LayerRect bounds{0, 0, 0xFFFF, 0xFFFF};
  if (bitmap) {
    bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
    sameBounds = bounds.Equals(lastBounds);
    lastBounds = bounds;
  }
  const int64_t lines = ScanLines();
  for (int64_t y = 0; y < lines; ++y) {
    const bool marked = sscanchanged[static_cast<size_t>(y)];
    for (int64_t x = 0; x < Width; ++x) {
      const int64_t ptr = LoresCell(x, y);
      const uint64_t v = WordAt(framedata, ptr);
      const bool held = ptr >= 0 && static_cast<uint64_t>(ptr) < PreviousBuffer.size();
      const uint64_t ov = held ? PreviousBuffer[static_cast<size_t>(ptr)] : 0;
      // A pixel is skipped only when its word is unchanged and nothing else calls for a redraw:
      // moved bounds, Force, or a sprite drawn on this row last time. Words beyond PreviousBuffer
      // compare against 0.
      if (ov == v && sameBounds && !Force && !marked) continue;
      Changed = true;
      int64_t c0 = static_cast<int64_t>(v & 15), c1 = static_cast<int64_t>((v >> 4) & 15);
      // In double resolution the even columns hold their nibbles rotated, so each is turned left
      // by one bit before use: 9 (1001) becomes 3 (0011).
      if (DoubleRes && x % 2 == 0) {
        c0 = Rotate4(c0);
        c1 = Rotate4(c1);
      }
      // The low nibble colours the even row of the pair and the high nibble the odd one: word 0x2D
      // gives 13 above 2.
      const int64_t c = y % 2 == 0 ? c0 : c1;
      if (bitmap && !Inside(bounds, x, y)) {
        PlotPixel(x, y, 0);
        SetValue(x, y, 0);
        if (held) PreviousBuffer[static_cast<size_t>(ptr)] = v;
        continue;
      }
      if (bitmap) PlotPixel(x, y, c);
      SetValue(x, y, c);
      // The word is remembered only after the odd row is drawn. Storing it on the even row would
      // make the odd row look unchanged and leave its old colour standing.
      if (y % 2 == 1 && held) PreviousBuffer[static_cast<size_t>(ptr)] = v;
    }
    sscanchanged[static_cast<size_t>(y)] = false;
  }
  UpdateSpriteData();
}

void GraphicsLayer::MakeUpdatesLORES() { LoresPass(false); }

void GraphicsLayer::MakeUpdatesWozLORES() {
  if (Format != types::LF_LOWRES_LINEAR && Format != types::LF_LOWRES_WOZ) return;
  LoresPass(true);
  // Force is cleared only after the pass, which reads it for every pixel.
  Force = false;
}

// ---- interleaved and double hi-res ----

void GraphicsLayer::FetchUpdatesWozHGR() {
  framedata = Buffer ? Buffer->ReadSlice(0, Buffer->Size) : std::vector<uint64_t>{};
  // Marks are added to fscanchanged rather than copied over it, so a line marked by an earlier
  // fetch stays due until an update has drawn it.
  for (size_t r = 0; r < kScanLines; ++r) {
    if (scanchanged[r]) {
      fscanchanged[r] = true;
      scanchanged[r] = false;
    }
  }
}

void GraphicsLayer::FetchUpdatesWozDHGR() { FetchUpdatesWozHGR(); }

void GraphicsLayer::DrawScanLine(int64_t r, const types::LayerRect& bounds) {
  const std::vector<int64_t>& line = scandata[static_cast<size_t>(r)];
  for (int64_t x = 0; x < Width; ++x) {
    if (!Inside(bounds, x, r)) {
      PlotPixel(x, r, 0);
      SetValue(x, r, 0);
      continue;
    }
    // A decoded line shorter than the layer is filled up with 0, which overwrites whatever the
    // previous frame left there.
    const int64_t c = static_cast<size_t>(x) < line.size() ? line[static_cast<size_t>(x)] : 0;
    PlotPixel(x, r, c);
    SetValue(x, r, c);
  }
}

void GraphicsLayer::MakeUpdatesWozHGR() {
  if (!ModelReady(false)) return;
  const PaintScope paint(*this);
  Changed = false;
  const types::LayerRect bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  // New bounds change which pixels show although no memory word changed, so the line marks alone
  // would miss them.
  const bool all = !bounds.Equals(lastBounds) || Force;
  lastBounds = bounds;
  const bool mono = Spec && Spec->GetMono();
  const bool single = Spec && Spec->GetSubFormat() == types::LSF_SINGLE_LAYER;
  const int64_t lines = ScanLines();
  for (int64_t r = 0; r < lines; ++r) {
    const auto ri = static_cast<size_t>(r);
    if (!all && !fscanchanged[ri] && !sscanchanged[ri]) continue;
    fscanchanged[ri] = sscanchanged[ri] = false;
    // The model gives the address of the line's first word, since rows need not follow one another
    // in memory; 40 words from there make the line.
    const std::vector<uint64_t> words =
        WordsAt(framedata, HControl->XYToOffset(0, r), kHGRRowWords);
    scandata[ri] = HControl->ColorsForScanLine(words, mono);
    if (single) PlotScanLine(r, 0);
    DrawScanLine(r, bounds);
  }
  UpdateSpriteData();
}

void GraphicsLayer::MakeUpdatesWozDHGR() {
  if (!ModelReady(true)) return;
  const PaintScope paint(*this);
  auto* model = static_cast<hires::DHGRScreen*>(HControl.get());
  Changed = false;
  const types::LayerRect bounds = Spec ? Spec->GetBoundsRect() : types::LayerRect{};
  bool all = !bounds.Equals(lastBounds);
  lastBounds = bounds;
  const int64_t slot = Spec ? Spec->GetIndex() : 0;
  if (slot >= 0 && slot < settings::NUMSLOTS) {
    const auto mode = settings::DHGRHighBit[slot].load();
    // A different high-bit mode decodes the same words to other colours, so every line is redone.
    // The mode is recorded at once, or each later frame would redraw everything again.
    if (mode != settings::LastDHGRHighBit[slot].load()) {
      settings::LastDHGRHighBit[slot] = mode;
      all = true;
    }
    if (mode == settings::DHB_MIXED_AUTO) {
      const bool detected = settings::DHGRMode3Detected[slot].load();
      if (detected != settings::LastDHGRMode3Detected[slot].load()) {
        settings::LastDHGRMode3Detected[slot] = detected;
        all = true;
      }
    }
  }
  const bool mono = Spec && Spec->GetMono();
  const bool voxels = Spec && Spec->GetSubFormat() == types::LSF_VOXELS;
  const int64_t lines = ScanLines();
  std::vector<uint64_t> b(80, 0);
  for (int64_t r = 0; r < lines; ++r) {
    const auto ri = static_cast<size_t>(r);
    if (!all && !fscanchanged[ri] && !sscanchanged[ri]) continue;
    fscanchanged[ri] = sscanchanged[ri] = false;
    const int64_t aux = model->XYToOffset(0, r), main = model->XYToOffset(7, r);
    for (int64_t k = 0; k < kHGRRowWords; ++k) {
      // The two 40-word halves are interleaved into the 80 words the model takes: b[0] is aux word
      // 0, b[1] main word 0, b[2] aux word 1.
      b[static_cast<size_t>(2 * k)] = WordAt(framedata, aux + k);
      b[static_cast<size_t>(2 * k + 1)] = WordAt(framedata, main + k);
    }
    scandata[ri] =
        voxels ? model->ColorsForScanLineOld(b, mono) : model->ColorsForScanLine(b, mono);
    DrawScanLine(r, bounds);
  }
  UpdateSpriteData();
}

// ---- extended hi-res ----

void GraphicsLayer::FetchUpdatesXHGR() {
  if (!ModelReady(false)) return;
  const bool mono = Spec && Spec->GetMono();
  const int64_t lines = ScanLines();
  for (int64_t y = 0; y < lines; ++y) {
    std::vector<uint64_t> words =
        Buffer ? Buffer->ReadSlice(y * kXHGRRowWords, y * kXHGRRowWords + kXHGRRowWords)
               : std::vector<uint64_t>{};
    words.resize(kXHGRRowWords, 0);
    scandata[static_cast<size_t>(y)] = HControl->ColorsForScanLine(words, mono);
  }
}

void GraphicsLayer::MakeUpdatesXHGR() {
  if (!ModelReady(false)) return;
  const PaintScope paint(*this);
  Changed = false;
  const int64_t lines = ScanLines();
  for (int64_t y = 0; y < lines; ++y) {
    const std::vector<int64_t>& line = scandata[static_cast<size_t>(y)];
    for (int64_t x = 0; x < Width; ++x) {
      const int64_t c = static_cast<size_t>(x) < line.size() ? line[static_cast<size_t>(x)] : 0;
      // All pixels are written each frame, yet Changed is set only where a value really differs.
      SetValue(x, y, c);
      PlotPixel(x, y, c);
    }
  }
}

// ---- super hi-res ----

void GraphicsLayer::FetchUpdatesSHR() {
  if (auto* shr = dynamic_cast<hires::SuperHiResBuffer*>(HControl.get())) shr->LoadPaletteCache();
  framedata = Buffer ? Buffer->ReadSlice(0, Buffer->Size) : std::vector<uint64_t>{};
  fscanchanged = scanchanged;
  scanchanged.fill(false);
}

void GraphicsLayer::MakeUpdatesSHR() {
  if (!ModelReady(false)) return;
  const PaintScope paint(*this);
  Changed = false;
  const int64_t lines = ScanLines();
  std::vector<uint64_t> ctrl(1 + kSHRRowWords, 0);
  for (int64_t y = 0; y < lines; ++y) {
    ctrl[0] = WordAt(framedata, kSHRControl + y);
    for (int64_t k = 0; k < kSHRRowWords; ++k) {
      ctrl[static_cast<size_t>(k + 1)] = WordAt(framedata, y * kSHRRowWords + k);
    }
    scandata[static_cast<size_t>(y)] = HControl->ColorsForScanLine(ctrl, false);
    const std::vector<int64_t>& line = scandata[static_cast<size_t>(y)];
    // Pixels past the end of a short decoded line keep their former values, whereas DrawScanLine
    // sets them to 0.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(line.size()), Width);
    for (int64_t x = 0; x < n; ++x) {
      PlotPixel(x, y, line[static_cast<size_t>(x)]);
      SetValue(x, y, line[static_cast<size_t>(x)]);
    }
  }
  UpdateSpriteData();
}

// ---- sprites ----

void GraphicsLayer::UpdateSpriteData() {
  const int64_t slot = SlotOf(Buffer);
  if (!sc || slot < 0 || slot >= settings::NUMSLOTS || !settings::SpritesEnabled[slot].load()) {
    return;
  }
  const PaintScope paint(*this);
  const std::string id = Spec ? Spec->GetID() : "";
  const bool useSHR = id == "SHR1";
  const bool useSHR640 = useSHR && Buffer && (Buffer->Read(kSHRControl) & 0x80) != 0;
  const bool wide = id.starts_with("SHR") || id.starts_with("DHR");
  const int64_t pixelWidth = wide && !useSHR640 ? 2 : 1;
  static constexpr int64_t kG[4] = {8, 12, 0, 4};
  // Overlapping sprites write PixelData in order; each touched pixel is painted once at the end
  // with its last value, which leaves the bitmap as painting every write would.
  if (static_cast<int64_t>(PixelData.size()) != Width * Height) return;
  if (spriteStamp_.size() != PixelData.size()) spriteStamp_.assign(PixelData.size(), 0);
  // Raising the pass number makes all old stamps stale without clearing them. When the counter
  // wraps to 0 it would match untouched pixels, so the stamps are reset and counting restarts at
  // 1.
  if (++spriteFrame_ == 0) {
    spriteStamp_.assign(PixelData.size(), 0);
    spriteFrame_ = 1;
  }
  spriteTouched_.clear();
  for (const int i : sc->GetEnabledIndexes()) {
    const types::SpriteAttr a = sc->GetSpriteAttr(i);
    const types::SpritePicture pic = sc->GetSpriteData(i);
    // Scale settings 0 to 3 become factors 1 to 4, and values outside are clamped, so a sprite
    // pixel is at least one unit wide.
    const int64_t sval = std::clamp<int64_t>(a.Scale, 0, 3) + 1;
    const int64_t bx = std::clamp(a.Bounds.X, 0, types::SpriteSide);
    const int64_t by = std::clamp(a.Bounds.Y, 0, types::SpriteSide);
    const int64_t xEnd = std::min<int64_t>(bx + a.Bounds.Size, types::SpriteSide);
    const int64_t yEnd = std::min<int64_t>(by + a.Bounds.Size, types::SpriteSide);
    // Row by row of the layer, so that each sprite row writes neighbouring pixels.
    std::array<int64_t, types::SpriteSide> colour{};
    for (int64_t yy = by; yy < yEnd; ++yy) {
      bool any = false;
      for (int64_t xx = bx; xx < xEnd; ++xx) {
        const int64_t e = pic[static_cast<size_t>(yy)][static_cast<size_t>(xx)];
        // A sprite colour other than 0 repaints the picture's non-zero pixels; zeros stay
        // transparent either way.
        const int64_t rc = a.Color != 0 && e != 0 ? a.Color : e;
        colour[static_cast<size_t>(xx)] = rc;
        any = any || rc != 0;
      }
      if (!any) continue;
      for (int64_t py = 0; py < sval; ++py) {
        const int64_t ay = a.Y + (yy - by) * sval + py;
        // The mark makes the next update redraw this row from memory, which removes the sprite
        // once it moves or is switched off. Fully transparent sprite rows never get here and cost
        // no redraw.
        if (ay >= 0 && ay < kScanLines) sscanchanged[static_cast<size_t>(ay)] = true;
        if (ay < 0 || ay >= Height) continue;
        int64_t* row = PixelData.data() + ay * Width;
        uint32_t* stamps = spriteStamp_.data() + ay * Width;
        for (int64_t xx = bx; xx < xEnd; ++xx) {
          const int64_t rc = colour[static_cast<size_t>(xx)];
          if (rc == 0) continue;
          int64_t f = rc;
          if (useSHR) {
            const auto& p =
                useSHR640 ? settings::DefaultSHRDitherPalette : settings::DefaultSHR320Palette;
            f = p[static_cast<size_t>(rc % 16)];
          }
          for (int64_t px = 0; px < sval; ++px) {
            // Sprite positions count in units of pixelWidth. With width 2, X 10, the fourth column
            // and factor 2, the second copy lands at 2 × (10 + 6 + 1) = 34 and fills pixels 34 and
            // 35.
            const int64_t ax = pixelWidth * (a.X + (xx - bx) * sval + px);
            if (useSHR640) {
              // The palette entry depends on the column as well as the colour: colour 6 at column
              // 5 takes 6 % 4 + 12 = 14. Adding 4 before the second remainder keeps the index
              // valid left of the layer, where column -1 gives 3.
              f = settings::DefaultSHR320Palette[static_cast<size_t>(rc % 4 +
                                                                     kG[((ax % 4) + 4) % 4])];
            }
            for (int64_t k = 0; k < pixelWidth; ++k) {
              const int64_t x = ax + k;
              if (x < 0 || x >= Width) continue;
              if (row[x] != f) {
                row[x] = f;
                Changed = true;
              }
              // The stamp puts a pixel on the list once per pass, however many sprites overlap it.
              if (stamps[x] != spriteFrame_) {
                stamps[x] = spriteFrame_;
                spriteTouched_.push_back(static_cast<size_t>(x + ay * Width));
              }
            }
          }
        }
      }
    }
  }
  for (const size_t at : spriteTouched_) {
    const auto x = static_cast<int64_t>(at) % Width, y = static_cast<int64_t>(at) / Width;
    PlotPixel(x, y, PixelData[at]);
  }
}

}  // namespace gq::video
