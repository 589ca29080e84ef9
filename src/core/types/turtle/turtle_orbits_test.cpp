/*
 * Checks orbits, arcs, aiming and the recorders against end points that can be worked out by hand.
 * Most orbit cases start 100 units from an anchor at the origin, so a quarter turn lands on a
 * coordinate axis. Some tests replay commands through RenderCommands, others call the turtle's
 * methods directly or inspect what was added to Track. Refused moves are checked as closely as
 * successful ones, because they must leave position and axes untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_geometry.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::PlayLive;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;

void OrbitNear(const Vec3& got, const Vec3& want, const std::string& what, double eps = 1e-6) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " " << i;
}

// A turtle 100 behind the origin, facing it, with the anchor there.
std::shared_ptr<Turtle> Orbiter() {
  auto t = MakeTurtle("orbiter");
  t->PenUp = true;
  t->Position = {0, -100, 0};
  t->AnchorPoint = {0, 0, 0};
  return t;
}

// A left orbit of 90 degrees about (0, 0, 1) carries (0, -100, 0) to (100, 0, 0). The limits in
// the table are chosen around that end point.
TEST(TurtleOrbits, OrbitLeftRightAboutTheAnchor) {
  struct Case {
    std::string name;
    std::function<void(Turtle&)> setup;
    bool moves;
    int64_t outDim;
  };
  const std::vector<Case> cases = {
      {"free", [](Turtle&) {}, true, 0},
      {"fence past the end",
       [](Turtle& t) {
         t.BoundsMode = FENCE;
         // The end at x = 100 lies beyond 50, so the high x side is reported, which is code 2.
         t.Bx2 = 50;
       },
       false, 2},
      {"fence exactly at the end",
       [](Turtle& t) {
         t.BoundsMode = FENCE;
         // The limit equals the end coordinate and the comparison is strict, so the orbit goes
         // through.
         t.Bx2 = 100;
       },
       true, 0},
      {"radial fence",
       [](Turtle& t) {
         t.BoundsMode = FENCE;
         t.UseRadius = true;
         // The end is 100 from the origin, twice the radius, and the sphere has its own code, 7.
         t.Radius = 50;
       },
       false, 7},
      // The move itself refuses: the orbit must not leave the turtle turned where it stood.
      {"barrier at the end",
       [](Turtle& t) {
         // The cube surrounds the end point (100, 0, 0) and not the start. The fence check passes
         // here, so OutDim stays 0 and Orbit has to restore the axes itself.
         t.Barriers = {NewBoundingCube(90, -10, -10, 110, 10, 10)};
         t.HasBarriers = true;
       },
       false, 0},
  };
  for (const auto& c : cases) {
    auto t = Orbiter();
    c.setup(*t);
    // The replay reports success for a refused orbit as well, so a refusal shows only in the state
    // checked below.
    ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_OLR, 90)}, false, 1)) << c.name;
    if (c.moves) {
      OrbitNear(t->Position, {100, 0, 0}, c.name + " position");
      OrbitNear(t->ViewDir, {-1, 0, 0}, c.name + " forward");
      OrbitNear(t->UpDir, {0, 0, 1}, c.name + " up");
      OrbitNear(t->RightDir, {0, 1, 0}, c.name + " right");
      EXPECT_NEAR(t->Heading, 270, 1e-9) << c.name;
    } else {
      // Exact comparison is meant: a refused orbit leaves or restores the very same values, with
      // no rounding from turning there and back.
      EXPECT_EQ(t->Position, (Vec3{0, -100, 0})) << c.name;
      EXPECT_EQ(t->ViewDir, (Vec3{0, 1, 0})) << c.name;
      EXPECT_EQ(t->RightDir, (Vec3{1, 0, 0})) << c.name;
      EXPECT_EQ(t->Heading, 0) << c.name;
    }
    EXPECT_EQ(t->OutDim, c.outDim) << c.name;
    EXPECT_EQ(t->AnchorPoint, (Vec3{0, 0, 0})) << c.name;
  }
}

TEST(TurtleOrbits, OrbitUpDownAndAboutAGivenAxis) {
  auto t = Orbiter();
  // About the right axis (1, 0, 0) the turtle swings below the anchor and ends looking straight
  // up.
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_OUD, 90)}, false, 1));
  OrbitNear(t->Position, {0, 0, -100}, "up-down position");
  OrbitNear(t->ViewDir, {0, 0, 1}, "up-down forward");
  EXPECT_NEAR(t->Pitch, 90, 1e-9);

  // Lengths 2 and 1 must give the same orbit, since RotateAboutOrigin scales the axis to unit
  // length.
  for (const Vec3 axis : {Vec3{0, 0, 2}, Vec3{0, 0, 1}}) {
    auto c = Orbiter();
    // No angle is set on this first command. The end expected below is a single quarter turn, so
    // it must not add a turn of its own.
    ASSERT_TRUE(c->RenderCommands({RCmdV(TURTLE_ORBIT_CUSTOM, axis)}, false, 1));
    ASSERT_TRUE(c->RenderCommands({[&] {
                                    auto k = RCmdV(TURTLE_ORBIT_CUSTOM, axis);
                                    k->FValue = 90;
                                    return k;
                                  }()},
                                  false, 1));
    OrbitNear(c->Position, {100, 0, 0}, "custom position");
    OrbitNear(c->ViewDir, {-1, 0, 0}, "custom forward");
    EXPECT_EQ(c->Heading, 0);  // the custom orbit leaves the counters
  }
  auto z = Orbiter();
  // A zero axis has no direction to turn about. RotateAboutOrigin returns the points unchanged,
  // and the orbit ends where it began.
  auto k = RCmdV(TURTLE_ORBIT_CUSTOM, {0, 0, 0});
  k->FValue = 90;
  ASSERT_TRUE(z->RenderCommands({k}, false, 1));
  OrbitNear(z->Position, {0, -100, 0}, "zero axis");
  OrbitNear(z->ViewDir, {0, 1, 0}, "zero axis forward");
}

TEST(TurtleOrbits, ChordOrbitsAndArcsLandOnTheCircle) {
  auto rt = Orbiter();
  // Turns of 45 left and 135 right surround a move of 141.42, so the heading goes from 0 through
  // 315 to 90.
  rt->OrbitRT(90);
  OrbitNear(rt->Position, {-100, 0, 0}, "chord right", 1e-6);
  OrbitNear(rt->ViewDir, {1, 0, 0}, "chord right forward");
  EXPECT_NEAR(rt->Heading, 90, 1e-6);

  auto lt = Orbiter();
  lt->OrbitLT(90);
  OrbitNear(lt->Position, {100, 0, 0}, "chord left", 1e-6);
  OrbitNear(lt->ViewDir, {-1, 0, 0}, "chord left forward");

  auto arc = Orbiter();
  // Reaches the same end as the chord by turns of 180, -90 and 180, which also leave the heading
  // at 90.
  arc->ArcLR(90);
  OrbitNear(arc->Position, {-100, 0, 0}, "arc", 1e-6);
  OrbitNear(arc->ViewDir, {1, 0, 0}, "arc forward");
  EXPECT_NEAR(arc->Heading, 90, 1e-6);

  auto arcc = Orbiter();
  arcc->ArcLRC(90);
  OrbitNear(arcc->Position, {-100, 0, 0}, "arc about home up", 1e-6);
  // The turns about the home axis bypass the counters, so the heading stays 0 although the axes
  // have turned.
  EXPECT_NEAR(arcc->Heading, 0, 1e-9);
}

TEST(TurtleOrbits, Aiming) {
  TurtleOrientationState s = GetHomeOrientation("aim");
  s.Position = {1, 2, 3};
  // An unusual value, so that getting it back shows it was passed through and not computed.
  const Quat last{0.5, {0.5, 0.5, 0.5}};
  // 5e-7 is inside the 1e-6 tolerance, so the target counts as the turtle's own position.
  const Aim same = CalcVectorsTowardsPos(s, {1, 2, 3 + 5e-7}, last);
  EXPECT_EQ(same.Q, last);
  EXPECT_EQ(same.Forward, s.ViewDir);

  // Straight behind: a half turn about (1, 0, 0) x forward, the up axis for the home axes.
  const Aim back = CalcVectorsTowardsPos(s, {1, -8, 3}, last);
  OrbitNear(back.Forward, {0, -1, 0}, "behind forward");
  OrbitNear(back.Right, {-1, 0, 0}, "behind right");
  OrbitNear(back.Up, {0, 0, 1}, "behind up");

  // Ten units straight up is a quarter turn about x, which tips the old up axis over to (0, -1,
  // 0).
  const Aim up = CalcVectorsTowardsPos(s, {1, 2, 13}, last);
  OrbitNear(up.Forward, {0, 0, 1}, "up forward");
  OrbitNear(up.Up, {0, -1, 0}, "up up");

  EXPECT_TRUE(aEquals({1}, {1 + 5e-7}));
  EXPECT_FALSE(aEquals({1}, {1, 1}));
  EXPECT_FALSE(aEquals({1}, {1.1}));

  auto t = MakeTurtle("looker");
  // IsLookingAt reads LastOrientation, which is filled by hand here because nothing has been
  // rendered.
  t->LastOrientation = GetHomeOrientation("looker");
  EXPECT_TRUE(t->IsLookingAt({0, 50, 0}, 10));
  EXPECT_FALSE(
      t->IsLookingAt({50 * std::sin(20 * M_PI / 180), 50 * std::cos(20 * M_PI / 180), 0}, 10));
  // The point is the turtle's own position, so there is no direction to compare and the answer is
  // false.
  EXPECT_FALSE(t->IsLookingAt({0, 0, 0}, 10));

  t->AnchorPoint = {10, 0, 0};
  t->LookAtWithPositionUpDir();
  OrbitNear(t->ViewDir, {1, 0, 0}, "looks at the anchor");
  EXPECT_NEAR(t->GetAnchorDist(), 10, 1e-12);
}

TEST(TurtleOrbits, OrbitDistanceRecordsTheChangeAndThePullStopsAtTheAnchor) {
  struct Case {
    double f;
    float recorded;
    Vec3 end;
  };
  // The turtle starts 100 from the anchor. Asking for 30 pulls it 70 forward, -10 records 110 but
  // stops at the anchor after 100, and 120 pushes it back by 20.
  const Case cases[] = {{30, 70, {0, 70, 0}}, {-10, 110, {0, 100, 0}}, {120, -20, {0, -20, 0}}};
  for (const auto& c : cases) {
    auto t = MakeTurtle("puller");
    t->PenUp = true;
    t->AnchorPoint = {0, 100, 0};
    t->Reference = t->GetState();  // a render starts from the saved state
    t->SetOrbitDistance(c.f);
    ASSERT_EQ(t->Track.size(), 1u);
    EXPECT_EQ(t->Track[0]->Type, TURTLE_PULL_IO);
    EXPECT_FLOAT_EQ(t->Track[0]->FValue, c.recorded) << c.f;
    ASSERT_TRUE(t->RenderCommands(t->Track, false, 1));
    OrbitNear(t->Position, c.end, "pulled");
    EXPECT_EQ(t->AnchorPoint, (Vec3{0, 100, 0}));
  }
}

TEST(TurtleOrbits, Recorders) {
  auto t = MakeTurtle("spinner");
  EXPECT_FALSE(t->Spin({0, 0, 0}, 90));
  // A NaN length fails the l > 0 test, so it is refused just as the zero axis is.
  EXPECT_FALSE(t->Spin({NAN, 0, 0}, 90));
  EXPECT_TRUE(t->Track.empty());
  ASSERT_TRUE(t->Spin({0, 0, 2}, 90));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->PValue(), (std::vector<Vec3>{{0, 0, 1}, {90, 0, 0}}));
  ASSERT_TRUE(t->render());
  OrbitNear(t->ViewDir, {-1, 0, 0}, "spun");

  // A spin about no axis read from a file turns nothing and leaves numbers.
  ASSERT_TRUE(t->RenderCommands({RCmdP(TURTLE_SPIN, {{0, 0, 0}, {90, 0, 0}})}, false, 1));
  OrbitNear(t->ViewDir, {-1, 0, 0}, "zero spin");

  t->OrbitVec(45, {0, 1, 0});
  EXPECT_EQ(t->Track.back()->Type, TURTLE_ORBIT_CUSTOM);
  EXPECT_EQ(t->Track.back()->FValue, 45);
  EXPECT_EQ(t->Track.back()->VValue(), (Vec3{0, 1, 0}));

  auto f = MakeTurtle("fixer");
  f->LastOrientation = GetHomeOrientation("fixer");
  // The target is straight behind the home orientation, so the aim is a half turn. The anchor
  // command has to come first in Track, then the three axes.
  f->Fixate("", {0, -10, 0});
  ASSERT_EQ(f->Track.size(), 2u);
  EXPECT_EQ(f->Track[0]->Type, TURTLE_SETANCHORPOINT);
  EXPECT_EQ(f->Track[0]->VValue(), (Vec3{0, -10, 0}));
  EXPECT_EQ(f->Track[1]->Type, TURTLE_SORI);
  OrbitNear(f->Track[1]->PValue()[0], {0, -1, 0}, "fixed forward");
  // The half turn must be remembered for a later aim, so the member no longer holds its default.
  EXPECT_NE(f->LastFacingQuat, Quat{});
}

TEST(TurtleOrbits, VectorsWithoutReadsOnlyTheList) {
  auto t = MakeTurtle("lister");
  t->FillColor = 1;
  ASSERT_TRUE(
      PlayLive(*t, {RCmd(TURTLE_CIRCLE, 1), RCmd(TURTLE_CIRCLE, 2), RCmd(TURTLE_CIRCLE, 3)}));
  // Pairs an index with the expected count; -1 and 99 test the clamping to 0 and to the three
  // vectors in the list.
  for (auto [index, want] : {std::pair<int64_t, size_t>{-1, 0}, {0, 0}, {2, 2}, {99, 3}}) {
    t->NextVectorIndex = index;
    EXPECT_EQ(t->GetVectorsWithout().size(), want) << index;
  }
  EXPECT_EQ(t->GetVectors().size(), 3u);
}

}  // namespace
}  // namespace gq::types
