// What a new user meets first in the program's window on a virtual display, typed with xdotool
// and read back from the screen's cells and its screenshots: characters past ASCII typed at the
// prompt and in the editor, the editor's cursor line, the picture after the window is resized,
// and the catalog.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "kelbrin/screenshot.h"

// The fixture last: a system header it reaches defines ET_NONE, a name the interpreter uses.
#include "kelbrin/testing/gl_window_fixture.h"

namespace gq::kelbrin {
namespace user_window_test {

using testsupport::BindKeysyms;
using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kWait;
using testsupport::LayerText;
using testsupport::Shot;
using testsupport::Xdotool;

// The code points of a text layer's cells, a line per row (empty and covered cells skipped).
std::u32string LayerRunes(const std::string& id) {
  auto words = settings::GetTextBufferMemory(id);
  std::u32string out;
  for (size_t y = 0; y < 48; ++y) {
    for (size_t x = 0; x < 100; ++x) {
      const uint64_t w = (*words)[y * 100 + x].load(std::memory_order_relaxed);
      if (w == 0 || w == 0xFFFFFFFFu) continue;
      out += static_cast<char32_t>(w & 0xFFFF);
    }
    out += U'\n';
  }
  return out;
}

size_t Count(const std::u32string& text, const std::u32string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::u32string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file saved in the user's own folder, wherever the user area puts it; empty until it is.
std::string SavedText(const std::string& home, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home, ec)) {
    if (e.path().filename() == name) return ReadFile(e.path());
  }
  return {};
}

// é typed at the prompt reaches the line and comes back from print; typed into editfile, it is
// saved with the rest of the line.
TEST_F(GLWindowE2E, CharactersPastAsciiAreTypedAsTheyAre) {
  ASSERT_TRUE(BindKeysyms({"odiaeresis", "eacute", "U2211"}));
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  // readword takes the typed line as it is, so print gives back what was typed.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "print readword"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  WaitFrames(10);
  EXPECT_EQ(Xdotool({"type", "--delay", "100", "w\u00f6rld_\u00e9_x"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  // The typed line and the word print gives back.
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] { return Count(LayerRunes("TEXT"), U"w\u00f6rld_\u00e9_x") >= 2; }, kWait))
      << ConsoleText();

  EXPECT_EQ(Xdotool({"type", "--delay", "20", "editfile \"typed.txt"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("EDIT") != std::string::npos; }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "100", "hello w\u00f6rld \u00e9 \u2211"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return Count(LayerRunes("MONI"), U"hello w\u00f6rld \u00e9 \u2211") == 1; }, kWait))
      << LayerText("MONI");

  EXPECT_EQ(Xdotool({"key", "ctrl+shift+o"}), 0);
  auto saved = [&] { return SavedText(home.Path(), "typed.txt"); };
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] { return saved().find("hello w\u00f6rld \u00e9 \u2211") != std::string::npos; }, kWait))
      << saved();

  CloseAndExpectAnEnd();
}

// The first things met in one run: é typed at the prompt comes back from print; after
// setwindowsize the turtle is drawn at the new centre with no other command; the catalogue
// opened by its key draws the names from column 0; a paste typed while the copy's pop-up shows
// pastes; the cursor line of a plain text file shows its glyphs on the bar.
TEST_F(GLWindowE2E, WhatANewUserMeetsFirst) {
  Put("local/notes.txt", "n");
  ASSERT_TRUE(BindKeysyms({"eacute"}));
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string shots = home.Path() + "/gyroquill/MyScreenshots";

  EXPECT_EQ(Xdotool({"type", "--delay", "100", "print \"\u00e9t\u00e9"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] { return Count(LayerRunes("TEXT"), U"\u00e9t\u00e9") >= 2; }, kWait))
      << ConsoleText();
  EXPECT_EQ(ConsoleText().find("nrecognized"), std::string::npos) << ConsoleText();

  // The turtle, hidden lines apart, is the only thing drawn above the text.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "setwindowsize 400"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  WaitFrames(30);
  {
    auto image = Shot(shots);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->Height, 400);
    const int w = image->Width, h = image->Height;
    int64_t sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h * 3 / 4; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 4;
        if (image->Pix[at] + image->Pix[at + 1] + image->Pix[at + 2] > 60) sx += x, sy += y, ++n;
      }
    }
    ASSERT_GT(n, 20) << "no turtle";
    EXPECT_NEAR(static_cast<double>(sx) / n, w / 2.0, w / 20.0);
    EXPECT_NEAR(static_cast<double>(sy) / n, h / 2.0, h / 20.0);
  }

  EXPECT_EQ(Xdotool({"key", "ctrl+shift+grave"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("file(s)") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames(10);
  {
    // Row 1 holds the first entry under the cursor bar: its name's glyphs in columns 0 to 9.
    auto image = Shot(shots);
    ASSERT_TRUE(image.has_value());
    const double cw = image->Width / 100.0, ch = image->Height / 48.0;
    auto pixel = [&](int x, int y) {
      const size_t at = (static_cast<size_t>(y) * image->Width + static_cast<size_t>(x)) * 4;
      return std::array<int, 3>{image->Pix[at], image->Pix[at + 1], image->Pix[at + 2]};
    };
    const auto bar = pixel(static_cast<int>(40.5 * cw), static_cast<int>(1.1 * ch));
    int glyph = 0;
    for (int y = static_cast<int>(ch); y < static_cast<int>(2 * ch); ++y) {
      for (int x = 0; x < static_cast<int>(10 * cw); ++x) glyph += pixel(x, y) != bar ? 1 : 0;
    }
    EXPECT_GT(glyph, 20) << "columns 0 to 9 of the first entry are drawn blank";
  }
  WaitFrames(70);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "local"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("notes") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames(70);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "notes"}), 0);
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+c"}), 0);
  // The paste typed while "Added file" shows.
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("Added file") != std::string::npos; }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+v"}), 0);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] { return std::filesystem::exists(Guest("local/notes 1.txt")); }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);

  // Back at the prompt, a plain text file in the editor.
  TypeAndAwait("", 6, 7);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "editfile \"bar.txt"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("EDIT") != std::string::npos; }, kWait))
      << LayerText("MONI");
  EXPECT_EQ(Xdotool({"type", "--delay", "50", "hello"}), 0);
  ASSERT_TRUE(
      core::testsupport::WaitFor([] { return Count(LayerRunes("MONI"), U"hello") == 1; }, kWait))
      << LayerText("MONI");
  // The cursor line of a plain text: its glyphs show on the bar, in a colour of their own.
  WaitFrames();
  auto image = Shot(home.Path() + "/gyroquill/MyScreenshots");
  ASSERT_TRUE(image.has_value());
  const double cw = image->Width / 100.0, ch = image->Height / 48.0;
  auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * image->Width + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{image->Pix[at], image->Pix[at + 1], image->Pix[at + 2]};
  };
  const auto bar = pixel(static_cast<int>(90.5 * cw), static_cast<int>(1.5 * ch));
  int glyph = 0;
  for (int y = static_cast<int>(ch); y < static_cast<int>(2 * ch); ++y) {
    for (int x = 0; x < static_cast<int>(5 * cw); ++x) glyph += pixel(x, y) != bar ? 1 : 0;
  }
  EXPECT_GT(glyph, 20) << "the typed word vanishes into the bar";
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+o"}), 0);
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] { return SavedText(home.Path(), "bar.txt").find("hello") != std::string::npos; }, kWait));
  CloseAndExpectAnEnd();
}

// A gyrodeck's picture shows in the catalogue's panel while the cursor is on the deck, over the
// upper right of the window, and goes when the cursor leaves it.
TEST_F(GLWindowE2E, TheCatalogShowsTheDecksPicture) {
  Picture red;
  red.Width = red.Height = 32;
  for (int i = 0; i < 32 * 32; ++i) red.Pix.insert(red.Pix.end(), {255, 0, 0, 255});
  auto png = EncodePNG(red);
  ASSERT_TRUE(png.has_value());
  Put("local/garden.gqp/garden.lgo", "ABOUT [A turtle garden]\n");
  Put("local/garden.gqp/cover.png", *png);
  Put("local/notes.txt", "n");
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string shots = home.Path() + "/gyroquill/MyScreenshots";
  // The share of the panel's picture area that is the picture's red.
  auto redShare = [&] {
    auto image = Shot(shots);
    if (!image) return -1.0;
    const int w = image->Width, h = image->Height;
    int64_t n = 0, all = 0;
    for (int y = h * 5 / 100; y < h * 40 / 100; ++y) {
      for (int x = w * 55 / 100; x < w * 87 / 100; ++x, ++all) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 4;
        n += image->Pix[at] > 200 && image->Pix[at + 1] < 60 && image->Pix[at + 2] < 60;
      }
    }
    return static_cast<double>(n) / static_cast<double>(all);
  };

  EXPECT_EQ(Xdotool({"key", "ctrl+shift+grave"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("file(s)") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames(70);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "local"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("garden") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames(70);
  EXPECT_EQ(Xdotool({"type", "--delay", "30", "garden"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] { return LayerText("MONI").find("A turtle garden") != std::string::npos; }, kWait))
      << LayerText("MONI");
  WaitFrames(10);
  EXPECT_GT(redShare(), 0.9) << "the deck's picture is not drawn";

  EXPECT_EQ(Xdotool({"key", "Down"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([] { return !settings::PositionOverlay.Get(); }, kWait));
  WaitFrames(10);
  EXPECT_LT(redShare(), 0.01) << "the picture stays after the cursor left the deck";
  EXPECT_EQ(Xdotool({"key", "ctrl+shift+q"}), 0);
  CloseAndExpectAnEnd();
}

}  // namespace user_window_test
}  // namespace gq::kelbrin
