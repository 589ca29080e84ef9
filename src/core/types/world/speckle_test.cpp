/*
 * Tests the speckle builder by reading its pictures back as colour numbers. NumberedPalette puts
 * each colour's number in its red byte, so Red and Row show directly which palette entry a pixel
 * took. The tests cover the picture's size and extent, the settings that give no picture, the
 * pattern of each style, the seeding of the random one, and the limits that hold for extreme
 * faces.
 */
#include "core/types/world/speckle.h"

#include <gtest/gtest.h>

#include <string>

#include "accelimage/image.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "random/simple_rng.h"

namespace gq::types {
namespace {

// A palette whose colour i has red i, so a pixel's red byte is its colour number.
VideoPalette NumberedPalette(int n) {
  VideoPalette p;
  for (int i = 0; i < n; ++i)
    p.Add(std::make_shared<VideoColor>(uint8_t(i), uint8_t(100), uint8_t(200), uint8_t(255)));
  return p;
}

// Each call makes its own colour list, but copies of the result share it through the pointer, so a
// dither's sort is seen by all copies.
SpeckleSettings Settings(TurtleSpeckleStyle style, double size, std::vector<int64_t> colours) {
  SpeckleSettings s;
  s.SpeckleStyle = style;
  s.SpeckleSize = size;
  s.SpeckleColors = std::make_shared<std::vector<int64_t>>(std::move(colours));
  return s;
}

int Red(const accelimage::RGBAImage& img, int x, int y) { return img.Pix[img.PixOffset(x, y)]; }

std::vector<int> Row(const accelimage::RGBAImage& img, int y) {
  std::vector<int> out;
  for (int x = 0; x < img.Bounds().Dx(); ++x) out.push_back(Red(img, x, y));
  return out;
}

TEST(Speckle, PictureAndCoveredSize) {
  const auto palette = NumberedPalette(8);
  auto s = Settings(TSSRepeat, 3, {1});
  // At size 3, width 10 needs 4 pixels and height 7 needs 3, so the picture covers 12 by 9 units,
  // more than the face.
  const auto got = BuildSpeckleTexture(palette, 10, 7, s);
  ASSERT_TRUE(got.Picture);
  EXPECT_EQ(got.Picture->Bounds().Dx(), 4);
  EXPECT_EQ(got.Picture->Bounds().Dy(), 3);
  EXPECT_FLOAT_EQ(got.Width, 12);
  EXPECT_FLOAT_EQ(got.Height, 9);
  // Green, blue and alpha are the same for every numbered colour, so these three bytes check the
  // channel order.
  const auto px = got.Picture->PixOffset(0, 0);
  EXPECT_EQ(got.Picture->Pix[px + 1], 100);
  EXPECT_EQ(got.Picture->Pix[px + 2], 200);
  EXPECT_EQ(got.Picture->Pix[px + 3], 255);
}

TEST(Speckle, NoPictureWithoutAPattern) {
  const auto palette = NumberedPalette(8);
  struct Case {
    std::string name;
    SpeckleSettings s;
    const VideoPalette* palette;
    double w = 10, h = 10;
  };
  const VideoPalette empty;
  auto grid = Settings(TSSGrid, 1, {1, 2});
  // A grid width of 0 would end up as the divisor of a remainder, so it has to be refused before
  // any pixel is drawn.
  grid.SpeckleGridW = 0;
  grid.SpeckleGridH = 2;
  const std::vector<Case> cases = {
      {"no colours", Settings(TSSRepeat, 1, {}), &palette},
      {"no colour list",
       [] {
         auto s = Settings(TSSRepeat, 1, {});
         s.SpeckleColors.reset();
         return s;
       }(),
       &palette},
      {"size 0", Settings(TSSRepeat, 0, {1}), &palette},
      {"negative size", Settings(TSSDither, -2, {1}), &palette},
      {"grid without width", grid, &palette},
      {"empty palette", Settings(TSSRepeat, 1, {1}), &empty},
      {"face without area", Settings(TSSRepeat, 1, {1}), &palette, 0, 10},
  };
  // Each case is copied because the builder takes the settings by non-const reference.
  for (auto c : cases) {
    const auto got = BuildSpeckleTexture(*c.palette, c.w, c.h, c.s);
    EXPECT_FALSE(got.Picture) << c.name;
    EXPECT_EQ(got.Width, 1) << c.name;
    EXPECT_EQ(got.Height, 1) << c.name;
  }
}

TEST(Speckle, Patterns) {
  const auto palette = NumberedPalette(8);
  // The sequence runs on from row to row.
  auto seq = Settings(TSSRepeat, 1, {1, 2, 3});
  auto got = BuildSpeckleTexture(palette, 4, 2, seq);
  EXPECT_EQ(Row(*got.Picture, 0), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(Row(*got.Picture, 1), (std::vector<int>{2, 3, 1, 2}));

  // The dither sorts the settings' own list and lays diagonal bands.
  auto dither = Settings(TSSDither, 1, {5, 1, 3});
  got = BuildSpeckleTexture(palette, 5, 2, dither);
  EXPECT_EQ(Row(*got.Picture, 0), (std::vector<int>{1, 3, 5, 1, 3}));
  EXPECT_EQ(Row(*got.Picture, 1), (std::vector<int>{3, 5, 1, 3, 5}));
  EXPECT_EQ(*dither.SpeckleColors, (std::vector<int64_t>{1, 3, 5}));
  // 9 is none of the styles the builder names, so it falls to the dither, which sorts {2, 1} into
  // 1, 2.
  auto other = Settings(static_cast<TurtleSpeckleStyle>(9), 1, {2, 1});
  got = BuildSpeckleTexture(palette, 2, 1, other);
  EXPECT_EQ(Row(*got.Picture, 0), (std::vector<int>{1, 2}));

  // The grid tiles the picture row by row; colour numbers wrap on the palette.
  auto grid = Settings(TSSGrid, 1, {1, 2, 3, 12});
  grid.SpeckleGridW = 2;
  grid.SpeckleGridH = 2;
  got = BuildSpeckleTexture(palette, 5, 3, grid);
  EXPECT_EQ(Row(*got.Picture, 0), (std::vector<int>{1, 2, 1, 2, 1}));
  EXPECT_EQ(Row(*got.Picture, 1), (std::vector<int>{3, 4, 3, 4, 3}));
  EXPECT_EQ(Row(*got.Picture, 2), (std::vector<int>{1, 2, 1, 2, 1}));
}

TEST(Speckle, RandomPatternSeeding) {
  const auto palette = NumberedPalette(8);
  const auto picture = [&](int64_t seed) {
    auto s = Settings(TSSRandom, 1, {0, 1, 2, 3, 4, 5, 6, 7});
    s.SpeckleSeedID = seed;
    auto got = BuildSpeckleTexture(palette, 6, 2, s);
    return std::vector<std::vector<int>>{Row(*got.Picture, 0), Row(*got.Picture, 1)};
  };
  // Seed 0 starts the generator at its default state.
  auto rng = random::New(3349327, 7, 111, 536451);
  std::vector<int> first;
  for (int i = 0; i < 6; ++i) first.push_back(int(rng.Intn(8)));
  EXPECT_EQ(picture(0)[0], first);
  // Seeds that differ by exactly the generator's modulus must give the same picture.
  EXPECT_EQ(picture(1), picture(1 + 3349327));
  EXPECT_NE(picture(1), picture(2));
  EXPECT_EQ(picture(0), picture(0));
  // A negative seed must still lead to valid places in the list, so each pixel has to be one of
  // the eight colours.
  const auto negative = picture(-5);
  for (const auto& row : negative) {
    for (int v : row) EXPECT_TRUE(v >= 0 && v < 8);
  }
}

TEST(Speckle, OutsideSizesAreBounded) {
  const auto palette = NumberedPalette(4);
  struct Case {
    std::string name;
    SpeckleSettings s;
    double w, h;
  };
  // The grid has nine cells but the list only two colours, so cell 2 starts the list again. Colour
  // -3 on the palette of four wraps to 1.
  auto shortGrid = Settings(TSSGrid, 1, {1, -3});
  shortGrid.SpeckleGridW = 3;
  shortGrid.SpeckleGridH = 3;
  const std::vector<Case> cases = {
      {"tiny speckle on a large face", Settings(TSSRepeat, 1e-9, {1, 2}), 1000, 1000},
      {"long thin face", Settings(TSSDither, 1, {1, 2}), 1e12, 1},
      {"grid list shorter than the grid, negative colours", shortGrid, 7, 7},
      {"negative colour numbers", Settings(TSSRepeat, 1, {-1, -7, 5}), 3, 3},
  };
  for (auto c : cases) {
    const auto got = BuildSpeckleTexture(palette, c.w, c.h, c.s);
    ASSERT_TRUE(got.Picture) << c.name;
    const auto b = got.Picture->Bounds();
    EXPECT_LE(b.Dx(), kMaxSpeckleSide) << c.name;
    EXPECT_LE(b.Dy(), kMaxSpeckleSide) << c.name;
    // Both sides are rounded up, which can add a row and a column: (a + 1)(b + 1) is ab + a + b +
    // 1. With a and b at most kMaxSpeckleSide, that is the slack allowed here.
    EXPECT_LE(double(b.Dx()) * b.Dy(), kMaxSpecklePixels + 2 * kMaxSpeckleSide + 1) << c.name;
    // The covered extent still covers the face, so texture coordinates stay right.
    EXPECT_GE(got.Width, float(c.w) * 0.999f) << c.name;
    EXPECT_GE(got.Height, float(c.h) * 0.999f) << c.name;
    // A 4 by 4 corner is enough of a sample. The palette's reds run from 0 to 3, so a larger value
    // would not be one of its colours.
    for (int y = 0; y < std::min(b.Dy(), 4); ++y) {
      for (int x = 0; x < std::min(b.Dx(), 4); ++x) EXPECT_LT(Red(*got.Picture, x, y), 4) << c.name;
    }
  }
}

}  // namespace
}  // namespace gq::types
