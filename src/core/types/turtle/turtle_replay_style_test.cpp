#include <gtest/gtest.h>

#include <functional>

#include "core/types/screen/video_color.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace turtle_replay_style_test {

using fixture::MakeTurtle;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;

TEST(TurtleReplayStyle, PenColourAndStyleKinds) {
  struct Case {
    const char* name;
    std::function<void(Turtle&)> before;
    TurtleTrack cmds;
    std::function<bool(const Turtle&)> holds;
  };
  const auto word = [](uint32_t w) { return [w](Turtle& t) { t.PenColor = w; }; };
  const auto none = [](Turtle&) {};
  const std::vector<Case> cases = {
      {"index keeps shade and opacity",
       word(0x64A3FF12),
       {RCmd(TURTLE_PENCOL, 0, 0x1FF)},
       [](const Turtle& t) { return t.PenColor == 0x64A300FFu; }},
      {"fill index",
       none,
       {RCmd(TURTLE_FILLCOL, 0, 5)},
       [](const Turtle& t) { return t.FillColor == 5u; }},
      {"opacity 100",
       word(0x7F000003),
       {RCmd(TURTLE_PENOPACITY, 0, 100)},
       [](const Turtle& t) { return t.PenColor == 0x00000003u; }},
      {"opacity 40",
       word(3),
       {RCmd(TURTLE_PENOPACITY, 0, 40)},
       [](const Turtle& t) { return t.PenColor >> 24 == 60; }},
      {"fill opacity",
       none,
       {RCmd(TURTLE_FILLOPACITY, 0, 90)},
       [](const Turtle& t) { return t.FillColor >> 24 == 10; }},
      {"shade",
       word(0x32FF0004),
       {RCmd(TURTLE_PENSHADE, 0, 0x85)},
       [](const Turtle& t) { return t.PenColor == 0x32850004u; }},
      {"fill shade",
       none,
       {RCmd(TURTLE_FILLSHADE, 0, 3)},
       [](const Turtle& t) { return t.FillColor == 0x00030000u; }},
      {"swap",
       word(1),
       {RCmd(TURTLE_FILLCOL, 0, 2), RCmd(TURTLE_SWAP_COLORS)},
       [](const Turtle& t) { return t.PenColor == 2u && t.FillColor == 1u; }},
      {"whole words",
       none,
       {RCmd(TURTLE_PENSTATE, 0, -1), RCmd(TURTLE_FILLSTATE, 0, 0x1234)},
       [](const Turtle& t) { return t.PenColor == 0xFFFFFFFFu && t.FillColor == 0x1234u; }},
      {"rope sides low",
       none,
       {RCmd(TURTLE_SET_ROPESIDES, 0, 1)},
       [](const Turtle& t) { return t.RopeSides == 3; }},
      {"rope sides high",
       none,
       {RCmd(TURTLE_SET_ROPESIDES, 0, 500)},
       [](const Turtle& t) { return t.RopeSides == 100; }},
      {"rope width 0",
       none,
       {RCmd(TURTLE_SET_ROPEWIDTH, 0)},
       [](const Turtle& t) { return t.RopeWidth == 1; }},
      {"rope width -2",
       none,
       {RCmd(TURTLE_SET_ROPEWIDTH, -2)},
       [](const Turtle& t) { return t.RopeWidth == -2; }},
      {"mark width 0",
       none,
       {RCmd(TURTLE_SET_MARKWIDTH, 0)},
       [](const Turtle& t) { return t.MarkWidth == 1; }},
      {"pen width",
       none,
       {RCmdV(TURTLE_PEN_END_WIDTH, {2, 3, 0}), RCmd(TURTLE_PEN_WIDTH, 4)},
       [](const Turtle& t) { return t.PenWidth == 4 && t.PenEndWidth == 4 && !t.PenMulti; }},
      {"taper",
       none,
       {RCmdV(TURTLE_PEN_END_WIDTH, {2, 3, 0})},
       [](const Turtle& t) { return t.PenWidth == 2 && t.PenEndWidth == 3 && t.PenMulti; }},
      {"sides, lines, multi",
       none,
       {RCmd(TURTLE_TWO_SIDED), RCmd(TURTLE_NOLINES), RCmd(TURTLE_MULTICOLOR, 0, 1)},
       [](const Turtle& t) { return t.TwoSided && t.NoLines && t.MultiColor; }},
      {"glyph style",
       none,
       {RCmd(TURTLE_GLYPH_FONT, 0, 3), RCmd(TURTLE_GLYPH_SIZE, 12), RCmd(TURTLE_GLYPH_FILLED, 0, 0),
        RCmd(TURTLE_GLYPH_DELAY, 0, 9)},
       [](const Turtle& t) {
         return t.FontFace == 3 && t.FontSize == 12 && !t.FontFilled && t.FontDelay == 9;
       }},
      {"speckle",
       none,
       {RCmd(TURTLE_SETSPECKLESTYLE, 0, 2), RCmd(TURTLE_SETSPECKLESIZE, 4),
        RCmd(TURTLE_SETSPECKLEENABLED, 0, 1)},
       [](const Turtle& t) {
         return t.SpeckleStyle == TSSRandom && t.SpeckleSize == 4 && t.SpeckleEnabled;
       }},
      {"hide, fluid, spheres",
       none,
       {RCmd(TURTLE_HIDE), RCmd(TURTLE_SET_FLUID, 0, 1), RCmd(TURTLE_SPHERE_ITERS, 0, 3)},
       [](const Turtle& t) { return t.Hide && t.GradualDraw && t.SphereIters == 3; }},
      {"restore on an empty stack",
       word(9),
       {RCmd(TURTLE_RESTORE)},
       [](const Turtle& t) {
         return t.PenColor == 9u && t.Position == (Vec3{0, 0, 0});
       }},
      {"save and restore",
       none,
       {RCmd(TURTLE_SAVE), RCmd(TURTLE_FD, 10), RCmd(TURTLE_RESTORE)},
       [](const Turtle& t) {
         return t.Position == (Vec3{0, 0, 0}) && t.SaveState.empty();
       }},
      {"scale in track mode",
       none,
       {RCmd(TURTLE_SCALE, 2), RCmd(TURTLE_FD, 10)},
       [](const Turtle& t) {
         return t.ModelScale == 2 && t.Position == (Vec3{0, 10, 0});
       }},
      {"clear fragments",
       none,
       {RCmd(TURTLE_FD, 10), RCmd(TURTLE_CLEAR_FRAG)},
       [](const Turtle& t) {
         return t.LastPoints[0] == (Vec3{0, 10, 0}) && t.LastPoints[2] == (Vec3{0, 10, 0});
       }},
      {"points",
       none,
       {RCmd(TURTLE_START_POINTS)},
       [](const Turtle& t) { return t.TurtlePointMode; }},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    c.before(*t);
    (void)t->RenderCommands(c.cmds, false, 1);
    EXPECT_TRUE(c.holds(*t)) << c.name;
  }
}

TEST(TurtleReplayStyle, ScaleGrowsMarkerModeOnly) {
  auto marker = MakeTurtle("bob");
  ASSERT_TRUE(marker->RenderCommands({RCmd(TURTLE_SCALE, 2), RCmd(TURTLE_FD, 10)}, true, 1));
  EXPECT_EQ(marker->Position, (Vec3{0, 20, 0}));
  EXPECT_EQ(marker->ModelScale, 2);
}

TEST(TurtleReplayStyle, DefineColorStoresInTheTurtlesPalette) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(t->RenderCommands({RCmdP(TURTLE_DEFINE_COLOR, {{5, 255, 128}, {0, 255, 0}}),
                                 RCmdP(TURTLE_DEFINE_COLOR, {{6, 256, 1}, {2, 3, 0}}),
                                 RCmdP(TURTLE_DEFINE_COLOR, {{-1, 9, 9}, {9, 9, 0}})},
                                false, 1));
  const auto five = t->Palette.Get(5);
  EXPECT_EQ(five->Red.Load(), 255);
  EXPECT_EQ(five->Green.Load(), 128);
  EXPECT_EQ(five->Blue.Load(), 0);
  EXPECT_EQ(five->Alpha.Load(), 255);
  EXPECT_EQ(t->Palette.Get(6)->Red.Load(), 0);   // 256 wraps to 0
  EXPECT_EQ(Palette().Get(5)->Red.Load(), 128);  // the shared palette is untouched
}

TEST(TurtleReplayStyle, CleanAndClearInTheMiddleOfATrack) {
  auto t = MakeTurtle("bob");
  t->Track = {RCmd(TURTLE_FD, 10), RCmd(TURTLE_CLEAN), RCmd(TURTLE_FD, 5)};
  ASSERT_TRUE(t->RenderCommands(t->Track, false, 1));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_SET_STATE);
  EXPECT_EQ(t->Track[0]->Ex().AValue->Orientation.Position, (Vec3{0, 10, 0}));
  EXPECT_EQ(t->vb->List.size(), 1u);  // only the third command's line
  EXPECT_EQ(t->Position, (Vec3{0, 15, 0}));

  auto marker = MakeTurtle("bob");
  marker->Track = {RCmd(TURTLE_FD, 1)};
  ASSERT_TRUE(marker->RenderCommands({RCmd(TURTLE_CLEAN)}, true, 1));
  EXPECT_EQ(marker->Track.size(), 1u);
  EXPECT_EQ(marker->Track[0]->Type, TURTLE_FD);

  auto c = MakeTurtle("bob");
  c->Track = {RCmd(TURTLE_FD, 10), RCmd(TURTLE_CLEAR), RCmd(TURTLE_FD, 5)};
  ASSERT_TRUE(c->RenderCommands(c->Track, false, 1));
  EXPECT_TRUE(c->Track.empty());
  EXPECT_EQ(c->vb->List.size(), 1u);
}

}  // namespace turtle_replay_style_test
}  // namespace gq::types
