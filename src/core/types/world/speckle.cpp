/*
 * Turns speckle settings and a palette into a small picture, one pixel per speckle, and the extent
 * it covers. The settings and face are checked first, then the speckle size is raised until the
 * picture fits its limits, and the style decides which entry of the colour list each pixel takes.
 * Any early return gives no picture and an extent of 1 by 1.
 */
#include "core/types/world/speckle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "accelimage/image.h"
#include "core/types/screen/video_palette.h"
#include "random/simple_rng.h"

namespace gq::types {

namespace {

constexpr int32_t kSpeckleModulus = 3349327;
constexpr int32_t kSpeckleDefaultSeed = 536451;

// Index into a list of n > 0 entries; negative and oversized numbers wrap.
size_t SpeckleWrap(int64_t i, size_t n) {
  // For i = -3 and n = 2 the remainder is -1; adding 2 and taking the remainder again gives 1.
  const int64_t m = static_cast<int64_t>(n);
  return static_cast<size_t>(((i % m) + m) % m);
}

}  // namespace

SpeckleTexture BuildSpeckleTexture(const VideoPalette& palette, double width, double height,
                                   SpeckleSettings& s) {
  SpeckleTexture out;
  // Written as !(size > 0) so that NaN is turned away along with zero and negative sizes.
  if (!s.SpeckleColors || s.SpeckleColors->empty() || !(s.SpeckleSize > 0)) return out;
  if (s.SpeckleStyle == TSSGrid && (s.SpeckleGridW <= 0 || s.SpeckleGridH <= 0)) return out;
  const int paletteSize = palette.Size();
  if (paletteSize <= 0) return out;
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return out;

  // The picture is built at record time on the Logo thread: its size is bounded, whatever the
  // speckle size asks for.
  double size = s.SpeckleSize;
  // A 1000 by 1000 face with a tiny speckle gets size 1000 / 1024, about 0.977, from the pixel
  // limit, and so a picture of 1024 by 1024.
  size = std::max({size, width / kMaxSpeckleSide, height / kMaxSpeckleSide,
                   std::sqrt(width * height / kMaxSpecklePixels)});
  const int w = static_cast<int>(std::ceil(width / size));
  const int h = static_cast<int>(std::ceil(height / size));
  if (w <= 0 || h <= 0) return out;

  std::vector<int64_t>& colours = *s.SpeckleColors;
  const size_t n = colours.size();
  // Entries start as zeros, so a palette slot without a colour paints transparent black.
  std::vector<std::array<uint8_t, 4>> lut(static_cast<size_t>(paletteSize));
  for (int i = 0; i < paletteSize; ++i) {
    if (auto c = palette.Get(i))
      lut[static_cast<size_t>(i)] = {c->Red, c->Green, c->Blue, c->Alpha};
  }

  auto pic = accelimage::NewRGBA({{0, 0}, {w, h}});
  auto put = [&](int x, int y, int64_t colour) {
    const auto& c = lut[SpeckleWrap(colour, lut.size())];
    std::copy(c.begin(), c.end(),
              pic->Pix.begin() + static_cast<std::ptrdiff_t>(pic->PixOffset(x, y)));
  };

  switch (s.SpeckleStyle) {
    case TSSRepeat: {
      size_t k = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          put(x, y, colours[k]);
          if (++k == n) k = 0;
        }
      }
      break;
    }
    case TSSRandom: {
      int32_t seed = kSpeckleDefaultSeed;
      if (s.SpeckleSeedID != 0) seed = static_cast<int32_t>(static_cast<uint32_t>(s.SpeckleSeedID));
      auto rng = random::New(kSpeckleModulus, 7, 111, kSpeckleDefaultSeed);
      if (s.SpeckleSeedID != 0) rng.Seed(seed);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          put(x, y, colours[static_cast<size_t>(rng.Intn(static_cast<int64_t>(n)))]);
      }
      break;
    }
    case TSSGrid: {
      const int64_t gw = s.SpeckleGridW, gh = s.SpeckleGridH;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // A list shorter than the grid wraps rather than reading past its end.
          put(x, y, colours[SpeckleWrap(x % gw + (y % gh) * gw, n)]);
        }
      }
      break;
    }
    default: {
      std::sort(colours.begin(), colours.end());
      const int64_t m = static_cast<int64_t>(n);
      for (int y = 0; y < h; ++y) {
        // Each row starts one colour further on: with three colours, row 0 takes 0, 1, 2 and row 1
        // takes 1, 2, 0.
        for (int x = 0; x < w; ++x) put(x, y, colours[static_cast<size_t>((x % m + y % m) % m)]);
      }
      break;
    }
  }

  out.Picture = std::move(pic);
  // Whole pixels can reach past the face: width 10 at size 3 needs 4 pixels, which cover 12.
  out.Width = static_cast<float>(w * size);
  out.Height = static_cast<float>(h * size);
  return out;
}

}  // namespace gq::types
