/*
 * Drives turtles through scripted tracks and checks two things: dry runs and the limits placed on
 * movement. The dry-run tests photograph the turtle with Observe, simulate a command, compare the
 * predicted position and verdict, then compare a second photograph with the first. The later tests
 * call the checks directly: point capture, pins, and the elevation lock over fake terrain. Turtles
 * come fresh from MakeTurtle, so cases don't affect each other, while TerrainInstall ties a fake
 * terrain to a space name that the turtle must also carry in Space.
 */
#include <gtest/gtest.h>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::FakeTerrain;
using fixture::MakeTurtle;
using fixture::Play;
using fixture::RCmd;
using fixture::RCmdV;
using fixture::TerrainInstall;

// Everything a dry run must leave as it found it.
struct Observed {
  TurtleOrientationState pose;
  TurtleBoundsState bounds;
  std::array<Vec3, 3> lastPoints;
  size_t vectors;
  size_t track;
  // Compares member by member with exact doubles, so a pose restored with the slightest rounding
  // error fails.
  bool operator==(const Observed&) const = default;
};

// The first two members are copied from the turtle itself, each taking its own part of the state.
// Vectors and track are compared by count, so swapping one entry for another would go unnoticed
// here.
Observed Observe(const Turtle& t) {
  return {t, t, t.LastPoints, t.vb->List.size(), t.Track.size()};
}

TEST(TurtleDryRun, JudgesJailFenceAndLockAndLeavesTheTurtleAlone) {
  struct Case {
    const char* name;
    TurtleTrack setup;
    std::function<void(Turtle&)> arrange;
    TurtleCommandPtr cmd;
    Vec3 pos;
    // Two separate verdicts: the jail sets refused and leaves err empty, while a fence or barrier
    // hands back err and leaves refused false.
    bool refused;
    std::optional<Error> err;
  };
  // Runs after setup has been played, so the jump to y -30 in two of the cases happens before
  // there is a jail to stop it.
  const auto jail = [](Turtle& t) { t.CreateJail(-10, -10, -10, 10, 10, 10); };
  auto barrier = RCmd(TURTLE_BARRIERS);
  // The box spans 19 to 21 around y 20, exactly where forward 20 from the origin would end.
  barrier->MutEx().BValue = {NewBoundingCube(-1, 19, -1, 1, 21, 1)};
  // With nothing to judge, the first case expects the origin although the command is forward 50:
  // no move is worked out. For "into the jail", -30 + 25 = -5 lies within -10..10, so crossing
  // inwards is refused as well.
  const std::vector<Case> cases = {
      {"no jail, lock or fence: at once",
       {},
       nullptr,
       RCmd(TURTLE_FD, 50),
       {0, 0, 0},
       false,
       std::nullopt},
      {"fence refusal is an error",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       nullptr,
       RCmd(TURTLE_FD, 500),
       {0, 0, 0},
       false,
       ErrOutOfBounds},
      {"fence allows",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)},
       nullptr,
       RCmd(TURTLE_FD, 50),
       {0, 50, 0},
       false,
       std::nullopt},
      {"out of the jail", {}, jail, RCmd(TURTLE_FD, 20), {0, 20, 0}, true, std::nullopt},
      {"stays in the jail", {}, jail, RCmd(TURTLE_FD, 5), {0, 5, 0}, false, std::nullopt},
      {"into the jail",
       {RCmd(TURTLE_JUMP, -30)},
       jail,
       RCmd(TURTLE_FD, 25),
       {0, -5, 0},
       true,
       std::nullopt},
      {"stays outside the jail",
       {RCmd(TURTLE_JUMP, -30)},
       jail,
       RCmd(TURTLE_FD, 5),
       {0, -25, 0},
       false,
       std::nullopt},
      {"a barrier's error is handed back",
       {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), barrier},
       jail,
       RCmd(TURTLE_FD, 20),
       {0, 0, 0},
       false,
       ErrCantGoThere},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    ASSERT_TRUE(Play(*t, c.setup)) << c.name;
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (c.arrange) c.arrange(*t);
    // Taken after setup and arrange, so that just the simulation can make a difference.
    const Observed before = Observe(*t);
    const SimulationResult r = t->SimulateCommandEval(*c.cmd);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.Position[i], c.pos[i], 1e-9) << c.name;
    EXPECT_EQ(r.Refused, c.refused) << c.name;
    EXPECT_EQ(r.Err, c.err) << c.name;
    EXPECT_TRUE(Observe(*t) == before) << c.name;
    EXPECT_FALSE(t->Simulate) << c.name;
  }
}

TEST(TurtleDryRun, StartsFromTheLastRenderAndRestoresEverythingItChanged) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), RCmd(TURTLE_FD, 10)}));
  // The working pose has moved on (a replay in progress); the dry run starts from the last render.
  t->Position = {0, 99, 0};
  // Taken with Position already at 99, so the dry run must put 99 back and not the rendered 10.
  // Its own answer is 10 + 5 = 15, not 104.
  const Observed before = Observe(*t);
  const auto r = t->SimulateForward(5);
  EXPECT_EQ(r.Position, (Vec3{0, 15, 0}));
  EXPECT_TRUE(Observe(*t) == before);
  EXPECT_EQ(t->LastPoints, before.lastPoints);
  const auto home = t->SimulateDoHome();
  EXPECT_EQ(home.Position, (Vec3{0, 0, 0}));
  EXPECT_TRUE(Observe(*t) == before);
}

TEST(TurtleDryRun, ElevationLockMaximumIsJudged) {
  TerrainInstall install("flat", std::make_shared<FakeTerrain>([](double, double) { return 0.0; }));
  struct Case {
    float max;
    bool refused;
  };
  // Raising by 6 over a floor at 0 breaks a limit of 5 and fits one of 7; 0 stands for no limit. A
  // refused raise still reports z 6, the place it would have reached.
  for (const Case c : {Case{5, true}, Case{0, false}, Case{7, false}}) {
    auto t = MakeTurtle("bob");
    t->Space = "flat";
    ASSERT_TRUE(Play(*t, {RCmd(TURTLE_SET_ELEVATIONLOCK_MAX, c.max)}));
    t->UseElevationLock = true;  // on without being placed: the turtle stands at the floor
    const auto r = t->SimulateRaise(6);
    EXPECT_EQ(r.Refused, c.refused) << c.max;
    EXPECT_EQ(r.Position, (Vec3{0, 0, c.max == 0 ? 0.0 : 6.0})) << c.max;  // 0: answered at once
  }
}

TEST(TurtleChecks, LastPointsPointCaptureAndPins) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_FD, 10), RCmd(TURTLE_BK, 10), RCmd(TURTLE_RT, 90)}));
  EXPECT_EQ(t->LastPoints[1], (Vec3{0, 10, 0}));
  EXPECT_EQ(t->LastPoints[2], (Vec3{0, 0, 0}));
  t->TurtlePointMode = true;
  // The second move repeats the first position and adds no point, so three commands leave two
  // points.
  ASSERT_TRUE(Play(*t, {RCmdV(TURTLE_SPOS, {0, 10, 0}), RCmdV(TURTLE_SPOS, {0, 10, 0}),
                        RCmdV(TURTLE_SPOS, {5, 10, 0})}));
  EXPECT_EQ(t->TurtlePoints, (std::vector<Vec3>{{0, 10, 0}, {5, 10, 0}}));
  ASSERT_TRUE(Play(*t, {RCmd(TURTLE_PIN), RCmd(TURTLE_PIN)}));
  // Pins, unlike the captured points, keep repeats: both slots hold the same place.
  EXPECT_EQ(t->PinPoints[1], (Vec3{5, 10, 0}));
  EXPECT_EQ(t->PinPoints[2], (Vec3{5, 10, 0}));
  t->Pin();
  EXPECT_EQ(t->Track.back()->Type, TURTLE_PIN);
  EXPECT_TRUE(t->Rendered);  // published
}

TEST(TurtleChecks, CanMoveWithElevationLock) {
  TerrainInstall install("mesa", std::make_shared<FakeTerrain>([](double, double) { return 4.0; }));
  TerrainInstall bare("bare",
                      std::make_shared<FakeTerrain>([](double, double) { return 4.0; }, false));
  struct Case {
    const char* name;
    std::string space;
    double max, z;
    bool allowed;
    Vec3 at;
  };
  // Unlike any expected landing place, so getting it back proves that the move was turned down.
  const Vec3 old{9, 9, 9};
  // The terrain is at 4. From z 1 the step is 3: too much for a limit of 2, fine for 5. At 4.0005
  // the height is kept as given and not snapped to 4.
  const std::vector<Case> cases = {
      {"within the tolerance", "mesa", 0, 4.0005, true, {1, 2, 4.0005}},
      {"no limit lands on the terrain", "mesa", 0, 1, true, {1, 2, 4}},
      {"beyond the limit", "mesa", 2, 1, false, old},
      {"within the limit", "mesa", 5, 1, true, {1, 2, 4}},
      {"no terrain generated", "bare", 2, 1, true, {1, 2, 1}},
      {"no terrain at all", "elsewhere", 2, 1, true, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    t->Space = c.space;
    t->UseElevationLock = true;
    t->ElevationLockMax = c.max;
    const auto [ok, at] = t->CanMoveWithElevationLock(old, {1, 2, c.z});
    EXPECT_EQ(ok, c.allowed) << c.name;
    EXPECT_EQ(at, c.at) << c.name;
  }
  auto t = MakeTurtle("bob");
  t->Space = "mesa";
  EXPECT_EQ(t->CanMoveWithElevationLock(old, {1, 2, 1}).second, (Vec3{1, 2, 1}));  // lock off
}

TEST(TurtleChecks, DoWithElevationConstraint) {
  TerrainInstall install("mesa", std::make_shared<FakeTerrain>([](double, double) { return 4.0; }));
  auto t = MakeTurtle("bob");
  t->Space = "mesa";
  // Fails without moving, which shows how the action's own error travels: with the lock off the
  // flag stays true beside the error, with it on the flag is false.
  const auto fails = [] { return Status(std::unexpected(ErrCantGoThere)); };
  EXPECT_EQ(t->DoWithElevationConstraint(fails),
            (std::pair<bool, std::optional<Error>>{true, ErrCantGoThere}));
  t->UseElevationLock = true;
  EXPECT_EQ(t->DoWithElevationConstraint(fails),
            (std::pair<bool, std::optional<Error>>{false, ErrCantGoThere}));
  const auto move = [&] { return t->Move(10, 1); };
  // The move goes to y 10, then the lock lifts z from 0 to 4 and records the correction as a
  // silent reposition.
  const auto [ok, err] = t->DoWithElevationConstraint(move);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(err);
  EXPECT_EQ(t->Position, (Vec3{0, 10, 4}));
  ASSERT_FALSE(t->Track.empty());
  EXPECT_EQ(t->Track.back()->Type, TURTLE_SILENT_REPOS);
  EXPECT_EQ(t->Track.back()->VValue(), (Vec3{0, 10, 4}));
  t->ElevationLockMax = 1;
  EXPECT_FALSE(t->DoWithElevationConstraint([&] { return t->Move(-10, 2); }).first);  // 10 up
  EXPECT_EQ(t->Position, (Vec3{0, 10, 14}));  // left where the action put it
}

}  // namespace
}  // namespace gq::types
