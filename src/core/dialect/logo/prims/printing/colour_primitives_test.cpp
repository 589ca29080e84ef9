// Colours, palettes and shades through the executor, over a slot of real layers and the
// turtles of the test world.

#include "core/dialect/logo/prims/printing/colour_primitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/testing/text_screen_fixture.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

// Runs Logo lines against a text layer, a graphics layer and a turtle whose palettes are known,
// then compares printed text, error text and stored bytes. SetUp gives both layers sixteen greys,
// so an expected byte is the index times 17, except that colour 0 of the graphics layer is white.
// Run returns what a line printed, or its error after "error: ", and an empty string stands for
// neither. State lasts from one Run to the next within a test, so later expectations can depend on
// earlier lines. Turtle colours set by definecolor are recorded in its track, which is why
// TurtleBytes renders before it reads.
class ColourTest : public testsupport::TextScreenTest {
 protected:
  void SetUp() override {
    TextScreenTest::SetUp();
    // Sixteen colours each: grey levels i * 17 on the layers, white first on the graphics one.
    for (const auto& layer : {slot->HUD.at("TEXT"), slot->GFX.at("VCTR")}) {
      types::VideoPalette palette;
      for (int i = 0; i < 16; ++i) {
        // The factor 17 spreads sixteen levels over the whole byte: index 2 is 34 and index 15 is
        // 255.
        const auto v = static_cast<uint8_t>(i * 17);
        palette.Add(std::make_shared<types::VideoColor>(v, v, v, 255));
      }
      layer->SetPaletteSize(16);
      layer->SetPalette(palette);
    }
    // White here and black on the text layer, so a result for colour 0 tells which of the two
    // palettes was read.
    slot->GFX.at("VCTR")->SetPaletteColor(0,
                                          std::make_shared<types::VideoColor>(255, 255, 255, 255));
  }
  std::array<int, 3> TextPaletteBytes(int i) {
    const auto c = slot->HUD.at("TEXT")->GetPaletteColor(i);
    return {c->Red.Load(), c->Green.Load(), c->Blue.Load()};
  }
  // The turtle's palette entry after its track was replayed.
  std::array<int, 3> TurtleBytes(int i) {
    (void)d.verire->render();
    const auto c = d.verire->Palette.Get(i);
    return {c->Red.Load(), c->Green.Load(), c->Blue.Load()};
  }
};

TEST(GetRGBColor, PercentTriplesAndHexWords) {
  struct Case {
    types::TokenPtr in;
    std::string out;  // the triple as text, or the error
  };
  auto word = [](const char* t) { return types::NewToken(types::TokenType::WORD, t); };
  auto list = [](std::vector<int64_t> v) { return ListOfInts(v); };
  // The byte 0x80 is 128, and 128 / 255 * 100 = 50.2 is floored to 50. Lists are clamped, so 120
  // becomes 100 and -5 becomes 0. A word must have exactly six digits: a leading blank is refused,
  // not trimmed.
  const std::vector<Case> cases = {
      {word("FF8000"), "[100 50 0]"},     {word("ff8000"), "[100 50 0]"},
      {word("000000"), "[0 0 0]"},        {list({120, -5, 50}), "[100 0 50]"},
      {list({1, 2}), "expect list of 3"}, {list({1, 2, 3, 4}), "expect list of 3"},
      {word("FF800"), "Invalid color"},   {word("FF80001"), "Invalid color"},
      {word("GG8000"), "Invalid color"},  {word(" FF8000"), "Invalid color"},
  };
  for (const Case& c : cases) {
    auto r = GetRGBColor(c.in);
    // A success and a failure are both turned into one string, so a single comparison covers
    // either outcome.
    const std::string got = r ? "[" + (*r)->List->Get(0)->Content + " " +
                                    (*r)->List->Get(1)->Content + " " +
                                    (*r)->List->Get(2)->Content + "]"
                              : r.error().Message;
    EXPECT_EQ(got, c.out) << c.in->Content;
  }
}

TEST(BackgroundShade, StoredAsSignAndMagnitude) {
  struct Case {
    int64_t shade, stored, reported;
  };
  // The magnitude of this value does not fit in int64_t, so the expectation works it out unsigned:
  // 2^63 modulo 17 is 9, stored as 137 and reported as -9.
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  // For -3 the magnitude 3 joins bit 0x80 to make 131. For -17 the magnitude wraps to 0 but the
  // sign bit stays, so 128 is stored and the shade reads back as plain 0.
  for (const Case& c :
       std::vector<Case>{{-3, 131, -3},
                         {20, 3, 3},
                         {0, 0, 0},
                         {16, 16, 16},
                         {-17, 128, 0},
                         {lowest, 0x80 | static_cast<int64_t>((uint64_t{1} << 63) % 17),
                          -static_cast<int64_t>((uint64_t{1} << 63) % 17)}}) {
    EXPECT_EQ(BackgroundShadeByte(c.shade), c.stored) << c.shade;
    EXPECT_EQ(BackgroundShadeOf(BackgroundShadeByte(c.shade)), c.reported) << c.shade;
  }
  // 127 / 255 * 100 is 49.8, floored to 49, so a half-bright byte of 127 and one of 128 land on
  // different percents.
  EXPECT_EQ(rescaleFloat64ListT({255, 127, 0}, 255, 100), (std::vector<double>{100, 49, 0}));
}

TEST_F(ColourTest, DefineColorSetsTheTurtlesPaletteExceptColoursZeroAndFifteen) {
  EXPECT_EQ(Run("definecolor 3 \"FF8000"), "");
  // The word passes through percents on its way to the palette: 0x80 becomes 50 percent, and 50
  // percent of 255 is 127.5, floored to 127. The byte therefore comes back one lower than it was
  // written.
  EXPECT_EQ(TurtleBytes(3), (std::array<int, 3>{255, 127, 0}));
  EXPECT_EQ(Run("dfw 4 [120 -5 50]"), "");
  EXPECT_EQ(TurtleBytes(4), (std::array<int, 3>{255, 0, 127}));
  const auto zero = TurtleBytes(0);
  const auto fifteen = TurtleBytes(15);
  // Colours 0 and 15 are skipped without an error, so the track length is compared as well as the
  // palette. It is taken after the renders above and before the next line runs.
  const size_t track = testsupport::TrackLength(*d.verire);
  EXPECT_EQ(Run("definecolor 0 \"123456 definecolor 15 [1 2 3]"), "");
  EXPECT_EQ(testsupport::TrackLength(*d.verire), track) << "nothing recorded";
  EXPECT_EQ(TurtleBytes(0), zero);
  EXPECT_EQ(TurtleBytes(15), fifteen);
  EXPECT_EQ(Run("definecolor 3 \"xyz"), "error: Invalid color");
  EXPECT_EQ(Run("definecolor 3 [1 2]"), "error: expect list of 3");
  // The bound in the message follows the turtle's own palette size, not the sixteen entries of the
  // layers.
  const int last = d.verire->Palette.Size() - 1;
  EXPECT_EQ(Run("definecolor 999 [1 2 3]"),
            "error: Color index should be between 0 and " + std::to_string(last));
}

TEST_F(ColourTest, DefineTextColorWrapsNegativeIndicesIntoThePalette) {
  EXPECT_EQ(Run("definetextcolor 3 \"FF8000"), "");
  EXPECT_EQ(TextPaletteBytes(3), (std::array<int, 3>{255, 127, 0}));
  // With sixteen entries, 17 wraps to 1, and -2 below wraps to 14.
  EXPECT_EQ(Run("definetextcolor 17 [100 100 100]"), "");
  EXPECT_EQ(TextPaletteBytes(1), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Run("definetextcolor -2 [0 100 0]"), "");
  EXPECT_EQ(TextPaletteBytes(14), (std::array<int, 3>{0, 255, 0}));
  // -1 is colour 15, which stays.
  EXPECT_EQ(Run("definetextcolor -1 [0 100 0]"), "");
  EXPECT_EQ(TextPaletteBytes(15), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(ColourTest, TextColoursAreStoredAsGiven) {
  // A foreground of 17 is reduced to 1, while the negative background keeps its sign and is
  // wrapped only where the colour is shown.
  EXPECT_EQ(Run("settextcolor [17 -1] print textcolor"), "1 -1");
  EXPECT_EQ(Screen().FGColor.load(), 1u);
  // Read as signed, the stored value is -1; its low four bits are all set, which is why the mask
  // on the next line gives 15.
  EXPECT_EQ(static_cast<int64_t>(Screen().BGColor.load()), -1);
  EXPECT_EQ(Screen().BGColor.load() & 15, 15u) << "the screen shows background 15";
  EXPECT_EQ(Run("settc [1 2 3]"), "error: I NEED 2 VALUES");
  EXPECT_EQ(Run("settextforeground 18 settb -3 print textforegound print textbackground"), "2; -3");
  // The -3 is still the text background that settb stored in the line before: sbg changes the
  // scene's background and leaves the text one alone.
  EXPECT_EQ(Run("settf 4 sbg 2 print textcolor"), "4 -3");
  EXPECT_EQ(Run("settextshade -2 print textshade"), "-2");
  EXPECT_EQ(Run("setts 9 print textshade"), "9");
  // The two names take turns, ten draws each, as one draw within the range would show little.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Run(i % 2 ? "randts" : "randomtextshade"), "");
    EXPECT_LE(Screen().Shade.load(), 15u);
  }
}

TEST_F(ColourTest, BackgroundColoursComeFromTheGraphicsPalette) {
  EXPECT_EQ(Run("setbg 2"), "");
  // Entry 2 of the graphics layer is 2 * 17 = 34, and 18 below wraps to the same entry.
  EXPECT_EQ(d.world->bg, (std::array<uint8_t, 4>{34, 34, 34, 255}));
  EXPECT_EQ(Run("setscreencolor 18"), "");
  EXPECT_EQ(d.world->bg, (std::array<uint8_t, 4>{34, 34, 34, 255}));
  EXPECT_EQ(Run("setbackgroundcolor -1"), "") << "-1 is colour 15";
  EXPECT_EQ(d.world->bg, (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(ColourTest, ColourQueries) {
  EXPECT_EQ(Run("print color 0"), "100 100 100");
  // Index 17 wraps to entry 1, whose byte 17 is 6.7 percent, floored to 6. Indices 64 and -1 are
  // refused instead of wrapped.
  EXPECT_EQ(Run("print color 17"), "6 6 6");
  EXPECT_EQ(Run("print color 64"), "error: INVALID COLOR");
  EXPECT_EQ(Run("print color -1"), "error: INVALID COLOR");
  EXPECT_EQ(Run("print count colors"), std::to_string(d.verire->Palette.Size()));
  // Black comes first here because colors lists the turtle's palette, whereas color and listcolors
  // read the graphics layer, where entry 0 is white.
  EXPECT_EQ(Run("print first colors"), "0 0 0");
  slot->Printed.clear();
  EXPECT_EQ(Run("listcolors"), "");
  // The first line takes 18 characters and the second 12, line ends included, hence 30.
  EXPECT_EQ(slot->Printed.substr(0, 30), "0) [100 100 100]\r\n1) [6 6 6]\r\n");
  EXPECT_TRUE(slot->Printed.ends_with("15) [100 100 100]\r\n")) << slot->Printed;
}

TEST_F(ColourTest, DefineColorsSkipsColoursZeroAndFifteen) {
  const auto zero = TurtleBytes(0);
  const auto five = TurtleBytes(5);
  EXPECT_EQ(Run("definecolors [[1 2 3] [4 5 6] [7 8 9] [10 11 12] [257 258 259]]"), "");
  EXPECT_EQ(d.verire->Palette.Get(0)->Red.Load(), zero[0]);
  // These values are bytes, not percents, so 4 stays 4. Places count from 0 even for a skipped
  // entry: the second list sets colour 1. The palette is read here without a render.
  EXPECT_EQ(d.verire->Palette.Get(1)->Red.Load(), 4);
  EXPECT_EQ(d.verire->Palette.Get(3)->Blue.Load(), 12);
  // 258 is 256 + 2, so 2 remains.
  EXPECT_EQ(d.verire->Palette.Get(4)->Green.Load(), 2) << "the low eight bits";
  EXPECT_EQ(d.verire->Palette.Get(5)->Red.Load(), five[0]);
  EXPECT_EQ(Run("definecolors [[1 1 1] [2 2]]"), "error: color does not have 3 values");
  EXPECT_EQ(d.verire->Palette.Get(0)->Red.Load(), zero[0]);
}

TEST_F(ColourTest, ShowColorsWritesIntoTheScreenAndListColorsThroughTheConsole) {
  slot->Printed.clear();
  EXPECT_EQ(Run("settextcolor [3 4] sc"), "");
  // Each index fills two columns, left-aligned, so the blanks between them end at 10.
  EXPECT_EQ(Row(0), "Cols: [0 1 2 3 4 5 6 7 8 9 101112131415]");
  EXPECT_EQ(slot->Printed, "") << "not through the console's output";
  // The colours set before sc are in force again after it, and the cursor stands at the start of
  // the next row.
  EXPECT_EQ(Screen().FGColor.load(), 3u);
  EXPECT_EQ(Screen().BGColor.load(), 4u);
  EXPECT_EQ(Screen().CX.load(), 0);
  EXPECT_EQ(Screen().CY.load(), Screen().FontH());
}

TEST_F(ColourTest, PenAndFillShades) {
  struct Case {
    std::string line, out;
  };
  // Pen and fill shades are clamped to -15..15, unlike the background shade, which wraps. The last
  // settings leave the pen at -4 and the fill at 0, both inside the -12..12 that the loop below
  // checks for the two shades after each command, whichever one it changed.
  const std::vector<Case> cases = {
      {"setpenshade 40 print penshade", "15"},
      {"setfillshade -40 print fillshade", "-15"},
      {"setps 3 print psh", "3"},
      {"sps -4 print penshade", "-4"},
      {"setfs 2 print fsh", "2"},
      {"sfs 0 print fillshade", "0"},
      {"print penopacity", "0"},
      {"print fillopacity", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.out) << c.line;
  for (const char* line : {"randompenshade", "randps", "rps", "randomfillshade", "randfs", "rfs"}) {
    ASSERT_EQ(Run(line), "") << line;
    const int64_t pen = std::stoll(Run("print penshade"));
    const int64_t fill = std::stoll(Run("print fillshade"));
    EXPECT_TRUE(pen >= -12 && pen <= 12 && fill >= -12 && fill <= 12) << line;
  }
  // swapcolors stands between setting and asking to show that it leaves the gradient mode as it
  // was.
  EXPECT_EQ(Run("gradient swapcolors print gradientp"), "TRUE");
  EXPECT_EQ(Run("nogradient swapcolors print gradientp"), "FALSE");
}

}  // namespace
}  // namespace gq::logo
