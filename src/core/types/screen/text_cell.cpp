/*
 * Unpacks a cell word by shift and mask; bit 28 feeds two fields, so a glyph packed with shade 0
 * and continuation reads back as shade 1.
 */
#include "core/types/screen/text_cell.h"

namespace gq::types {
namespace {

int64_t CellsOfCode(uint64_t code) { return int64_t{1} << (code & 3); }

}  // namespace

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
