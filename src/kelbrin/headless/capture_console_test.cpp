// Pictures of the scene at the console, with no display: drawn in software at exactly the size
// asked, the camera's view of the turtle's lines on the space's background.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "files/testing/testutil.h"
#include "files/userarea.h"
#include "kelbrin/headless/headless_console.h"
#include "vantor/texture.h"

namespace gq::logo::headless {
namespace {

// The file of that name anywhere under the folder, or an empty path.
std::filesystem::path Find(const std::filesystem::path& root, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().filename() == name) return e.path();
  }
  return {};
}

class CaptureConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
    HeadlessOptions options;
    options.NoStartup = true;
    options.LineTimeout = std::chrono::seconds(60);
    auto booted = HeadlessConsole::Boot(options);
    ASSERT_TRUE(booted.has_value()) << booted.error().Message;
    console_ = std::move(*booted);
  }
  void TearDown() override {
    console_.reset();
    files::SetActiveUser(std::nullopt);
    files::ForgetUDProvider();
  }

  vantor::RGBAImage Picture(const std::string& name) {
    const auto path = Find(home_.Path(), name);
    EXPECT_FALSE(path.empty()) << console_->Transcript();
    if (path.empty()) return {};
    auto img = vantor::DecodeImage(files::testsupport::Slurp(path));
    EXPECT_TRUE(img.has_value()) << (img ? "" : img.error().Message);
    return img ? *img : vantor::RGBAImage{};
  }

  utils::testsupport::ScopedHome home_;
  std::unique_ptr<HeadlessConsole> console_;
};

std::array<int, 4> Pixel(const vantor::RGBAImage& img, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * img.Width + x) * 4;
  return {img.Pix[i], img.Pix[i + 1], img.Pix[i + 2], img.Pix[i + 3]};
}

TEST_F(CaptureConsole, TheLineShowsUpFromTheCentreAtExactlyTheSizeAsked) {
  for (const char* line :
       {"ht fd 100", "savepng [1024 576] \"line", "savepng [640 480] \"small", "print \"done"}) {
    ASSERT_EQ(console_->TypeLine(line), Settled::Idle) << line;
  }
  const auto img = Picture("line.png");
  ASSERT_EQ(img.Width, 1024);
  ASSERT_EQ(img.Height, 576);
  const std::array<int, 4> black{0, 0, 0, 255};
  EXPECT_EQ(Pixel(img, 0, 0), black);  // the home space's background
  EXPECT_TRUE(Pixel(img, 511, 200) != black || Pixel(img, 512, 200) != black)
      << "no line up from the centre";
  for (int y = 300; y < 576; ++y) {
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(Pixel(img, x, y), black) << x << "," << y;
  }
  const auto small = Picture("small.png");
  EXPECT_EQ(small.Width, 640);
  EXPECT_EQ(small.Height, 480);
}

TEST_F(CaptureConsole, STLExportsLeaveTheSceneAsItWas) {
  for (const char* line :
       {"ht fd 100", "savestl \"ship", "savepng [320 180] \"after", "print \"done"}) {
    ASSERT_EQ(console_->TypeLine(line), Settled::Idle) << line;
  }
  const auto model = Find(home_.Path(), "model_color_FFFFFF:nil.stl");
  EXPECT_EQ(model.parent_path().filename(), "ship.mdl") << console_->Transcript();
  // The line is a line again, not the export's pipe, and the picture keeps its own size.
  const auto img = Picture("after.png");
  ASSERT_EQ(img.Width, 320);
  ASSERT_EQ(img.Height, 180);
}

}  // namespace
}  // namespace gq::logo::headless
