// The ZX screen layout: a 256 by 192 bitmap in the Spectrum's interleaved row order (words 0 to
// 6143, one byte per word, most significant bit leftmost), then one attribute per 8 by 8 cell
// (words 6144 to 6911: ink in bits 0-2, paper in 3-5, bright in 6, flash in 7).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

#include "core/memory/mcb.h"
#include "kelbrin/video/graphics_layer.h"

namespace gq::video {
namespace {

constexpr int64_t kZXBytesPerLine = 32;  // ZXVideoBytesPerLine
constexpr int64_t kZXLines = 192;
constexpr int64_t kZXAttributes = 6144;

// Reads past either end give 0, so the callers can work on an empty or short copy of the screen
// without checking its size.
uint64_t WordAt(const std::vector<uint64_t>& buffer, int64_t at) {
  return at >= 0 && static_cast<size_t>(at) < buffer.size() ? buffer[static_cast<size_t>(at)] : 0;
}

int64_t SystemNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint8_t ZXGetScanByteAtXY(const std::vector<uint64_t>& buffer, int64_t x, int64_t y) {
  if (x < 0 || x >= kZXBytesPerLine || y < 0 || y >= kZXLines) return 0;
  return static_cast<uint8_t>(WordAt(buffer, ZXBitmapAddress(x, y)) & 0xFF);
}

std::array<int64_t, 3> GraphicsLayer::ZXGetAttrAtXY(const std::vector<uint64_t>& buffer, int64_t x,
                                                    int64_t y) const {
  if (x < 0 || x >= kZXBytesPerLine || y < 0 || y >= kZXLines) return {0, 0, 0};
  const auto a = static_cast<int64_t>(WordAt(buffer, kZXAttributes + (y / 8) * 32 + x) & 0xFF);
  // Bright lifts ink and paper alike: 0x47 gives ink 15, paper 8 and no flash.
  const int64_t bright = (a & 0x40) ? 8 : 0;
  return {(a & 7) + bright, ((a >> 3) & 7) + bright, (a >> 7) & 1};
}

std::vector<int64_t> GraphicsLayer::ZXColorsForScanline(const std::vector<uint64_t>& buffer,
                                                        int64_t y) const {
  std::vector<int64_t> out(static_cast<size_t>(std::max<int64_t>(Width, 0)), 0);
  // Lines at or past the layer's height or the bitmap's 192 would read the attributes as bitmap.
  if (y < 0 || y >= Height || y >= kZXLines) return out;
  const int64_t nanos = ZXNanos ? ZXNanos() : SystemNanos();
  // Ink and paper trade places in the second half of each second. The added 1'000'000'000 keeps
  // the remainder positive for a time before the epoch: -1 becomes 999'999'999, which counts as
  // swapped.
  const bool swapped = ((nanos % 1'000'000'000) + 1'000'000'000) % 1'000'000'000 >= 500'000'000;
  for (int64_t x = 0; x < kZXBytesPerLine; ++x) {
    const uint8_t b = ZXGetScanByteAtXY(buffer, x, y);
    auto [ink, paper, flash] = ZXGetAttrAtXY(buffer, x, y);
    if (flash && swapped) std::swap(ink, paper);
    for (int64_t i = 0; i < 8; ++i) {
      const int64_t at = x * 8 + i;
      // A layer narrower than 256 cuts the line here; a wider one keeps the zeros beyond pixel
      // 255.
      if (at >= Width) break;
      out[static_cast<size_t>(at)] = (b >> (7 - i)) & 1 ? ink : paper;
    }
  }
  return out;
}

void GraphicsLayer::FetchUpdatesZXVideo() {
  framedata = Buffer ? Buffer->ReadSlice(0, Buffer->Size) : std::vector<uint64_t>{};
  // The change marks move to the frame's own copy before they are cleared, so marks set after this
  // count for the next fetch.
  fscanchanged = scanchanged;
  scanchanged.fill(false);
}

void GraphicsLayer::MakeUpdatesZXVideo() {
  const PaintScope paint(*this);
  Changed = false;
  const size_t cells = PixelData.size();
  for (int64_t y = 0; y < Height; ++y) {
    const std::vector<int64_t> line = ZXColorsForScanline(framedata, y);
    for (int64_t x = 0; x < Width; ++x) {
      const int64_t c = line[static_cast<size_t>(x)];
      PlotPixel(x, y, c);
      const int64_t at = x + y * Width;
      // Changed reports a difference from PixelData, not that something was plotted: PlotPixel
      // runs for every pixel, even one that has no entry there.
      if (at >= 0 && static_cast<size_t>(at) < cells && PixelData[static_cast<size_t>(at)] != c) {
        PixelData[static_cast<size_t>(at)] = c;
        Changed = true;
      }
    }
  }
}

}  // namespace gq::video
