/*
 * Turns enumeration values into display texts. Each String overload holds a table in the order of
 * its enumeration's values and passes it to one bounds-checked lookup, so a value outside the
 * table gives a fallback text instead of reading past the end.
 */
#include "core/settings/enums.h"

#include <array>

namespace gq::settings {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Texts indexed by value; values at or past the end of the table have none.
template <std::size_t N, class E>
std::string_view Lookup(const std::array<std::string_view, N>& texts, E value) {
  // Widening to a signed type lets int and unsigned enumerations share the range test below; a
  // large unsigned value stays large instead of turning negative.
  const auto index = static_cast<long long>(value);
  // The count values land here: VM_MAX_MODE is 6 and its table has 6 texts.
  if (index < 0 || index >= static_cast<long long>(N)) return kUnknown;
  return texts[static_cast<std::size_t>(index)];
}

}  // namespace

std::string_view String(MouseMode mode) {
  static constexpr std::array<std::string_view, 5> kTexts = {"Joystick", "D-Pad", "GEOS stick",
                                                             "Dazzle stick", "Off"};
  return Lookup(kTexts, mode);
}

std::string_view String(VideoMode mode) {
  static constexpr std::array<std::string_view, 6> kTexts = {"Color Dot Mode", "Color Voxels",
                                                             "Color Raster",   "Mono Dot Mode",
                                                             "Mono Voxels",    "Mono Raster"};
  return Lookup(kTexts, mode);
}

std::string_view String(VideoPaletteTint tint) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Full Colour", "Black and White",
                                                             "Green", "Amber"};
  return Lookup(kTexts, tint);
}

std::string_view String(VoxelDepth depth) {
  // The index is one less than the number shown, so VXD_9_TIMES, value 8, gives "9x".
  static constexpr std::array<std::string_view, 9> kTexts = {"1x", "2x", "3x", "4x", "5x",
                                                             "6x", "7x", "8x", "9x"};
  return Lookup(kTexts, depth);
}

}  // namespace gq::settings
