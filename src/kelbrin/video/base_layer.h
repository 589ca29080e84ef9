#pragma once
// The record every display layer embeds, the plane record layers draw on, and the pure address
// arithmetic of the text page layouts (Apple II interleaved rows, screen holes, main and
// auxiliary banks, and the linear layout). Everything here runs on the window thread; the record
// has no lock of its own.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/screen/layer_spec.h"

namespace gq::memory {
class MemoryControlBlock;
}
namespace gq::types {
class VideoColor;
class VideoPalette;
class OrbitCameraData;
}  // namespace gq::types
namespace gq::vantor {
class Texture;
class Mesh;
}  // namespace gq::vantor

namespace gq::video {

using types::LayerFormat;

enum VideoAttribute : uint8_t { VA_NORMAL = 1, VA_INVERSE = 2, VA_BLINK = 4 };

inline constexpr int64_t hBump = 1024;
inline constexpr int64_t vBump = 2048;

struct LayerPos {
  int16_t X = 0;
  int16_t Y = 0;
  int16_t Z = 0;
};

// A texture rectangle.
struct DecalPos {
  float TX0 = 0, TY0 = 0, TX1 = 0, TY1 = 0;
};

// A textured plane.
struct Decal {
  std::shared_ptr<vantor::Texture> Texture;
  std::shared_ptr<vantor::Mesh> Mesh;
  std::array<float, 3> Position{};
  std::string Name;
  float Width = 0, Height = 0, Depth = 0;
  int32_t BlinkInterval = 0;
  bool CursorHere = false;
  int HSkip = 0, VSkip = 0;
  DecalPos SrcPos;
};

// Offsets of the 40- and 80-column text pages (24 rows, three groups of eight in 128-word
// blocks; the 80-column page keeps even columns in the auxiliary bank 1,024 words up).
int64_t XYToOffset40(int64_t x, int64_t y);
int64_t XYToOffset80(int64_t x, int64_t y);
int64_t OffsetToX40(int64_t address);
int64_t OffsetToX80(int64_t address);
int64_t OffsetToX(int cols, int64_t address);
int64_t OffsetToY(int64_t address);

uint64_t PokeToAsciiApple(uint64_t v, bool usealt);
uint64_t PokeToAsciiBBC(uint64_t v, bool usealt);
uint64_t PokeToAttribute(uint64_t v, bool usealt);
bool Between(uint64_t v, uint64_t lo, uint64_t hi);

class BaseLayer {
 public:
  float X = 0, Y = 0, Z = 0;
  std::string ID;
  std::shared_ptr<memory::MemoryControlBlock> Buffer;
  int64_t Width = 0, Height = 0;
  float UnitWidth = 0, UnitHeight = 0, UnitDepth = 0;
  float BoxWidth = 0, BoxHeight = 0, BoxDepth = 0;
  std::vector<int> TransparentIndex;
  LayerFormat Format{};
  bool PosChanged = false;
  LayerPos MPos;
  std::shared_ptr<types::LayerSpecMapped> Spec;
  std::shared_ptr<types::VideoColor> Tint;
  bool TintChanged = false;
  std::shared_ptr<types::OrbitCameraData> Controller;
  float glWidth = 0, glHeight = 0;
  double lastAspect = 0;

  virtual ~BaseLayer() = default;

  // Cell offsets for this layer's own Width and Height. Linear works for any grid; the Woz
  // layouts are the 80 by 48 screen over four banks of 1,024 words.
  int64_t baseOffsetLinear(int64_t x, int64_t y) const;
  int64_t baseOffsetWoz(int64_t x, int64_t y) const;
  int64_t baseOffsetWozAlt(int64_t x, int64_t y) const;

  // Whether colour index c draws nothing. An empty palette draws nothing at all.
  bool IsTransparent(uint64_t c, const types::VideoPalette& palette) const;

  std::array<float, 3> GetPosition() const;
  void SetPosition(float x, float y, float z);
  virtual void Render() {}

  float GetUnitWidth() const { return UnitWidth; }
  float GetUnitHeight() const { return UnitHeight; }
  float GetUnitDepth() const { return UnitDepth; }
  int64_t GetWidth() const { return Width; }
  int64_t GetHeight() const { return Height; }
};

}  // namespace gq::video
