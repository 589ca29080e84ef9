#pragma once
// Palette zones: rectangles of a graphics screen that use palettes of their own.
//
// A VideoPaletteZoneConfig keeps a pixel map of Width × Height bytes, one per linear pixel
// position x + y × Width: 0 is no zone, n >= 1 the zone at list position n − 1. A byte holds zone
// numbers up to MaxPaletteZones; the zone list is never allowed to grow past that.
//
// The configuration's operations hold its own lock, so the owner that sets zones and the graphics
// layer that looks pixels up may share it; Updated tells the reader that the map changed. Touch
// the fields directly only before the configuration is shared.
//
// These colour and palette records belong to the settings store and are separate from the
// display layers' colours and palettes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/errors/error.h"

namespace gq::settings {

struct ColorRGBA {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  bool operator==(const ColorRGBA&) const = default;
};

struct VideoColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  uint8_t Depth = 0;
  int8_t Offset = 0;

  ColorRGBA ToColorRGBA() const { return {R, G, B, A}; }
};

using VideoColorRef = std::shared_ptr<VideoColor>;

struct VideoPalette {
  std::vector<VideoColorRef> Content;

  int64_t Size() const { return static_cast<int64_t>(Content.size()); }
  void Add(VideoColorRef colour);
  // The colour at c modulo the size, counted from the end for negative c; none when empty.
  VideoColorRef Get(int64_t c) const;
  // Replaces the colour at c; a position outside the palette changes nothing.
  void SetColor(int64_t c, VideoColorRef colour);
};

using VideoPaletteRef = std::shared_ptr<VideoPalette>;

// An inclusive rectangle of pixel positions.
struct VideoPaletteZone {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;
  VideoPaletteRef Palette;
};

using VideoPaletteZoneRef = std::shared_ptr<VideoPaletteZone>;

// Zone numbers a mapping byte can hold.
inline constexpr int64_t MaxPaletteZones = 255;

struct VideoPaletteZoneConfig {
  std::vector<VideoPaletteRef> Palettes;  // carried, not used by the operations
  std::vector<uint8_t> PixelMapping;
  std::vector<VideoPaletteZoneRef> Zones;  // an entry may be empty
  int64_t Width = 0;
  int64_t Height = 0;
  std::atomic<bool> Updated{false};

  // Appends the zone; "too many palette zones" when MaxPaletteZones entries exist.
  Status AddZone(VideoPaletteZoneRef zone);
  // Puts the zone at list position n, padding with empty entries; fails for a negative n and for
  // an n whose zone number a mapping byte cannot hold.
  Status SetZone(int64_t n, VideoPaletteZoneRef zone);
  // Removes entry n; later zones move down one number.
  void RemoveZone(int64_t n);
  // Empties entry n; other zones keep their numbers.
  void DeleteZone(int64_t n);

  // The zone number at the pixel position; 0 outside the map.
  int64_t GetZoneAt(int64_t x, int64_t y) const;
  // The colour at c of the covering zone's palette; none outside the map, outside every zone, or
  // for an empty entry or palette.
  VideoColorRef GetColorAt(int64_t x, int64_t y, int64_t c) const;
  // For zone numbers 1 to the number of zones.
  void SetZoneColor(int64_t n, int64_t c, VideoColorRef colour);
  VideoColorRef GetZoneColor(int64_t n, int64_t c) const;

  // Returns Updated and clears it.
  bool IsUpdated();
  void SetUpdate(bool b);

 private:
  // Rebuilds PixelMapping from Zones and sets Updated; the lock is held.
  void RebuildLocked();
  // The palette of zone number n, or none; the lock is held.
  VideoPaletteRef ZonePaletteLocked(int64_t n) const;

  mutable std::mutex mutex_;
};

// Empties the slot's colour-zone configurations.
void InitSlotZones(int64_t slot);

}  // namespace gq::settings
