#pragma once
// Error-diffusion dithering of an image to the colours of a video palette.
//
// The image is scanned row by row, left to right; each pixel takes the palette's best match and
// hands its error to the pixels after it through a kernel of weights.

#include <map>
#include <memory>
#include <vector>

#include "accelimage/image.h"

namespace gq::types {
class VideoPalette;
}  // namespace gq::types

namespace gq::hardware {

// One colour component of an image, W by H values, index x + y * W.
struct ColorChannel {
  std::vector<float> Data;
  int W = 0;
  int H = 0;

  ColorChannel() = default;
  ColorChannel(int w, int h);
  // 0 outside the channel.
  float Get(int x, int y) const;
  // The value limited to low..high; low outside the channel.
  float GetClamp(int x, int y, float low, float high) const;
  // Ignored outside the channel.
  void Set(int x, int y, float value);
};

// A kernel offset: X columns right, Y rows down.
struct RelPos {
  int X = 0;
  int Y = 0;
  auto operator<=>(const RelPos&) const = default;
};

struct DiffusionMatrix {
  std::map<RelPos, float> Quotients;
  float Divisor = 1;

  // Adds weight * err / Divisor to the channel value at each kernel offset from (x, y) that
  // lies inside the channel.
  void Apply(ColorChannel& channel, int x, int y, float err) const;
};

DiffusionMatrix NewDiffusionMatrix(float divisor, const std::map<RelPos, float>& weights);

// The kernels. Atkinson and SuperFrog pass on only part of the error by design; None passes on
// none of it.
extern const DiffusionMatrix FloydSteinberg;
extern const DiffusionMatrix Atkinson;
extern const DiffusionMatrix Burkes;
extern const DiffusionMatrix Sierra3Row;
extern const DiffusionMatrix Stucki;
extern const DiffusionMatrix JaJuNi;
extern const DiffusionMatrix SuperFrog;
extern const DiffusionMatrix None;

// A new image of the source's bounds whose every pixel is a palette colour. Components are read
// as 16-bit values raised to `gamma`; `perceptual` selects the palette's colour distance. An empty
// palette gives a copy of the source.
std::shared_ptr<accelimage::RGBAImage> DitherImage(const types::VideoPalette& palette,
                                                   const accelimage::Image& image, float gamma,
                                                   const DiffusionMatrix& matrix, bool perceptual);

}  // namespace gq::hardware
