// The text screen's window primitives in the program's own window on a virtual display: Logo
// moves and resizes the window and reads its place back, Escape does nothing at all after
// noescape, and the cursor keys reach readchar.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "kelbrin/testing/gl_window_fixture.h"
#include "kelbrin/testing/program_window.h"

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

}  // namespace
}  // namespace gq::kelbrin
