#pragma once
// Text and retro-display settings: the memory of the wide text screens, the text update marks,
// the pager, scan buffers, colour zones and the default super high-resolution palettes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/settings/locked.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"

namespace gq::types {
struct VideoPaletteZoneConfig;  // core/types/screen/video_palette_zone.h
}  // namespace gq::types

namespace gq::settings {

// Words of a text screen (5,120 when handed out), shared by every holder; each word is read and
// written whole.
using WordList = std::vector<std::atomic<uint64_t>>;

// Text-screen memory by name.
inline Locked<std::unordered_map<std::string, std::shared_ptr<WordList>>> TextBufferMap;

// Text update marks: layer id to word offset to the word as two 32-bit halves, low half first.
using TextUpdateMarks = std::unordered_map<int64_t, std::array<uint32_t, 2>>;
using TextUpdateTable = std::unordered_map<std::string, TextUpdateMarks>;
inline Locked<TextUpdateTable> TEXTUpdate;

// Enabled, not suppressed, no lines counted, 4 rows.
inline PagingConfig Paging{true, false, 0, 4};

// Set by `hidecursor` and cleared by `showcursor`: the console's prompt keeps its text cursor
// hidden.
inline PerSlot<std::atomic<bool>> PromptCursorHidden;

// The scan-line capture of the 80-column text screen, two buffers per slot.
inline PerSlot<Locked<std::array<ScanBuffer, 2>>> ScanBufferData;

// Colour-zone configurations by layer format number; an entry may be none.
using ColorZoneSet = std::array<std::shared_ptr<types::VideoPaletteZoneConfig>, MaxColorZones>;
inline PerSlot<Locked<ColorZoneSet>> ColorZone;

inline PerSlot<Locked<std::shared_ptr<const DrawRect>>> ImageDrawRect;

// 12-bit colours, 4 bits each of red, green and blue.
inline constexpr std::array<uint16_t, 16> DefaultSHR320Palette = {
    0x000, 0x777, 0x841, 0x82D, 0x00F, 0x090, 0xF70, 0xE00,
    0xFBA, 0xFF0, 0x1F0, 0x4EF, 0xEBF, 0x78F, 0xCCC, 0xFFF};
inline constexpr std::array<uint16_t, 16> DefaultSHRDitherPalette = {
    0x000, 0x00B, 0xBB0, 0xDDD, 0xB00, 0xB0B, 0xB80, 0xF88,
    0x0B0, 0x0AA, 0x8A0, 0x8F8, 0xDDD, 0x88F, 0xFF8, 0xFFF};

}  // namespace gq::settings
