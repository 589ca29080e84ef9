#pragma once
// The package's colour tables, built once on first use: the double hi-res pattern tables, the
// hi-res colour masks and the super hi-res palettes, dither table and 640-mode masks.

#include <array>
#include <cstdint>
#include <string_view>

namespace gq::hires {

// Double hi-res colour numbers at the ends of the range.
inline constexpr int DHR_BLACK = 0;
inline constexpr int DHR_WHITE = 15;
// Hi-res colour names.
enum HGRColor : int { BLACK = 0, GREEN, VIOLET, WHITE1, BLACK1, ORANGE, BLUE, WHITE };

struct Tables {
  std::array<uint8_t, 16> DHGRPaletteToLores{};
  std::array<uint16_t, 4096> DHGRColorTable{};
  std::array<uint8_t, 16> HGRColorMasks{};
  // Colour × 4 patterns; only the first of each colour is used.
  std::array<std::array<uint8_t, 4>, 16> DHGRBytePatterns{};
  // 2-bit value + 1 by c × 4 + x mod 4.
  std::array<uint8_t, 64> ditherTable{};
  uint8_t mask640p0 = 0, mask640p1 = 0, mask640p2 = 0, mask640p3 = 0;
};

// The tables, built on the first call.
const Tables& PackageTables();

// Row = current pattern, column = the neighbouring pattern.
extern const std::array<uint16_t, 256> a2DHGRFrom;
extern const std::array<uint16_t, 256> a2DHGRTo;

inline constexpr std::array<uint16_t, 16> palette640 = {0x000, 0x00F, 0xFF0, 0xFFF, 0x000, 0xD00,
                                                        0x0E0, 0xFFF, 0x000, 0x00F, 0xFF0, 0xFFF,
                                                        0x000, 0xD00, 0x0E0, 0xFFF};
inline constexpr std::array<uint16_t, 16> palette640dithered = {
    0x000, 0x00B, 0xBB0, 0xDDD, 0xB00, 0xB0B, 0xB80, 0xF88,
    0x0B0, 0x0AA, 0x8A0, 0x8F8, 0xDDD, 0x88F, 0xFF8, 0xFFF};

// A text of binary digits as an integer; 0 for a text that is not one.
int64_t bin(std::string_view s);
// A byte shifted in from the text: 1 for every "1", 0 for any other character.
uint8_t b(std::string_view s);

}  // namespace gq::hires
