#pragma once
// The texture and speckle parameters that a textured shape carries, on its command and on the
// vectors it produces.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gq::accelimage {
class RGBAImage;
}

namespace gq::types {

// Keys of TextureInfo::TexCoords. Back, right and bottom share the front's key.
enum TexCoordIndex : int64_t {
  TCIFront = 0,
  TCILeft = 1,
  TCITop = 2,
  TCIBack = 0,
  TCIRight = 0,
  TCIBottom = 0,
};

struct TextureInfo {
  uint32_t TextureID = 0;
  bool LoadedGL = false;
  std::shared_ptr<void> FauxTexture;  // the software capture renderer's copy
  std::shared_ptr<accelimage::RGBAImage> TextureData;
  std::map<int64_t, std::array<float, 2>> TexCoords;  // (u, v) per TexCoordIndex
  bool Publish = false;
  std::string WGLTex;
};

enum TurtleSpeckleStyle : int64_t {
  TSSRepeat = 0,
  TSSDither = 1,
  TSSRandom = 2,
  TSSGrid = 3,
};

// "repeat", "dither", "random", "plot"; any other value "random".
std::string String(TurtleSpeckleStyle s);

struct SpeckleSettings {
  TurtleSpeckleStyle SpeckleStyle = TSSRepeat;
  double SpeckleSize = 0;
  std::shared_ptr<std::vector<int64_t>> SpeckleColors;  // shared with the turtle's list
  int64_t SpeckleGridW = 0;
  int64_t SpeckleGridH = 0;
  int64_t SpeckleSeedID = 0;
  double SpeckleTUWidth = 0;
  double SpeckleTUHeight = 0;
  std::vector<double> SpeckleDims;
};

}  // namespace gq::types
