// Pictures built on the CPU by the retro screens, against their reference images: a dithered
// gradient, and the 80-column screen's text as its window layer draws it.

#include <gtest/gtest.h>

#include <memory>

#include "core/hardware/dither.h"
#include "core/hires/dhgr_screen.h"
#include "core/hires/shr_buffer.h"
#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/memory/word_memory.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/retro/sprite_controller.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "kelbrin/video/testing/reference_image.h"
#include "kelbrin/video/text_layer.h"

namespace gq::video {
namespace {

TEST(RetroReference, GradientDitheredToFourColours) {
  // Palette order fixes the indices: 0 black, 1 red, 2 blue, 3 white.
  types::VideoPalette p;
  for (const auto& c : {accelimage::Color{0, 0, 0, 255}, accelimage::Color{255, 0, 0, 255},
                        accelimage::Color{0, 0, 255, 255}, accelimage::Color{255, 255, 255, 255}}) {
    p.Add(std::make_shared<types::VideoColor>(c.R, c.G, c.B, c.A));
  }
  auto src = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 64, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The largest values are 252 for red, 126 + 62 = 188 for green and 248 for blue, so no
      // channel wraps in its byte and the ramps stay smooth.
      src->Set(x, y,
               {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(x * 2 + y * 2),
                static_cast<uint8_t>(y * 8), 255});
    }
  }
  const auto out = hardware::DitherImage(p, *src, 1, hardware::FloydSteinberg, false);
  EXPECT_TRUE(testing::MatchesReference(*out, "dither_gradient_4"));
}

// Reports success without touching a texture, so a text layer can update with no GL context; the
// test reads the layer's CPU bitmap instead.
class UploadsNothing : public LayerGraphics {
 public:
  Status Upload(vantor::Texture*, const accelimage::RGBAImage&) override { return {}; }
};

TEST(RetroReference, EightyColumnTextShowsInTheWozLayer) {
  SetLayerGraphics(std::make_shared<UploadsNothing>());
  auto font = font::LoadFromFile("fonts/appleiifont.yaml");
  ASSERT_TRUE(font.has_value());
  // The default font is a global of slot 0, so it is kept here and put back at the end of the test
  // for those that run after it.
  auto saved = settings::DefaultFont[0].Get();
  settings::DefaultFont[0].Set(*font);

  // The screen and the layer share the layer's named text memory, as a booted slot has them.
  auto words = settings::GetTextBufferMemory("WOZH");
  memory::WarmStart = true;
  auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::bufferSize, "WOZH");
  auto screen = types::NewTextBufferMapped(false, 0, types::W_NORMAL_H_NORMAL, region, nullptr);
  memory::WarmStart = false;
  screen->GotoXY(0, 0);
  screen->PutStr("HELLO");
  // A cursor left showing after the text could light the cell that must stay blank below.
  screen->HideCursor();

  types::LayerSpec s;
  s.ID = "WOZH";
  s.Format = types::LF_TEXT_WOZ;
  s.Type = 0;
  s.Active = 1;
  s.Width = 80;
  s.Height = 48;
  // Bounds are inclusive: 0 to 79 and 0 to 47 cover the 80 by 48 units.
  s.Bounds = {0, 0, 79, 47};
  // Entry 0 is the only transparent one; 1 to 15 are opaque, running from dark blue to white (15 *
  // 17 = 255). The alpha test in lit depends on this split.
  for (int i = 0; i < 16; ++i) {
    s.Palette.Add(std::make_shared<types::VideoColor>(
        static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), 255, i == 0 ? 0 : 255));
  }
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(words, 0);
  auto layer = NewTextLayer(80, 48, 1706.6666f, 960, block, spec, nullptr, nullptr);
  ASSERT_TRUE(layer.has_value());
  (*layer)->NowNanos = [] { return int64_t{100'000'000}; };
  (*layer)->Fetch();
  (*layer)->SetChanged(true);
  (*layer)->Update();

  // HELLO at the top left: glyphs of 2 by 2 units, lit, and nothing after them.
  const auto lit = [&](int ux) {
    for (int py = 0; py < 40; ++py)
      for (int px = ux * 20; px < ux * 20 + 40; ++px)
        if ((*layer)->Bitmap->At(px, py).A != 0) return true;
    return false;
  };
  for (int g = 0; g < 5; ++g) EXPECT_TRUE(lit(2 * g)) << g;
  // Unit 10 is the cell right after the O, columns 200 to 239.
  EXPECT_FALSE(lit(10));
  EXPECT_TRUE(testing::MatchesReference(*(*layer)->Bitmap, "woz_hello"));

  settings::DefaultFont[0].Set(saved);
  SetLayerGraphics(nullptr);
}

// Retro bitmap layers in the single-layer texture mode: the screen bitmap each update paints.
testsupport::TestLayer RetroLayer(types::LayerFormat f, int w, int h, int64_t words,
                                  const std::string& id) {
  auto t = testsupport::MakeTestLayer(f, w, h, types::LSF_SINGLE_LAYER,
                                      testsupport::TestPalette(16), words);
  t.spec->SetID(id);
  t.spec->SetBounds(0, 0, static_cast<uint16_t>(w - 1), static_cast<uint16_t>(h - 1));
  // The sprites get a word memory of their own, so setting them up cannot overwrite the picture
  // words in t.block.
  t.layer->sc = types::NewSpriteController(std::make_shared<memory::LiveWordMemory>(), 0, 0);
  return t;
}

// Cell (cx, r) of the lo-res pattern: two colours that step differently along rows and columns.
uint64_t PatternCell(int64_t cx, int64_t r) {
  // The low four bits hold one colour and the next four the other. For cx = 5, r = 2 they are 7
  // and 17 % 16 = 1, giving 0x17.
  return static_cast<uint64_t>(((cx + r) % 16) | (((cx * 3 + r) % 16) << 4));
}

// Enables sprites 0 to 2 with one shared picture at three scales, the last with another colour
// value. Call it before the layer's update passes, since the tests paint only once.
void Sprites(GraphicsLayer& l) {
  types::SpritePicture ring{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
      // A frame of 15 around a sparse pattern: inside, (2, 2) and (3, 1) have sums divisible by 4
      // and get 9, while (1, 1) stays 0.
      ring[y][x] = static_cast<uint8_t>(edge ? 15 : (x + y) % 4 == 0 ? 9 : 0);
    }
  }
  const struct {
    int x, y;
    types::SpriteScale scale;
    uint8_t colour;
  } sprites[] = {{2, 3, types::SPRITE_SCALE_1X, 0},
                 {12, 10, types::SPRITE_SCALE_2X, 0},
                 {20, 24, types::SPRITE_SCALE_3X, 4}};
  for (int i = 0; i < 3; ++i) {
    l.sc->SetEnabled(i, true);
    l.sc->SetSpriteAttr(i, sprites[i].x, sprites[i].y, types::SPRITE_ROTATE_0,
                        types::SPRITE_FLIP_NONE, sprites[i].scale, {0, 0, 8}, sprites[i].colour);
    l.sc->SetSpriteData(i, ring);
  }
}

// Turns on sprites for slot 0 while in scope. The member initialiser runs before the constructor
// body, so was holds the earlier setting, which the destructor restores even when a test returns
// early.
struct SpritesOn {
  bool was = settings::SpritesEnabled[0].load();
  SpritesOn() { settings::SpritesEnabled[0] = true; }
  ~SpritesOn() { settings::SpritesEnabled[0] = was; }
};

TEST(RetroReference, LoresPatternAtBothWidths) {
  SpritesOn on;
  for (int width : {40, 80}) {
    for (bool sprites : {false, true}) {
      // Leaves three pictures: lores_40, lores_sprites and lores_80.
      if (sprites && width == 80) continue;
      auto t = RetroLayer(types::LF_LOWRES_WOZ, width, 48, 4096, "GFX0");
      GraphicsLayer& l = *t.layer;
      for (int64_t r = 0; r < 24; ++r) {
        for (int64_t x = 0; x < width; ++x) {
          // At width 40 the column argument goes up in twos, 0 to 78; at width 80 the other offset
          // function takes x as it is, 0 to 79.
          const int64_t at =
              width == 80 ? l.baseOffsetWozAlt(x, 2 * r) : l.baseOffsetWoz(2 * x, 2 * r);
          t.block->Write(at, PatternCell(x, r));
        }
      }
      if (sprites) Sprites(l);
      l.FetchUpdatesLORES();
      l.MakeUpdatesWozLORES();
      const std::string name = sprites ? "lores_sprites" : "lores_" + std::to_string(width);
      EXPECT_TRUE(testing::MatchesReference(*l.BitmapLayers[0], name));
    }
  }
}

TEST(RetroReference, DoubleHiResColourBars) {
  auto t = RetroLayer(types::LF_DHGR_WOZ, 560, 192, 16384, "GFX0");
  auto screen = std::make_shared<hires::DHGRScreen>(t.block);
  // The layer gets the same screen object that plots into its memory block.
  t.layer->HControl = screen;
  for (int64_t y = 0; y < 192; ++y) {
    // Bars are 9 pixels wide, the sixteenth only 5 (135 to 139). Each band of 48 lines shifts the
    // colours by one, so at y = 48 that last bar is (15 + 1) % 16 = 0.
    for (int64_t px = 0; px < 140; ++px) screen->Plot140(px, y, (px / 9 + y / 48) % 16);
  }
  t.layer->FetchUpdatesWozDHGR();
  t.layer->MakeUpdatesWozDHGR();
  EXPECT_TRUE(testing::MatchesReference(*t.layer->BitmapLayers[0], "dhgr_bars"));
}

TEST(RetroReference, SuperHiResModes) {
  SpritesOn on;
  const struct {
    const char* name;
    const char* id;
    bool mode640, fill, sprites;
  } cases[] = {{"shr_320", "SHR0", false, false, false},
               {"shr_fill", "SHR0", false, true, false},
               {"shr_640", "SHR0", true, false, false},
               {"shr_sprites", "SHR1", false, false, true}};
  for (const auto& c : cases) {
    auto t = RetroLayer(types::LF_SUPER_HIRES, 640, 200, 32768, c.id);
    auto shr = std::make_shared<hires::SuperHiResBuffer>(t.block, 640, 200);
    t.layer->HControl = shr;
    // The mode is set before plotting because the loop below takes its width from GetWidth.
    c.mode640 ? shr->Init640() : shr->Init320();
    for (int64_t y = 0; y < 200; ++y) {
      if (c.fill) t.block->Write(hires::kSHRControl + y, 0x20 | (y / 50));
      for (int64_t x = 0; x < shr->GetWidth(); ++x) {
        // Fill lines plot one pixel in every 40, starting at 0, 5, 10 or 15 by line, and leave the
        // gaps for the layer's fill to colour.
        if (c.fill && x % 40 != (y % 4) * 5) continue;
        // Fill colours run from 1 to 15, because in Super Hi-Res fill mode 0 repeats the colour to
        // its left. At x = 85, y = 1 the colour is 2 + 1 = 3. The other cases draw 20 by 25
        // blocks: x = 100, y = 50 gives 5 + 2 = 7.
        shr->Plot(x, y, c.fill ? (x / 40) % 15 + 1 : (x / 20 + y / 25) % 16);
      }
    }
    if (c.sprites) Sprites(*t.layer);
    t.layer->FetchUpdatesSHR();
    t.layer->MakeUpdatesSHR();
    EXPECT_TRUE(testing::MatchesReference(*t.layer->BitmapLayers[0], c.name)) << c.name;
  }
}

}  // namespace
}  // namespace gq::video
