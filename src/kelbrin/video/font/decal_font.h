#pragma once
// Bitmap fonts. A font keeps, for every code point, the lit dots of its glyph (with each dot's
// opacity), in a normal and an inverse version, read once from the PNG glyph sheets that a small
// YAML description names. Drawing a glyph visits only its lit dots.
//
// The glyph tables are written only while the font is built and then only read, from any thread;
// the 7 by 8 row caches have a lock of their own.

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "accelimage/image.h"
#include "core/errors/error.h"
#include "core/settings/decal_font.h"

namespace gq::font {

// One glyph sheet of a description: code points Start to End (inclusive) in reading order.
struct FontRange {
  int Start = 0;
  int End = 0;
  std::string Source;  // asset path of the PNG sheet
  int XPad = 0;        // gap after each glyph cell
  int YPad = 0;        // gap after each glyph row
};

// A font description (YAML keys: the field names in lower case).
struct Font {
  std::string Name;
  int Height = 0;
  int Width = 0;
  bool Inverse = false;
  std::vector<FontRange> Sources;
};

struct DecalPoint {
  int X = 0;  // column in the cell, 0 = left
  int Y = 0;  // row in the cell, 0 = top
  int A = 0;  // opacity 0..255
  bool operator==(const DecalPoint&) const = default;
};

using Glyph = std::vector<DecalPoint>;

inline constexpr int SW = 1120;
inline constexpr int SH = 384;
inline constexpr int thresholdAlpha = 6553;  // of 65535

class DecalFont : public settings::DecalFont {
 public:
  int Border = 0;
  int GlyphWidth = 0;
  float DotHeight = 0;
  float ScaleX = 0;
  int SpacingH = 0;
  int GlyphHeight = 0;
  float DotWidth = 0;
  float ScaleY = 0;
  std::shared_ptr<accelimage::RGBAImage> Pix;
  int TextHeight = 0;
  float ScaleZ = 0;
  int cpl = 0;
  int TextWidth = 0;
  int SpacingV = 0;
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  int baseLine = 0;
  int batchCount = 0;
  bool InverseLoad = false;
  std::unordered_map<uint32_t, Glyph> GlyphsN;
  std::unordered_map<uint32_t, Glyph> GlyphsI;

  // Reads the normal and then the inverse glyphs of start..end from Pix.
  void LoadGlyphs(int start, int end);
  // The dots of the w by h cell at (ox, oy), read as normal or inverse by InverseLoad.
  Glyph ReadPoints(const accelimage::RGBAImage& image, int ox, int oy, int w, int h) const;
  // Eight row bytes of a 7 by 8 glyph: bit 6 is the leftmost column, byte 0 the top row.
  std::array<uint8_t, 8> GetBytes7x8(uint32_t code, bool inverted) override;
  int GetTextWidth() override { return TextWidth; }
  int GetTextHeight() override { return TextHeight; }
  std::optional<std::vector<settings::DecalDot>> GetGlyphDots(uint32_t code) override;
  // Line segments covering the glyph, as consecutive pairs: the vertical runs, then the
  // horizontal ones. Cells larger than 16 by 16 are cut to 16 by 16.
  std::vector<glm::vec3> GlyphToVectors(uint32_t code, bool inverted) const;

  float GetScaleX() const { return ScaleX; }
  float GetScaleY() const { return ScaleY; }
  float GetScaleZ() const { return ScaleZ; }
  void SetScaleX(float x) { ScaleX = x; }
  void SetScaleY(float y) { ScaleY = y; }
  void SetScale(float x, float y) {
    ScaleX = x;
    ScaleY = y;
  }

 private:
  std::mutex cacheMutex_;
  std::unordered_map<uint32_t, std::array<uint8_t, 8>> ByteCacheN;
  std::unordered_map<uint32_t, std::array<uint8_t, 8>> ByteCacheI;
};

// A 16 by 16 grid of set cells, indexed [column][row], for the glyph's line segments.
struct GlyphGrid {
  std::array<std::array<bool, 16>, 16> Cells{};
  int Width = 0;
  int Height = 0;

  std::vector<glm::vec3> horizontalVectors() const;
  std::vector<glm::vec3> verticalVectors() const;
};

// The font described by the embedded asset at path.
Result<std::shared_ptr<DecalFont>> LoadFromFile(const std::string& path);
// The font described by the YAML read from input.
Result<std::shared_ptr<DecalFont>> NewDecaleFontFromReader(std::istream& input);
// Builds a font from a description; a sheet that cannot be loaded is an error, not a font
// without glyphs.
Result<std::shared_ptr<DecalFont>> NewDecalFont(const Font& description);
// The embedded asset at path decoded as PNG.
Result<std::shared_ptr<accelimage::RGBAImage>> LoadPNG(const std::string& path);
// PNG bytes decoded to an RGBA image.
Result<std::shared_ptr<accelimage::RGBAImage>> DecodePNG(const std::string& bytes);
// The image's pixels (inside its bounds) as PNG bytes, default compression.
Result<std::string> EncodePNG(const accelimage::RGBAImage& image);

// The Unicode character shown for a high glyph code when screen text is copied; codes without
// an entry give U+25FD.
char32_t HighChar2Unicode(uint32_t code);

}  // namespace gq::font
