/*
 * Tests palette zones on a small 4 × 3 screen whose whole pixel map can be written out and
 * compared. Helpers make colours that differ only in red, so a single number tells which palette
 * entry a lookup reached. The tests cover painting order and clipping, numbering after deletes,
 * removals and padding, the limit of 255 zones, colour index wrapping and the update flag. The
 * last one clears a slot's configurations in the shared settings.
 */
#include "core/types/screen/video_palette_zone.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/settings/screen.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"

namespace gq::types {
namespace {

using VideoColorRef = std::shared_ptr<VideoColor>;
using VideoPaletteRef = std::shared_ptr<VideoPalette>;

VideoColorRef Colour(uint8_t r) { return NewVideoColor(r, 0, 0, 255); }

// The red value, or -1 for none.
int Red(const VideoColorRef& colour) { return colour ? int{colour->Red.Load()} : -1; }

// A palette whose colour i has red value base + i.
VideoPaletteRef Palette(int size, uint8_t base) {
  auto p = std::make_shared<VideoPalette>();
  // Palette(4, 10) holds the red values 10 to 13, so 12 identifies colour 2.
  for (int i = 0; i < size; ++i) p->Add(Colour(static_cast<uint8_t>(base + i)));
  return p;
}

// The default argument is evaluated on each call, so zones made this way do not share a palette.
VideoPaletteZoneRef Zone(int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                         VideoPaletteRef palette = Palette(4, 0)) {
  return std::make_shared<VideoPaletteZone>(VideoPaletteZone{x0, y0, x1, y1, std::move(palette)});
}

// A 4 × 3 screen.
std::unique_ptr<VideoPaletteZoneConfig> ScreenZones() {
  // The configuration holds a mutex and an atomic and cannot be moved, hence the pointer. Setting
  // the size builds no map: PixelMapping stays empty until the first zone change.
  auto config = std::make_unique<VideoPaletteZoneConfig>();
  config->Width = 4;
  config->Height = 3;
  return config;
}

using Map = std::vector<uint8_t>;

TEST(PaletteZones, LaterZonesWinWhereTheyOverlap) {
  auto s = ScreenZones();
  ASSERT_TRUE(s->AddZone(Zone(0, 0, 2, 1)));
  ASSERT_TRUE(s->AddZone(Zone(1, 1, 3, 2)));
  // The zones overlap at (1, 1) and (2, 1), and both pixels carry number 2, the later zone.
  EXPECT_EQ(s->PixelMapping, (Map{1, 1, 1, 0,  //
                                  1, 2, 2, 2,  //
                                  0, 2, 2, 2}));
  EXPECT_EQ(s->GetZoneAt(1, 1), 2);
  EXPECT_EQ(s->GetZoneAt(0, 0), 1);
  EXPECT_EQ(s->GetZoneAt(3, 0), 0);
}

TEST(PaletteZones, PositionsAreLinearAndClippedToTheMap) {
  struct Case {
    const char* what;
    VideoPaletteZone zone;
    Map map;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Columns 3 to 4 of row 0 and columns -1 to 0 of row 1 are the same linear positions, 3 and 4,
  // so the first two maps agree. The wide zone runs from -2 to 5 + 4 = 9 and is clipped to 0 to 9.
  // The two huge cases would overflow 64-bit arithmetic, and the narrow one would also never
  // finish if it visited every row. The palettes are null because painting does not look at them.
  const Case cases[] = {
      {"columns past the width run into the next row",
       {3, 0, 4, 0, nullptr},
       {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"negative columns reach back a row",
       {-1, 1, 0, 1, nullptr},
       {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"rows outside are skipped", {1, -5, 1, 9, nullptr}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}},
      {"a wide zone is one run", {-2, 0, 5, 1, nullptr}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"huge bounds", {kMin, kMin, kMax, kMax, nullptr}, Map(12, 1)},
      {"huge narrow bounds", {1, kMin, 2, kMax, nullptr}, {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}},
      {"inverted rectangle", {2, 2, 1, 1, nullptr}, Map(12, 0)},
  };
  for (const auto& c : cases) {
    auto s = ScreenZones();
    ASSERT_TRUE(s->AddZone(std::make_shared<VideoPaletteZone>(c.zone))) << c.what;
    EXPECT_EQ(s->PixelMapping, c.map) << c.what;
  }
}

TEST(PaletteZones, DeleteKeepsNumbersAndRemoveRenumbers) {
  auto deleted = ScreenZones();
  auto removed = ScreenZones();
  for (auto* s : {deleted.get(), removed.get()}) {
    ASSERT_TRUE(s->AddZone(Zone(0, 0, 0, 0)));
    ASSERT_TRUE(s->AddZone(Zone(3, 2, 3, 2)));
  }
  deleted->DeleteZone(0);
  removed->RemoveZone(0);
  // Deleting leaves an empty first entry, so the second zone keeps number 2. Removing closes the
  // gap, so the same zone becomes number 1.
  EXPECT_EQ(deleted->GetZoneAt(0, 0), 0);
  EXPECT_EQ(deleted->GetZoneAt(3, 2), 2);
  EXPECT_EQ(deleted->Zones.size(), 2u);
  EXPECT_EQ(removed->GetZoneAt(0, 0), 0);
  EXPECT_EQ(removed->GetZoneAt(3, 2), 1);
  EXPECT_EQ(removed->Zones.size(), 1u);

  // Out of range does nothing, not even mark the map changed.
  (void)removed->IsUpdated();
  // The flag was cleared just before, since the earlier RemoveZone had set it. With one entry
  // left, -1 and 5 both lie outside the list.
  for (int64_t n : {int64_t{-1}, int64_t{5}}) {
    removed->RemoveZone(n);
    removed->DeleteZone(n);
    EXPECT_FALSE(removed->IsUpdated()) << n;
    EXPECT_EQ(removed->Zones.size(), 1u);
  }
}

TEST(PaletteZones, SetZonePadsWithEmptyEntries) {
  auto s = ScreenZones();
  // Position 2 in an empty list creates two empty entries before the zone, which therefore has
  // number 3.
  ASSERT_TRUE(s->SetZone(2, Zone(1, 0, 1, 0)));
  ASSERT_EQ(s->Zones.size(), 3u);
  EXPECT_EQ(s->Zones[0], nullptr);
  EXPECT_EQ(s->GetZoneAt(1, 0), 3);
  EXPECT_EQ(s->GetColorAt(1, 0, 1)->Red.Load(), 1);
  // This zone is added later but stands earlier in the list. Painting follows list order, not call
  // order, so pixel (1, 0) stays with number 3.
  ASSERT_TRUE(s->SetZone(0, Zone(1, 0, 2, 0)));
  EXPECT_EQ(s->GetZoneAt(1, 0), 3);  // the later entry still wins
  EXPECT_EQ(s->GetZoneAt(2, 0), 1);
}

TEST(PaletteZones, ZoneNumbersNeverWrapInTheMap) {
  auto s = ScreenZones();
  // All 255 zones cover the same pixel, so it shows the last number a byte can hold.
  for (int i = 0; i < MaxPaletteZones; ++i) ASSERT_TRUE(s->AddZone(Zone(0, 0, 0, 0))) << i;
  EXPECT_EQ(s->GetZoneAt(0, 0), 255);

  // The refused zone would cover the whole screen, so any trace of it would show at (1, 0).
  const auto added = s->AddZone(Zone(0, 0, 3, 2));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().Message, "too many palette zones");
  EXPECT_EQ(s->Zones.size(), 255u);
  EXPECT_EQ(s->GetZoneAt(0, 0), 255);
  EXPECT_EQ(s->GetZoneAt(1, 0), 0);

  // Position 255 is the first that fails, because its zone number would be 256.
  for (int64_t n : {int64_t{255}, int64_t{1000}, int64_t{-1}}) {
    const auto set = s->SetZone(n, Zone(0, 0, 3, 2));
    ASSERT_FALSE(set) << n;
    EXPECT_EQ(set.error().Message, "bad palette zone position");
  }
  EXPECT_EQ(s->Zones.size(), 255u);
  EXPECT_EQ(s->GetZoneAt(1, 0), 0);
  // Position 254 is the last valid one. The call replaces an existing entry, so the list does not
  // grow.
  ASSERT_TRUE(s->SetZone(254, Zone(1, 0, 1, 0)));
  EXPECT_EQ(s->GetZoneAt(1, 0), 255);
}

TEST(PaletteZones, ColourLookups) {
  auto s = ScreenZones();
  ASSERT_TRUE(s->AddZone(Zone(0, 0, 1, 0, Palette(4, 10))));
  ASSERT_TRUE(s->AddZone(Zone(2, 0, 2, 0, Palette(0, 0))));
  ASSERT_TRUE(s->AddZone(Zone(3, 0, 3, 0, nullptr)));
  ASSERT_TRUE(s->AddZone(Zone(0, 1, 0, 1, Palette(4, 20))));
  // This empties the fourth entry, the zone at (0, 1), so its number 4 must find no palette below.
  s->DeleteZone(3);

  struct Case {
    int64_t x, y, c;
    int want;  // red value, or -1 for none
  };
  // Index 6 wraps to 2 and gives red 12, and -1 wraps to 3 and gives 13. Pixel (0, 3) is linear
  // position 12, one past the end of the map.
  const Case at[] = {
      {0, 0, 1, 11}, {1, 0, 6, 12},  {0, 0, -1, 13},  // colour index wraps
      {2, 0, 0, -1},                                  // empty palette
      {3, 0, 0, -1},                                  // zone without a palette
      {0, 1, 0, -1},                                  // deleted zone
      {1, 1, 0, -1},                                  // no zone
      {0, 3, 0, -1}, {-1, 0, 0, -1},                  // outside the map
  };
  for (const auto& c : at) {
    const auto colour = s->GetColorAt(c.x, c.y, c.c);
    EXPECT_EQ(Red(colour), c.want) << c.x << "," << c.y << " colour " << c.c;
  }

  const struct {
    int64_t n, c;
    int want;
  } zone[] = {{1, 2, 12}, {1, 5, 11}, {0, 0, -1}, {5, 0, -1}, {4, 0, -1}, {2, 0, -1}};
  for (const auto& c : zone) {
    const auto colour = s->GetZoneColor(c.n, c.c);
    EXPECT_EQ(Red(colour), c.want) << "zone " << c.n << " colour " << c.c;
  }
}

TEST(PaletteZones, SetZoneColorWrapsAndMarksUpdates) {
  auto s = ScreenZones();
  ASSERT_TRUE(s->AddZone(Zone(0, 0, 0, 0, Palette(4, 0))));
  // AddZone set the flag; the second call returns false because the first one cleared it.
  EXPECT_TRUE(s->IsUpdated());
  EXPECT_FALSE(s->IsUpdated());

  // Index 6 wraps to 2 in a palette of four, which is where the next lookup finds the new colour.
  s->SetZoneColor(1, 6, Colour(99));
  EXPECT_TRUE(s->IsUpdated());
  EXPECT_FALSE(s->IsUpdated());
  EXPECT_EQ(s->GetColorAt(0, 0, 2)->Red.Load(), 99);

  // Neither number names the only zone, so nothing is stored and the flag stays clear.
  for (int64_t n : {int64_t{0}, int64_t{2}}) {
    s->SetZoneColor(n, 0, Colour(1));
    EXPECT_FALSE(s->IsUpdated()) << n;
  }
  EXPECT_EQ(s->GetZoneColor(1, 0)->Red.Load(), 0);

  s->SetUpdate(true);
  EXPECT_TRUE(s->IsUpdated());
}

TEST(PaletteZones, PaletteIndexing) {
  VideoPalette p;
  EXPECT_EQ(p.Get(0), nullptr);
  // SetColor never grows the palette, so on an empty one it does nothing.
  p.SetColor(0, Colour(1));
  EXPECT_EQ(p.Size(), 0);
  for (uint8_t r : {10, 11, 12}) p.Add(Colour(r));
  // 4 % 3 is 1, the entry with red 11.
  EXPECT_EQ(p.Get(4)->Red.Load(), 11);
  // The palette leaves negative indexes to its holders; zones count them from the end.
  auto s = ScreenZones();
  // The copied palette has an entry list of its own, so the SetColor calls on p below do not reach
  // the zone.
  ASSERT_TRUE(s->AddZone(std::make_shared<VideoPaletteZone>(
      VideoPaletteZone{0, 0, 0, 0, std::make_shared<VideoPalette>(p)})));
  // -4 % 3 leaves -1, which the zone moves up to 2. Asking the palette directly would give null.
  EXPECT_EQ(Red(s->GetZoneColor(1, -4)), 12);
  p.SetColor(2, Colour(50));
  // Indexes 3 and -1 are out of range and do not wrap, so entries 0 and 2 keep their values.
  p.SetColor(3, Colour(60));
  p.SetColor(-1, Colour(70));
  EXPECT_EQ(p.Get(2)->Red.Load(), 50);
  EXPECT_EQ(p.Size(), 3);
  const VideoColor c(1, 2, 3, 4, -6, 5);
  // Only the four channels survive the conversion; the offset -6 and depth 5 are left out.
  EXPECT_EQ(c.ToColorRGBA(), (ColorRGBA{1, 2, 3, 4}));
}

TEST(PaletteZones, InitSlotZonesEmptiesEveryEntry) {
  // Two separate entries are filled first, so the check below would notice a reset that cleared
  // only part of the set.
  settings::ColorZone[0].Update([](settings::ColorZoneSet& set) {
    set[3] = std::make_shared<VideoPaletteZoneConfig>();
    set[31] = std::make_shared<VideoPaletteZoneConfig>();
  });
  InitSlotZones(0);
  for (const auto& zone : settings::ColorZone[0].Get()) EXPECT_EQ(zone, nullptr);
}

}  // namespace
}  // namespace gq::types
