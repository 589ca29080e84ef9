#pragma once
// Speckle textures: small patterns of palette colours laid over a cube's or quad's faces. One
// builder serves the recorders (at record time) and the exports.

#include <memory>

#include "core/types/world/texture_info.h"

namespace gq::accelimage {
class RGBAImage;
}

namespace gq::types {

class VideoPalette;

// Most pixels one picture holds; a finer speckle over a larger face is made coarser to fit.
inline constexpr double kMaxSpecklePixels = 1 << 20;
// Most pixels along one side of a picture.
inline constexpr double kMaxSpeckleSide = 4096;

struct SpeckleTexture {
  std::shared_ptr<accelimage::RGBAImage> Picture;  // none when the settings make no pattern
  float Width = 1;                                 // the turtle units the picture covers across
  float Height = 1;                                // and down
};

// The picture for a face of width by height turtle units, by style: TSSRepeat the colours in
// reading order, TSSRandom a seeded random pattern, TSSGrid the grid tiled, any other the dither
// (which sorts the settings' colour list in place). No picture, and 1 by 1, for no colours, a size
// of 0 or less, an empty palette, a face without area, or a grid without cells.
SpeckleTexture BuildSpeckleTexture(const VideoPalette& palette, double width, double height,
                                   SpeckleSettings& settings);
// The same builder under the settings' own name.
inline SpeckleTexture BuildTexture(SpeckleSettings& s, const VideoPalette& palette, double width,
                                   double height) {
  return BuildSpeckleTexture(palette, width, height, s);
}

}  // namespace gq::types
