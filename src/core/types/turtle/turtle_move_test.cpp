/*
 * Checks turtle movement at two levels. The first tests call the wrap, bounce and enclosure walks
 * directly and compare the segments they cut, the end point and the side left in OutDim; the later
 * ones replay commands through Play or call Move, and so also cover refusal, drawing and the state
 * left behind. A fresh turtle from MakeTurtle starts at the origin in WINDOW mode, and the
 * expected numbers rest on its default box: x within 212, y within 119 and z within 100 of zero.
 * Changing those defaults changes nearly every table here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"
#include "utils/testing/thread_checker.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using fixture::Ends;
using fixture::MakeTurtle;
using fixture::Play;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;

void ExpectNear(const Vec3& a, const Vec3& b, double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " axis " << i;
}

// The size assertion comes first because the loop indexes both lists by the expected count. It
// leaves only this helper, so the calling test goes on with its other checks.
void ExpectSegments(const WalkResult& w, const std::vector<std::pair<Vec3, Vec3>>& want,
                    const std::string& what) {
  ASSERT_EQ(w.Vectors.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto [a, b] = Ends(*w.Vectors[i]);
    ExpectNear(a, want[i].first, 1e-4, what + " start " + std::to_string(i));
    ExpectNear(b, want[i].second, 1e-4, what + " end " + std::to_string(i));
  }
}

TEST(TurtleWalks, WrapWalkCases) {
  // The x and y parts of a diagonal of length 1, as the walk expects a unit direction.
  const double s = 1 / std::sqrt(2.0);
  struct Case {
    const char* name;
    Vec3 from, dir;
    double dist;
    std::vector<std::pair<Vec3, Vec3>> segments;
    Vec3 end;
    // The side crossed last, or 0 when the walk crosses none: the corner case crosses high x (2)
    // and then high y (4), and expects 4.
    int64_t outDim;
  };
  // A crossing ends the line at the last point before it, not at the face, and starts the next
  // line at the wrapped point with the overshoot kept. In the first case the step from 211.5 to
  // 212.5 passes 212, so the first line has no length; the walk resumes at 212.5 - 212 - 212 =
  // -211.5 and its second step ends at -210.5. In the case of 2.5 units, 117 goes to 118, then 119
  // wraps to -119, and the last half step ends at -118.5.
  const std::vector<Case> cases = {
      {"across the high x face",
       {211.5, 0, 0},
       {1, 0, 0},
       2,
       {{{211.5, 0, 0}, {211.5, 0, 0}}, {{-211.5, 0, 0}, {-210.5, 0, 0}}},
       {-210.5, 0, 0},
       2},
      {"onto the high x bound wraps",
       {211.5, 0, 0},
       {1, 0, 0},
       0.5,
       {{{211.5, 0, 0}, {211.5, 0, 0}}, {{-212, 0, 0}, {-212, 0, 0}}},
       {-212, 0, 0},
       2},
      {"onto the high z bound stays",
       {0, 0, 99.5},
       {0, 0, 1},
       0.5,
       {{{0, 0, 99.5}, {0, 0, 100}}},
       {0, 0, 100},
       0},
      {"a corner wraps one side per step",
       {211.5, 118.5, 0},
       {s, s, 0},
       2,
       {{{211.5, 118.5, 0}, {211.5, 118.5, 0}},
        {{-212.5 + s, 118.5 + s, 0}, {-212.5 + s, 118.5 + s, 0}},
        {{-212.5 + 2 * s, -119 + 2 * s - 0.5, 0}, {-212.5 + 2 * s, -119 + 2 * s - 0.5, 0}}},
       {-212.5 + 2 * s, -119 + 2 * s - 0.5, 0},
       4},
      {"steps of 1, 1 and 0.5",
       {0, 117, 0},
       {0, 1, 0},
       2.5,
       {{{0, 117, 0}, {0, 118, 0}}, {{0, -119, 0}, {0, -118.5, 0}}},
       {0, -118.5, 0},
       4},
      {"one step of 0.3",
       {0, 118.8, 0},
       {0, 1, 0},
       0.3,
       {{{0, 118.8, 0}, {0, 118.8, 0}}, {{0, -118.9, 0}, {0, -118.9, 0}}},
       {0, -118.9, 0},
       4},
      {"no step", {1, 2, 3}, {0, 1, 0}, 0, {{{1, 2, 3}, {1, 2, 3}}}, {1, 2, 3}, 0},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    t->Position = c.from;
    const WalkResult w = t->GetRelativePointWithWrap(c.dir, c.dist, 0);
    ExpectSegments(w, c.segments, c.name);
    ExpectNear(w.End, c.end, 1e-9, c.name);
    EXPECT_EQ(t->OutDim, c.outDim) << c.name;
    EXPECT_EQ(t->Position, c.from) << c.name << ": the walk does not move the turtle";
  }
  auto t = MakeTurtle("bob");
  // With 0 as the last argument the same empty walk yields one line of no length, as the "no step"
  // case shows; with 1, which Move passes for a wide pen, it yields nothing.
  EXPECT_TRUE(t->GetRelativePointWithWrap({0, 1, 0}, 0, 1).Vectors.empty());  // no cylinder
}

TEST(TurtleWalks, HemisphereWrapComesBackThroughTheFloor) {
  auto t = MakeTurtle("bob");
  t->UseRadius = true, t->Radius = 10, t->RadiusConstrainZ = true;
  t->Position = {0, 0, 9.5};
  // The step would reach z = 10.5, beyond the radius of 10, so it re-enters at z = 0 below, and no
  // distance is left to go on from there.
  const WalkResult w = t->GetRelativePointWithWrap({0, 0, 1}, 1, 0);
  EXPECT_EQ(t->OutDim, SideSphere);
  ExpectNear(w.End, {0, 0, 0}, 1e-12, "floor point");
}

TEST(TurtleWalks, BounceTurnsAtTheXWallsAndReflectsAtTheOthers) {
  struct Case {
    const char* name;
    Vec3 from, dir, end;
    int64_t outDim;
  };
  // At an x wall the walk turns along the wall rather than reflecting, as the bounce is defined.
  const std::vector<Case> cases = {
      {"high x wall turns to +y", {211.5, 0, 0}, {1, 0, 0}, {211.5, 1, 0}, 2},
      {"low x wall turns to -y", {-211.5, 0, 0}, {-1, 0, 0}, {-211.5, -1, 0}, 1},
      {"high y wall reflects", {0, 118.5, 0}, {0, 1, 0}, {0, 117.5, 0}, 4},
      {"low z wall reflects", {0, 0, -99.5}, {0, 0, -1}, {0, 0, -98.5}, 5},
  };
  // Each case walks 2 units but ends 1 unit from its start: the step that would cross the wall is
  // used up by the turn, and only the second one moves. From y = 118.5 the reflected step ends at
  // 117.5.
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    t->Position = c.from;
    const WalkResult w = t->GetRelativePointWithBounce(c.dir, 2);
    ASSERT_EQ(w.Vectors.size(), 2u) << c.name;
    ExpectNear(w.End, c.end, 1e-5, c.name);
    EXPECT_EQ(t->OutDim, c.outDim) << c.name;
  }
}

TEST(TurtleWalks, EnclosurePutsEveryOutsideCoordinateOnTheOppositeFace) {
  auto t = MakeTurtle("bob");
  t->Enclosure = NewBoundingCube(-5, -5, -5, 5, 5, 5);
  t->Position = {4.5, 4.5, 4.5};
  // (1, 1, -1) in the turtle frame is +x, +y, +z in the world at home.
  const WalkResult w = t->GetRelativePointWithWrap3D({1, 1, -1});
  ASSERT_EQ(w.Vectors.size(), 2u);
  const auto [a, b] = Ends(*w.Vectors[1]);
  EXPECT_EQ(a, (Vec3{-5, -5, -5}));
  // The path is sqrt(3) long, about 1.732. Its first unit step takes each coordinate from 4.5 to
  // about 5.077, so all three restart at -5 and the overshoot is dropped, unlike in the plain
  // wrap. The remaining 0.732 adds about 0.423 per axis, ending near -4.577.
  const double rest = (std::sqrt(3.0) - 1) / std::sqrt(3.0);
  ExpectNear(b, {-5 + rest, -5 + rest, -5 + rest}, 1e-5, "end");
}

// The walks as unit steps, to compare the computed crossings against.
WalkResult UnitWrap(Turtle& t, Vec3 dir, double dist) {
  using namespace vec3;
  WalkResult out;
  Vec3 p = t.Position, start = p;
  // The last step takes whatever fraction is left, and subtracting 1 after it brings the distance
  // to zero or below, which ends the loop.
  while (dist > 0) {
    Vec3 n = vclamp(AddScaled(p, dir, dist < 1 ? dist : 1), 10);
    bool crossed = true;
    // At most one side wraps per step, x before y before z, so a corner takes two steps. The z
    // tests are strict: a point on the z = 100 face stays, while one on the x or y bound wraps.
    if (n[0] >= t.Bx2)
      n[0] = n[0] - t.Bx2 + t.Bx1;
    else if (n[0] <= t.Bx1)
      n[0] = t.Bx2 + (n[0] - t.Bx1);
    else if (n[1] >= t.By2)
      n[1] = n[1] - t.By2 + t.By1;
    else if (n[1] <= t.By1)
      n[1] = t.By2 + (n[1] - t.By1);
    else if (n[2] > t.Bz2)
      n[2] = n[2] - t.Bz2 + t.Bz1;
    else if (n[2] < t.Bz1)
      n[2] = t.Bz2 + (n[2] - t.Bz1);
    else
      crossed = false;
    // The line closes at p, the point before the crossing, so p must not advance to n until after
    // this.
    if (crossed) out.Vectors.push_back(t.NewLine(start, p)), start = n;
    dist -= 1;
    p = n;
  }
  // Added even when nothing was crossed, so a walk of zero distance still gives one line from the
  // start to itself.
  out.Vectors.push_back(t.NewLine(start, p));
  out.End = p;
  return out;
}

TEST(TurtleWalks, LongWalksMatchTheUnitStepsAndEnd) {
  auto t = MakeTurtle("bob");
  const Vec3 dir = vec3::Unit({0.3, 0.9, 0.1});
  t->Position = {10, 20, 30};
  const WalkResult fast = t->GetRelativePointWithWrap(dir, 20000.25, 0);
  const WalkResult slow = UnitWrap(*t, dir, 20000.25);
  ASSERT_EQ(fast.Vectors.size(), slow.Vectors.size());
  // Makes sure the comparison covers many crossings. In y alone the walk covers about 18,870 units
  // of a box 238 high, which is some 79 wraps.
  EXPECT_GT(fast.Vectors.size(), 50u);
  for (size_t i = 0; i < slow.Vectors.size(); ++i) {
    const auto [a, b] = Ends(*fast.Vectors[i]);
    const auto [c, d] = Ends(*slow.Vectors[i]);
    ExpectNear(a, c, 1e-4, "start " + std::to_string(i));
    ExpectNear(b, d, 1e-4, "end " + std::to_string(i));
  }
  ExpectNear(fast.End, slow.End, 1e-6, "end point");

  // A distance beyond what unit steps could count down ends at once; one that would cut more
  // segments than a walk makes is refused by the move.
  const auto started = std::chrono::steady_clock::now();
  // The box is widened so that a walk of 1e11 crosses no face and must come back as a single line.
  t->Bx1 = t->By1 = t->Bz1 = -1e12;
  t->Bx2 = t->By2 = t->Bz2 = 1e12;
  t->Position = {0, 0, 0};
  const WalkResult far = t->GetRelativePointWithWrap({0, 1, 0}, 1e11, 0);
  EXPECT_EQ(far.Vectors.size(), 1u);
  EXPECT_NEAR(far.End[1], 1e11, 1);
  auto u = MakeTurtle("bob");
  ASSERT_TRUE(Play(*u, {RCmd(TURTLE_BOUNDS_MODE, 0, WRAP)}));
  // In a box 238 high this distance would wrap about 4.2 million times. The refusal must leave the
  // position and the vector list as they were, which holds because Move draws only after the walk
  // has been accepted.
  const auto refused = Play(*u, {RCmd(TURTLE_FD, 1e9f)});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ErrMoveTooLong);
  EXPECT_EQ(u->Position, (Vec3{0, 0, 0}));
  EXPECT_TRUE(u->vb->List.empty());
  // 1e30 is still a finite float, so it gets past Move's check for finite distances and has to be
  // refused by the walk itself.
  ASSERT_FALSE(Play(*u, {RCmd(TURTLE_FD, 1e30f)}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, utils::testing::kPatience * 2);
}

// ---- moves through recorded tracks ----

struct MoveCase {
  const char* name;
  TurtleTrack setup;  // replayed first, must succeed; a PENUP in it lifts the pen afterwards
  TurtleTrack move;   // the command under test
  // Empty means the move must succeed.
  std::optional<Error> err;
  Vec3 end;
  size_t vectors;  // vectors the move appended
  int64_t outDim;
};

TEST(TurtleMove, MovesAndPositionsAcrossTheModes) {
  const auto box = NewBoundingCube(-1, 14, -1, 1, 16, 1);
  // Some cases come in pairs that pin an order or an edge. A setpos to y = 119 in wrap mode stays
  // there, since the face is within the limits, while one to 121.5 wraps at 119 and spends the
  // remaining 2.5 from -119, ending at -116.5. A point at y = 130 is both past the fence and
  // inside the second barrier: Move reports the fence and sets the side, SetPos reports the
  // barrier and leaves it at 0. A move of 0 returns before any fence test, so it succeeds even
  // outside.
  const std::vector<MoveCase> cases = {
      {"fd 0 in a fence outside",
       {RCmd(TURTLE_PENUP), RCmdV(TURTLE_SPOS, {0, 200, 0}), RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmd(TURTLE_FD, 0)},
       std::nullopt,
       {0, 200, 0},
       0,
       0},
      {"fence: a face is inside",
       {RCmd(TURTLE_PENUP), RCmdV(TURTLE_SPOS, {0, 110, 0}), RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmd(TURTLE_FD, 9)},
       std::nullopt,
       {0, 119, 0},
       0,
       0},
      {"fence: beyond a face",
       {RCmd(TURTLE_PENUP), RCmdV(TURTLE_SPOS, {0, 110, 0}), RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmd(TURTLE_FD, 10)},
       ErrOutOfBounds,
       {0, 110, 0},
       0,
       SideYHigh},
      {"wrap across the high y face",
       {RCmdV(TURTLE_SPOS, {0, 118, 0}), RCmd(TURTLE_BOUNDS_MODE, 0, WRAP)},
       {RCmd(TURTLE_FD, 3)},
       std::nullopt,
       {0, -117, 0},
       2,
       SideYHigh},
      {"bounce backward",
       {RCmd(TURTLE_BOUNDS_MODE, 0, BOUNCE)},
       {RCmd(TURTLE_BK, 5)},
       std::nullopt,
       {0, -5, 0},
       1,
       0},
      {"raise goes up", {}, {RCmd(TURTLE_RAISE, 5)}, std::nullopt, {0, 0, 5}, 1, 0},
      {"lower goes down in an enclosure",
       {RCmdP(TURTLE_ENCLOSE, {{-9, -9, -9}, {9, 9, 9}})},
       {RCmd(TURTLE_LOWER, 5)},
       std::nullopt,
       {0, 0, -5},
       1,
       0},
      {"ends in a barrier",
       {RCmd(TURTLE_BARRIERS)},
       {RCmd(TURTLE_FD, 15)},
       ErrCantGoThere,
       {0, 0, 0},
       0,
       0},
      {"passes through a barrier",
       {RCmd(TURTLE_BARRIERS)},
       {RCmd(TURTLE_FD, 20)},
       std::nullopt,
       {0, 20, 0},
       1,
       0},
      {"jump draws nothing", {}, {RCmd(TURTLE_JUMP, 10)}, std::nullopt, {0, 10, 0}, 0, 0},
      {"line stays", {RCmd(TURTLE_PENUP)}, {RCmd(TURTLE_LINE, 10)}, std::nullopt, {0, 0, 0}, 1, 0},
      {"jump into a fence",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmd(TURTLE_JUMP, 500)},
       ErrOutOfBounds,
       {0, 0, 0},
       0,
       SideYHigh},
      {"setpos onto a face in wrap",
       {RCmd(TURTLE_BOUNDS_MODE, 0, WRAP)},
       {RCmdV(TURTLE_SPOS, {0, 119, 0})},
       std::nullopt,
       {0, 119, 0},
       1,
       0},
      {"setpos beyond a face in wrap",
       {RCmd(TURTLE_BOUNDS_MODE, 0, WRAP)},
       {RCmdV(TURTLE_SPOS, {0, 121.5, 0})},
       std::nullopt,
       {0, -116.5, 0},
       2,
       SideYHigh},
      {"setpos below the fence floor",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmdV(TURTLE_SPOS, {0, 0, -101})},
       ErrOutOfBounds,
       {0, 0, 0},
       0,
       SideZLow},
      {"setpos in a fence draws",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmdV(TURTLE_SPOS, {3, 4, 0})},
       std::nullopt,
       {3, 4, 0},
       1,
       0},
      {"hemisphere fence refuses negative z",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), RCmd(TURTLE_BOUNDS_RADIAL, -30)},
       {RCmdV(TURTLE_SPOS, {0, 0, -1})},
       ErrOutOfBoundsRadius,
       {0, 0, 0},
       0,
       SideSphere},
      {"move: fence before barrier",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), RCmd(TURTLE_BARRIERS)},
       {RCmd(TURTLE_FD, 130)},
       ErrOutOfBounds,
       {0, 0, 0},
       0,
       SideYHigh},
      {"setpos: barrier before fence",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), RCmd(TURTLE_BARRIERS)},
       {RCmdV(TURTLE_SPOS, {0, 130, 0})},
       ErrCantGoThere,
       {0, 0, 0},
       0,
       0},
      {"pen-up setpos in window into a barrier",
       {RCmd(TURTLE_PENUP), RCmd(TURTLE_BARRIERS)},
       {RCmdV(TURTLE_SPOS, {0, 15, 0})},
       ErrCantGoThere,
       {0, 0, 0},
       0,
       0},
      {"home outside a fence still goes home",
       {RCmd(TURTLE_PENUP), RCmdV(TURTLE_SETHOME, {0, 200, 0}), RCmd(TURTLE_RT, 90),
        RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       {RCmd(TURTLE_HOME)},
       std::nullopt,
       {0, 200, 0},
       0,
       SideYHigh},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    // Barrier commands in the table stand for one box across the path, 14 to 16 ahead, and a
    // second, wide one beyond the fence.
    for (auto& cmd : c.setup) {
      if (cmd->Type == TURTLE_BARRIERS)
        cmd->MutEx().BValue = {box, NewBoundingCube(-1, 125, -1, 1, 135, 1)};
    }
    ASSERT_TRUE(Play(*t, c.setup)) << c.name;
    // Set directly on the turtle, so that these cases start with the pen up whatever state the
    // replay of the setup left it in.
    for (const auto& cmd : c.setup) {
      if (cmd->Type == TURTLE_PENUP) t->PenUp = true;
    }
    // The setup may have left a side here, and a successful move does not clear it, so without
    // this the check below could see an old value.
    t->OutDim = 0;
    // Some setups draw on their way to the starting point, such as the setpos to y = 118, so only
    // the growth of the list is compared.
    const size_t before = t->vb->List.size();
    // Copies just the pen part of the turtle. A refused jump has to give back the pen it had,
    // although a jump draws nothing while the pen is down.
    const TurtlePenState pen = *t;
    const auto got = Play(*t, c.move);
    if (c.err) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), *c.err) << c.name;
      EXPECT_EQ(static_cast<const TurtlePenState&>(*t), pen) << c.name << ": pen state untouched";
    } else {
      EXPECT_TRUE(got) << c.name << ": " << (got ? "" : got.error().Message);
    }
    ExpectNear(t->Position, c.end, 1e-5, c.name);
    EXPECT_EQ(t->vb->List.size() - before, c.vectors) << c.name;
    EXPECT_EQ(t->OutDim, c.outDim) << c.name;
    // Rejects a negative zero, which ExpectNear cannot tell from zero.
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(std::signbit(t->Position[i]) && t->Position[i] == 0) << c.name;
  }
}

TEST(TurtleMove, HomeTakesTheHomeAxesButKeepsOrderTetherAndAnchor) {
  auto t = MakeTurtle("bob");
  // The turn and the move take the pose away from home, so that the checks on position and ViewDir
  // below can fail if Home does not restore them.
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_RT, 90), RCmd(TURTLE_FD, 10), RCmd(TURTLE_SET_TETHER, 0, 1),
                        RCmdV(TURTLE_SETANCHORPOINT, {7, 7, 7})}));
  t->AddCommandS(TURTLE_ORIENTATION_ORDER, "rph");
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_HOME)}));
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));
  EXPECT_EQ(t->ViewDir, t->HomeOrientation.ViewDir);
  EXPECT_EQ(t->OrientationOrder, "rph");
  EXPECT_TRUE(t->Tether);
  EXPECT_EQ(t->AnchorPoint, (Vec3{7, 7, 7}));
  EXPECT_EQ(t->vb->List.size(), 2u);  // the line out and the line home
}

TEST(TurtleMove, BoundsOkCountsAFaceAsOutside) {
  for (auto mode : {FENCE, WRAP, BOUNCE}) {
    auto t = MakeTurtle("bob");
    t->BoundsMode = mode;
    EXPECT_TRUE(t->BoundsOk()) << mode;
    // Exactly on the high x face. BoundsOk compares strictly, so the face is outside here although
    // the fence test would let a turtle stand on it.
    t->Position = {212, 0, 0};
    EXPECT_FALSE(t->BoundsOk()) << mode;
  }
  auto t = MakeTurtle("bob");
  t->Position = {1000, 0, 0};
  EXPECT_TRUE(t->BoundsOk());  // WINDOW
}

TEST(TurtleMove, DrawingRuleAndScale) {
  auto t = MakeTurtle("bob");
  t->Simulate = true;
  // Axis 1 is forward. The turtle advances to y = 10 although nothing is drawn, and the dry run
  // below continues from there to 20.
  ASSERT_TRUE(t->Move(10, 1));
  EXPECT_TRUE(t->vb->List.empty());
  t->Simulate = false;
  t->DryRun = true;
  ASSERT_TRUE(t->Move(10, 1));
  EXPECT_EQ(t->Position, (Vec3{0, 20, 0}));
  EXPECT_TRUE(t->vb->List.empty());
  t->DryRun = false;
  // The last argument scales the distances: from y = 20 the turtle goes forward 20 and back 10,
  // ending at 30.
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_FD, 10), RCmd(TURTLE_BK, 5)}, false, 2));
  EXPECT_EQ(t->Position, (Vec3{0, 30, 0}));
  // A wide pen draws a cylinder.
  t->PenWidth = 3;
  ASSERT_TRUE(t->Move(5, 1));
  // The cylinder drawn for a wide pen is stored as a vector of type VT_CONE.
  EXPECT_EQ(t->vb->List.back()->Type, VT_CONE);
  // NaN is not equal to 0, so it passes the early return for empty moves and is caught by the
  // finite check after it.
  EXPECT_FALSE(t->Move(std::nan(""), 1));
}

}  // namespace
}  // namespace gq::types
