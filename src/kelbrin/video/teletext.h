#pragma once
// The teletext processor: turns the 1,000 byte codes of a 40 by 25 teletext page (one code per
// memory word, row by row) into display cells. Codes 128 to 159 are serial control codes: they
// take a character position, show as a space, and change the colours, mosaic style and display
// mode of the characters after them on the same row. Every row starts in white alphanumerics,
// steady, contiguous, on black, hold off.

#include <array>
#include <cstdint>
#include <vector>

namespace gq::video {

inline constexpr int ttxtCols = 40;
inline constexpr int ttxtRows = 25;
inline constexpr int ttxtCells = ttxtCols * ttxtRows;

enum TeleTextDisplayMode : uint8_t { ttxtCharSteady = 0, ttxtCharFlash = 1, ttxtCharConceal = 2 };
enum TeleTextHeight : uint8_t { ttxtHeightNormal = 0, ttxtHeightDouble = 1 };
enum TeleTextGraphicsMode : uint8_t { ttxtGraphicsContiguous = 0, ttxtGraphicsSeparated = 1 };

enum TeleTextCode : uint8_t {
  ttxtColorRed = 129,
  ttxtColorGreen = 130,
  ttxtColorYellow = 131,
  ttxtColorBlue = 132,
  ttxtColorMagenta = 133,
  ttxtColorCyan = 134,
  ttxtColorWhite = 135,
  ttxtFlash = 136,
  ttxtSteady = 137,
  ttxtNormalHeight = 140,
  ttxtDoubleHeight = 141,
  ttxtGraphicsRed = 145,
  ttxtGraphicsGreen = 146,
  ttxtGraphicsYellow = 147,
  ttxtGraphicsBlue = 148,
  ttxtGraphicsMagenta = 149,
  ttxtGraphicsCyan = 150,
  ttxtGraphicsWhite = 151,
  ttxtConcealDisplay = 152,
  ttxtContiguousGraphics = 153,
  ttxtSeparatedGraphics = 154,
  ttxtBlackBackground = 156,
  ttxtNewBackground = 157,
  ttxtHoldGraphics = 158,
  ttxtReleaseGraphics = 159,
};

// Glyph bases of the mosaics: a graphics code c shows glyph c + base.
inline constexpr uint32_t ttxtContiguousBase = 512;
inline constexpr uint32_t ttxtSeparatedBase = 768;

struct TeleTextCell {
  uint32_t ch = 0;  // glyph code
  int colidx = 0;   // foreground palette index
  int bcolidx = 0;  // background palette index
  TeleTextDisplayMode displayMode = ttxtCharSteady;
  TeleTextHeight height = ttxtHeightNormal;
  bool operator==(const TeleTextCell&) const = default;
};

using TeleTextPage = std::array<TeleTextCell, ttxtCells>;

class TeleTextProcessor {
 public:
  // One code; hold writes the cell without moving on. After column 39 the column returns to 0
  // on the same row.
  void Process(uint8_t code, bool hold);
  // To the start of the next row (row 0 after row 24), in the line start state.
  void NewLine();
  // The display cells of a frame's words (each word's low 8 bits); with fewer than 1,000 words
  // the cells of the last frame.
  const TeleTextPage& ProcessBuffer(const std::vector<uint64_t>& in);

  int bgColor = 0;
  int fgColor = 0;
  uint8_t heldGraphic = 0;
  TeleTextDisplayMode displayMode = ttxtCharSteady;
  TeleTextHeight height = ttxtHeightNormal;
  TeleTextGraphicsMode graphicsMode = ttxtGraphicsContiguous;
  bool holdGraphics = false;
  bool graphics = false;
  TeleTextPage buffer{};
  int x = 0, y = 0;
};

}  // namespace gq::video
