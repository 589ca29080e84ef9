// Window tests on a real OpenGL context: a virtual X display with Mesa's software renderer.
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>

#include "core/settings/settings.h"
#include "kelbrin/bus/control.h"
#include "vantor/clipboard.h"
#include "vantor/framebuffer.h"
#include "vantor/mesh.h"
#include "vantor/mesh_buffer.h"
#include "vantor/window.h"
#include "vantor/xvfb_test_util.h"

// The software GL driver keeps a few small allocations of its own to the end; they are its
// business, not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dri.so\n"; }

namespace gq::vantor {
namespace {

// Pixels are packed row by row at four bytes each, so with w = 64 the pixel (10, 8) starts at byte
// (8 * 64 + 10) * 4 = 2088. Nothing is range-checked: x must stay below w and y below the height
// of the image.
std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& pix, int w, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * w + x) * 4;
  return {pix[at], pix[at + 1], pix[at + 2], pix[at + 3]};
}

class WindowGL : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still follows.
  void SetUp() override {
    if (display_.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  }
  // NewWindow starts the bus, which outlives the window, so it is shut down after each test to
  // give the next one a fresh start.
  void TearDown() override { bus::Shutdown(); }
  XvfbDisplay display_;
};

TEST_F(WindowGL, DrawsAColouredQuadIntoAFramebuffer) {
  auto props = std::make_shared<WindowProperties>(NewWindowProperties());
  props->Width = 160;
  props->Height = 90;
  props->FPS = 60;
  auto w = NewWindow(props);
  ASSERT_TRUE(w) << w.error().Message;
  PinGLDriverModules();

  auto fb = NewFrameBuffer(64, 32);
  ASSERT_TRUE(fb.GenerateFBO());
  fb.SetTransparent(false);

  // Left half red, right top quarter a green-to-blue quad, through the shared batch.
  Mesh red(GL_TRIANGLES);
  // Covers x from -1 to 0 over the full height, which is columns 0 to 31 of the 64 by 32 target.
  red.Quad4vCDull({-1, 1, 0}, {-1, -1, 0}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}, false,
                  false);
  Mesh green(GL_TRIANGLES);
  // Covers x and y from 0 to 1, which is columns 32 to 63 and rows 16 to 31, leaving the quarter
  // below it undrawn.
  green.Quad4vCDull({0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 1}, false,
                    false);
  auto drawn = fb.RenderToTexture([&] {
    // With both matrices at identity the vertex coordinates are already clip coordinates.
    // Lighting, depth and culling are off so that neither shading, draw order nor winding can
    // change the expected colours.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    MeshBuffer_Begin(GL_TRIANGLES);
    red.DrawWithMeshBuffer(0, 0, 0);
    green.DrawWithMeshBuffer(0, 0, 0);
    // The flush has to happen inside the callback, while the framebuffer is still the render
    // target.
    MeshBuffer_Flush();
  });
  ASSERT_TRUE(drawn) << drawn.error().Message;

  std::vector<uint8_t> pix(64 * 32 * 4);
  fb.BindTexture();
  // Writes 64 * 32 * 4 = 8192 bytes, exactly the size of pix; OpenGL does not check the buffer.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
  fb.UnbindTexture();
  // Rows are bottom first in OpenGL.
  EXPECT_EQ(Pixel(pix, 64, 10, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(pix, 64, 10, 24), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(pix, 64, 50, 24), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(pix, 64, 50, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WindowGL, ClipboardHoldsTheTextPutOnIt) {
  auto w = NewWindow(std::make_shared<WindowProperties>(NewWindowProperties()));
  ASSERT_TRUE(w) << w.error().Message;
  PinGLDriverModules();
  // A quote, a CR LF pair and a character outside ASCII must all come back byte for byte.
  const std::string text = "PRINT \"HI\r\nFD 10 \u2594";
  SetClipboardString(**w, text);
  EXPECT_EQ(GetClipboardString(**w), text);
  SetClipboardString(**w, "");
  EXPECT_EQ(GetClipboardString(**w), "");
}

TEST_F(WindowGL, RunDrawsFramesUntilClosed) {
  auto props = std::make_shared<WindowProperties>(NewWindowProperties());
  props->FPS = 60;
  auto w = NewWindow(props);
  ASSERT_TRUE(w) << w.error().Message;
  PinGLDriverModules();
  Window& window = **w;
  auto clock = bus::Current();
  ASSERT_TRUE(clock);
  int destroyed = 0;
  // Frames fall due by counted syncs, so without this callback the loop would never draw.
  window.OnCreate = [&](Window& win) { clock->SetCallback([&win] { win.Synced(); }); };
  window.OnRender = [&](Window& win) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The count rises after the callback returns: it reads 0, 1 and 2 on the first three frames,
    // so the third asks to close and the total ends at 3.
    if (win.FrameCount.load() >= 2)
      glfwSetWindowShouldClose(static_cast<GLFWwindow*>(win.GetGLFWWindow()), 1);
  };
  window.OnDestroy = [&](Window&) { ++destroyed; };
  ASSERT_TRUE(window.Run());
  EXPECT_EQ(window.FrameCount.load(), 3);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(clock->IsRunning());
}

}  // namespace
}  // namespace gq::vantor
