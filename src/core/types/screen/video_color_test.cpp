/*
 * Checks colour records, their packed, text, float and binary forms, the colour word and the
 * process-wide colour generation. Most tests walk a table of hand-computed cases and name the
 * failing row with SCOPED_TRACE, while Fields flattens a record so that all six channels compare
 * at once. The expected values pin exact truncation, wrap-around and bit layout, so a change in
 * rounding shows up here. The generation test compares a global counter before and after each
 * write, so nothing else may change a channel while it runs.
 */
#include "core/types/screen/video_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gq::types {
namespace {

// Each channel converts to its own byte type and then widens to int, so a failed comparison prints
// numbers rather than characters and a negative Offset stays negative.
std::array<int, 6> Fields(const VideoColor& c) {
  return {c.Red, c.Green, c.Blue, c.Alpha, c.Offset, c.Depth};
}

TEST(VideoColor, NewVideoColorStartsWithoutOffsetAndDepth) {
  auto c = NewVideoColor(1, 2, 3, 4);
  EXPECT_EQ(Fields(*c), (std::array<int, 6>{1, 2, 3, 4, 0, 0}));
}

TEST(VideoColor, PackedAndTextForms) {
  struct Case {
    uint8_t r, g, b, a;
    int8_t offset;
    uint64_t uintRGBA;
    uint8_t rgb332, rgb323, rgb233;
    const char* html;
    const char* htmlAlpha;
    const char* text;
  };
  // Packing keeps the top bits of each channel. For 200, 100, 0 in RGB 3-3-2 the fields are 6, 3
  // and 0, giving 6*32 + 3*4 + 0 = 204, which is 0xCC. The offsets -3 and 5 show only in the text
  // form, never in the packed word.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0, 0x00000000, 0x00, 0x00, 0x00, "#000000", "#00000000", "RGBAOD(0,0,0,0,0,0)"},
      {255, 255, 255, 255, 0, 0xFFFFFFFF, 0xFF, 0xFF, 0xFF, "#ffffff", "#ffffffff",
       "RGBAOD(255,255,255,255,0,0)"},
      {200, 100, 0, 255, -3, 0xC86400FF, 0xCC, 0xC8, 0xD8, "#c86400", "#c86400ff",
       "RGBAOD(200,100,0,255,-3,0)"},
      {18, 52, 86, 7, 5, 0x12345607, 0x05, 0x02, 0x0A, "#123456", "#12345607",
       "RGBAOD(18,52,86,7,5,0)"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    VideoColor c(tc.r, tc.g, tc.b, tc.a, tc.offset);
    EXPECT_EQ(c.ToUintRGBA(), tc.uintRGBA);
    EXPECT_EQ(c.RGB332(), tc.rgb332);
    EXPECT_EQ(c.RGB323(), tc.rgb323);
    EXPECT_EQ(c.RGB233(), tc.rgb233);
    EXPECT_EQ(c.HTMLCode(), tc.html);
    EXPECT_EQ(c.HTMLCodeAlpha(), tc.htmlAlpha);
    EXPECT_EQ(c.String(), tc.text);
    EXPECT_EQ(c.ToColorRGBA(), (ColorRGBA{tc.r, tc.g, tc.b, tc.a}));
  }
}

TEST(VideoColor, FromUintRGBAKeepsOffsetAndDepth) {
  // Offset and Depth start non-zero, so a conversion that reset them to their defaults would be
  // caught.
  VideoColor c(0, 0, 0, 0, -7, 9);
  c.FromUintRGBA(0xAABBCCDD);
  EXPECT_EQ(Fields(c), (std::array<int, 6>{0xAA, 0xBB, 0xCC, 0xDD, -7, 9}));
}

TEST(VideoColor, ExpandingPackedBytesFillsLowBits) {
  struct Case {
    std::shared_ptr<VideoColor> (*expand)(uint8_t);
    uint8_t byte;
    std::array<int, 3> rgb;
  };
  // 0x4D is binary 01001101. Read as 3-3-2 its fields are 2, 3 and 1, which expand to 2*32+31 =
  // 95, 3*32+31 = 127 and 1*64+63 = 127. The same byte gives other colours in the other two
  // layouts, so mixed-up field widths fail.
  const std::vector<Case> cases = {
      {RGB332ToVideoColor, 0x00, {31, 31, 63}},    {RGB332ToVideoColor, 0xFF, {255, 255, 255}},
      {RGB332ToVideoColor, 0x4D, {95, 127, 127}},  {RGB323ToVideoColor, 0x00, {31, 63, 31}},
      {RGB323ToVideoColor, 0xFF, {255, 255, 255}}, {RGB323ToVideoColor, 0x4D, {95, 127, 191}},
      {RGB233ToVideoColor, 0x00, {63, 31, 31}},    {RGB233ToVideoColor, 0xFF, {255, 255, 255}},
      {RGB233ToVideoColor, 0x4D, {127, 63, 191}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int{tc.byte});
    auto c = tc.expand(tc.byte);
    EXPECT_EQ(Fields(*c), (std::array<int, 6>{tc.rgb[0], tc.rgb[1], tc.rgb[2], 255, 0, 0}));
  }
}

TEST(VideoColor, PackingAnExpandedByteGivesItBack) {
  // The filled low bits never carry into the field above them, so the round trip holds for every
  // byte. The counter is an int because a uint8_t would wrap at 255 and the loop would not end.
  for (int k = 0; k < 256; k++) {
    const auto b = static_cast<uint8_t>(k);
    EXPECT_EQ(RGB332ToVideoColor(b)->RGB332(), b);
    EXPECT_EQ(RGB323ToVideoColor(b)->RGB323(), b);
    EXPECT_EQ(RGB233ToVideoColor(b)->RGB233(), b);
  }
}

TEST(VideoColor, PackingSixteenBitChannels) {
  struct Case {
    ColorRGBA64 c;
    uint8_t rgb332, rgb323, rgb233;
  };
  // The last row sits on field boundaries and shows that packing truncates: 0x1FFF still has 0 in
  // its top three bits, 0x2000 has 1, and 0x3FFF has 0 in its top two bits but 1 in its top three.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 0x00, 0x00, 0x00},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xFF, 0xFF, 0xFF},
      {{0xFFFF, 0, 0x8000, 0}, 0xE2, 0xE4, 0xC4},
      {{0x1FFF, 0x2000, 0x3FFF, 0}, 0x04, 0x01, 0x09},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.c.R << "," << tc.c.G << "," << tc.c.B);
    EXPECT_EQ(Color2RGB332(tc.c), tc.rgb332);
    EXPECT_EQ(Color2RGB323(tc.c), tc.rgb323);
    EXPECT_EQ(Color2RGB233(tc.c), tc.rgb233);
  }
}

TEST(VideoColor, WideAndPremultipliedForms) {
  EXPECT_EQ(VideoColor(0, 0, 0, 0).ToRGBA(), (std::array<uint32_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(VideoColor(255, 255, 255, 255).ToRGBA(),
            (std::array<uint32_t, 4>{65535, 65535, 65535, 65535}));
  EXPECT_EQ(VideoColor(128, 1, 0, 2).ToRGBA(), (std::array<uint32_t, 4>{33023, 511, 255, 767}));
  // The argument does the scaling and the record's own alpha of 9 plays no part: 200*128/255 =
  // 100.4 is cut to 100.
  EXPECT_EQ(VideoColor(200, 100, 50, 9).ToColorNRGBA(128), (ColorRGBA{100, 50, 25, 255}));
  EXPECT_EQ(VideoColor(200, 100, 50, 9).ToColorNRGBA(255), (ColorRGBA{200, 100, 50, 255}));
  EXPECT_EQ(VideoColor(200, 100, 50, 9).ToColorNRGBA(0), (ColorRGBA{0, 0, 0, 255}));
  const auto f = VideoColor(51, 102, 0, 255).ToFRGBA();
  EXPECT_FLOAT_EQ(f[0], 0.2f);
  EXPECT_FLOAT_EQ(f[1], 0.4f);
  EXPECT_FLOAT_EQ(f[2], 0.0f);
  EXPECT_FLOAT_EQ(f[3], 1.0f);
  const auto d = VideoColor(51, 102, 0, 255).ToFRGBA64();
  EXPECT_DOUBLE_EQ(d[0], 0.2);
  EXPECT_DOUBLE_EQ(d[1], 0.4);
  EXPECT_DOUBLE_EQ(d[3], 1.0);
}

TEST(VideoColor, ShadingByColourWord) {
  struct Case {
    const char* name;
    uint64_t word;
    std::array<double, 4> want;
  };
  const double r = 200 / 255.0, g = 100 / 255.0;
  // A shade level of 8 is 8/16, so darkening halves each channel and lightening covers half of the
  // remaining way to 1. That is why blue, which is 0, becomes 0.5. The last row also sets bits
  // 6-15, which belong to no field and must not affect the result.
  const std::vector<Case> cases = {
      {"plain", 0, {r, g, 0, 1}},
      {"darken by half", ShadedColorWord(0, 8, false, 0), {r / 2, g / 2, 0, 1}},
      {"lighten by half",
       ShadedColorWord(0, 8, true, 0),
       {r + (1 - r) / 2, g + (1 - g) / 2, 0.5, 1}},
      {"transparency 25", ShadedColorWord(0, 0, false, 25), {r, g, 0, 0.75}},
      {"full shade is black", ShadedColorWord(0, 16, false, 0), {0, 0, 0, 1}},
      {"full lighten is white", ShadedColorWord(0, 16, true, 0), {1, 1, 1, 1}},
      {"transparency 100", ShadedColorWord(0, 0, false, 100), {r, g, 0, 0}},
      {"palette index ignored", ShadedColorWord(63, 0, false, 0) | 0xFFC0, {r, g, 0, 1}},
  };
  const VideoColor c(200, 100, 0, 255);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto f = c.ToFRGBAI(tc.word);
    const auto list = c.ToFRGBAIA(tc.word);
    const auto d = c.ToFRGBAIA64(tc.word);
    ASSERT_EQ(list.size(), 4u);
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(f[i], tc.want[i], 1e-6);
      // The list form must equal the array form exactly; only the comparison with the
      // double-precision expectations needs a tolerance.
      EXPECT_EQ(list[i], f[i]);
      EXPECT_NEAR(d[i], tc.want[i], 1e-12);
    }
  }
}

TEST(VideoColor, ShadedColorWordFields) {
  const uint64_t w = ShadedColorWord(5, 12, true, 40);
  EXPECT_EQ(w, 5u | (12u << 16) | (1u << 23) | (uint64_t{40} << 24));
  EXPECT_EQ(ColorWordIndex(w), 5u);
  EXPECT_EQ(ColorWordShade(w), 12u);
  EXPECT_TRUE(ColorWordLightens(w));
  EXPECT_EQ(ColorWordTransparency(w), 40u);
  EXPECT_FALSE(ColorWordLightens(ShadedColorWord(5, 12, false, 40)));
}

TEST(VideoColor, BinaryFormRoundTripsAndRejectsShortInput) {
  const VideoColor c(1, 2, 3, 4, -5, 6);
  const auto bytes = c.MarshalBinary();
  // Offset -5 is stored as its two's complement byte, 256 - 5 = 251, and has to come back
  // negative.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4, 251, 6}));

  VideoColor back;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(99);
  ASSERT_TRUE(back.UnmarshalBinary(longer));
  EXPECT_EQ(Fields(back), Fields(c));

  VideoColor kept(9, 9, 9, 9, 9, 9);
  // Five bytes are one short of a record. The old values must survive, so the length has to be
  // checked before the first channel is stored.
  const auto st = kept.UnmarshalBinary(std::span(bytes).first(5));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message, "Not enough data");
  EXPECT_EQ(Fields(kept), (std::array<int, 6>{9, 9, 9, 9, 9, 9}));
}

TEST(VideoColor, LabAndDistances) {
  const VideoColor black(0, 0, 0, 255), white(255, 255, 255, 0), red(255, 0, 0, 255);
  const auto w = white.ToCIELAB();
  // Lightness is scaled to 0-255 and all three components carry an added 0.5, so white gives
  // 100*2.55 + 0.5 = 255.5.
  EXPECT_NEAR(w[0], 255.5, 1e-3);
  EXPECT_NEAR(w[1], 0.5, 1e-3);
  EXPECT_NEAR(w[2], 0.5, 1e-3);
  const auto b = black.ToCIELAB();
  EXPECT_NEAR(b[0], 0.5, 1e-9);
  EXPECT_NEAR(b[1], 0.5, 1e-9);
  EXPECT_NEAR(b[2], 0.5, 1e-9);
  // sRGB red under D50: L 54.29, a 80.80, b 69.89.
  const auto r = red.ToCIELAB();
  EXPECT_NEAR(r[0], 2.55 * 54.29 + 0.5, 0.1);
  EXPECT_NEAR(r[1], 80.80 + 0.5, 0.1);
  EXPECT_NEAR(r[2], 69.89 + 0.5, 0.1);

  // The added 0.5 cancels in a difference, which leaves 255.5 - 0.5 = 255.
  EXPECT_NEAR(black.PerceptualDistance(white), 255.0, 1e-3);
  EXPECT_DOUBLE_EQ(black.PerceptualDistance(black), 0.0);
  // Euclidean distance works on channels scaled to 0-1, so black to white is the square root of 3.
  // Alpha does not count: the two records differ in it here, and again on the next line, where the
  // distance is 0.
  EXPECT_DOUBLE_EQ(black.EuclideanDistance(white), std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(VideoColor(0, 0, 0, 0).EuclideanDistance(VideoColor(0, 0, 0, 255)), 0.0);
  EXPECT_DOUBLE_EQ(black.EuclideanDistance(red), 1.0);
}

TEST(VideoColor, DerivedColoursAreNewRecords) {
  const VideoColor c(10, 20, 31, 77, 3, 9);
  auto d = c.Desaturate();
  // The grey is the integer mean, (10 + 20 + 31) / 3 = 20. Alpha carries over, while Offset and
  // Depth return to 0.
  EXPECT_EQ(Fields(*d), (std::array<int, 6>{20, 20, 20, 77, 0, 0}));

  auto t = VideoColor(200, 100, 50, 9, 1, 1).Tint(255, 128, 0);
  // Each channel is scaled by its own tint component, for example 100*128/255 = 50.2, cut to 50.
  EXPECT_EQ(Fields(*t), (std::array<int, 6>{200, 50, 0, 9, 0, 0}));

  struct Case {
    VideoColor c;
    double change;
    std::array<int, 3> rgb;
  };
  // A change of 0 collapses every channel to one grey, 1 keeps the colour, and 2 doubles each
  // channel's distance from that grey. Wrapping turns 370 into 370 - 256 = 114 and -139 into -139
  // + 256 = 117.
  const std::vector<Case> cases = {
      {VideoColor(255, 0, 0, 5, 2, 2), 0, {139, 139, 139}},
      {VideoColor(255, 0, 0, 5, 2, 2), 1, {255, 0, 0}},
      // Out of range results keep their low eight bits: 370 and -139.
      {VideoColor(255, 0, 0, 5, 2, 2), 2, {114, 117, 117}},
      {VideoColor(200, 100, 50, 5, 2, 2), 0.5, {167, 117, 92}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.change);
    auto s = tc.c.ChangeSaturation(tc.change);
    EXPECT_EQ(Fields(*s), (std::array<int, 6>{tc.rgb[0], tc.rgb[1], tc.rgb[2], 5, 0, 0}));
  }
  EXPECT_EQ(Fields(c), (std::array<int, 6>{10, 20, 31, 77, 3, 9}));
}

TEST(VideoColor, ChangingAChannelAdvancesTheGeneration) {
  VideoColor c(1, 2, 3, 4);
  uint64_t before = ColorGeneration();
  c.Red = 1;  // same value
  EXPECT_EQ(ColorGeneration(), before);
  // Copy construction initialises new channels without going through Store, so it leaves the
  // counter alone. A new record cannot make an existing match result stale.
  VideoColor copy = c;
  EXPECT_EQ(ColorGeneration(), before);
  EXPECT_EQ(Fields(copy), Fields(c));

  c.Green = 50;
  EXPECT_GT(ColorGeneration(), before);
  before = ColorGeneration();
  // Only Green differs here, going from 50 to 2; one changed channel is enough to advance the
  // counter.
  c.FromUintRGBA(0x01020304);
  EXPECT_GT(ColorGeneration(), before);
  before = ColorGeneration();
  // Building the temporary does not count, but assigning it stores into the channels of an
  // existing record, and those values change.
  copy = VideoColor(7, 7, 7, 7);
  EXPECT_GT(ColorGeneration(), before);
}

}  // namespace
}  // namespace gq::types
