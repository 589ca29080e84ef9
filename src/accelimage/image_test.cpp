#include "accelimage/image.h"

#include <gtest/gtest.h>

namespace gq::accelimage {
namespace {

std::shared_ptr<RGBAImage> Filled(int w, int h, Color c) {
  auto img = NewRGBA(MakeRect(0, 0, w, h));
  FillRGBA(*img, img->Rectangle, c);
  return img;
}

TEST(Fill, ClipsToTheDestinationAndLeavesTheRestAlone) {
  auto img = Filled(4, 4, {1, 2, 3, 4});
  FillRGBA(*img, MakeRect(2, 2, 10, 10), {9, 9, 9, 9});
  EXPECT_EQ(img->At(1, 1), (Color{1, 2, 3, 4}));
  EXPECT_EQ(img->At(3, 3), (Color{9, 9, 9, 9}));
  EXPECT_EQ(img->At(2, 1), (Color{1, 2, 3, 4}));

  auto before = img->Pix;
  FillRGBA(*img, MakeRect(10, 10, 20, 20), {7, 7, 7, 7});
  FillRGBAMix(*img, MakeRect(-5, -5, 0, 0), {7, 7, 7, 7});
  EXPECT_EQ(img->Pix, before);
}

TEST(Fill, MixBlendsWithTruncation) {
  struct Case {
    Color under;
    Color over;
    Color want;
  };
  const Case cases[] = {
      {{200, 100, 0, 255}, {0, 0, 0, 128}, {99, 49, 0, 191}},      // trunc, alpha blends too
      {{200, 100, 0, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},  // opaque replaces
      {{200, 100, 0, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},      // empty pixel takes colour
  };
  for (const Case& c : cases) {
    auto img = Filled(1, 1, c.under);
    FillRGBAMix(*img, img->Rectangle, c.over);
    EXPECT_EQ(img->At(0, 0), c.want);
  }
}

TEST(Fill, FilterSeesThePixelsOwnCoordinates) {
  auto img = NewRGBA(MakeRect(0, 0, 4, 4));
  FillRGBAWithFilter(*img, MakeRect(1, 2, 3, 3), {0, 0, 0, 255}, [](int x, int y, Color c) {
    c.R = static_cast<uint8_t>(x);
    c.G = static_cast<uint8_t>(y);
    return c;
  });
  EXPECT_EQ(img->At(1, 2), (Color{1, 2, 0, 255}));
  EXPECT_EQ(img->At(2, 2), (Color{2, 2, 0, 255}));
  EXPECT_EQ(img->At(1, 1), (Color{}));
}

TEST(Copy, SourceOriginFollowsTheClippedRectangle) {
  auto src = NewRGBA(MakeRect(0, 0, 3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      src->Set(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255});
  auto dest = NewRGBA(MakeRect(0, 0, 4, 4));
  // Cut on the left and the top: the block still starts at the source point.
  DrawImageRGBAOffset(*dest, MakeRect(-1, -1, 2, 2), *src, {1, 1});
  EXPECT_EQ(dest->At(0, 0), (Color{1, 1, 0, 255}));
  EXPECT_EQ(dest->At(1, 1), (Color{2, 2, 0, 255}));
  // Reading past the source leaves the destination as it was.
  DrawImageRGBAOffset(*dest, MakeRect(2, 2, 4, 4), *src, {2, 2});
  EXPECT_EQ(dest->At(2, 2), (Color{2, 2, 0, 255}));
  EXPECT_EQ(dest->At(3, 3), (Color{}));
}

TEST(Scale, RepeatsOrDropsPixels) {
  auto src = NewRGBA(MakeRect(0, 0, 2, 2));
  src->Set(0, 0, {1, 0, 0, 255});
  src->Set(1, 0, {2, 0, 0, 255});
  src->Set(0, 1, {3, 0, 0, 255});
  src->Set(1, 1, {4, 0, 0, 255});
  auto big = ScaleImageSimple(*src, 4, 4);
  ASSERT_EQ(big->Rectangle, MakeRect(0, 0, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(big->At(x, y), src->At(x / 2, y / 2)) << x << "," << y;
  auto one = ScaleImageSimple(*src, 1, 1);
  EXPECT_EQ(one->At(0, 0), (Color{1, 0, 0, 255}));
  EXPECT_TRUE(ScaleImageSimple(*src, 0, 5)->Pix.empty());
}

class Checker : public Image {
 public:
  Rect Bounds() const override { return MakeRect(1, 1, 3, 2); }
  Color At(int x, int y) const override { return {static_cast<uint8_t>(x * 10 + y), 0, 0, 255}; }
};

TEST(Convert, KeepsAnRgbaImageAndConvertsOthers) {
  std::shared_ptr<Image> rgba = NewRGBA(MakeRect(0, 0, 1, 1));
  auto same = ImageRGBA(rgba);
  EXPECT_EQ(same.get(), rgba.get());

  auto converted = ImageRGBA(std::make_shared<Checker>());
  EXPECT_EQ(converted->Rectangle, MakeRect(1, 1, 3, 2));
  EXPECT_EQ(converted->At(2, 1), (Color{21, 0, 0, 255}));
}

}  // namespace
}  // namespace gq::accelimage
