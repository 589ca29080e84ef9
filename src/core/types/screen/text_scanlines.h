#pragma once
// Scan lines of the 80-column text screen: cell words decoded to glyph cells, and the character
// generator that turns a row of cells and a pixel row into one line of 7-pixel characters, the
// kind of line the scan-buffer consumers read (40 columns as a hi-res line, 80 as a double hi-res
// monochrome line). TextBuffer::SyncScanlines drives them for the whole screen.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/settings/enums.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/text_cell.h"

namespace gq::types {

// One decoded glyph.
struct TextCell {
  uint32_t Rune = 0;
  uint64_t Attr = VA_NORMAL;  // VideoAttribute bits
  uint64_t FG = 0, BG = 0, SH = 0;
  int64_t W = 1, H = 1;  // cells
  bool Cont = false;
  bool operator==(const TextCell&) const = default;
};

// The fixed sub-formats draw white on black in 1- or 2-cell-wide glyphs two cells high.
TextCell DecodePackedCharCell(uint64_t word, LayerSubFormat subFormat);

// Milliseconds since the Unix epoch; real time outside tests.
using ScanClock = std::function<int64_t()>;
int64_t ScanClockNow();

class CharGenerator {
 public:
  // The glyph's 8 pixel rows, top to bottom; bit b of a row is the pixel b places from the left.
  using GlyphRows = std::function<std::array<uint8_t, 8>(uint32_t code, bool inverted)>;

  CharGenerator(GlyphRows cf, ScanClock clock) : cf_(std::move(cf)), clock_(std::move(clock)) {}

  // Pixel row `offset` (0-7) of a row of 40 cells (SBE_HiRes, 40 bytes) or 80 cells
  // (SBE_DoubleHiResMono, 80 bytes, the two banks' partners swapped). Each character fills one
  // byte, its leftmost pixel in bit 6; bit 7 stays clear. Other counts give 80 zero bytes.
  // Blinking cells show inverted during the second half of each second.
  std::pair<settings::ScanBufferEncoding, std::vector<uint8_t>> ScanForLine(
      const std::vector<TextCell>& cells, int offset) const;

 private:
  GlyphRows cf_;
  ScanClock clock_;
};

}  // namespace gq::types
