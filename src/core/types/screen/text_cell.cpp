#include "core/types/screen/text_cell.h"

namespace gq::types {
namespace {

uint64_t SizeCode(int64_t cells) {
  switch (cells) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    default:
      return 0;
  }
}

int64_t CellsOfCode(uint64_t code) { return int64_t{1} << (code & 3); }

}  // namespace

int64_t TextSizeWidth(uint64_t size) {
  if (size > 15) return 1;
  return CellsOfCode(size >> 2);
}

int64_t TextSizeHeight(uint64_t size) { return CellsOfCode(size & 3); }

uint64_t encodePackedCharLegacy(uint64_t ch, uint64_t attribute, uint64_t fg, uint64_t bg,
                                uint64_t shade, int64_t width, int64_t height, bool /*alternate*/,
                                bool continuation) {
  uint64_t word = (ch & 0xFFFF) | (attribute << 32) | ((fg & 0xF) << 16) | ((bg & 0xF) << 20) |
                  ((SizeCode(width) * 4 + SizeCode(height)) << 24) | ((shade & 7) << 28);
  if (continuation) word |= uint64_t{1} << 28;
  return word;
}

PackedChar decodePackedCharLegacy(uint64_t word) {
  PackedChar c;
  c.Char = word & 0xFFFF;
  c.Attribute = (word >> 32) & 7;
  c.FG = (word >> 16) & 0xF;
  c.BG = (word >> 20) & 0xF;
  c.Shade = (word >> 28) & 7;
  c.Width = CellsOfCode(word >> 26);
  c.Height = CellsOfCode(word >> 24);
  c.Continuation = ((word >> 28) & 1) != 0;
  return c;
}

}  // namespace gq::types
