/*
 * Plays turtle commands, or calls the turtle directly, and compares the vectors that land in its
 * list with corners, colours and flags worked out by hand. Most tests start from the same turned
 * turtle, whose directions differ from the world axes, so an offset mistaken for a world point
 * shows up. A table covers shapes that make a single vector; the rhombus, the fragments and the
 * speckle pattern have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;

// Puts the separate X, Y and Z lists of a vector back together as points, in the order they were
// stored.
std::vector<Vec3> Corners(const Vector& v) {
  std::vector<Vec3> out;
  for (size_t i = 0; i < v.X.size(); ++i) out.push_back({v.X[i], v.Y[i], v.Z[i]});
  return out;
}

void ExpectCorners(const std::vector<Vec3>& got, const std::vector<Vec3>& want,
                   const std::string& name) {
  // A fatal check ends just this helper, not the calling test. It has to come first, because the
  // loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i][k], want[i][k], 1e-5) << name << " corner " << i << " axis " << k;
  }
}

// A turtle at home turned to face +x, so that right is -y: offsets and world points differ.
std::shared_ptr<Turtle> Turned() {
  // Fill and pen get different numbers so a test can tell which of the two a shape used, and the
  // position has three different coordinates so that swapped axes do not go unnoticed.
  auto t = MakeTurtle("shapes");
  t->FillColor = 4;
  t->PenColor = 2;
  t->Position = {1, 2, 3};
  // The turn comes from a rotation, so directions may carry small rounding errors; together with
  // the float storage this is why corners are compared with a tolerance.
  t->RotateLR(-90);
  return t;
}

TEST(TurtleShapes, CornerListsFollowTheTurtleFrame) {
  // Facing +x from (1, 2, 3): right is -y, up +z; an offset (a, b, c) is (1 + b, 2 - a, 3 - c).
  const auto at = [](double a, double b, double c) { return Vec3{1 + b, 2 - a, 3 - c}; };
  // One command and the corners it should give, in order. The order matters as much as the places,
  // because it fixes the winding and the pairing of corners.
  struct Case {
    std::string name;
    TurtleCommandPtr cmd;
    std::vector<Vec3> want;
    bool invert = false;
  };
  const std::vector<Case> cases = {
      {"quad",
       RCmdV(TURTLE_QUAD, {10, 4, 0}),
       {at(0, 0, 0), at(0, 4, 0), at(10, 0, 0), at(10, 4, 0)}},
      {"quad centred across",
       [] {
         // Bit 1 centres the width alone: half of 10 is taken off, so the corners lie at -5 and 5
         // while the height still runs from 0 to 4.
         auto c = RCmdV(TURTLE_QUAD, {10, 4, 0});
         c->IValue = 1;
         return c;
       }(),
       {at(-5, 0, 0), at(-5, 4, 0), at(5, 0, 0), at(5, 4, 0)}},
      {"quad centred along",
       [] {
         auto c = RCmdV(TURTLE_QUAD, {10, 4, 0});
         c->IValue = 2;
         return c;
       }(),
       {at(0, -2, 0), at(0, 2, 0), at(10, -2, 0), at(10, 2, 0)}},
      {"quad centred both ways",
       [] {
         // 3 sets both bits, so the first corner is at -10 / 2 = -5 across and -4 / 2 = -2 along.
         auto c = RCmdV(TURTLE_QUAD, {10, 4, 0});
         c->IValue = 3;
         return c;
       }(),
       {at(-5, -2, 0), at(-5, 2, 0), at(5, -2, 0), at(5, 2, 0)}},
      {"quad of negative width swaps sides",
       RCmdV(TURTLE_QUAD, {-10, 4, 0}),
       {at(-10, 0, 0), at(-10, 4, 0), at(0, 0, 0), at(0, 4, 0)}},
      {"textured quad of negative height swaps ends",
       RCmdV(TURTLE_QUAD, {10, -4, 0}),
       {at(0, -4, 0), at(0, 0, 0), at(10, -4, 0), at(10, 0, 0)}},
      {"line quad of negative height keeps its order",
       RCmdV(TURTLE_LINEQUAD, {10, -4, 0}),
       {at(0, 0, 0), at(0, -4, 0), at(10, 0, 0), at(10, -4, 0)}},
      {"triangle", RCmdV(TURTLE_TRIANGLE, {3, 4, 0}), {at(0, 0, 0), at(3, 0, 0), at(0, 4, 0)}},
      {"triangle of negative first side lists the forward corner first",
       RCmdV(TURTLE_TRIANGLE, {-3, 4, 0}),
       {at(0, 0, 0), at(0, 4, 0), at(-3, 0, 0)}},
      {"cube",
       RCmdV(TURTLE_CUBE, {2, 4, 6}),
       {at(0, 0, 0), at(0, 0, 6), at(2, 0, 6), at(2, 0, 0), at(0, 4, 0), at(0, 4, 6), at(2, 4, 6),
        at(2, 4, 0)}},
      {"cube of negative size has the absolute corners",
       RCmdV(TURTLE_CUBE, {-2, 4, -6}),
       {at(0, 0, 0), at(0, 0, 6), at(2, 0, 6), at(2, 0, 0), at(0, 4, 0), at(0, 4, 6), at(2, 4, 6),
        at(2, 4, 0)},
       true},
      {"cube with n = 5 centred across and in depth",
       [] {
         // 5 is 1 + 4: width and depth are centred and the height is not, so the base starts at
         // (-5, 0, -15) and the top lies at 20.
         auto c = RCmdV(TURTLE_CUBE, {10, 20, 30});
         c->IValue = 5;
         return c;
       }(),
       {at(-5, 0, -15), at(-5, 0, 15), at(5, 0, 15), at(5, 0, -15), at(-5, 20, -15), at(-5, 20, 15),
        at(5, 20, 15), at(5, 20, -15)}},
      {"trapezoidal box of negative width extends the other way",
       RCmdP(TURTLE_TRAPEVOXELOID, {{-2, 4, 6}, {1, 1, 0}}),
       {at(0, 0, 0), at(0, 0, 6), at(-2, 0, 6), at(-2, 0, 0), at(0, 4, 0), at(0, 4, 6),
        at(-2, 4, 6), at(-2, 4, 0)}},
      {"width ratio 0 collapses the top to a line",
       RCmdP(TURTLE_TRAPEVOXELOID, {{2, 4, 6}, {0, 1, 0}}),
       {at(0, 0, 0), at(0, 0, 6), at(2, 0, 6), at(2, 0, 0), at(1, 4, 0), at(1, 4, 6), at(1, 4, 6),
        at(1, 4, 0)}},
      {"skewed box with zero angles is the plain box",
       RCmdP(TURTLE_SKEWVOXELOID, {{2, 4, 6}, {0, 0, 0}}),
       {at(0, 0, 0), at(0, 0, 6), at(2, 0, 6), at(2, 0, 0), at(0, 4, 0), at(0, 4, 6), at(2, 4, 6),
        at(2, 4, 0)}},
      // A 90 degree width skew leans the top to the left by the height: every top corner alike.
      {"skewed box leans left",
       RCmdP(TURTLE_SKEWVOXELOID, {{2, 4, 6}, {90, 0, 0}}),
       {at(0, 0, 0), at(0, 0, 6), at(2, 0, 6), at(2, 0, 0), at(-4, 0, 0), at(-4, 0, 6),
        at(-2, 0, 6), at(-2, 0, 0)}},
      {"trapezoid with ratio 0 is a triangle",
       RCmdV(TURTLE_TRAPEZOID, {4, 3, 0}),
       {at(0, 0, 0), at(2, 3, 0), at(4, 0, 0), at(2, 3, 0)}},
      {"pyramid with zero angles",
       RCmdP(TURTLE_PYRAMID, {{4, 5, 2}, {0, 0, 0}}),
       {at(-2, 0, -1), at(-2, 0, 1), at(2, 0, 1), at(2, 0, -1), at(0, 5, 0)}},
      {"isosceles triangle",
       RCmdV(TURTLE_ISO, {3, 4, 0}),
       {at(3, 0, 0), at(0, 4, 0), at(-3, 0, 0)}},
      {"prism of depth 0 has coinciding faces",
       RCmdV(TURTLE_PRISM, {3, 4, 0}),
       {at(0, 0, 0), at(0, 4, 0), at(3, 0, 0), at(0, 0, 0), at(0, 4, 0), at(3, 0, 0)}},
      {"prism extrudes along -up",
       RCmdV(TURTLE_PRISM, {3, 4, 2}),
       {at(0, 0, 0), at(0, 4, 0), at(3, 0, 0), at(0, 0, 2), at(0, 4, 2), at(3, 0, 2)}},
      {"prism of negative depth has the same corners",
       RCmdV(TURTLE_PRISM, {3, 4, -2}),
       {at(0, 0, 0), at(0, 4, 0), at(3, 0, 0), at(0, 0, 2), at(0, 4, 2), at(3, 0, 2)},
       true},
      {"tent",
       RCmdV(TURTLE_TENT, {3, 4, 2}),
       {at(-3, 0, 0), at(0, 4, 0), at(3, 0, 0), at(-3, 0, 2), at(0, 4, 2), at(3, 0, 2)}},
      {"custom quad keeps its points",
       RCmdP(TURTLE_CUSTOM_QUAD, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}),
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}},
  };
  for (const auto& c : cases) {
    // A new turtle for each case keeps the pose and the vector list of one case out of the next.
    auto t = Turned();
    ASSERT_TRUE(t->RenderCommands({c.cmd}, false, 1)) << c.name;
    // Cases in this table must produce exactly one vector, which is why the rhombus, with its two,
    // is not among them.
    ASSERT_EQ(t->vb->List.size(), 1u) << c.name;
    ExpectCorners(Corners(*t->vb->List[0]), c.want, c.name);
    EXPECT_EQ(t->vb->List[0]->Invert, c.invert) << c.name;
  }
}

TEST(TurtleShapes, ColoursAndSidesByKind) {
  auto t = Turned();
  // Switched on so that a one-sided result below can only come from the kind of shape, not from
  // the turtle's setting.
  t->TwoSided = true;
  ASSERT_TRUE(
      t->RenderCommands({RCmdV(TURTLE_LINE_ISO, {1, 1, 0}), RCmdV(TURTLE_ISO, {1, 1, 0}),
                         RCmdP(TURTLE_TRAPEVOXELOID, {{1, 1, 1}, {1, 1, 0}}),
                         RCmdP(TURTLE_CUSTOM_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})},
                        false, 1));
  const auto& l = t->vb->List;
  // DrawIso lets only the solid kind be two-sided. The outline is drawn in the pen colour 2, the
  // solid one in the fill colour 4.
  EXPECT_FALSE(l[0]->TwoSided);
  EXPECT_EQ(l[0]->RGBA, t->ColorOf(2));
  EXPECT_TRUE(l[1]->TwoSided);
  EXPECT_EQ(l[1]->RGBA, t->ColorOf(4));
  EXPECT_FALSE(l[2]->TwoSided);  // voxeloids are one-sided
  EXPECT_EQ(l[3]->RGBA, t->ColorOf(4));
  // MultiColor is not set on this turtle by the test; the custom quad carries its second colour
  // regardless.
  EXPECT_EQ(l[3]->RGBA2(), t->ColorOf(2));

  auto m = Turned();
  m->MultiColor = true;
  ASSERT_TRUE(m->RenderCommands({RCmdV(TURTLE_CUBE, {1, 1, 1}), RCmdV(TURTLE_TRIANGLE, {1, 1, 0}),
                                 RCmdV(TURTLE_LINETRIANGLE, {1, 1, 0})},
                                false, 1));
  // A multi-coloured cube takes the pen first and the fill second. The solid triangle has them the
  // other way round, because it keeps its own fill colour first and adds the pen; the outline
  // triangle starts with the pen.
  EXPECT_EQ(m->vb->List[0]->RGBA, m->ColorOf(2));
  EXPECT_EQ(m->vb->List[0]->RGBA2(), m->ColorOf(4));
  EXPECT_EQ(m->vb->List[1]->RGBA, m->ColorOf(4));
  EXPECT_EQ(m->vb->List[1]->RGBA2(), m->ColorOf(2));
  EXPECT_EQ(m->vb->List[2]->RGBA, m->ColorOf(2));
  EXPECT_EQ(m->vb->List[2]->RGBA2(), m->ColorOf(4));
}

TEST(TurtleShapes, RhombusTurnsForItsSecondHalfAndRestoresEvenInADryRun) {
  // The restore is checked in both modes, since a dry run lists no vectors but still goes through
  // the turn.
  for (bool dry : {false, true}) {
    auto t = Turned();
    // Sets the number alone; the direction vectors stay as Turned left them, so the expected
    // corners still face +x. An unusual value makes an incomplete restore visible.
    t->Heading = 37;
    const TurtleOrientationState before = *t;
    t->DryRun = dry;
    ASSERT_TRUE(t->DrawRhombus({3, 4, 0}, VT_TRIANGLE, 4));
    // Compared exactly, with no tolerance, which holds because the saved state is copied back
    // rather than turned back.
    EXPECT_EQ(static_cast<const TurtleOrientationState&>(*t), before) << dry;
    if (dry) {
      EXPECT_EQ(t->vb->List.size(), 0u);
      continue;
    }
    ASSERT_EQ(t->vb->List.size(), 2u);
    // Right 3 from y = 2 is -1, ahead 4 from x = 1 is 5, and left 3 is y = 5. After the half turn,
    // right and left change places and ahead points to x = 1 - 4 = -3.
    ExpectCorners(Corners(*t->vb->List[0]), {{1, -1, 3}, {5, 2, 3}, {1, 5, 3}}, "first half");
    ExpectCorners(Corners(*t->vb->List[1]), {{1, 5, 3}, {-3, 2, 3}, {1, -1, 3}}, "second half");
  }
}

TEST(TurtleShapes, ShardsAndFragmentsFromTheLastPoints) {
  // Right after the points were cleared, the fragment is degenerate and the shard draws nothing.
  auto t = Turned();
  // With three equal points the normal has length 0, so DrawFatFrag draws nothing, while DrawFrag
  // makes no such check and gives a triangle with all corners in one place.
  t->LastPoints = {t->Position, t->Position, t->Position};
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_FRAG), RCmd(TURTLE_SHARD, 2)}, false, 1));
  ASSERT_EQ(t->vb->List.size(), 1u);
  ExpectCorners(Corners(*t->vb->List[0]), {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, "fragment");

  // Three distinct places make a shard.
  auto s = Turned();
  s->LastPoints = {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 10, 0}};
  ASSERT_TRUE(s->RenderCommands({RCmd(TURTLE_SHARD, 2)}, false, 1));
  ASSERT_EQ(s->vb->List.size(), 1u);
  EXPECT_EQ(s->vb->List[0]->Type, VT_SHARD);
  // Index 3 is the first corner of the back face. The edges give the normal (0, 0, 100), so a
  // depth of 2 puts it at z = 2.
  EXPECT_NEAR(s->vb->List[0]->Z[3], 2, 1e-6);

  // Corners on one line have no side to extrude to: nothing is drawn rather than NaN corners.
  auto line = Turned();
  line->LastPoints = {Vec3{0, 0, 0}, Vec3{5, 0, 0}, Vec3{10, 0, 0}};
  // The pinned points lie on a slanted line, so the zero normal is tested away from the axes as
  // well, and for both sources of points.
  line->PinPoints = {Vec3{0, 0, 0}, Vec3{5, 5, 5}, Vec3{10, 10, 10}};
  ASSERT_TRUE(line->RenderCommands({RCmd(TURTLE_SHARD, 2), RCmd(TURTLE_PINSHARD, 2)}, false, 1));
  EXPECT_EQ(line->vb->List.size(), 0u);
}

TEST(TurtleShapes, SpeckleGridAsThePattern) {
  auto grid = std::make_shared<TurtleGrid>();
  // Max counts cells, so the pattern is 3 wide and 2 high. The point at {1, 1, 1} lies in the
  // second layer, and its 7 must not appear in the colours.
  grid->Max = {3, 2, 1};
  grid->Empty = 9;
  grid->Points = {{{0, 0, 0}, 1}, {{2, 0, 0}, 2}, {{1, 1, 0}, 3}, {{1, 1, 1}, 7}};
  SetGridByName("Speck", grid);
  auto t = Turned();
  // Set beforehand to show that loading a pattern leaves the style alone.
  t->SpeckleStyle = TSSRandom;
  ASSERT_TRUE(t->SetSpeckleGridInline("Speck"));
  EXPECT_EQ(t->SpeckleGridW, 3);
  EXPECT_EQ(t->SpeckleGridH, 2);
  EXPECT_EQ(t->SpeckleGridName, "Speck");
  // Row y = 0 is 1, empty, 2 and row y = 1 is empty, 3, empty; with 9 for the empty cells that
  // makes 1, 9, 2, 9, 3, 9.
  EXPECT_EQ(*t->SpeckleColors, (std::vector<int64_t>{1, 9, 2, 9, 3, 9}));
  EXPECT_EQ(t->SpeckleStyle, TSSRandom);

  auto old = t->SpeckleColors;
  const auto missing = t->SetSpeckleGridInline("nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "NO SUCH PLOT (nothing)");
  // Compares the pointers, so it shows that the failed call did not even replace the list with an
  // equal one.
  EXPECT_EQ(t->SpeckleColors, old);
  EXPECT_FALSE(t->SetSpeckleGrid("nothing"));
  // Neither the direct calls nor the refused name may leave a command in the track.
  EXPECT_TRUE(t->Track.empty());
  // The plot was stored as "Speck", so this also shows that the lookup ignores case.
  EXPECT_TRUE(t->SetSpeckleGrid("speck"));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_SETSPECKLEGRID);
  // Plots are registered by name outside the turtle and would outlive this test, so the entry is
  // cleared at the end.
  SetGridByName("speck", nullptr);
}

}  // namespace
}  // namespace gq::types
