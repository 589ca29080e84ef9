#include "core/types/turtle/turtle_bounds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

TEST(TurtleBounds, ContainsCountsFacesAsInside) {
  const BoundingCube box{-1, -1, -1, 1, 1, 1};
  struct Case {
    Vec3 p;
    bool inside;
    int64_t side;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, true, -1},         {{1, 1, 1}, true, -1},
      {{-1, 0, 0}, true, -1},        {{-2, 2, 0}, false, SideXLow},
      {{2, 0, 0}, false, SideXHigh}, {{0, -2, 0}, false, SideYLow},
      {{0, 2, 0}, false, SideYHigh}, {{0, 0, -2}, false, SideZLow},
      {{0, 0, 2}, false, SideZHigh}, {{std::nan(""), 0, 0}, true, -1},
  };
  for (const auto& c : cases) {
    auto [inside, side] = Contains(box, c.p);
    EXPECT_EQ(inside, c.inside) << c.p[0] << "," << c.p[1] << "," << c.p[2];
    EXPECT_EQ(side, c.side) << c.p[0] << "," << c.p[1] << "," << c.p[2];
  }
  // A box made by the constructor is ordered; one taken as it stands may contain nothing.
  EXPECT_TRUE(Contains(*NewBoundingCube(1, 1, 1, -1, -1, -1), {0, 0, 0}).first);
  EXPECT_FALSE(Contains(BoundingCube{1, 1, 1, -1, -1, -1}, {0, 0, 0}).first);
}

TEST(TurtleBounds, RadialBoundAndItsIntersections) {
  EXPECT_TRUE(WithinRadialBounds({0, 0, 10}, {0, 0, 0}, 10, false));
  EXPECT_TRUE(WithinRadialBounds({0, 0, 5}, {0, 0, 0}, -10, true));
  EXPECT_FALSE(WithinRadialBounds({0, 0, -1}, {0, 0, 0}, 10, true));
  EXPECT_FALSE(WithinRadialBounds({0, 0, 10.5}, {0, 0, 0}, 10, false));

  EXPECT_TRUE(FindSphereIntersections({20, 20, 0}, {0, 0, 0}, {0, 0, 1}, 10).empty());
  auto two = FindSphereIntersections({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 10);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], (Vec3{10, 0, 0}));
  EXPECT_EQ(two[1], (Vec3{-10, 0, 0}));
  auto one = FindSphereIntersections({10, -5, 0}, {0, 0, 0}, {0, 1, 0}, 10);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Vec3{10, 0, 0}));

  // Leaving the dome straight up: the near point is dropped, the far one is below the floor, so
  // the walk comes back through the floor point.
  auto floor = FindOppositePoint({0, 0, 10.5}, {0, 0, 0}, {0, 0, -1}, 10, true);
  ASSERT_EQ(floor.size(), 1u);
  EXPECT_EQ(floor[0], (Vec3{0, 0, 0}));
  auto far = FindOppositePoint({10.5, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 10, false);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0], (Vec3{-10, 0, 0}));
}

TEST(TurtleBounds, TurtleFrameOffsets) {
  auto t = MakeTurtle("bob");
  t->Position = {1, 2, 3};
  EXPECT_EQ(t->GetRelativePoint({1, 2, 3}), (Vec3{2, 4, 0}));  // right, forward, down
  t->RotateLR(90);                                             // facing -x, right is +y
  EXPECT_EQ(t->GetRelativePointCustom({0, 0, 0}, {1, 2, 0}), (Vec3{-2, 1, 0}));
  EXPECT_EQ(t->GetRelativePointAxis({1, 1, 1}, {0, 0, 1}, 4), (Vec3{1, 1, 5}));
}

TEST(TurtleBounds, PenLinesTakeThePaletteColours) {
  auto t = MakeTurtle("bob");
  t->VectorSource = {"bob", "tag"};
  t->PenColor = 1;
  t->FillColor = 2;
  auto v = t->NewLine({0, 0, 0}, {1, 2, 3});
  EXPECT_EQ(v->Type, VT_LINE);
  EXPECT_EQ(v->Source, (VectorSourceNames{"bob", "tag"}));
  EXPECT_EQ(v->RGBA, t->Palette.Get(1)->ToFRGBAIA(1));
  EXPECT_EQ(v->RGBA2(), v->RGBA);
  EXPECT_EQ(v->X, (std::vector<float>{0, 1}));
  t->MultiColor = true;
  EXPECT_EQ(t->NewLine({0, 0, 0}, {1, 1, 1})->RGBA2(), t->Palette.Get(2)->ToFRGBAIA(2));
  t->PenColor = 65;  // the index is taken modulo 64
  EXPECT_EQ(t->NewLine({0, 0, 0}, {1, 1, 1})->RGBA, t->Palette.Get(1)->ToFRGBAIA(65));
  t->Palette = VideoPalette();
  EXPECT_EQ(t->NewLine({0, 0, 0}, {1, 1, 1})->RGBA, (std::vector<float>{0, 0, 0, 0}));
}

TEST(TurtleBounds, PenCylindersAndTheirJoints) {
  auto t = MakeTurtle("bob");
  t->PenWidth = 4;
  t->PenEndWidth = 2;
  t->RopeSides = 8;
  EXPECT_EQ(t->NewCylinder({1, 1, 1}, {1, 1, 1}), nullptr);
  EXPECT_EQ(t->RopeCount, 0);  // equal ends change nothing

  // Straight ahead: the turtle's down direction turns onto +y.
  auto v = t->NewCylinder({0, 0, 0}, {0, 10, 0});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Type, VT_CONE);
  ASSERT_EQ(v->X.size(), 7u);
  // Frame: position, forward, up, right, then radius, sides, length, end radius, sides, 1, 1, 0, 0.
  EXPECT_EQ((std::array<float, 3>{v->X[4], v->Y[4], v->Z[4]}), (std::array<float, 3>{2, 8, 10}));
  EXPECT_EQ((std::array<float, 3>{v->X[5], v->Y[5], v->Z[5]}), (std::array<float, 3>{1, 8, 1}));
  EXPECT_EQ((std::array<float, 3>{v->X[6], v->Y[6], v->Z[6]}), (std::array<float, 3>{1, 0, 0}));
  // A quarter turn about +x takes down onto the segment: forward becomes +z, up -y, right stays.
  EXPECT_NEAR(v->Z[1], 1, 1e-6);
  EXPECT_NEAR(v->Y[2], -1, 1e-6);
  EXPECT_NEAR(v->X[3], 1, 1e-6);
  EXPECT_EQ(t->RopeCount, 1);
  EXPECT_EQ(t->LastRopeEnd, (Vec3{0, 10, 0}));

  // A joint that turns a right angle lengthens the next segment by half the radius.
  auto w = t->NewCylinder({0, 10, 0}, {10, 10, 0});
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->Z[4], 10 + 0.5 * 2, 1e-5);
  // Straight down: the nearly opposite case turns half a turn about a fixed axis.
  auto down = t->NewCylinder({0, 0, 0}, {0, 0, 10});
  ASSERT_NE(down, nullptr);
  EXPECT_NEAR(down->Z[4], 10, 1e-5);
  EXPECT_EQ(t->RopeCount, 3);
}

TEST(TurtleBounds, RecordedSettingsTakeEffectWhenReplayed) {
  auto t = MakeTurtle("bob");
  t->SetBounds(5, 5, 5, -5, -5, -5);
  t->SetBoundsMode(WRAP);
  t->SetBoundsRadius(-50);
  t->SetBarriers({NewBoundingCube(0, 0, 0, 1, 1, 1)});
  t->SetEnclosure(3, 3, 3, 0, 0, 0);
  EXPECT_EQ(t->BoundsMode, WINDOW);  // recording changes nothing
  for (const auto& c : t->Track) EXPECT_TRUE(t->ApplyBoundsCommand(*c));
  EXPECT_EQ(t->Bx1, 5);  // stored as given, not sorted
  EXPECT_EQ(t->Bx2, -5);
  EXPECT_EQ(t->BoundsMode, WRAP);
  EXPECT_TRUE(t->UseRadius);
  EXPECT_EQ(t->Radius, 50);
  EXPECT_TRUE(t->RadiusConstrainZ);
  EXPECT_TRUE(t->HasBarriers);
  ASSERT_NE(t->Enclosure, nullptr);
  EXPECT_EQ(t->Enclosure->X1, 0);
  EXPECT_EQ(t->Enclosure->X2, 3);
  EXPECT_TRUE(t->InsideLimits({0, 0, 49}));
  EXPECT_FALSE(t->InsideLimits({0, 0, -1}));

  TurtleCommand off;
  off.Type = TURTLE_NOENCLOSE;
  EXPECT_TRUE(t->ApplyBoundsCommand(off));
  EXPECT_EQ(t->Enclosure, nullptr);
  TurtleCommand odd;
  odd.Type = TURTLE_BOUNDS_MODE;
  odd.IValue = 9;
  t->ApplyBoundsCommand(odd);
  EXPECT_EQ(t->BoundsMode, WRAP);
  TurtleCommand other;
  other.Type = TURTLE_FD;
  EXPECT_FALSE(t->ApplyBoundsCommand(other));

  t->CreateJail(1, 1, 1, 0, 0, 0);
  ASSERT_NE(t->Jail, nullptr);
  EXPECT_EQ(t->Jail->X2, 1);
  t->RemoveJail();
  EXPECT_EQ(t->Jail, nullptr);
  t->SetBoundsInternal(-1, -2, 1, 2);
  EXPECT_EQ(t->By2, 2);
  EXPECT_EQ(t->GetBounds()[0], 0);  // the bounds of the last render
  t->SetBounds(-1, -2, -3, 1, 2, 3);
  ASSERT_TRUE(t->render());
  EXPECT_EQ(t->GetBounds()[0], -1);
}

}  // namespace
}  // namespace gq::types
