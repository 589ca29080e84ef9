/*
 * Checks the dithering kernels, the error channel and DitherImage on images small enough to work
 * out by hand. Palette and Solid build the inputs, and Pattern turns a black-and-white result into
 * a string that can be compared as a whole. The kernel tables and the channel arithmetic are
 * tested on their own first; the image tests rest on them and compare the output with a fixed
 * pattern, with the palette's own match or with the output of a reduced kernel.
 */
#include "core/hardware/dither.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/types/screen/video_palette.h"

namespace gq::hardware {
namespace {

using accelimage::Color;
using accelimage::MakeRect;

types::VideoPalette Palette(const std::vector<Color>& colours) {
  types::VideoPalette p;
  for (const Color& c : colours) p.Add(std::make_shared<types::VideoColor>(c.R, c.G, c.B, c.A));
  return p;
}

const Color kBlack{0, 0, 0, 255};
const Color kWhite{255, 255, 255, 255};

std::shared_ptr<accelimage::RGBAImage> Solid(accelimage::Rect r, Color c) {
  auto image = accelimage::NewRGBA(r);
  accelimage::FillRGBA(*image, r, c);
  return image;
}

// The image's pixels as one string of B and W (other colours '?'), row by row.
std::string Pattern(const accelimage::RGBAImage& image) {
  std::string out;
  const auto r = image.Bounds();
  for (int y = r.Min.Y; y < r.Max.Y; ++y) {
    for (int x = r.Min.X; x < r.Max.X; ++x) {
      const Color c = image.At(x, y);
      out += c == kBlack ? 'B' : c == kWhite ? 'W' : '?';
    }
    // The row mark keeps images of different widths apart: "BW/BB/" and "BWBB/" hold the same
    // pixels.
    out += '/';
  }
  return out;
}

TEST(Dither, KernelsWeightsAndDivisors) {
  struct Case {
    std::string name;
    const DiffusionMatrix* m;
    float divisor;
    size_t entries;
    std::vector<std::pair<RelPos, float>> some;
  };
  const Case cases[] = {
      {"FloydSteinberg",
       &FloydSteinberg,
       16,
       4,
       {{{1, 0}, 7}, {{-1, 1}, 3}, {{0, 1}, 5}, {{1, 1}, 1}}},
      {"Atkinson", &Atkinson, 8, 6, {{{2, 0}, 1}, {{0, 2}, 1}}},
      {"Burkes", &Burkes, 32, 7, {{{1, 0}, 8}, {{-2, 1}, 2}}},
      {"Sierra3Row", &Sierra3Row, 32, 10, {{{1, 2}, 2}, {{-1, 1}, 4}}},
      {"Stucki", &Stucki, 40, 11, {{{0, 1}, 8}, {{2, 2}, 1}}},
      {"JaJuNi", &JaJuNi, 34, 10, {{{2, 0}, 5}, {{-2, 2}, 1}}},
      {"SuperFrog", &SuperFrog, 32, 9, {{{3, 0}, 1}, {{1, 2}, 1}}},
      {"None", &None, 1, 7, {{{1, 0}, 0}, {{2, 1}, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m->Divisor, c.divisor) << c.name;
    // The total catches an extra or lost entry that the sample in some does not name. Entries of
    // weight 0 count too, as in None.
    EXPECT_EQ(c.m->Quotients.size(), c.entries) << c.name;
    for (const auto& [pos, w] : c.some) {
      // Asserted first because at() throws on a missing key.
      ASSERT_TRUE(c.m->Quotients.contains(pos)) << c.name << " " << pos.X << "," << pos.Y;
      EXPECT_EQ(c.m->Quotients.at(pos), w) << c.name;
    }
  }
  // Stucki has no (2, 1) entry, JaJuNi none at (-1, 1) or (-1, 2); both pass on all the error.
  EXPECT_FALSE(Stucki.Quotients.contains(RelPos{2, 1}));
  EXPECT_FALSE(JaJuNi.Quotients.contains(RelPos{-1, 1}));
  EXPECT_FALSE(JaJuNi.Quotients.contains(RelPos{-1, 2}));
  // A weight sum equal to the divisor means that the shares add up to the full error, as in 7 + 3
  // + 5 + 1 = 16 for FloydSteinberg.
  for (const DiffusionMatrix* m : {&Stucki, &JaJuNi, &FloydSteinberg, &Burkes}) {
    float sum = 0;
    for (const auto& [pos, w] : m->Quotients) sum += w;
    EXPECT_EQ(sum, m->Divisor);
  }
}

TEST(Dither, ChannelAndApply) {
  ColorChannel ch(3, 3);
  ch.Set(5, 5, 1);  // ignored
  EXPECT_EQ(ch.Get(5, 5), 0);
  ch.Set(1, 1, 70000);
  EXPECT_EQ(ch.GetClamp(1, 1, 0, 65535), 65535);
  EXPECT_EQ(ch.GetClamp(-1, 0, 7, 9), 7);
  // Clears the centre again, since the sum at the end expects 0 at (1, 1).
  ch.Set(1, 1, 0);
  // An error of 16 over the divisor 16 makes each share equal to its weight, so (1, 2) gets 3 and
  // (2, 2) gets 5.
  FloydSteinberg.Apply(ch, 2, 1, 16);  // (3, 1) and (3, 2) fall outside
  EXPECT_EQ(ch.Get(1, 2), 3);
  EXPECT_EQ(ch.Get(2, 2), 5);
  EXPECT_EQ(ch.Get(0, 0) + ch.Get(1, 0) + ch.Get(2, 0) + ch.Get(0, 1) + ch.Get(1, 1), 0);
}

TEST(Dither, BlackAndWhiteStayAsTheyAre) {
  const auto bw = Palette({kBlack, kWhite});
  for (const Color c : {kWhite, kBlack}) {
    const auto out = DitherImage(bw, *Solid(MakeRect(0, 0, 9, 7), c), 1, FloydSteinberg, false);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) ASSERT_EQ(out->At(x, y), c) << x << "," << y;
    }
  }
}

TEST(Dither, NoneIsNearestColourMapping) {
  const auto p = Palette({kBlack, {255, 0, 0, 255}, {0, 0, 255, 255}, kWhite});
  auto src = accelimage::NewRGBA(MakeRect(0, 0, 16, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The products stay within a byte: at most 15 * 16 = 240 and 3 * 60 = 180.
      src->Set(x, y, {uint8_t(x * 16), uint8_t(y * 60), uint8_t(255 - x * 16), 255});
    }
  }
  const auto out = DitherImage(p, *src, 1, None, false);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Color c = src->At(x, y);
      // Without diffusion a pixel depends on its own colour alone, so the palette can be asked
      // directly for the expected entry.
      const int i =
          p.GetMatch({uint16_t(c.R << 8), uint16_t(c.G << 8), uint16_t(c.B << 8), 0xFFFF}, false);
      const auto e = p.Get(i);
      ASSERT_EQ(out->At(x, y), (Color{e->Red.Load(), e->Green.Load(), e->Blue.Load(), 255}))
          << x << "," << y;
    }
  }
}

TEST(Dither, ScansRowByRowSoTheLowerLeftShareCounts) {
  // Grey 100 on black and white. Row by row, (0, 1) gets its 3/16 from (1, 0) before it is
  // decided and ends black; scanning down columns would decide it first, white.
  const auto bw = Palette({kBlack, kWhite});
  // On the 0 to 255 scale, (0, 0) is black and leaves 100. (1, 0) becomes 143.75, white, and
  // leaves -111.25. (0, 1) gets 31.25 and -20.86, which makes 110.39, black; without the second
  // share it would be 131.25, white. (1, 1) ends near 119.8, black.
  const auto out =
      DitherImage(bw, *Solid(MakeRect(0, 0, 2, 2), {100, 100, 100, 255}), 1, FloydSteinberg, false);
  EXPECT_EQ(Pattern(*out), "BW/BB/");
}

TEST(Dither, OnePixelWideImagesUseOnlyTheEntriesBelow) {
  const auto bw = Palette({kBlack, kWhite});
  auto src = accelimage::NewRGBA(MakeRect(0, 0, 1, 12));
  for (int y = 0; y < 12; ++y) src->Set(0, y, {uint8_t(40 + y * 15), 90, 128, 255});
  // The divisor stays 16 although one weight is left, so that the pixel below still gets 5/16 of
  // the error, as with the full kernel.
  const DiffusionMatrix below = NewDiffusionMatrix(16, {{{0, 1}, 5}});
  EXPECT_EQ(Pattern(*DitherImage(bw, *src, 1, FloydSteinberg, false)),
            Pattern(*DitherImage(bw, *src, 1, below, false)));
  const DiffusionMatrix stuckiBelow = NewDiffusionMatrix(40, {{{0, 1}, 8}, {{0, 2}, 4}});
  EXPECT_EQ(Pattern(*DitherImage(bw, *src, 1, Stucki, false)),
            Pattern(*DitherImage(bw, *src, 1, stuckiBelow, false)));
}

TEST(Dither, BoundsAwayFromTheOriginAreReadFromTheirCorner) {
  const auto bw = Palette({kBlack, kWhite});
  // MakeRect takes two corners, not a size: this image is 4 by 2 pixels.
  const auto out = DitherImage(bw, *Solid(MakeRect(5, 5, 9, 7), kWhite), 1, FloydSteinberg, false);
  EXPECT_EQ(out->Bounds(), MakeRect(5, 5, 9, 7));
  EXPECT_EQ(Pattern(*out), "WWWW/WWWW/");
}

TEST(Dither, AnEmptyPaletteGivesACopy) {
  auto src = Solid(MakeRect(2, 3, 6, 5), {10, 20, 30, 40});
  const auto out = DitherImage(types::VideoPalette{}, *src, 1, FloydSteinberg, false);
  EXPECT_EQ(out->Bounds(), src->Bounds());
  EXPECT_EQ(out->Pix, src->Pix);
}

}  // namespace
}  // namespace gq::hardware
