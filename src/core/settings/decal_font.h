#pragma once
// The bitmap font of the display layers, as the settings store and the text paths see it. The
// display side provides the implementation; implementations must be safe to call from several
// threads at once.

#include <array>
#include <cstdint>

namespace gq::settings {

class DecalFont {
 public:
  virtual ~DecalFont() = default;

  // The glyph's 8 pixel rows, top to bottom, of the normal or the inverted glyph set; bit 6 of a
  // row is the leftmost pixel, bit 0 the seventh. A code point the font lacks gives zeros.
  virtual std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) = 0;
};

}  // namespace gq::settings
