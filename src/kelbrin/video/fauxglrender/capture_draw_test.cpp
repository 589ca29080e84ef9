// Capture meshes through the order cache into a picture drawn off-screen, with no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings/scene.h"
#include "kelbrin/video/fauxglrender/frames.h"
#include "kelbrin/video/fauxglrender/ordercache.h"
#include "kelbrin/video/fauxglrender/texture.h"
#include "vantor/raster_draw.h"

// The software driver keeps allocations of its own (its compiled shader variants) to the end;
// they are its business, not this program's. Its stacks run through code without frame
// pointers, too deep for a suppression by library name, so its calls are left out of the leak
// check.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using DriverAllocations = __lsan::ScopedDisabler;
#else
struct DriverAllocations {};
#endif

namespace gq::fauxglrender {
namespace {

TEST(CaptureDrawing, OrderCacheMeshesDrawWithTheirTexturesAndShading) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  settings::LinesNormal.Set({0, 0, 1});

  auto img = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 2, 2));
  img->Set(0, 0, {255, 0, 0, 255});
  img->Set(1, 0, {0, 255, 0, 255});
  img->Set(0, 1, {0, 0, 255, 255});
  img->Set(1, 1, {255, 255, 255, 255});
  auto quad = NewMesh(TRIANGLES);
  const Vec3f a{-1, -1, 0.5f}, b{-1, 1, 0.5f}, c{1, -1, 0.5f}, d{1, 1, 0.5f};
  quad->Quad4v(a, b, c, d, calcNormalForTriangleInv(a, c, d), 1, 1);
  quad->Texture = NewTextureFromRGBA(img);

  auto line = NewMesh(LINES);
  line->Line2v({-0.9f, 0.5f, 0}, {0.9f, 0.5f, 0});
  line->SetColor(1, 1, 0, 1);
  // A face seen edge-on to the light: ambient only.
  auto side = NewMesh(TRIANGLES);
  side->Triangle3v({-0.2f, -0.5f, 0}, {0.2f, -0.5f, 0}, {0, -0.1f, 0}, {1, 0, 0});
  side->SetColor(1, 1, 1, 1);

  OrderCache cache;
  cache.Add(7, quad, 0, 0, 0, false, true);
  cache.Add(1, line, 0, 0, 0, false, true);
  cache.Add(4, side, 0, 0, 0, false, true);
  const auto built = cache.BuildFauxGLMesh(false);
  ASSERT_EQ(built.Meshes.size(), 2u);

  vantor::RasterDrawing dr;
  dr.Width = 64;
  dr.Height = 48;
  dr.Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  dr.Light = {0, 0, 1};
  dr.Ambient = {0x50 / 255.0f, 0x50 / 255.0f, 0x50 / 255.0f};
  dr.Diffuse = {0xc0 / 255.0f, 0xc0 / 255.0f, 0xc0 / 255.0f};
  dr.Background = {0, 0, 0, 255};
  dr.Meshes = built.Meshes;
  dr.Textures = built.Textures;
  Result<std::vector<uint8_t>> pix;
  {
    DriverAllocations driver;
    pix = vantor::DrawRaster(dr);
  }
  ASSERT_TRUE(pix.has_value()) << pix.error().Message;
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 64 + x) * 4;
    return std::array<int, 4>{(*pix)[i], (*pix)[i + 1], (*pix)[i + 2], (*pix)[i + 3]};
  };
  using P = std::array<int, 4>;
  EXPECT_EQ(at(4, 4), (P{255, 0, 0, 255}));   // the image upright: top left red
  EXPECT_EQ(at(60, 4), (P{0, 255, 0, 255}));  // top right green
  EXPECT_EQ(at(4, 44), (P{0, 0, 255, 255}));  // bottom left blue
  EXPECT_EQ(at(60, 44), (P{255, 255, 255, 255}));
  EXPECT_EQ(at(32, 12), (P{255, 255, 0, 255}));  // the line, nearer than the quad
  EXPECT_EQ(at(32, 34), (P{80, 80, 80, 255}));   // the edge-on face
}

}  // namespace
}  // namespace gq::fauxglrender
