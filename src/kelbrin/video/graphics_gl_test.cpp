// The order cache and the graphics layer's screen texture on a real OpenGL context: a virtual X
// display with Mesa's software renderer, pictures read back from an off-screen target.
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <array>

#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/screen/video_color.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "kelbrin/bus/control.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/mesh_planes.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "kelbrin/video/testing/reference_image.h"
#include "vantor/framebuffer.h"
#include "vantor/gl_api.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"
#include "vantor/window.h"
#include "vantor/xvfb_test_util.h"

// The software GL driver keeps a few small allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dri.so\n"; }

namespace gq::video {
namespace {

using Rgba = std::array<uint8_t, 4>;

class GraphicsGL : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    auto props = std::make_shared<vantor::WindowProperties>(vantor::NewWindowProperties());
    props->Width = 160;
    props->Height = 90;
    props->FPS = 60;
    auto w = vantor::NewWindow(props);
    ASSERT_TRUE(w) << w.error().Message;
    window_ = std::move(*w);
    vantor::PinGLDriverModules();
  }
  void TearDown() override {
    window_.reset();
    bus::Shutdown();
  }

  // Draws f into a w × h target with identity matrices and returns its pixels, bottom row first.
  std::vector<uint8_t> Render(int w, int h, const std::function<void()>& f) {
    auto fb = vantor::NewFrameBuffer(w, h);
    EXPECT_TRUE(fb.GenerateFBO());
    fb.SetTransparent(false);
    auto drawn = fb.RenderToTexture([&] {
      auto& g = vantor::GL();
      g.MatrixMode(vantor::gl::PROJECTION);
      g.LoadIdentity();
      g.MatrixMode(vantor::gl::MODELVIEW);
      g.LoadIdentity();
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      f();
    });
    EXPECT_TRUE(drawn) << drawn.error().Message;
    std::vector<uint8_t> pix(static_cast<size_t>(w) * h * 4);
    fb.BindTexture();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
    fb.UnbindTexture();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pix;
  }

  static Rgba At(const std::vector<uint8_t>& pix, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {pix[i], pix[i + 1], pix[i + 2], pix[i + 3]};
  }

  vantor::XvfbDisplay display_;
  std::unique_ptr<vantor::Window> window_;
};

TEST_F(GraphicsGL, ReplayDrawsColouredPlanesWhereTheirOffsetsPutThem) {
  // Two unit-wide planes filling the left and right halves of clip space.
  auto red = GetPlaneAsTriangles(1, 2);
  red->SetColor(1, 0, 0, 1);
  auto green = GetPlaneAsTriangles(1, 2);
  green->SetColor(0, 1, 0, 1);
  OrderCache cache;
  cache.Add(types::VT_QUAD, red, -0.5f, 0, 0, false, false);
  cache.Add(types::VT_QUAD, green, 0.5f, 0, 0, false, false);
  auto pix = Render(64, 32, [&] { cache.Replay(); });
  EXPECT_EQ(At(pix, 64, 10, 8), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(pix, 64, 10, 24), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(At(pix, 64, 50, 8), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(At(pix, 64, 50, 24), (Rgba{0, 255, 0, 255}));
}

TEST_F(GraphicsGL, SingleLayerBitmapShowsUprightThroughItsDecal) {
  types::LayerSpec s;
  s.ID = "GFX0";
  s.Type = types::LayerKindGraphics;
  s.Format = types::LF_LOWRES_LINEAR;
  s.Width = 4;
  s.Height = 2;
  s.Palette = testsupport::TestPalette();
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
  spec->SetSubFormat(types::LSF_SINGLE_LAYER);
  // A GL extent of 2 × 2 makes the decal's plane cover clip space.
  auto made =
      NewGraphicsLayer(4, 2, 2, 2, types::LF_LOWRES_LINEAR,
                       memory::NewMemoryControlBlock(nullptr, false), spec, testsupport::TestAsset);
  ASSERT_TRUE(made) << made.error().Message;
  GraphicsLayer& l = **made;
  l.PlotPixel(0, 0, 3);  // top left: (48, 200, 100)
  l.PlotPixel(3, 1, 9);  // bottom right: (144, 200, 100)
  ASSERT_TRUE(l.BitmapDirty[0]);

  const auto& bitmap = *l.BitmapLayers[0];
  vantor::RGBAImage upload{bitmap.Bounds().Dx(), bitmap.Bounds().Dy(), bitmap.Pix};
  ASSERT_TRUE(l.ScreenTextures[0]->SetSourceSame(upload));
  auto plane = l.d[0]->Mesh;
  plane->Texture = l.d[0]->Texture;
  OrderCache cache;
  cache.Add(types::VT_QUAD, plane, 0, 0, 0, false, false);
  auto pix = Render(64, 32, [&] {
    vantor::GL().Enable(vantor::gl::TEXTURE_2D);
    cache.Replay();
    vantor::GL().Disable(vantor::gl::TEXTURE_2D);
  });
  // Rows are bottom first: y 24 is the upper half.
  EXPECT_EQ(At(pix, 64, 6, 24), (Rgba{48, 200, 100, 255}));
  EXPECT_EQ(At(pix, 64, 56, 8), (Rgba{144, 200, 100, 255}));
  const Rgba unpainted = At(pix, 64, 56, 24);
  EXPECT_EQ((std::array<uint8_t, 3>{unpainted[0], unpainted[1], unpainted[2]}),
            (std::array<uint8_t, 3>{0, 0, 0}))
      << "an unpainted pixel shows the clear texel";
  l.Free();
  l.Done();
}

}  // namespace
}  // namespace gq::video

namespace gq::video {
namespace {

TEST_F(GraphicsGL, RecordedLineShowsUpFromTheCentre) {
  ScopedSceneGL real(&RealSceneGL());
  auto t = testsupport::MakeTestLayer(types::LF_VECTOR, 64, 40);
  ASSERT_TRUE(t.layer);
  // Pen colour 7 of the layer's palette, from the centre straight up.
  const auto c7 = t.spec->GetPalette().Get(7);
  ASSERT_TRUE(c7);
  const uint8_t r = c7->Red, g = c7->Green, b = c7->Blue;
  const std::vector<float> rgba = {r / 255.0f, g / 255.0f, b / 255.0f, 1};
  auto line = std::make_shared<types::Vector>();
  line->Type = types::VT_LINE;
  line->RGBA = rgba;
  line->SetColorAlt(rgba);
  line->X = {0, 0};
  line->Y = {0, 0.8f};
  line->Z = {0, 0};
  servicebus::SendServiceBusMessage(
      0, servicebus::SyncTurtleTrack,
      types::TurtleTrackSync{"verire", "home", types::VectorList({line})});
  t.layer->Update();
  auto pix = Render(64, 64, [&] {
    glDisable(GL_LIGHTING);
    t.layer->Render("home");
  });
  const Rgba want{r, g, b, 255};
  auto near = [](Rgba a, Rgba b) {
    for (int i = 0; i < 4; ++i) {
      if (std::abs(a[i] - b[i]) > 3) return false;
    }
    return true;
  };
  for (int y : {36, 44, 52, 56}) {
    const bool hit = near(At(pix, 64, 32, y), want) || near(At(pix, 64, 31, y), want);
    EXPECT_TRUE(hit) << "row " << y;
  }
  for (auto [x, y] : {std::pair{32, 20}, std::pair{32, 4}, std::pair{10, 50}, std::pair{50, 40}}) {
    EXPECT_EQ(At(pix, 64, x, y), (Rgba{0, 0, 0, 255})) << x << "," << y;
  }
}

}  // namespace
}  // namespace gq::video

namespace gq::video {
namespace {

TEST_F(GraphicsGL, ZXScreenDrawsThroughItsTextureLayer) {
  StartScenePackage();
  // A GL extent of 2 x 2 centred on the origin makes the bitmap's plane cover clip space.
  auto t = testsupport::MakeTestLayer(types::LF_SPECTRUM_0, 256, 192, types::LSF_SINGLE_LAYER,
                                      testsupport::TestPalette(16), 6912);
  ASSERT_TRUE(t.layer);
  auto made = NewGraphicsLayer(256, 192, 2, 2, types::LF_SPECTRUM_0, t.block, t.spec,
                               testsupport::TestAsset);
  ASSERT_TRUE(made) << made.error().Message;
  GraphicsLayer& l = **made;
  l.BitmapPosX = l.BitmapPosY = 0;
  l.ZXNanos = [] { return int64_t{0}; };
  // Bright cells on the left half, normal on the right, each cell row a pattern of its own.
  for (int64_t y = 0; y < 192; ++y) {
    for (int64_t x = 0; x < 32; ++x) {
      t.block->Write(ZXBitmapAddress(x, y), (y / 8) % 2 ? 0xAA : 0xF0);
    }
  }
  for (int64_t row = 0; row < 24; ++row) {
    for (int64_t x = 0; x < 32; ++x) {
      t.block->Write(6144 + row * 32 + x,
                     (1 + (x + row) % 7) | (((row / 4) % 8) << 3) | (x < 16 ? 0x40 : 0));
    }
  }
  l.FetchUpdatesZXVideo();
  l.MakeUpdatesZXVideo();
  ASSERT_TRUE(l.BitmapDirty[0]);
  auto pix = Render(256, 192, [&] {
    vantor::GL().Enable(vantor::gl::TEXTURE_2D);
    l.RenderTextureLayers();
    vantor::GL().Disable(vantor::gl::TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
  });
  EXPECT_FALSE(l.BitmapDirty[0]);
  // Top row first, as the reference is kept.
  auto picture = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 256, 192));
  for (int y = 0; y < 192; ++y) {
    std::copy_n(pix.begin() + static_cast<size_t>(191 - y) * 256 * 4, 256 * 4,
                picture->Pix.begin() + static_cast<size_t>(y) * picture->Stride);
  }
  EXPECT_TRUE(testing::MatchesReference(*picture, "zx_texture_layer_gl", 2, 0.005));
  l.Free();
  l.Done();
}

}  // namespace
}  // namespace gq::video

namespace gq::video {
namespace {

// Boxes, points and the cube screen read back from a real context, against their references.
class RetroGL : public GraphicsGL {
 protected:
  // A 16 × 8 lo-res layer over clip space: GL extent 2 × 2, origin moved to (-1, -1).
  testsupport::TestLayer PatternLayer() {
    types::VideoPalette p;
    for (int i = 0; i < 16; ++i) {
      p.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>(i * 16), 200,
                                                static_cast<uint8_t>(255 - i * 12),
                                                i == 0 ? 0 : 255, 0, static_cast<uint8_t>(i % 4)));
    }
    auto t = testsupport::MakeTestLayer(types::LF_LOWRES_LINEAR, 16, 8, types::LSF_FREEFORM, p, 16);
    auto made = NewGraphicsLayer(16, 8, 2, 2, types::LF_LOWRES_LINEAR, t.block, t.spec,
                                 testsupport::TestAsset);
    EXPECT_TRUE(made);
    t.layer = *made;
    t.spec->SetBounds(0, 0, 15, 7);
    GraphicsLayer& l = *t.layer;
    l.BitmapPosX = 0;
    l.Y = -1;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) l.Plot(x, y, (x / 3 + y) % 16 == 5 ? 0 : (x / 3 + y) % 16);
    }
    return t;
  }

  // Top row first, as references are kept.
  static std::shared_ptr<accelimage::RGBAImage> Picture(const std::vector<uint8_t>& pix, int w,
                                                        int h) {
    auto picture = accelimage::NewRGBA(accelimage::MakeRect(0, 0, w, h));
    for (int y = 0; y < h; ++y) {
      std::copy_n(pix.begin() + static_cast<size_t>(h - 1 - y) * w * 4, w * 4,
                  picture->Pix.begin() + static_cast<size_t>(y) * picture->Stride);
    }
    return picture;
  }

  // The default light shines along -z; the nearest faces are those of the largest z, so the
  // boxes show their lit fronts.
  static void Lit() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glClearDepth(0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
  }
  static void Unlit() {
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glClearDepth(1);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
  }
};

TEST_F(RetroGL, BoxesAndPointsMatchTheirReferences) {
  StartScenePackage();
  const struct {
    const char* name;
    void (GraphicsLayer::*pass)();
  } passes[] = {{"render_cubes_gl", &GraphicsLayer::RenderCubes},
                {"render_cubes2_gl", &GraphicsLayer::RenderCubes2}};
  for (const auto& p : passes) {
    auto t = PatternLayer();
    GFXMBOLastLayerID().clear();
    auto pix = Render(128, 64, [&] {
      Lit();
      ((*t.layer).*p.pass)();
      Unlit();
    });
    EXPECT_TRUE(testing::MatchesReference(*Picture(pix, 128, 64), p.name, 4, 0.01)) << p.name;
  }
  auto t = PatternLayer();
  const float size = HGRPixelSize.load();
  HGRPixelSize = 4;
  GFXMBOLastLayerID().clear();
  auto pix = Render(128, 64, [&] { t.layer->RenderPoints(true); });
  HGRPixelSize = size;
  EXPECT_TRUE(testing::MatchesReference(*Picture(pix, 128, 64), "render_points_gl", 4, 0.01));
}

TEST_F(RetroGL, CubeScreenVoxelsShowAsBoxes) {
  StartScenePackage();
  types::VideoPalette p = testsupport::TestPalette(8);
  auto t = testsupport::MakeTestLayer(types::LF_CUBE_PACKED, 40, 40, types::LSF_FREEFORM, p, 16);
  auto made = NewGraphicsLayer(40, 40, 2, 2, types::LF_CUBE_PACKED, t.block, t.spec,
                               testsupport::TestAsset);
  ASSERT_TRUE(made);
  GraphicsLayer& l = **made;
  l.BitmapPosX = 0;
  l.MPos.Y = -1;
  l.MPos.Z = -1;
  // The machine side's screen writes a live block; the layer's own screen reads it.
  auto block = memory::NewMemoryControlBlock(nullptr, false);
  block->Add(memory::NewWordChunk(65536), 0);
  l.CubeControl->buffer = block;
  auto writer = types::NewCubeScreen(0, 65536, block);
  for (int i = 0; i < 40; i += 2) {
    writer->Plot(static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0, 1 + i % 7);
    writer->Plot(static_cast<uint8_t>(i), static_cast<uint8_t>(39 - i), 0, 1 + (i / 2) % 7);
  }
  writer->Plot(20, 5, 0, 7);
  writer->Render();
  l.MakeUpdatesCUBES();
  ASSERT_EQ(l.cubepoints.size(), 41u);
  auto pix = Render(80, 80, [&] {
    Lit();
    l.RenderCubeScreen();
    Unlit();
  });
  // The top row (Y = 0) is drawn at the top of the picture.
  EXPECT_TRUE(testing::MatchesReference(*Picture(pix, 80, 80), "cube_screen_gl", 4, 0.01));
}

}  // namespace
}  // namespace gq::video
