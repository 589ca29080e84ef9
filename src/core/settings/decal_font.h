#pragma once
// The bitmap font of the display layers, as the settings store and the text paths see it. The
// display side provides the implementation; implementations must be safe to call from several
// threads at once.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gq::settings {

// One lit dot of a glyph: its column (0 at the left), row (0 at the top) and opacity (0 to 255).
struct DecalDot {
  int X = 0;
  int Y = 0;
  int A = 0;
  bool operator==(const DecalDot&) const = default;
};

class DecalFont {
 public:
  virtual ~DecalFont() = default;

  // The glyph's 8 pixel rows, top to bottom, of the normal or the inverted glyph set; bit 6 of a
  // row is the leftmost pixel, bit 0 the seventh. A code point the font lacks gives zeros.
  virtual std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) = 0;
  // The glyph cell in dots; 0 for a font that cannot say.
  virtual int GetTextWidth() { return 0; }
  virtual int GetTextHeight() { return 0; }
  // The lit dots of the code point's normal glyph; none when the font lacks it.
  virtual std::optional<std::vector<DecalDot>> GetGlyphDots(uint32_t /*code*/) {
    return std::nullopt;
  }
};

}  // namespace gq::settings
