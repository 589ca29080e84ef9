/*
 * Checks the capture texture record: the size and pixels it takes from an image, blank images on
 * either side of the origin, the pixel limit, the two source operations and the codes of the
 * handles. Each test makes its own textures and looks through the handle at the image behind them.
 */
#include "kelbrin/video/fauxglrender/texture.h"

#include <gtest/gtest.h>

#include "core/errors/error.h"

namespace gq::fauxglrender {
namespace {

using accelimage::Color;
using accelimage::MakeRect;

TEST(CaptureTexture, FromAnImageTakesItsBoundsAndSharesItsPixels) {
  // The bounds start off the origin, so the size has to come from differences: 74 - 10 is 64 and
  // 52 - 20 is 32.
  auto img = accelimage::NewRGBA(MakeRect(10, 20, 74, 52));
  auto t = NewTextureFromRGBA(img);
  EXPECT_EQ(t->Width(), 64);
  EXPECT_EQ(t->Height(), 32);
  EXPECT_EQ(t->Source(), "");
  ASSERT_TRUE(t->Handle());
  EXPECT_EQ(t->Handle()->Width, 64);
  EXPECT_EQ(t->Handle()->Height, 32);
  // Written after the texture was made, so reading it back through the handle shows that the
  // pixels are shared.
  img->Set(10, 20, Color{1, 2, 3, 4});
  EXPECT_EQ(t->Handle()->Image->At(10, 20), (Color{1, 2, 3, 4}));
}

TEST(CaptureTexture, BlankFillsEveryPixelEitherSideOfTheOrigin) {
  struct Case {
    int64_t w, h;
    accelimage::Rect bounds;
  };
  const Case cases[] = {
      {4, 2, MakeRect(0, 0, 4, 2)},
      {-4, 2, MakeRect(-4, 0, 0, 2)},
      {3, -1, MakeRect(0, -1, 3, 0)},
  };
  const Color red{255, 0, 0, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    auto t = NewTextureBlank(c.w, c.h, red);
    EXPECT_EQ(t->Width(), c.bounds.Dx());
    EXPECT_EQ(t->Height(), c.bounds.Dy());
    const auto& img = *t->Handle()->Image;
    EXPECT_EQ(img.Bounds(), c.bounds);
    // Counts the pixels visited, so that empty bounds cannot pass unnoticed; the first case must
    // reach 8.
    int seen = 0;
    for (int y = c.bounds.Min.Y; y < c.bounds.Max.Y; ++y)
      for (int x = c.bounds.Min.X; x < c.bounds.Max.X; ++x, ++seen) EXPECT_EQ(img.At(x, y), red);
    EXPECT_EQ(seen, c.bounds.Dx() * c.bounds.Dy());
  }
}

TEST(CaptureTexture, BlankRefusesASizePastThePixelLimit) {
  // Each side is beyond the int32 range and is turned away before any pixel count is worked out.
  auto t = NewTextureBlank(int64_t{1} << 40, int64_t{1} << 40, Color{});
  EXPECT_EQ(t->Width(), 0);
  EXPECT_TRUE(t->Handle()->Image->Pix.empty());
}

TEST(CaptureTexture, SetSourceChangesTheSizeButNotTheHandle) {
  auto t = NewTextureBlank(4, 2, Color{});
  const auto handle = t->Handle();
  const auto image = handle->Image;
  auto other = accelimage::NewRGBA(MakeRect(0, 0, 16, 16));
  t->SetSource(*other);
  EXPECT_EQ(t->Width(), 16);
  EXPECT_EQ(t->Height(), 16);
  EXPECT_EQ(t->Source(), "image.RGBA");
  EXPECT_EQ(t->Handle(), handle);
  EXPECT_EQ(t->Handle()->Image, image);
  // Only the record now says 16; the handle still describes the 4 by 2 image it was made with.
  EXPECT_EQ(t->Handle()->Width, 4);
}

TEST(CaptureTexture, SetSourceSameAbortsOnAnotherSize) {
  struct Case {
    accelimage::Rect r;
    const char* message;  // none: accepted
  };
  // The 8 by 10 image differs in both directions and reports the width, because that is compared
  // first.
  const Case cases[] = {
      {MakeRect(0, 0, 10, 12), nullptr},
      {MakeRect(0, 0, 10, 10), "not same height - expected 12, got 10"},
      {MakeRect(0, 0, 8, 10), "not same width - expected 10, got 8"},
      {MakeRect(0, 0, 8, 12), "not same width - expected 10, got 8"},
  };
  auto t = NewTextureBlank(10, 12, Color{});
  for (const auto& c : cases) {
    auto img = accelimage::NewRGBA(c.r);
    if (!c.message) {
      EXPECT_NO_THROW(t->SetSourceSame(*img));
      continue;
    }
    try {
      t->SetSourceSame(*img);
      // Reached only when nothing was thrown, which would otherwise let the case pass silently.
      ADD_FAILURE() << "no abort for " << c.message;
    } catch (const Abort& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(CaptureTexture, EachTextureHasItsOwnCode) {
  auto a = NewTextureBlank(1, 1, Color{});
  auto b = NewTextureBlank(1, 1, Color{});
  // A search from the end limited to position 0 succeeds only when the code begins with "tex".
  EXPECT_EQ(a->Handle()->Code().rfind("tex", 0), 0u);
  EXPECT_NE(a->Handle()->Code(), b->Handle()->Code());
  // Asking twice must give the same code, since the STL groups use it as part of their key.
  EXPECT_EQ(a->Handle()->Code(), a->Handle()->Code());
}

}  // namespace
}  // namespace gq::fauxglrender
