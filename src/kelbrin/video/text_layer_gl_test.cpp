// The console drawn for real: a wide text layer on an OpenGL context of a virtual X display
// with Mesa's software renderer, read back pixel by pixel.
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/wide_text_buffer.h"
#include "kelbrin/bus/control.h"
#include "kelbrin/video/layer_graphics_gl.h"
#include "kelbrin/video/testing/reference_image.h"
#include "kelbrin/video/text_layer.h"
#include "vantor/clipboard.h"
#include "vantor/framebuffer.h"
#include "vantor/mesh_buffer.h"
#include "vantor/window.h"
#include "vantor/xvfb_test_util.h"

// The software GL driver's own allocations kept to the end are left out of the leak check by
// graphics_gl_test.cpp, for every test of this binary.

namespace gq::video {
namespace {

class TextLayerGL : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    auto font = font::LoadFromFile("fonts/appleiifont.yaml");
    ASSERT_TRUE(font.has_value());
    font_ = *font;
    savedFont_ = settings::DefaultFont[0].Get();
    settings::DefaultFont[0].Set(font_);
  }
  void TearDown() override {
    SetLayerGraphics(nullptr);
    if (font_) settings::DefaultFont[0].Set(savedFont_);
    bus::Shutdown();
  }

  vantor::XvfbDisplay display_;
  std::shared_ptr<font::DecalFont> font_;
  std::shared_ptr<settings::DecalFont> savedFont_;
};

TEST_F(TextLayerGL, ConsoleTextIsDrawnIntoTheFramebuffer) {
  auto props = std::make_shared<vantor::WindowProperties>(vantor::NewWindowProperties());
  props->Width = 160;
  props->Height = 90;
  auto w = vantor::NewWindow(props);
  ASSERT_TRUE(w) << w.error().Message;
  vantor::PinGLDriverModules();
  vantor::Window& window = **w;
  SetLayerGraphics(NewGLLayerGraphics(
      [&window](const std::string& text) { vantor::SetClipboardString(window, text); }));

  // The default profile's console: 100 by 48 units over 5,120 words.
  types::LayerSpec s;
  s.ID = "TEXT";
  s.Format = types::LF_TEXT_LINEAR_WIDE;
  s.Type = 2;
  s.Active = 1;
  s.Width = 100;
  s.Height = 48;
  s.Bounds = {0, 0, 99, 47};
  s.Palette.Add(std::make_shared<types::VideoColor>(0, 0, 0, 0));
  for (int i = 1; i < 16; ++i) {
    s.Palette.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>(i * 16), 200, 100, 255));
  }
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  auto words = memory::NewWordChunk(types::wideBufferSize);
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(words, 0);
  const float glWidth = 1706.6666f, glHeight = 960;
  auto made = NewWideTextLayer(100, 48, glWidth, glHeight, block, spec, nullptr, nullptr);
  ASSERT_TRUE(made) << made.error().Message;
  TextLayer& layer = **made;
  ASSERT_NE(layer.GetScreenTex(), nullptr);

  memory::WarmStart = false;
  auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, "TEXT");
  auto screen =
      types::NewWideTextBufferMapped(true, 0, types::W_NORMAL_H_NORMAL, region, nullptr, "TEXT");
  settings::GetTextUpdates();
  screen->FGColor = 15;
  screen->BGColor = 0;
  screen->PutStr("HELLO");
  block->Write(WideControlState, block->Read(WideControlState) | 0x90);  // no cursor; copying on
  layer.Fetch();
  layer.SetChanged(true);
  layer.Update();

  // One texel per pixel: the framebuffer has the bitmap's size and the view spans the plane.
  const int fw = layer.ScreenTexW, fh = layer.ScreenTexH;
  auto fb = vantor::NewFrameBuffer(fw, fh);
  ASSERT_TRUE(fb.GenerateFBO());
  fb.SetTransparent(false);
  auto drawn = fb.RenderToTexture([&] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, glWidth, 0, glHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    layer.Render();
  });
  ASSERT_TRUE(drawn) << drawn.error().Message;
  std::vector<uint8_t> pix(static_cast<size_t>(fw) * fh * 4);
  fb.BindTexture();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
  fb.UnbindTexture();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Framebuffer rows run bottom first; the plane shows the bitmap's first row at the top.
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(fh - 1 - y) * fw + x) * 4;
    return std::array<int, 4>{pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
  };
  auto near = [](std::array<int, 4> p, accelimage::Color c) {
    return std::abs(p[0] - c.R) <= 2 && std::abs(p[1] - c.G) <= 2 && std::abs(p[2] - c.B) <= 2;
  };

  // Every dot of "H", the first character, is lit in colour 15 on screen.
  const font::Glyph& h = font_->GlyphsN.at('H');
  ASSERT_FALSE(h.empty());
  const double dotW = 40 / 7.0, dotH = 40 / 8.0;  // a 2 by 2 unit cell of 20-pixel units
  for (const font::DecalPoint& dot : h) {
    const int px = static_cast<int>(0.5 + dot.X * dotW) + 1;
    const int py = static_cast<int>(0.5 + dot.Y * dotH) + 1;
    EXPECT_TRUE(near(at(px, py), {240, 200, 100, 255})) << dot.X << "," << dot.Y;
  }
  // And the whole picture matches the bitmap: lit texels lit, clear ones left black.
  int lit = 0, wrong = 0;
  for (int y = 0; y < fh; ++y) {
    for (int x = 0; x < fw; ++x) {
      const accelimage::Color c = layer.Bitmap->At(x, y);
      if (c.A == 255) {
        ++lit;
        wrong += !near(at(x, y), c);
      } else if (c.A == 0) {
        wrong += !near(at(x, y), {0, 0, 0, 255});
      }
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(wrong, 0);
  // Past "HELLO" the screen is dark.
  for (int x = 5 * 40; x < 6 * 40; ++x) EXPECT_TRUE(near(at(x, 20), {0, 0, 0, 255})) << x;

  // Copying the line puts its text on the window's clipboard.
  layer.StartSelect(0, 0);
  layer.DragSelect(9, 0);  // five characters of two units each
  layer.DoneSelect();
  EXPECT_EQ(vantor::GetClipboardString(window), "HELLO");
  vantor::MeshBuffer_Flush();
}

// The layer drawn over its whole GL plane into a target of its bitmap's size, top row first.
std::shared_ptr<accelimage::RGBAImage> DrawnLayer(TextLayer& layer, float glWidth, float glHeight) {
  const int fw = layer.ScreenTexW, fh = layer.ScreenTexH;
  auto fb = vantor::NewFrameBuffer(fw, fh);
  EXPECT_TRUE(fb.GenerateFBO());
  fb.SetTransparent(false);
  auto drawn = fb.RenderToTexture([&] {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, glWidth, 0, glHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    layer.Render();
  });
  EXPECT_TRUE(drawn) << drawn.error().Message;
  std::vector<uint8_t> pix(static_cast<size_t>(fw) * fh * 4);
  fb.BindTexture();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
  fb.UnbindTexture();
  auto picture = accelimage::NewRGBA(accelimage::MakeRect(0, 0, fw, fh));
  for (int y = 0; y < fh; ++y) {
    std::copy_n(pix.begin() + static_cast<size_t>(fh - 1 - y) * fw * 4, fw * 4,
                picture->Pix.begin() + static_cast<size_t>(y) * picture->Stride);
  }
  return picture;
}

TEST_F(TextLayerGL, WozAndTeletextLayersShowInTheWindowAsTheirReferences) {
  auto props = std::make_shared<vantor::WindowProperties>(vantor::NewWindowProperties());
  props->Width = 160;
  props->Height = 90;
  auto w = vantor::NewWindow(props);
  ASSERT_TRUE(w) << w.error().Message;
  vantor::PinGLDriverModules();
  SetLayerGraphics(NewGLLayerGraphics(nullptr));
  const float glWidth = 1706.6666f, glHeight = 960;

  const auto spec = [](const char* id, types::LayerFormat format, uint16_t width, uint16_t height) {
    types::LayerSpec s;
    s.ID = id;
    s.Format = format;
    s.Type = 0;
    s.Active = 1;
    s.Width = width;
    s.Height = height;
    s.Bounds = {0, 0, static_cast<uint16_t>(width - 1), static_cast<uint16_t>(height - 1)};
    const uint8_t c[8][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                             {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
      s.Palette.Add(
          std::make_shared<types::VideoColor>(c[i % 8][0], c[i % 8][1], c[i % 8][2], 255));
    }
    return types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_HUD_BASE);
  };

  // The 80-column screen's HELLO at the top left.
  auto wozWords = settings::GetTextBufferMemory("WOZG");
  memory::WarmStart = true;
  auto region = memory::NewMappedRegionAdHoc(nullptr, wozWords, 0, 0, types::bufferSize, "WOZG");
  auto screen = types::NewTextBufferMapped(false, 0, types::W_NORMAL_H_NORMAL, region, nullptr);
  memory::WarmStart = false;
  screen->GotoXY(0, 0);
  screen->PutStr("HELLO");
  screen->HideCursor();
  auto wozBlock = memory::NewMemoryControlBlock(nullptr, false);
  wozBlock->Add(wozWords, 0);
  auto woz = NewTextLayer(80, 48, glWidth, glHeight, wozBlock,
                          spec("WOZG", types::LF_TEXT_WOZ, 80, 48), nullptr, nullptr);
  ASSERT_TRUE(woz) << woz.error().Message;
  (*woz)->Fetch();
  (*woz)->SetChanged(true);
  (*woz)->Update();
  EXPECT_TRUE(
      testing::MatchesReference(*DrawnLayer(**woz, glWidth, glHeight), "woz_hello_gl", 2, 0.005));

  // A teletext page: colours, a new background, mosaics of both styles.
  auto ttBlock = memory::NewMemoryControlBlock(nullptr, false);
  ttBlock->Add(memory::NewWordChunk(4096), 0);
  const std::vector<uint64_t> rows[] = {
      {129, 'R', 130, 'G', 131, 'Y', 132, 'B', 133, 'M', 134, 'C', 135, 'W'},
      {132, 157, 131, 'O', 'N', ' ', 'B', 'L', 'U', 'E'},
      {146, 0x7F, 0x21, 0x35, 154, 0x7F, 0x21, 0x35},
      {'O', 'P', 'E', 'N', 152, 'H', 'I', 'D'}};
  for (int i = 0; i < ttxtCells; ++i) ttBlock->Write(i, 32);
  for (size_t r = 0; r < std::size(rows); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      ttBlock->Write(static_cast<int64_t>(r * 40 + c), rows[r][c]);
    }
  }
  auto tt = NewTextLayer(40, 25, glWidth, glHeight, ttBlock,
                         spec("TTXG", types::LF_BBC_TELE_TEXT, 40, 25), nullptr, nullptr);
  ASSERT_TRUE(tt) << tt.error().Message;
  (*tt)->NowNanos = [] { return int64_t{100'000'000}; };
  (*tt)->Fetch();
  (*tt)->SetChanged(true);
  (*tt)->Update();
  EXPECT_TRUE(testing::MatchesReference(*DrawnLayer(**tt, glWidth, glHeight), "teletext_page_gl", 2,
                                        0.005));
  vantor::MeshBuffer_Flush();
}

}  // namespace
}  // namespace gq::video
