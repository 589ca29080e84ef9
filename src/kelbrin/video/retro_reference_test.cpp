// Pictures built on the CPU by the retro screens, against their reference images: a dithered
// gradient, and the 80-column screen's text as its window layer draws it.

#include <gtest/gtest.h>

#include <memory>

#include "core/hardware/dither.h"
#include "core/memory/layout.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/testing/reference_image.h"
#include "kelbrin/video/text_layer.h"

namespace gq::video {
namespace {

TEST(RetroReference, GradientDitheredToFourColours) {
  types::VideoPalette p;
  for (const auto& c : {accelimage::Color{0, 0, 0, 255}, accelimage::Color{255, 0, 0, 255},
                        accelimage::Color{0, 0, 255, 255}, accelimage::Color{255, 255, 255, 255}}) {
    p.Add(std::make_shared<types::VideoColor>(c.R, c.G, c.B, c.A));
  }
  auto src = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 64, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      src->Set(x, y,
               {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(x * 2 + y * 2),
                static_cast<uint8_t>(y * 8), 255});
    }
  }
  const auto out = hardware::DitherImage(p, *src, 1, hardware::FloydSteinberg, false);
  EXPECT_TRUE(testing::MatchesReference(*out, "dither_gradient_4"));
}

class UploadsNothing : public LayerGraphics {
 public:
  Status Upload(vantor::Texture*, const accelimage::RGBAImage&) override { return {}; }
};

TEST(RetroReference, EightyColumnTextShowsInTheWozLayer) {
  SetLayerGraphics(std::make_shared<UploadsNothing>());
  auto font = font::LoadFromFile("fonts/appleiifont.yaml");
  ASSERT_TRUE(font.has_value());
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
  screen->HideCursor();

  types::LayerSpec s;
  s.ID = "WOZH";
  s.Format = types::LF_TEXT_WOZ;
  s.Type = 0;
  s.Active = 1;
  s.Width = 80;
  s.Height = 48;
  s.Bounds = {0, 0, 79, 47};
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
  EXPECT_FALSE(lit(10));
  EXPECT_TRUE(testing::MatchesReference(*(*layer)->Bitmap, "woz_hello"));

  settings::DefaultFont[0].Set(saved);
  SetLayerGraphics(nullptr);
}

}  // namespace
}  // namespace gq::video
