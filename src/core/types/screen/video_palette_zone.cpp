/*
 * Keeps a byte-per-pixel map in step with an ordered list of palette zones. A successful list
 * change runs under the configuration's lock and then repaints the whole map, so later zones cover
 * earlier ones. Lookups turn a pixel into a linear position, read the zone number there and use
 * it, less one, as the list index of the palette. Positions are computed in 128 bits, so extreme
 * zone bounds or coordinates cannot overflow.
 */
#include "core/types/screen/video_palette_zone.h"

#include <algorithm>
#include <utility>

#include "core/settings/screen.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"

namespace gq::types {

namespace {

using Wide = __int128;

constexpr const char* kTooManyZones = "too many palette zones";
constexpr const char* kBadZonePosition = "bad palette zone position";

// Floored modulo: the result lies in [0, size).
int64_t Wrap(int64_t c, int64_t size) {
  // The remainder takes the sign of c, so -1 % 4 is -1, which is moved up to 3.
  const int64_t r = c % size;
  return r < 0 ? r + size : r;
}

// The map length; 0 for a size that is not positive or lies past the 64-bit range.
int64_t MapLength(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  const Wide n = static_cast<Wide>(width) * height;
  return n > static_cast<Wide>(INT64_MAX) ? 0 : static_cast<int64_t>(n);
}

// Writes number over the linear positions [from, to] clipped to the map.
void Fill(std::vector<uint8_t>& map, Wide from, Wide to, uint8_t number) {
  const Wide size = static_cast<Wide>(map.size());
  from = std::max<Wide>(from, 0);
  // For an empty map this makes to -1 while from is at least 0, so the next line returns before
  // any iterator is formed.
  to = std::min<Wide>(to, size - 1);
  if (from > to) return;
  std::fill(map.begin() + static_cast<std::ptrdiff_t>(from),
            map.begin() + static_cast<std::ptrdiff_t>(to) + 1, number);
}

// Floored division for a positive divisor.
Wide FloorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The palette's colour at c modulo its size; none when it is empty.
std::shared_ptr<VideoColor> WrappedGet(const VideoPalette& palette, int64_t c) {
  // Size and Get lock the palette separately. If another holder shrinks it in between, Get reduces
  // the index again, or returns null when nothing is left.
  const int size = palette.Size();
  if (size == 0) return nullptr;
  return palette.Get(static_cast<int>(Wrap(c, size)));
}

}  // namespace

Status VideoPaletteZoneConfig::AddZone(VideoPaletteZoneRef zone) {
  std::lock_guard lock(mutex_);
  // The check comes before the append because a 256th zone would be numbered 0 in a byte, which
  // means no zone.
  if (static_cast<int64_t>(Zones.size()) >= MaxPaletteZones) return Fail(kTooManyZones);
  Zones.push_back(std::move(zone));
  RebuildLocked();
  return {};
}

Status VideoPaletteZoneConfig::SetZone(int64_t n, VideoPaletteZoneRef zone) {
  if (n < 0 || n >= MaxPaletteZones) return Fail(kBadZonePosition);
  std::lock_guard lock(mutex_);
  // Padding entries are null: they paint nothing but still count in the numbering.
  if (static_cast<int64_t>(Zones.size()) <= n) Zones.resize(static_cast<size_t>(n) + 1);
  Zones[static_cast<size_t>(n)] = std::move(zone);
  RebuildLocked();
  return {};
}

void VideoPaletteZoneConfig::RemoveZone(int64_t n) {
  std::lock_guard lock(mutex_);
  if (n < 0 || n >= static_cast<int64_t>(Zones.size())) return;
  Zones.erase(Zones.begin() + static_cast<std::ptrdiff_t>(n));
  RebuildLocked();
}

void VideoPaletteZoneConfig::DeleteZone(int64_t n) {
  std::lock_guard lock(mutex_);
  if (n < 0 || n >= static_cast<int64_t>(Zones.size())) return;
  Zones[static_cast<size_t>(n)] = nullptr;
  RebuildLocked();
}

int64_t VideoPaletteZoneConfig::GetZoneAt(int64_t x, int64_t y) const {
  std::lock_guard lock(mutex_);
  // x is not compared with Width. On a map 4 wide, x = 4, y = 0 is position 4, the first pixel of
  // row 1.
  const Wide p = static_cast<Wide>(x) + static_cast<Wide>(y) * Width;
  if (p < 0 || p >= static_cast<Wide>(PixelMapping.size())) return 0;
  return PixelMapping[static_cast<size_t>(p)];
}

std::shared_ptr<VideoColor> VideoPaletteZoneConfig::GetColorAt(int64_t x, int64_t y,
                                                               int64_t c) const {
  std::lock_guard lock(mutex_);
  const Wide p = static_cast<Wide>(x) + static_cast<Wide>(y) * Width;
  if (p < 0 || p >= static_cast<Wide>(PixelMapping.size())) return nullptr;
  const auto palette = ZonePaletteLocked(PixelMapping[static_cast<size_t>(p)]);
  return palette ? WrappedGet(*palette, c) : nullptr;
}

void VideoPaletteZoneConfig::SetZoneColor(int64_t n, int64_t c,
                                          std::shared_ptr<VideoColor> colour) {
  std::lock_guard lock(mutex_);
  const auto palette = ZonePaletteLocked(n);
  if (!palette) return;
  const int size = palette->Size();
  if (size == 0) return;
  // Set wraps again by the palette's own size, should another holder resize it meanwhile.
  palette->Set(static_cast<int>(Wrap(c, size)), std::move(colour));
  // The map is unchanged here, but the reader must also learn about a new colour.
  Updated = true;
}

std::shared_ptr<VideoColor> VideoPaletteZoneConfig::GetZoneColor(int64_t n, int64_t c) const {
  std::lock_guard lock(mutex_);
  const auto palette = ZonePaletteLocked(n);
  return palette ? WrappedGet(*palette, c) : nullptr;
}

int64_t VideoPaletteZoneConfig::ZoneCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(Zones.size());
}

// Reading and clearing is one atomic step, so an update set by another thread in between is not
// lost.
bool VideoPaletteZoneConfig::IsUpdated() { return Updated.exchange(false); }
void VideoPaletteZoneConfig::SetUpdate(bool b) { Updated = b; }

std::shared_ptr<VideoPalette> VideoPaletteZoneConfig::ZonePaletteLocked(int64_t n) const {
  if (n < 1 || n > static_cast<int64_t>(Zones.size())) return nullptr;
  const VideoPaletteZoneRef& zone = Zones[static_cast<size_t>(n - 1)];
  return zone ? zone->Palette : nullptr;
}

void VideoPaletteZoneConfig::RebuildLocked() {
  // The map starts as all zeros, so areas left by moved or deleted zones clear themselves.
  std::vector<uint8_t> map(static_cast<size_t>(MapLength(Width, Height)), 0);
  const Wide size = static_cast<Wide>(map.size());
  for (size_t i = 0; i < Zones.size() && size > 0; ++i) {
    const VideoPaletteZoneRef& zone = Zones[i];
    // A skipped entry still advances i, so the zones after it keep their numbers.
    if (!zone || zone->X1 < zone->X0 || zone->Y1 < zone->Y0) continue;
    const auto number = static_cast<uint8_t>(i + 1);  // i < MaxPaletteZones
    const Wide w = Width;
    const Wide x0 = zone->X0, x1 = zone->X1, y0 = zone->Y0, y1 = zone->Y1;
    if (x1 - x0 + 1 >= w) {
      // Each row's run reaches the next row's start: one unbroken run.
      Fill(map, x0 + y0 * w, x1 + y1 * w, number);
      continue;
    }
    // Only the rows whose run meets [0, size) matter.
    const Wide first = std::max(y0, FloorDiv(-x1, w));
    const Wide last = std::min(y1, FloorDiv(size - 1 - x0, w));
    for (Wide y = first; y <= last; ++y) Fill(map, x0 + y * w, x1 + y * w, number);
  }
  PixelMapping = std::move(map);
  // The lock is still held, so a reader who sees the flag and then looks up a pixel waits for the
  // new map.
  Updated = true;
}

void InitSlotZones(int64_t slot) { settings::ColorZone[slot].Set({}); }

}  // namespace gq::types
