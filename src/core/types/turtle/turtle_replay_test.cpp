#include <gtest/gtest.h>

#include <random>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"

namespace gq::types {
namespace {

using fixture::FakeTerrain;
using fixture::MakeTurtle;
using fixture::Play;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;
using fixture::TerrainInstall;

TEST(TurtleReplay, ErrorRulesDecideWhetherARefusalEndsTheReplay) {
  struct Case {
    const char* name;
    TurtleTrack cmds;
    bool simulate;
    bool fails;
    Vec3 end;
  };
  const std::vector<Case> cases = {
      {"refused forward, last", {RCmd(TURTLE_FD, 500)}, false, true, {0, 0, 0}},
      {"refused forward, then more",
       {RCmd(TURTLE_FD, 500), RCmd(TURTLE_FD, 5)},
       false,
       false,
       {0, 5, 0}},
      {"refused back, then more, simulated",
       {RCmd(TURTLE_BK, 500), RCmd(TURTLE_FD, 5)},
       true,
       true,
       {0, 0, 0}},
      {"refused back, then more",
       {RCmd(TURTLE_BK, 500), RCmd(TURTLE_FD, 5)},
       false,
       false,
       {0, 5, 0}},
      {"refused relative move, last",
       {RCmdP(TURTLE_MOVE_REL, {{0, 0, 0}, {500, 0, 0}})},
       false,
       false,
       {0, 0, 0}},
      {"refused setpos, last", {RCmdV(TURTLE_SPOS, {0, 500, 0})}, false, true, {0, 0, 0}},
      // Refused commands that stay on the track must not cut off what follows them.
      {"refused setpos, then more",
       {RCmdV(TURTLE_SPOS, {0, 500, 0}), RCmd(TURTLE_FD, 5)},
       false,
       false,
       {0, 5, 0}},
      {"refused drift, then more",
       {RCmdV(TURTLE_DRIFT, {0, 500, 0}), RCmd(TURTLE_FD, 5)},
       false,
       false,
       {0, 5, 0}},
      {"refused posy, then more",
       {RCmd(TURTLE_POSY, 500), RCmd(TURTLE_FD, 5)},
       false,
       false,
       {0, 5, 0}},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    t->BoundsMode = FENCE;
    t->Simulate = c.simulate;
    const auto got = t->RenderCommands(c.cmds, false, 1);
    EXPECT_EQ(!got, c.fails) << c.name;
    EXPECT_EQ(t->Position, c.end) << c.name;
  }
}

TEST(TurtleReplay, AFullRenderPassesOverAnOldRefusal) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)}));
  EXPECT_FALSE(Play(*t, {RCmdV(TURTLE_DRIFT, {0, 0, -500})}));  // drift leaves it on the track
  EXPECT_EQ(t->OutDim, SideZLow);
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_FD, 10)}));
  t->FullRender = true;
  ASSERT_TRUE(t->render());
  EXPECT_EQ(t->Position, (Vec3{0, 10, 0}));
  EXPECT_EQ(t->vb->List.size(), 1u);
}

TEST(TurtleReplay, AnchorKeepsItsDistanceAheadExceptOverSkippedCommands) {
  auto t = MakeTurtle("bob");
  auto hidden = RCmd(TURTLE_FD, 7);
  hidden->Hidden = true;
  ASSERT_TRUE(
      t->RenderCommands({RCmdV(TURTLE_SETANCHORPOINT, {0, 5, 0}), nullptr, hidden}, false, 1));
  EXPECT_EQ(t->AnchorPoint, (Vec3{0, 5, 0}));
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_FD, 10)}, false, 1));
  EXPECT_EQ(t->AnchorPoint, (Vec3{0, 15, 0}));
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_SET_TETHER, 0, 1), RCmd(TURTLE_FD, 10)}, false, 1));
  EXPECT_EQ(t->AnchorPoint, (Vec3{0, 15, 0}));
  // Pulled onto the anchor, never past it; pushed away by a negative pull.
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_PULL_IO, 50)}, false, 1));
  EXPECT_EQ(t->Position, (Vec3{0, 15, 0}));
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_BK, 20), RCmd(TURTLE_PULL_IO, -5)}, false, 1));
  EXPECT_EQ(t->Position, (Vec3{0, -10, 0}));
}

TEST(TurtleReplay, MarkerModeLabelsAndShortCommands) {
  auto t = MakeTurtle("bob");
  auto fd = RCmd(TURTLE_FD, 3);
  fd->Tag = "t1";
  fd->topIndex = 42;
  ASSERT_TRUE(t->RenderCommands({fd}, true, 1));
  EXPECT_EQ(fd->topIndex, 42);
  EXPECT_EQ(t->vb->List.back()->Source, (VectorSourceNames{"@bob", ""}));
  ASSERT_TRUE(t->RenderCommands({fd}, false, 1));
  EXPECT_EQ(fd->topIndex, 1);
  EXPECT_EQ(t->vb->List.back()->Source, (VectorSourceNames{"bob", "t1"}));
  // A command short of its points is passed over.
  const TurtleOrientationState before = *t;
  ASSERT_TRUE(t->RenderCommands({RCmdP(TURTLE_SORI, {{1, 0, 0}}), RCmdP(TURTLE_MOVE_REL, {}),
                                 RCmdP(TURTLE_QUAT_ROTATION, {{0, 0, 0}, {0, 0, 1}})},
                                false, 1));
  EXPECT_EQ(static_cast<const TurtleOrientationState&>(*t), before);
}

TEST(TurtleReplay, CameraHistoryOfSnappy) {
  auto cam = MakeTurtle("snappy");
  const Vec3 start = cam->Position;
  ASSERT_TRUE(cam->RenderCommands({RCmd(TURTLE_FD, 4)}, false, 1));
  ASSERT_EQ(cam->CameraTrack.size(), 1u);
  EXPECT_EQ(cam->CameraTrack[0]->Orientation.Position, start);  // the previous pass
  ASSERT_TRUE(cam->RenderCommands({RCmd(TURTLE_SET_STATE)}, false, 1));
  ASSERT_TRUE(cam->RenderCommands({RCmd(TURTLE_FD, 4)}, true, 1));  // marker mode keeps none
  EXPECT_EQ(cam->CameraTrack.size(), 1u);
}

TEST(TurtleReplay, ElevationLockPutsAMovedTurtleOnTheTerrain) {
  TerrainInstall install(
      "hills", std::make_shared<FakeTerrain>([](double x, double) { return x < 5 ? 1.0 : 3.0; }));
  auto t = MakeTurtle("bob");
  t->Space = "hills";
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_SET_ELEVATIONLOCK, 1, 1)}));
  EXPECT_EQ(t->Position, (Vec3{0, 0, 1}));
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_RT, 90), RCmd(TURTLE_FD, 10)}));
  EXPECT_NEAR(t->Position[0], 10, 1e-9);
  EXPECT_EQ(t->Position[2], 3);
  // A marker replay does not follow the terrain.
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_RAISE, 2)}, true, 1));
  EXPECT_EQ(t->Position[2], 5);
}

// Commands a random track is made of.
TurtleCommandPtr RandomCommand(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 15);
  std::uniform_real_distribution<float> amount(-60, 160);
  std::uniform_real_distribution<float> angle(-200, 200);
  const float a = amount(rng);
  switch (pick(rng)) {
    case 0:
      return RCmd(TURTLE_FD, a);
    case 1:
      return RCmd(TURTLE_BK, a);
    case 2:
      return RCmd(TURTLE_RT, angle(rng));
    case 3:
      return RCmd(TURTLE_UP, angle(rng));
    case 4:
      return RCmd(TURTLE_RR, angle(rng));
    case 5:
      return RCmd(TURTLE_BOUNDS_MODE, 0, std::uniform_int_distribution<int>(0, 3)(rng));
    case 6:
      return RCmdV(TURTLE_SPOS, {a, a / 2, a / 3});
    case 7:
      return RCmd(TURTLE_JUMP, a);
    case 8:
      return RCmd(TURTLE_LINE, a);
    case 9:
      return RCmd(TURTLE_SHUFFLE_RIGHT, a);
    case 10:
      return RCmd(TURTLE_RAISE, a);
    case 11:
      return RCmd(TURTLE_HOME);
    case 12:
      return RCmdV(TURTLE_DRIFT, {a / 4, -a / 5, a / 6});
    case 13: {
      auto c = RCmd(TURTLE_BARRIERS);
      c->MutEx().BValue = {NewBoundingCube(a, a, -5, a + 20, a + 20, 5)};
      return c;
    }
    case 14:
      return RCmdP(TURTLE_ENCLOSE, {{-50, -50, -50}, {50 + a, 50, 50}});
    default:
      return RCmd(TURTLE_NOENCLOSE);
  }
}

void ExpectSameDrawing(Turtle& a, Turtle& b, const std::string& what) {
  // A refusal that ends a replay skips its anchor step, which a longer replay takes: the anchor
  // is then recomputed in place and may differ in its last bits.
  TurtleOrientationState pa = a, pb = b;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(pa.AnchorPoint[i], pb.AnchorPoint[i], 1e-9) << what;
  pa.AnchorPoint = pb.AnchorPoint;
  EXPECT_EQ(pa, pb) << what;
  EXPECT_EQ(static_cast<const TurtleBoundsState&>(a), static_cast<const TurtleBoundsState&>(b))
      << what;
  ASSERT_EQ(a.vb->List.size(), b.vb->List.size()) << what;
  for (size_t i = 0; i < a.vb->List.size(); ++i) {
    EXPECT_EQ(a.vb->List[i]->Type, b.vb->List[i]->Type) << what << " vector " << i;
    EXPECT_EQ(a.vb->List[i]->X, b.vb->List[i]->X) << what << " vector " << i;
    EXPECT_EQ(a.vb->List[i]->Y, b.vb->List[i]->Y) << what << " vector " << i;
    EXPECT_EQ(a.vb->List[i]->Z, b.vb->List[i]->Z) << what << " vector " << i;
  }
}

TEST(TurtleReplay, IncrementalReplayMatchesOneReplayOfTheWholeTrack) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    std::mt19937 rng(seed);
    auto step = MakeTurtle("bob");
    auto whole = MakeTurtle("bob");
    for (int i = 0; i < 60; ++i) {
      auto c = RandomCommand(rng);
      (void)Play(*step, {c});
      whole->Track.push_back(c);
    }
    (void)whole->render();
    const std::string what = "seed " + std::to_string(seed);
    ExpectSameDrawing(*step, *whole, what);
    step->FullRender = true;
    (void)step->render();
    ExpectSameDrawing(*step, *whole, what + ", full render");
  }
}

}  // namespace
}  // namespace gq::types
