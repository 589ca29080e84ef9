/*
 * Decodes a teletext page one code at a time into cells. ProcessBuffer walks the rows, NewLine
 * resets the state by running the line start codes, and Process updates the state and then writes
 * the cell at x, y. The buffer and state persist between calls.
 */
#include "kelbrin/video/teletext.h"

#include <cstddef>

namespace gq::video {
namespace {

constexpr uint8_t kLineStartCodes[] = {ttxtColorWhite,      ttxtSteady,
                                       ttxtNormalHeight,    ttxtContiguousGraphics,
                                       ttxtBlackBackground, ttxtReleaseGraphics};

}  // namespace

void TeleTextProcessor::Process(uint8_t code, bool hold) {
  bool visible = false;
  if (code >= ttxtColorRed && code <= ttxtColorWhite) {
    // 129 to 135 become palette indexes 1 to 7; the graphics colours below do the same from 145.
    fgColor = code - 128;
    graphics = false;
  } else if (code >= ttxtGraphicsRed && code <= ttxtGraphicsWhite) {
    fgColor = code - 144;
    graphics = true;
  } else {
    switch (code) {
      case ttxtFlash:
        displayMode = ttxtCharFlash;
        break;
      case ttxtSteady:
        displayMode = ttxtCharSteady;
        break;
      case ttxtConcealDisplay:
        displayMode = ttxtCharConceal;
        break;
      case ttxtContiguousGraphics:
        graphicsMode = ttxtGraphicsContiguous;
        break;
      case ttxtSeparatedGraphics:
        graphicsMode = ttxtGraphicsSeparated;
        break;
      case ttxtBlackBackground:
        bgColor = 0;
        break;
      case ttxtNewBackground:
        // Copies the colour of the moment: 131 then 157 gives background 3, and later colour codes
        // leave it alone.
        bgColor = fgColor;
        break;
      case ttxtHoldGraphics:
        holdGraphics = true;
        break;
      case ttxtReleaseGraphics:
        holdGraphics = false;
        break;
      default:
        // The height codes and the unassigned control codes change nothing, and their cells stay
        // clear like every control's: the font has no glyph for 128 to 159.
        visible = code < 128 || code > 159;
    }
  }
  uint32_t glyph = 32;
  if (visible) {
    if (code & 0x20) heldGraphic = code;
    glyph = code;
    if (graphics) {
      // 0x7F is 127, so it shows as 639 contiguous or 895 separated.
      glyph += graphicsMode == ttxtGraphicsSeparated ? ttxtSeparatedBase : ttxtContiguousBase;
    }
  }
  // Written after the state change, so a control's own cell already has the new colours.
  if (x >= 0 && x < ttxtCols && y >= 0 && y < ttxtRows) {
    buffer[static_cast<size_t>(y * ttxtCols + x)] =
        TeleTextCell{glyph, fgColor, bgColor, displayMode, height};
  }
  if (!hold) {
    ++x;
    if (x >= ttxtCols) x = 0;
  }
}

void TeleTextProcessor::NewLine() {
  ++y;
  if (y >= ttxtRows) y = 0;
  x = 0;
  // Held, so all six codes land on column 0, which the row's first code then overwrites.
  for (uint8_t code : kLineStartCodes) Process(code, true);
}

const TeleTextPage& TeleTextProcessor::ProcessBuffer(const std::vector<uint64_t>& in) {
  if (in.size() < static_cast<size_t>(ttxtCells)) return buffer;
  // NewLine steps forward first, so the first row becomes 0.
  y = -1;
  for (int row = 0; row < ttxtRows; ++row) {
    NewLine();
    for (int column = 0; column < ttxtCols; ++column) {
      Process(static_cast<uint8_t>(in[static_cast<size_t>(row * ttxtCols + column)] & 0xFF), false);
    }
  }
  return buffer;
}

}  // namespace gq::video
