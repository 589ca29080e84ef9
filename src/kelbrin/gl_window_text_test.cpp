// The text screen's window primitives in the program's own window on a virtual display: Logo
// moves and resizes the window and reads its place back, Escape does nothing at all after
// noescape, the cursor keys reach readchar, and echoed keys and the cursor's blink show over the
// scene as a whole frame would.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "kelbrin/testing/gl_window_fixture.h"
#include "kelbrin/testing/program_window.h"
#include "utils/scope_exit.h"

// Last, as its macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef Bool
#undef None
#undef True
#undef False

namespace gq::kelbrin {
namespace {

using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kWait;
using testsupport::Xdotool;

// The window's place as xdotool reports it ("Position: x,y"); none when it cannot tell.
std::optional<std::array<int, 2>> XdotoolPosition() {
  FILE* p = popen("xdotool search --onlyvisible --name '^Gyroquill$' getwindowgeometry", "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  int x = 0, y = 0;
  const size_t at = out.find("Position: ");
  if (at == std::string::npos || std::sscanf(out.c_str() + at, "Position: %d,%d", &x, &y) != 2)
    return std::nullopt;
  return std::array<int, 2>{x, y};
}

// True once the text appears on the screen after the last place the marker shows.
bool ShowsAfter(const std::string& marker, const std::string& text) {
  return core::testsupport::WaitFor(
      [&] {
        const std::string screen = ConsoleText();
        const size_t at = screen.rfind(marker);
        return at != std::string::npos && screen.find(text, at) != std::string::npos;
      },
      kWait);
}

// The program window's pixels as the display shows them, RGB rows top first.
struct WindowPixels {
  int Width = 0, Height = 0;
  std::vector<std::array<int, 3>> Pix;
  const std::array<int, 3>& At(int x, int y) const {
    return Pix[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

// None when the window or its pixels cannot be found.
std::optional<WindowPixels> GrabWindow() {
  FILE* p = popen("xdotool search --onlyvisible --name '^Gyroquill$'", "r");
  if (!p) return std::nullopt;
  unsigned long id = 0;
  const bool found = std::fscanf(p, "%lu", &id) == 1;
  pclose(p);
  if (!found) return std::nullopt;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  std::optional<WindowPixels> out;
  XWindowAttributes attr{};
  if (XGetWindowAttributes(d, id, &attr) && attr.width > 0 && attr.height > 0) {
    if (XImage* image = XGetImage(d, id, 0, 0, static_cast<unsigned>(attr.width),
                                  static_cast<unsigned>(attr.height), AllPlanes, ZPixmap)) {
      WindowPixels w;
      w.Width = attr.width;
      w.Height = attr.height;
      w.Pix.reserve(static_cast<size_t>(w.Width) * static_cast<size_t>(w.Height));
      const auto channel = [](unsigned long v, unsigned long mask) {
        if (mask == 0) return 0;
        while (!(mask & 1)) {
          mask >>= 1;
          v >>= 1;
        }
        return static_cast<int>((v & mask) * 255 / mask);
      };
      for (int y = 0; y < w.Height; ++y) {
        for (int x = 0; x < w.Width; ++x) {
          const unsigned long v = XGetPixel(image, x, y);
          w.Pix.push_back({channel(v, image->red_mask), channel(v, image->green_mask),
                           channel(v, image->blue_mask)});
        }
      }
      XDestroyImage(image);
      out = std::move(w);
    }
  }
  XCloseDisplay(d);
  return out;
}

TEST_F(GLWindowE2E, LogoMovesAndResizesTheWindowAndReadsItsPlace) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait("setwindowpos [100 50] setwindowsize 360", 6, 7);
  WaitFrames(3);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] { return settings::WindowPosX.load() == 100 && settings::WindowPosY.load() == 50; },
      kWait))
      << settings::WindowPosX.load() << "," << settings::WindowPosY.load();
  EXPECT_EQ(settings::WindowWidth.load(), 640);
  EXPECT_EQ(settings::WindowHeight.load(), 360);
  const auto place = XdotoolPosition();
  ASSERT_TRUE(place);
  EXPECT_EQ(*place, (std::array<int, 2>{100, 50}));
  TypeAndAwait("show windowpos show windowsize", 2, 3);
  EXPECT_TRUE(ShowsAfter("show windowpos", "\n[100 50]")) << ConsoleText();
  EXPECT_TRUE(ShowsAfter("show windowpos", "\n[640 360]")) << ConsoleText();
  CloseAndExpectAnEnd();
}

TEST_F(GLWindowE2E, EscapeDoesNothingAfterNoEscape) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  // A loop of about two seconds that Escape would halt.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "noescape repeat 120 [wait 1] print 6 * 7"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  WaitFrames(5);
  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  WaitFrames(3);
  EXPECT_FALSE(settings::KeyBuffer.Contains(settings::kKeyEscape)) << "no 27 reaches the queue";
  EXPECT_TRUE(ShowsAfter("print 6 * 7", "\n42 ")) << "the loop went on: " << ConsoleText();
  TypeAndAwait("escape", 3, 3);
  EXPECT_FALSE(settings::NoEscape.load());
  CloseAndExpectAnEnd();
}

TEST_F(GLWindowE2E, CursorKeysReachReadchar) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "print ascii readchar print 3 * 4"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  WaitFrames(3);
  EXPECT_EQ(Xdotool({"key", "Left"}), 0);
  EXPECT_TRUE(ShowsAfter("print 3 * 4", "\n8 ")) << ConsoleText();
  EXPECT_TRUE(ShowsAfter("print 3 * 4", "\n12 ")) << ConsoleText();
  CloseAndExpectAnEnd();
}

// Letters typed and taken back after a line that drew lines across the scene, and the cursor's
// blink, draw only the cells that changed over the last picture; the window then shows what a
// whole frame shows, the scene and the text over it: the same pixels everywhere but in the
// cursor's cell, whose blink may stand in another phase.
TEST_F(GLWindowE2E, EchoedKeysAndTheBlinkShowTheWholePicture) {
  const std::string frames = home.Path() + "/frames.txt";
  setenv("GQ_FRAME_STATS", frames.c_str(), 1);
  utils::ScopeExit unset([] { unsetenv("GQ_FRAME_STATS"); });
  StartProgram();
  TypeAfterBoot("repeat 180 [fd 600 bk 600 rt 2] print 2 * 21");
  if (HasFatalFailure()) return;
  // A screenshot waits for the splash to end and for a whole frame.
  const std::string shots = home.Path() + "/gyroquill/MyScreenshots";
  ASSERT_TRUE(testsupport::Shot(shots));
  // Letters, three of them taken back: their cells show the lines under them again.
  EXPECT_EQ(Xdotool({"type", "--delay", "60", "abcdefgh"}), 0);
  EXPECT_EQ(Xdotool({"key", "--delay", "60", "BackSpace", "BackSpace", "BackSpace"}), 0);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = ConsoleText();
        return text.find("abcde") != std::string::npos && text.find("abcdef") == std::string::npos;
      },
      kWait));
  // A few blinks of the cursor.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  WaitFrames();
  auto typed = GrabWindow();
  ASSERT_TRUE(typed);
  // A screenshot is taken of a frame drawn whole.
  ASSERT_TRUE(testsupport::Shot(shots));
  auto whole = GrabWindow();
  ASSERT_TRUE(whole);
  ASSERT_EQ(typed->Width, whole->Width);
  ASSERT_EQ(typed->Height, whole->Height);

  int x0 = typed->Width, y0 = typed->Height, x1 = -1, y1 = -1, white = 0, scene = 0;
  for (int y = 0; y < typed->Height; ++y) {
    for (int x = 0; x < typed->Width; ++x) {
      const auto& a = typed->At(x, y);
      const auto& b = whole->At(x, y);
      white += a[0] > 220 && a[1] > 220 && a[2] > 220;
      // The lines' pen colour leads in blue.
      scene += a[2] > 150 && a[2] - a[0] > 20;
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  EXPECT_GT(scene, 2000) << "the lines show";
  EXPECT_GT(white, 300) << "and the white text over them";
  if (x1 >= 0) {
    // One cell of the console is 10.24 by 12 pixels of this window.
    EXPECT_LE(x1 - x0, 14) << "differs from " << x0 << "," << y0 << " to " << x1 << "," << y1;
    EXPECT_LE(y1 - y0, 16) << "differs from " << x0 << "," << y0 << " to " << x1 << "," << y1;
  }
  CloseAndExpectAnEnd();
  // The echoes and blinks were drawn as changed cells alone.
  std::ifstream in(frames);
  int cellFrames = 0;
  for (std::string start, length, flags; in >> start >> length >> flags;) {
    cellFrames += flags.find('a') != std::string::npos;
  }
  EXPECT_GE(cellFrames, 8);
}

}  // namespace
}  // namespace gq::kelbrin
