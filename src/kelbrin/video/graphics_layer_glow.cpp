// Picture resizing for the layers' glow dots: a separable three-lobe Lanczos filter.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kelbrin/video/graphics_layer.h"

namespace gq::video {
namespace {

// Resizes an RGBA picture in two one-dimensional passes. The source pixels and weights behind each
// destination column and row are worked out first, once per axis, from the filter curve. The
// horizontal pass then squeezes or widens the source rows into doubles, and the vertical pass
// combines those rows into bytes. Rounding and clamping wait until the very end, so overshoot from
// the filter's negative lobes is not lost between the passes.
double GlowLanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// For every destination index, the source indexes and normalised weights that make it.
struct GlowTaps {
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

GlowTaps GlowWeights(int srcSize, int dstSize) {
  GlowTaps taps;
  const double scale = static_cast<double>(srcSize) / dstSize;
  // When shrinking, the filter widens by the scale so that no source pixel is skipped; when
  // enlarging, it keeps its three-pixel reach. From 8 to 4 pixels, scale is 2 and support 6, so
  // destination 0, centred at 1, spans -5 to 7 and after clipping reads sources 0 to 6.
  const double stretch = std::max(scale, 1.0);
  const double support = 3 * stretch;
  for (int i = 0; i < dstSize; ++i) {
    const double centre = (i + 0.5) * scale;
    int lo = static_cast<int>(std::floor(centre - support));
    int hi = static_cast<int>(std::ceil(centre + support));
    lo = std::max(lo, 0);
    hi = std::min(hi, srcSize);
    std::vector<double> w;
    double sum = 0;
    for (int s = lo; s < hi; ++s) {
      const double v = GlowLanczos3((s + 0.5 - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    // Clipping at the picture's edge drops taps, so the rest is scaled back to a sum of 1;
    // otherwise the borders would change brightness.
    if (sum != 0) {
      for (auto& v : w) v /= sum;
    }
    taps.first.push_back(lo);
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

// Negative weights can push a sum below 0 or above 255, which a bare cast to a byte would not
// saturate.
uint8_t GlowClamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::shared_ptr<accelimage::RGBAImage> ResizeLanczos3(const accelimage::RGBAImage& src, int width,
                                                      int height) {
  if (width <= 0 || height <= 0) return accelimage::NewRGBA({});
  auto out = accelimage::NewRGBA(accelimage::MakeRect(0, 0, width, height));
  const auto b = src.Bounds();
  const int sw = b.Dx(), sh = b.Dy();
  if (sw <= 0 || sh <= 0) return out;
  const GlowTaps across = GlowWeights(sw, width);
  const GlowTaps down = GlowWeights(sh, height);
  // Horizontal pass into doubles, then vertical pass into bytes.
  std::vector<double> mid(static_cast<size_t>(width) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      const auto& w = across.weights[static_cast<size_t>(x)];
      for (size_t k = 0; k < w.size(); ++k) {
        // The taps count from 0, while the source rectangle may start elsewhere, hence the added
        // Min.
        const auto c = src.At(b.Min.X + across.first[static_cast<size_t>(x)] + static_cast<int>(k),
                              b.Min.Y + y);
        acc[0] += w[k] * c.R;
        acc[1] += w[k] * c.G;
        acc[2] += w[k] * c.B;
        acc[3] += w[k] * c.A;
      }
      std::copy_n(acc, 4, &mid[(static_cast<size_t>(y) * width + x) * 4]);
    }
  }
  for (int y = 0; y < height; ++y) {
    const auto& w = down.weights[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < w.size(); ++k) {
        const int sy = down.first[static_cast<size_t>(y)] + static_cast<int>(k);
        const double* m = &mid[(static_cast<size_t>(sy) * width + x) * 4];
        for (int ch = 0; ch < 4; ++ch) acc[ch] += w[k] * m[ch];
      }
      out->Set(x, y, {GlowClamp(acc[0]), GlowClamp(acc[1]), GlowClamp(acc[2]), GlowClamp(acc[3])});
    }
  }
  return out;
}

}  // namespace gq::video
