// The tracker end to end on a virtual display: tracker "tune creates the song and shows the
// tracker screen over the console; Escape and "y" leave it and the prompt runs lines again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/testing/slot_testutil.h"
#include "vantor/texture.h"

// The fixture last: a system header it reaches defines ET_NONE, a name the interpreter uses.
#include "kelbrin/testing/gl_window_fixture.h"

namespace gq::kelbrin {
namespace tracker_window_test {

using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kWait;
using testsupport::LayerText;
using testsupport::Shot;
using testsupport::Xdotool;

// The sum of the brightest pixel's channels in a rectangle of cells of the 100 by 48 grid.
int Brightest(const vantor::RGBAImage& im, int x0, int y0, int x1, int y1) {
  int best = 0;
  const double cw = im.Width / 100.0, ch = im.Height / 48.0;
  for (int y = static_cast<int>(y0 * ch); y < static_cast<int>((y1 + 1) * ch); ++y) {
    for (int x = static_cast<int>(x0 * cw); x < static_cast<int>((x1 + 1) * cw); ++x) {
      const size_t at = (static_cast<size_t>(y) * im.Width + x) * 4;
      best = std::max(best, im.Pix[at] + im.Pix[at + 1] + im.Pix[at + 2]);
    }
  }
  return best;
}

TEST_F(GLWindowE2E, TrackerShowsItsScreenAndItsQuitKeyBringsBackThePrompt) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "tracker \"tune"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = LayerText("MONI");
        return text.find("Ctrl+Shift+H for help") != std::string::npos &&
               text.find("Song: ") != std::string::npos &&
               text.find("Pattern Pos") != std::string::npos;
      },
      kWait))
      << LayerText("MONI");
  // On screen: the pattern rows fill cells that the console leaves empty.
  WaitFrames();
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto shown = Shot(folder);
  ASSERT_TRUE(shown.has_value());
  EXPECT_GT(Brightest(*shown, 18, 17, 80, 28), 150);

  EXPECT_EQ(Xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("Quit patternDeck (y/n)") != std::string::npos; }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "y"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(
      core::testsupport::WaitFor([] { return !settings::PatternDeckEnabled[0].load(); }, kWait))
      << LayerText("MONI");

  // Back at the prompt: the song is registered under its name and lines run again.
  TypeAndAwait("print musicp \"TUNE", 6, 7);
  if (HasFatalFailure()) return;
  const std::string text = ConsoleText();
  EXPECT_NE(text.find("Creating song tune"), std::string::npos) << text;
  // With no music playing the tracker stops none and says nothing.
  EXPECT_EQ(text.find("ot playing"), std::string::npos) << text;
  const size_t asked = text.rfind("print musicp");
  ASSERT_NE(asked, std::string::npos) << text;
  std::string after = text.substr(asked);
  for (char& c : after) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(after.find("\ntrue "), std::string::npos) << text;
  WaitFrames();
  auto back = Shot(folder);
  ASSERT_TRUE(back.has_value());
  EXPECT_LT(Brightest(*back, 18, 17, 80, 28), 60);

  // The editor opened next shows its own footer alone: the cells after "Cut", "Paste" and "Ins"
  // are its black background, not what the tracker left on screen.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "editfile \"after.txt"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("EDIT") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames();
  auto editor = Shot(folder);
  ASSERT_TRUE(editor.has_value());
  for (const int column : {6, 28, 57}) {
    EXPECT_LT(Brightest(*editor, column, 47, column, 47), 60) << "column " << column;
  }
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);
  CloseAndExpectAnEnd();
}

}  // namespace tracker_window_test
}  // namespace gq::kelbrin
