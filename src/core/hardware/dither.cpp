#include "core/hardware/dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/types/screen/video_palette.h"

namespace gq::hardware {

ColorChannel::ColorChannel(int w, int h)
    : Data(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0))),
      W(std::max(w, 0)),
      H(std::max(h, 0)) {}

float ColorChannel::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return 0;
  return Data[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(W)];
}

float ColorChannel::GetClamp(int x, int y, float low, float high) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return low;
  return std::clamp(Get(x, y), low, high);
}

void ColorChannel::Set(int x, int y, float value) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  Data[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(W)] = value;
}

void DiffusionMatrix::Apply(ColorChannel& channel, int x, int y, float err) const {
  for (const auto& [pos, weight] : Quotients) {
    const int nx = x + pos.X, ny = y + pos.Y;
    if (nx < 0 || ny < 0 || nx >= channel.W || ny >= channel.H) continue;
    float& v = channel.Data[static_cast<size_t>(nx) + static_cast<size_t>(ny) * channel.W];
    v += weight * err / Divisor;
  }
}

DiffusionMatrix NewDiffusionMatrix(float divisor, const std::map<RelPos, float>& weights) {
  return DiffusionMatrix{weights, divisor};
}

// Stucki and JaJuNi divide by their weights' sum (40 and 34), so that the whole error moves on.
const DiffusionMatrix FloydSteinberg =
    NewDiffusionMatrix(16, {{{1, 0}, 7}, {{-1, 1}, 3}, {{0, 1}, 5}, {{1, 1}, 1}});
const DiffusionMatrix Atkinson = NewDiffusionMatrix(
    8, {{{1, 0}, 1}, {{2, 0}, 1}, {{-1, 1}, 1}, {{0, 1}, 1}, {{1, 1}, 1}, {{0, 2}, 1}});
const DiffusionMatrix Burkes = NewDiffusionMatrix(
    32,
    {{{1, 0}, 8}, {{2, 0}, 4}, {{-2, 1}, 2}, {{-1, 1}, 4}, {{0, 1}, 8}, {{1, 1}, 4}, {{2, 1}, 2}});
const DiffusionMatrix Sierra3Row = NewDiffusionMatrix(32, {{{1, 0}, 5},
                                                           {{2, 0}, 3},
                                                           {{-2, 1}, 2},
                                                           {{-1, 1}, 4},
                                                           {{0, 1}, 5},
                                                           {{1, 1}, 4},
                                                           {{2, 1}, 2},
                                                           {{-1, 2}, 2},
                                                           {{0, 2}, 3},
                                                           {{1, 2}, 2}});
const DiffusionMatrix Stucki = NewDiffusionMatrix(40, {{{1, 0}, 8},
                                                       {{2, 0}, 4},
                                                       {{-2, 1}, 2},
                                                       {{-1, 1}, 4},
                                                       {{0, 1}, 8},
                                                       {{1, 1}, 4},
                                                       {{-2, 2}, 1},
                                                       {{-1, 2}, 2},
                                                       {{0, 2}, 4},
                                                       {{1, 2}, 2},
                                                       {{2, 2}, 1}});
const DiffusionMatrix JaJuNi = NewDiffusionMatrix(34, {{{1, 0}, 7},
                                                       {{2, 0}, 5},
                                                       {{-2, 1}, 1},
                                                       {{0, 1}, 7},
                                                       {{1, 1}, 5},
                                                       {{2, 1}, 1},
                                                       {{-2, 2}, 1},
                                                       {{0, 2}, 5},
                                                       {{1, 2}, 1},
                                                       {{2, 2}, 1}});
const DiffusionMatrix SuperFrog = NewDiffusionMatrix(32, {{{1, 0}, 5},
                                                          {{2, 0}, 3},
                                                          {{3, 0}, 1},
                                                          {{-1, 1}, 3},
                                                          {{0, 1}, 5},
                                                          {{1, 1}, 3},
                                                          {{2, 1}, 1},
                                                          {{0, 2}, 3},
                                                          {{1, 2}, 1}});
const DiffusionMatrix None = NewDiffusionMatrix(
    1,
    {{{1, 0}, 0}, {{2, 0}, 0}, {{-2, 1}, 0}, {{-1, 1}, 0}, {{0, 1}, 0}, {{1, 1}, 0}, {{2, 1}, 0}});

std::shared_ptr<accelimage::RGBAImage> DitherImage(const types::VideoPalette& palette,
                                                   const accelimage::Image& image, float gamma,
                                                   const DiffusionMatrix& matrix, bool perceptual) {
  const accelimage::Rect bounds = image.Bounds();
  auto out = accelimage::NewRGBA(bounds);
  const int w = std::max(bounds.Dx(), 0), h = std::max(bounds.Dy(), 0);
  const int x0 = bounds.Min.X, y0 = bounds.Min.Y;
  const auto entries = palette.Entries();
  if (entries.empty()) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out->Set(x0 + x, y0 + y, image.At(x0 + x, y0 + y));
    }
    return out;
  }
  ColorChannel r(w, h), g(w, h), b(w, h);
  const auto lift = [gamma](uint8_t v) {
    return static_cast<float>(std::pow(static_cast<double>(v) * 257.0, static_cast<double>(gamma)));
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const accelimage::Color c = image.At(x0 + x, y0 + y);
      r.Set(x, y, lift(c.R));
      g.Set(x, y, lift(c.G));
      b.Set(x, y, lift(c.B));
    }
  }
  const auto n = static_cast<int>(entries.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float vr = r.GetClamp(x, y, 0, 65535), vg = g.GetClamp(x, y, 0, 65535),
                  vb = b.GetClamp(x, y, 0, 65535);
      const auto eight = [](float v) { return static_cast<uint16_t>(static_cast<int>(v) / 256); };
      const types::ColorRGBA64 want{static_cast<uint16_t>(eight(vr) << 8),
                                    static_cast<uint16_t>(eight(vg) << 8),
                                    static_cast<uint16_t>(eight(vb) << 8), 0xFFFF};
      const int match = palette.GetMatch(want, perceptual);
      const auto& entry = entries[static_cast<size_t>(((match % n) + n) % n)];
      const uint8_t er = entry->Red.Load(), eg = entry->Green.Load(), eb = entry->Blue.Load();
      out->Set(x0 + x, y0 + y, {er, eg, eb, entry->Alpha.Load()});
      const float qr = er * 256.0f + 255, qg = eg * 256.0f + 255, qb = eb * 256.0f + 255;
      r.Set(x, y, qr);
      g.Set(x, y, qg);
      b.Set(x, y, qb);
      matrix.Apply(r, x, y, vr - qr);
      matrix.Apply(g, x, y, vg - qg);
      matrix.Apply(b, x, y, vb - qb);
    }
  }
  return out;
}

}  // namespace gq::hardware
