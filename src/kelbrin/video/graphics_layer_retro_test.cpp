// The retro bitmap formats' fetch and update pairs and the sprite overlay, on the CPU.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hires/dhgr_screen.h"
#include "core/hires/shr_buffer.h"
#include "core/memory/word_memory.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/retro/sprite_controller.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "log/log.h"

namespace gq::video {
namespace {

using testsupport::MakeTestLayer;
using testsupport::TestLayer;

// Pixels lie row by row, so the index is x + y × Width: on a 40-wide layer (3, 2) is entry 83.
// Nothing checks x, and an x at or past Width reads a pixel of a later row.
int64_t At(const GraphicsLayer& l, int64_t x, int64_t y) {
  return l.PixelData[static_cast<size_t>(x + y * l.Width)];
}

// The pixel size and the block size are set apart: w and h size the layer, words the memory behind
// it. Tests use this to build a block too short for its screen.
TestLayer Layer(types::LayerFormat f, int w, int h, int64_t words,
                types::LayerSubFormat sub = types::LSF_FREEFORM, const std::string& id = "GFX0") {
  auto t = MakeTestLayer(f, w, h, sub, testsupport::TestPalette(), words);
  t.spec->SetID(id);
  // Bounds name the last pixel inside, not one past it, hence the minus one: a 40 × 48 layer gets
  // 0, 0 to 39, 47.
  t.spec->SetBounds(0, 0, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1));
  // Sprites come from a controller over words of the test's own.
  t.layer->sc = types::NewSpriteController(std::make_shared<memory::LiveWordMemory>(), 0, 0);
  return t;
}

// A hi-res model for the formats whose decoding this system leaves open: scan line r is the
// 40 (or 70) words from r × 40, every pixel of a line the value of its first word.
class FakeHGR final : public hires::HGRControllable {
 public:
  // Counts the scan lines handed to the model. Tests set it back to 0 between updates to learn how
  // many lines the next one decoded.
  int decoded = 0;
  std::vector<int64_t> lines;
  void Clear(uint64_t) override {}
  int64_t ColorAt(int64_t, int64_t) override { return 0; }
  // Returns 640 values whatever the layer's width, so a layer of 40 or 280 columns must take only
  // as many as it has room for. An empty span decodes to a line of zeros.
  std::vector<int64_t> ColorsForScanLine(std::span<const uint64_t> b, bool) override {
    ++decoded;
    return std::vector<int64_t>(640, b.empty() ? 0 : static_cast<int64_t>(b[0]));
  }
  void Fill(int64_t) override {}
  uint64_t GetCollisionCount() const override { return 0; }
  std::pair<int64_t, int64_t> GetLastXY() const override { return {0, 0}; }
  void HgrSpritePlot(int64_t, int64_t, int64_t) override {}
  bool MixedMono() override { return false; }
  // Rows follow one another here without interleaving: words 200 to 239 all belong to row 5.
  // XYToOffset must stay the inverse of this for a row's first word, or an event would mark one
  // row and the decoding read another.
  int64_t OffsetToScanline(int64_t o) override { return o / 40; }
  void Plot(int64_t, int64_t, int64_t) override {}
  void SetCollisionCount(uint64_t) override {}
  void Shape(const hires::ShapeEntry&, int64_t, int64_t, int64_t, double, int64_t, bool) override {}
  int64_t XYToOffset(int64_t, int64_t y) override { return y * 40; }
};

// The settings are globals shared by every test in the process. Declared first in a test, this
// puts slot 0 back at the closing brace, also when a failed ASSERT returns early.
struct SettingsScope {
  bool sprites = settings::SpritesEnabled[0].load();
  settings::DHGRHighBitMode mode = settings::DHGRHighBit[0].load();
  ~SettingsScope() {
    settings::SpritesEnabled[0] = sprites;
    settings::DHGRHighBit[0] = mode;
  }
};

// 0x5A has two different nibbles, so a swap would show. The low one, 10, belongs to the upper
// pixel and the high one, 5, to the lower. In the auxiliary bank each nibble is rotated by one
// bit: 1010 becomes 0101 and 0101 becomes 1010, which gives 5 over 10. Column 2 of 80 is the
// second even column, hence word 1 of the bank at 1024.
TEST(RetroLores, CellNibblesGoToTheUpperAndLowerPixel) {
  const struct {
    types::LayerFormat format;
    int width;
    int64_t cell;  // the word of pixel column 2, rows 0 and 1
    int64_t upper, lower;
  } cases[] = {
      {types::LF_LOWRES_LINEAR, 40, 2, 10, 5},
      {types::LF_LOWRES_WOZ, 40, 2, 10, 5},
      // Even columns of the 80-column screen sit in the auxiliary bank, rotated.
      {types::LF_LOWRES_WOZ, 80, 1024 + 1, 5, 10},
  };
  for (const auto& c : cases) {
    // Both update methods must give the same pixels for every format listed, so each case runs
    // through the two of them, on a fresh layer each time.
    for (bool bitmap : {false, true}) {
      auto t = Layer(c.format, c.width, 48, 4096);
      t.block->Write(c.cell, 0x5A);
      t.layer->FetchUpdatesLORES();
      bitmap ? t.layer->MakeUpdatesWozLORES() : t.layer->MakeUpdatesLORES();
      EXPECT_EQ(At(*t.layer, 2, 0), c.upper) << c.format << " " << c.width;
      EXPECT_EQ(At(*t.layer, 2, 1), c.lower) << c.format << " " << c.width;
      EXPECT_EQ(At(*t.layer, 3, 0), 0);
      EXPECT_TRUE(t.layer->Changed);
      // Nothing written, forced or marked since: nothing changes.
      t.layer->Force = false;
      t.layer->FetchUpdatesLORES();
      bitmap ? t.layer->MakeUpdatesWozLORES() : t.layer->MakeUpdatesLORES();
      EXPECT_FALSE(t.layer->Changed) << c.format << " " << c.width;
    }
  }
}

// Read as lo-res, word 0x11 would colour both of its pixels 1. The pixel staying 0 shows that the
// lo-res methods check the layer's format before they draw.
TEST(RetroLores, OtherFormatsAreLeftAlone) {
  auto t = Layer(types::LF_HGR_WOZ, 40, 48, 4096);
  t.block->Write(0, 0x11);
  t.layer->FetchUpdatesLORES();
  t.layer->MakeUpdatesLORES();
  t.layer->MakeUpdatesWozLORES();
  EXPECT_EQ(At(*t.layer, 0, 0), 0);
}

TEST(RetroBounds, NarrowedBoundsClearEveryPixelOutside) {
  // 0x7F gives a nonzero pixel in all three formats, in lo-res for instance 15 over 7, so a zero
  // pixel can only mean one that was cleared.
  const auto fill = [](TestLayer& t) {
    for (int64_t i = 0; i < t.block->Size; ++i) t.block->Write(i, 0x7F);
  };
  // The ASSERT returns from this lambda alone: the first wrong pixel ends the check of that
  // format, and the next format is still tried.
  const auto check = [](GraphicsLayer& l, const char* what) {
    for (int64_t y = 0; y < l.Height; ++y) {
      for (int64_t x = 0; x < l.Width; ++x) {
        // Both ends count, so the box from (2, 1) to (5, 3) holds 4 × 3 pixels.
        const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 3;
        ASSERT_EQ(At(l, x, y) != 0, inside) << what << " " << x << "," << y;
      }
    }
  };
  {
    auto t = Layer(types::LF_LOWRES_WOZ, 40, 48, 4096, types::LSF_SINGLE_LAYER);
    fill(t);
    // The first pass draws at full bounds, so that there are pixels outside the narrower box to
    // clear. Without it the check would pass on a layer that never clears anything.
    t.layer->FetchUpdatesLORES();
    t.layer->MakeUpdatesWozLORES();
    t.spec->SetBounds(2, 1, 5, 3);
    t.layer->FetchUpdatesLORES();
    t.layer->MakeUpdatesWozLORES();
    check(*t.layer, "lo-res");
  }
  {
    auto t = Layer(types::LF_HGR_WOZ, 280, 192, 8192, types::LSF_SINGLE_LAYER);
    t.layer->HControl = std::make_shared<FakeHGR>();
    fill(t);
    t.layer->FetchUpdatesWozHGR();
    t.layer->MakeUpdatesWozHGR();
    // With Force off, the second pass has to notice the narrowed bounds by itself.
    t.layer->Force = false;
    t.spec->SetBounds(2, 1, 5, 3);
    t.layer->FetchUpdatesWozHGR();
    t.layer->MakeUpdatesWozHGR();
    check(*t.layer, "hi-res");
  }
  {
    auto t = Layer(types::LF_DHGR_WOZ, 560, 192, 16384, types::LSF_SINGLE_LAYER);
    // The model reads the layer's own block, so words written to the block are the ones it
    // decodes.
    t.layer->HControl = std::make_shared<hires::DHGRScreen>(t.block);
    fill(t);
    t.layer->FetchUpdatesWozDHGR();
    t.layer->MakeUpdatesWozDHGR();
    t.spec->SetBounds(2, 1, 5, 3);
    t.layer->FetchUpdatesWozDHGR();
    t.layer->MakeUpdatesWozDHGR();
    check(*t.layer, "double hi-res");
  }
}

TEST(RetroDHGR, WritesMarkTheirRowAndSettingsChangesRedrawOnce) {
  SettingsScope keep;
  auto t = Layer(types::LF_DHGR_WOZ, 560, 192, 16384);
  auto screen = std::make_shared<hires::DHGRScreen>(t.block);
  t.layer->HControl = screen;
  // This pass uses up the full redraw a new layer gets. Without it the plot below would be drawn
  // with no mark at all.
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  // A colour 15 pixel on row 100, written to memory without a mark: not drawn.
  screen->Plot140(3, 100, 15);
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  // Each of the 140 columns covers four of the 560 pixels. Column 3 covers 12 to 15, so 13 lies
  // inside it.
  EXPECT_EQ(At(*t.layer, 13, 100), 0);
  // The write event of its word marks the row.
  uint64_t v = 0;
  // The event passes the value 0, yet the pixel turns 15: the event only marks the row, and the
  // colour is read from memory.
  t.layer->ProcessEvent("", hires::DHGRRowStart(100) + 1, v, {});
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  EXPECT_EQ(At(*t.layer, 13, 100), 15);
  EXPECT_TRUE(t.layer->Changed);
  // A screen-hole word marks nothing.
  screen->Plot140(3, 100, 0);
  // Words 0 to 119 of the bank hold three rows of 40, and 120 to 127 are displayed nowhere. Memory
  // is already 0 at this point, so the pixel still being 15 shows that row 100 was not redrawn.
  t.layer->ProcessEvent("", 120, v, {});
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  EXPECT_EQ(At(*t.layer, 13, 100), 15);
  // Switching the high-bit mode redraws every line once.
  settings::DHGRHighBit[0] = settings::DHGRHighBit[0] == settings::DHB_MIXED_ON
                                 ? settings::DHB_MIXED_OFF
                                 : settings::DHB_MIXED_ON;
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  // The redraw brings in the 0 plotted earlier, which no mark had announced.
  EXPECT_EQ(At(*t.layer, 13, 100), 0);
  screen->Plot140(3, 100, 15);
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  EXPECT_EQ(At(*t.layer, 13, 100), 0) << "only once";
}

TEST(RetroHGR, InterleavedDecodesMarkedLinesAndExtendedDecodesAll) {
  auto t = Layer(types::LF_HGR_WOZ, 40, 192, 8192);
  auto model = std::make_shared<FakeHGR>();
  t.layer->HControl = model;
  t.layer->FetchUpdatesWozHGR();
  t.layer->MakeUpdatesWozHGR();
  EXPECT_EQ(model->decoded, 192) << "the first update sees new bounds";
  t.layer->Force = false;
  model->decoded = 0;
  // Word 200 starts row 5 in the fake's layout, so exactly one line is due for decoding.
  t.block->Write(5 * 40, 9);
  uint64_t v = 0;
  t.layer->ProcessEvent("", 5 * 40, v, {});
  t.layer->FetchUpdatesWozHGR();
  t.layer->MakeUpdatesWozHGR();
  EXPECT_EQ(model->decoded, 1);
  EXPECT_EQ(At(*t.layer, 39, 5), 9);
  model->decoded = 0;
  // Force alone, with no write and no event, has all 192 lines decoded again.
  t.layer->Force = true;
  t.layer->FetchUpdatesWozHGR();
  t.layer->MakeUpdatesWozHGR();
  EXPECT_EQ(model->decoded, 192);

  // Rows are 70 words long here, so 100 rows fill the 7000 words and word 490 starts row 7. Two
  // frames decode 200 lines although no event marked any.
  auto x = Layer(types::LF_HGR_X, 40, 100, 7000);
  auto xmodel = std::make_shared<FakeHGR>();
  x.layer->HControl = xmodel;
  x.block->Write(7 * 70, 4);
  x.layer->sc->SetEnabled(0, true);
  x.layer->sc->SetSpriteAttr(0, 0, 0, types::SPRITE_ROTATE_0, types::SPRITE_FLIP_NONE,
                             types::SPRITE_SCALE_1X, {0, 0, 24}, 3);
  types::SpritePicture pic{};
  pic[0][0] = 1;
  x.layer->sc->SetSpriteData(0, pic);
  for (int frame = 0; frame < 2; ++frame) {
    x.layer->FetchUpdatesXHGR();
    x.layer->MakeUpdatesXHGR();
  }
  EXPECT_EQ(xmodel->decoded, 200);
  EXPECT_EQ(At(*x.layer, 20, 7), 4);
  EXPECT_EQ(At(*x.layer, 0, 0), 0) << "no sprites";
}

// Three of the layers are given no HControl, and the double hi-res one holds a model of another
// type, so its update must check the type and not just for null. Three rounds over four layers may
// log four messages, one for each layer.
TEST(RetroModels, UpdatesWithoutTheirModelChangeNothingAndSaySoOnce) {
  auto hgr = Layer(types::LF_HGR_WOZ, 40, 192, 8192);
  auto dhgr = Layer(types::LF_DHGR_WOZ, 560, 192, 16384);
  dhgr.layer->HControl = std::make_shared<hires::SuperHiResBuffer>(dhgr.block, 320, 200);
  auto shr = Layer(types::LF_SUPER_HIRES, 640, 200, 32768);
  auto xhgr = Layer(types::LF_HGR_X, 40, 100, 7000);
  std::vector<std::string> logged;
  // The sink holds a reference to the local vector, so it must be taken out again before the test
  // ends, or later log calls would write to a dead object.
  log::SetLogSink([&logged](std::string_view s) { logged.emplace_back(s); });
  for (int i = 0; i < 3; ++i) {
    hgr.block->Write(0, 5);
    hgr.layer->FetchUpdatesWozHGR();
    hgr.layer->MakeUpdatesWozHGR();
    dhgr.block->Write(8192, 0x7F);
    dhgr.layer->FetchUpdatesWozDHGR();
    dhgr.layer->MakeUpdatesWozDHGR();
    shr.layer->FetchUpdatesSHR();
    shr.layer->MakeUpdatesSHR();
    xhgr.layer->FetchUpdatesXHGR();
    xhgr.layer->MakeUpdatesXHGR();
  }
  log::SetLogSink(nullptr);
  for (const auto* l : {hgr.layer.get(), dhgr.layer.get(), shr.layer.get(), xhgr.layer.get()}) {
    EXPECT_EQ(l->PixelData, std::vector<int64_t>(l->PixelData.size(), 0));
  }
  EXPECT_EQ(logged.size(), 4u);
  int dhgrLines = 0;
  for (const auto& s : logged) dhgrLines += s.find("double hi-res") != std::string::npos;
  EXPECT_EQ(dhgrLines, 1);
}

TEST(RetroSHR, DecodesEveryLineWithinTheLayerAndTheBlock) {
  auto t = Layer(types::LF_SUPER_HIRES, 320, 200, 32768);
  auto shr = std::make_shared<hires::SuperHiResBuffer>(t.block, 320, 200);
  shr->Init320();
  t.layer->HControl = shr;
  // Line 0: pixel bytes 0x12 then 0xF0; the 640 decoded values of a line exceed the layer's
  // 320, which must not spill into the next row.
  t.block->Write(0, 0x12);
  // Each pixel of 320 mode fills two decoded values, so byte 159 lands on 636 to 639. Copied
  // unclipped into rows of 320, these would show up as columns 316 to 319 of row 1, which the
  // checks below look at.
  t.block->Write(159, 0xFF);
  t.layer->FetchUpdatesSHR();
  t.layer->MakeUpdatesSHR();
  // Nibble 1 fills columns 0 and 1, and nibble 2 columns 2 and 3, so column 2 already shows the
  // second colour.
  EXPECT_EQ(At(*t.layer, 0, 0), 0x777);
  EXPECT_EQ(At(*t.layer, 2, 0), 0x841);
  EXPECT_EQ(At(*t.layer, 319, 0), 0);
  EXPECT_EQ(At(*t.layer, 316, 1), 0) << "decoded positions 320 to 639 stay off row 1";
  EXPECT_EQ(At(*t.layer, 319, 1), 0);
  // A palette word written by another party shows after its event forces a redraw.
  uint64_t v = 0x0F;
  // A palette entry takes two words, low byte first: words 2 and 3 make entry 1, here 0x00F. The
  // pixel at 0, 0 uses entry 1 and changes colour though its own byte does not.
  t.block->Write(hires::kSHRPalettes + 2, 0x0F);
  t.block->Write(hires::kSHRPalettes + 3, 0x00);
  t.layer->VideoRAMUpdateSHR(hires::kSHRPalettes + 2, v);
  EXPECT_TRUE(t.layer->Force);
  t.layer->FetchUpdatesSHR();
  t.layer->MakeUpdatesSHR();
  EXPECT_EQ(At(*t.layer, 0, 0), 0x00F);
  // A block too small for the screen reads as zeros beyond its end.
  auto small = Layer(types::LF_SUPER_HIRES, 640, 400, 1000);
  auto smallShr = std::make_shared<hires::SuperHiResBuffer>(small.block, 640, 200);
  small.layer->HControl = smallShr;
  small.block->Write(0, 0xFF);
  small.layer->FetchUpdatesSHR();
  small.layer->MakeUpdatesSHR();
  EXPECT_EQ(At(*small.layer, 399, 250), 0) << "lines past 200 are not processed";
}

// A sprite of one row: byte 1 at column 0, 0 at column 1, 2 at column 2.
void OneSprite(GraphicsLayer& l, int x, int y, types::SpriteScale scale, uint8_t colour) {
  l.sc->SetEnabled(0, true);
  // Colour 0 keeps the picture's own byte values. Any other colour replaces them wherever the byte
  // is not 0.
  l.sc->SetSpriteAttr(0, x, y, types::SPRITE_ROTATE_0, types::SPRITE_FLIP_NONE, scale, {0, 0, 24},
                      colour);
  types::SpritePicture pic{};
  pic[0][0] = 1;
  pic[0][2] = 2;
  l.sc->SetSpriteData(0, pic);
}

TEST(RetroSprites, ScaleWidthAndColoursByLayer) {
  SettingsScope keep;
  settings::SpritesEnabled[0] = true;
  const struct {
    types::LayerFormat format;
    int width;
    std::string id;
    bool shr640;
    int64_t pixelWidth;
    int64_t colour1, colour2;  // the values of bytes 1 and 2
  } cases[] = {
      {types::LF_LOWRES_WOZ, 40, "GFX0", false, 1, 1, 2},
      {types::LF_SUPER_HIRES, 640, "SHR1", false, 2, settings::DefaultSHR320Palette[1],
       settings::DefaultSHR320Palette[2]},
      {types::LF_DHGR_WOZ, 560, "DHR1", false, 2, 1, 2},
  };
  for (const auto& c : cases) {
    auto t = Layer(c.format, c.width, 48, 32768, types::LSF_FREEFORM, c.id);
    OneSprite(*t.layer, 4, 6, types::SPRITE_SCALE_3X, 0);
    // Called without a fetch or a decode before it, so every nonzero pixel comes from the sprite.
    t.layer->UpdateSpriteData();
    const auto& l = *t.layer;
    // 3 × 3 layer pixels per byte, each pixelWidth wide, starting at pixelWidth × 4.
    const int64_t x0 = c.pixelWidth * 4;
    for (int64_t dy = 0; dy < 3; ++dy) {
      for (int64_t dx = 0; dx < 3 * c.pixelWidth; ++dx) {
        EXPECT_EQ(At(l, x0 + dx, 6 + dy), c.colour1) << c.id << " " << dx << "," << dy;
        EXPECT_EQ(At(l, x0 + 3 * c.pixelWidth + dx, 6 + dy), 0) << c.id << " byte 0";
        EXPECT_EQ(At(l, x0 + 6 * c.pixelWidth + dx, 6 + dy), c.colour2) << c.id;
      }
    }
    EXPECT_EQ(At(l, x0 + 9 * c.pixelWidth, 6), 0);
    EXPECT_EQ(At(l, x0, 9), 0);
    // Exactly the rows the sprite covers, 6 to 8, are marked as changed.
    for (int y = 0; y < 48; ++y) EXPECT_EQ(l.sscanchanged[y], y >= 6 && y < 9) << c.id << y;
  }
}

TEST(RetroSprites, OverrideNeverDrawsByteZeroAndSettingOffDrawsNothing) {
  SettingsScope keep;
  settings::SpritesEnabled[0] = true;
  auto t = Layer(types::LF_LOWRES_WOZ, 40, 48, 4096);
  OneSprite(*t.layer, 0, 0, types::SPRITE_SCALE_1X, 7);
  t.layer->UpdateSpriteData();
  EXPECT_EQ(At(*t.layer, 0, 0), 7);
  EXPECT_EQ(At(*t.layer, 1, 0), 0);
  EXPECT_EQ(At(*t.layer, 2, 0), 7);
  settings::SpritesEnabled[0] = false;
  // A new layer is needed, since the first one already holds the sprite's pixels.
  auto off = Layer(types::LF_LOWRES_WOZ, 40, 48, 4096);
  OneSprite(*off.layer, 0, 0, types::SPRITE_SCALE_1X, 7);
  off.layer->UpdateSpriteData();
  EXPECT_EQ(At(*off.layer, 0, 0), 0);
  for (int y = 0; y < 48; ++y) EXPECT_FALSE(off.layer->sscanchanged[y]) << y;
}

TEST(RetroSprites, ShrSpritesIn640ModeTakeTheDitheredColourOfTheirColumn) {
  SettingsScope keep;
  settings::SpritesEnabled[0] = true;
  auto t = Layer(types::LF_SUPER_HIRES, 640, 200, 32768, types::LSF_FREEFORM, "SHR1");
  // Bit 7 of a control word selects 640 mode. Only the first word is set, and row 1 of the sprite
  // is still expected in dithered colours.
  t.block->Write(hires::kSHRControl, 0x80);
  OneSprite(*t.layer, 0, 0, types::SPRITE_SCALE_2X, 0);
  t.layer->UpdateSpriteData();
  // Byte 1 at columns 0 and 1, one pixel wide: entries 1 + 8 and 1 + 12.
  EXPECT_EQ(At(*t.layer, 0, 0), settings::DefaultSHR320Palette[9]);
  EXPECT_EQ(At(*t.layer, 1, 1), settings::DefaultSHR320Palette[13]);
  // Byte 2 at columns 4 and 5: entries 2 + 8 and 2 + 12.
  EXPECT_EQ(At(*t.layer, 4, 0), settings::DefaultSHR320Palette[10]);
  EXPECT_EQ(At(*t.layer, 5, 0), settings::DefaultSHR320Palette[14]);
  // At scale 2 the byte 0 between the two colours covers columns 2 and 3, and is not drawn in this
  // mode either.
  EXPECT_EQ(At(*t.layer, 2, 0), 0);
}

TEST(RetroSprites, AMovedSpriteLeavesNoTrail) {
  SettingsScope keep;
  settings::SpritesEnabled[0] = true;
  auto t = Layer(types::LF_LOWRES_WOZ, 40, 48, 4096);
  OneSprite(*t.layer, 10, 20, types::SPRITE_SCALE_1X, 3);
  t.layer->FetchUpdatesLORES();
  t.layer->MakeUpdatesLORES();
  EXPECT_EQ(At(*t.layer, 10, 20), 3);
  t.layer->sc->SetX(0, 30);
  t.layer->sc->SetY(0, 40);
  // Without Force and with no memory write, the old row can only be redrawn because the sprite had
  // been on it.
  t.layer->Force = false;
  t.layer->FetchUpdatesLORES();
  t.layer->MakeUpdatesLORES();
  EXPECT_EQ(At(*t.layer, 10, 20), 0) << "the old row was redrawn from memory";
  EXPECT_EQ(At(*t.layer, 30, 40), 3);

  auto d = Layer(types::LF_DHGR_WOZ, 560, 192, 16384);
  d.layer->HControl = std::make_shared<hires::DHGRScreen>(d.block);
  // This layer keeps the id GFX0, so the sprite's x of 10 is pixel column 10. The layer named DHR1
  // above, of the same format and width, doubles it.
  OneSprite(*d.layer, 10, 20, types::SPRITE_SCALE_1X, 3);
  d.layer->FetchUpdatesWozDHGR();
  d.layer->MakeUpdatesWozDHGR();
  d.layer->sc->SetY(0, 40);
  d.layer->FetchUpdatesWozDHGR();
  d.layer->MakeUpdatesWozDHGR();
  EXPECT_EQ(At(*d.layer, 10, 20), 0);
  EXPECT_EQ(At(*d.layer, 10, 40), 3);
}

}  // namespace
}  // namespace gq::video
