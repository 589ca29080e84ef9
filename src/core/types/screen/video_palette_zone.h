#pragma once
// Palette zones: rectangles of a graphics screen that use palettes of their own.
//
// A VideoPaletteZoneConfig keeps a pixel map of Width × Height bytes, one per linear pixel
// position x + y × Width: 0 is no zone, n >= 1 the zone at list position n − 1. A byte holds zone
// numbers up to MaxPaletteZones; the zone list is never allowed to grow past that.
//
// The configuration's operations hold its own lock, so the owner that sets zones and the graphics
// layer that looks pixels up may share it; Updated tells the reader that the map changed. Touch
// the fields directly only before the configuration is shared. The lock is taken before a
// palette's own lock, never after it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {

class VideoColor;
class VideoPalette;

// An inclusive rectangle of pixel positions.
struct VideoPaletteZone {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;
  std::shared_ptr<VideoPalette> Palette;
};

using VideoPaletteZoneRef = std::shared_ptr<VideoPaletteZone>;

// Zone numbers a mapping byte can hold.
inline constexpr int64_t MaxPaletteZones = 255;

struct VideoPaletteZoneConfig {
  std::vector<std::shared_ptr<VideoPalette>> Palettes;  // carried, not used by the operations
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
  // The colour at c modulo the palette size (counted from the end for negative c) of the covering
  // zone's palette; none outside the map, outside every zone, or for an empty entry or palette.
  std::shared_ptr<VideoColor> GetColorAt(int64_t x, int64_t y, int64_t c) const;
  // For zone numbers 1 to the number of zones; c wraps as for GetColorAt.
  void SetZoneColor(int64_t n, int64_t c, std::shared_ptr<VideoColor> colour);
  std::shared_ptr<VideoColor> GetZoneColor(int64_t n, int64_t c) const;
  // The number of zone entries, empty ones included.
  int64_t ZoneCount() const;

  // Returns Updated and clears it.
  bool IsUpdated();
  void SetUpdate(bool b);

 private:
  // Rebuilds PixelMapping from Zones and sets Updated; the lock is held.
  void RebuildLocked();
  // The palette of zone number n, or none; the lock is held.
  std::shared_ptr<VideoPalette> ZonePaletteLocked(int64_t n) const;

  mutable std::mutex mutex_;
};

// Empties the slot's colour-zone configurations.
void InitSlotZones(int64_t slot);

}  // namespace gq::types
