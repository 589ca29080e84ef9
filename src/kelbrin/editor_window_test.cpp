// The editor end to end on a virtual display: ed opens over the console, a procedure typed into
// it is coloured by its tokens, Shift+Ctrl+O saves it into the workspace and po shows it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/interpreter/interpreter_testutil.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/testing/slot_testutil.h"
#include "vantor/texture.h"

// The fixture last: a system header it reaches defines ET_NONE, a name the interpreter uses.
#include "kelbrin/testing/gl_window_fixture.h"

namespace gq::kelbrin {
namespace editor_window_test {

using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kWait;
using testsupport::LayerText;
using testsupport::Shot;
using testsupport::Xdotool;

using RGB = std::array<int, 3>;

// The brightest colour in the rectangle of cells (of the 100 by 48 grid).
RGB Brightest(const vantor::RGBAImage& im, int x0, int y0, int x1, int y1) {
  RGB best{0, 0, 0};
  const double cw = im.Width / 100.0, ch = im.Height / 48.0;
  for (int y = static_cast<int>(y0 * ch); y < static_cast<int>((y1 + 1) * ch); ++y) {
    for (int x = static_cast<int>(x0 * cw); x < static_cast<int>((x1 + 1) * cw); ++x) {
      const size_t at = (static_cast<size_t>(y) * im.Width + x) * 4;
      const RGB c{im.Pix[at], im.Pix[at + 1], im.Pix[at + 2]};
      if (c[0] + c[1] + c[2] > best[0] + best[1] + best[2]) best = c;
    }
  }
  return best;
}

TEST_F(GLWindowE2E, ATypedProcedureIsColouredSavedAndListed) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "ed"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("EDIT (Logo)") != std::string::npos; }, kWait))
      << LayerText("MONI");
  // The empty line below the current turtle's heading.
  EXPECT_EQ(Xdotool({"key", "Down"}), 0);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "to square"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "fd 10"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = LayerText("MONI");
        return text.find("\nto square") != std::string::npos &&
               text.find("\n  fd 10") != std::string::npos &&
               text.find("\nend") != std::string::npos;
      },
      kWait))
      << LayerText("MONI");

  // Off the highlighted line, so the colours show on black. Row 2 holds "to square", row 3
  // "  fd 10", a row of cells each.
  EXPECT_EQ(Xdotool({"key", "Down"}), 0);
  WaitFrames();
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto image = Shot(folder);
  ASSERT_TRUE(image.has_value());
  const RGB bar = Brightest(*image, 40, 0, 99, 0);  // the header's empty end: its background
  const RGB to = Brightest(*image, 0, 2, 1, 2);     // "to": the colour of the header bar
  const RGB fd = Brightest(*image, 2, 3, 3, 3);     // "fd": a command
  const RGB ten = Brightest(*image, 5, 3, 6, 3);    // "10": a number
  EXPECT_EQ(to, bar);
  EXPECT_NE(fd, ten);
  EXPECT_NE(fd, to);
  EXPECT_GT(fd[0] + fd[1] + fd[2], 60);

  EXPECT_EQ(Xdotool({"key", "ctrl+shift+o"}), 0);
  ASSERT_TRUE(
      core::testsupport::WaitFor([] { return !settings::LogoSuspendThreads.load(); }, kWait));
  WaitFrames();
  if (std::getenv("GQ_KEEP_SHOT")) {
    ::setenv("GQ_KEEP_SHOT", "/tmp/x03after.png", 1);
    (void)Shot(folder);
  }
  TypeAndAwait("po \"square", 6, 7);
  if (HasFatalFailure()) return;
  const std::string text = ConsoleText();
  EXPECT_NE(text.find("TO square"), std::string::npos) << text;
  EXPECT_NE(text.find("fd 10"), std::string::npos) << text;

  CloseAndExpectAnEnd();
}

}  // namespace editor_window_test
}  // namespace gq::kelbrin
