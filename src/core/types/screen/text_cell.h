#pragma once
// The text cell word: one 64-bit word per cell of a text screen, the contract between the code
// that writes text and the display layers that draw it.
//
//   bits  0-15  character (code point, low 16 bits)
//   bits 16-19  foreground colour index      bits 20-23  background colour index
//   bits 24-25  height code                  bits 26-27  width code (0..3 = 1, 2, 4, 8 cells)
//   bits 28-30  shade 0-7; bit 28 doubles as the continuation flag of a wrapped line
//   bit  31     0
//   bits 32-34  attribute (VideoAttribute)
//
// The word 0 (cmSpace) is an empty cell; cmFilled is a cell covered by a larger glyph whose
// anchor cell lies elsewhere. Neither is drawn.

#include <cstdint>

namespace gq::types {

inline constexpr uint64_t cmSpace = 0;
inline constexpr uint64_t cmFilled = 0x00000000FFFFFFFF;

// Glyph size: width code * 4 + height code, laid out as bits 24-27 of the cell word.
enum TextSize : uint8_t {
  W_HALF_H_HALF = 0,
  W_HALF_H_NORMAL = 1,
  W_HALF_H_DOUBLE = 2,
  W_HALF_H_QUAD = 3,
  W_NORMAL_H_HALF = 4,
  W_NORMAL_H_NORMAL = 5,
  W_NORMAL_H_DOUBLE = 6,
  W_NORMAL_H_QUAD = 7,
  W_DOUBLE_H_HALF = 8,
  W_DOUBLE_H_NORMAL = 9,
  W_DOUBLE_H_DOUBLE = 10,
  W_DOUBLE_H_QUAD = 11,
  W_QUAD_H_HALF = 12,
  W_QUAD_H_NORMAL = 13,
  W_QUAD_H_DOUBLE = 14,
  W_QUAD_H_QUAD = 15,
};

// Attribute bits; inverse and blink may be combined.
enum VideoAttribute : uint8_t {
  VA_NORMAL = 1,
  VA_INVERSE = 2,
  VA_BLINK = 4,
};

// Width in cells of a size code: 1, 2, 4 or 8; 1 for codes above 15.
constexpr int64_t TextSizeWidth(uint64_t size) {
  return size > 15 ? 1 : int64_t{1} << ((size >> 2) & 3);
}
// Height in cells from the low two bits of a size code.
constexpr int64_t TextSizeHeight(uint64_t size) { return int64_t{1} << (size & 3); }

// A cell word taken apart.
struct PackedChar {
  uint64_t Char = 0;
  uint64_t Attribute = 0;
  uint64_t FG = 0;
  uint64_t BG = 0;
  uint64_t Shade = 0;
  int64_t Width = 1;   // cells
  int64_t Height = 1;  // cells
  bool Continuation = false;

  bool operator==(const PackedChar&) const = default;
};

// Packs one glyph. Width and height are in cells; a value other than 1, 2, 4 or 8 counts as 1.
// The alternate-set flag does not change the word.
constexpr uint64_t encodePackedCharLegacy(uint64_t ch, uint64_t attribute, uint64_t fg, uint64_t bg,
                                          uint64_t shade, int64_t width, int64_t height,
                                          bool /*alternate*/, bool continuation) {
  const auto code = [](int64_t cells) -> uint64_t {
    return cells == 2 ? 1 : cells == 4 ? 2 : cells == 8 ? 3 : 0;
  };
  uint64_t word = (ch & 0xFFFF) | (attribute << 32) | ((fg & 0xF) << 16) | ((bg & 0xF) << 20) |
                  ((code(width) * 4 + code(height)) << 24) | ((shade & 7) << 28);
  if (continuation) word |= uint64_t{1} << 28;
  return word;
}
PackedChar decodePackedCharLegacy(uint64_t word);

}  // namespace gq::types
