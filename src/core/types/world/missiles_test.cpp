/*
 * Checks missile flight, expiry, near misses, range queries and the missile thread, and closes
 * with two checks of drift and gravity. Most tests build a world whose missile thread is stopped
 * and whose time stands still until the test moves it, fire from one gun turtle, then step time
 * and run a pass by hand, so that distances and ages come out as set numbers. Bus posts are
 * gathered by a recorder that has to be listening before the step that causes them. The thread
 * tests start a real thread on a fake clock and count its rests.
 */
#include "core/types/world/missiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using namespace std::chrono_literals;
using fixture::BusRecorder;

// A world whose missile passes run only when a test asks, on a clock the test moves.
struct MissileWorld {
  std::shared_ptr<VectorBuffer> w = NewVectorBufferMapped(0, false);
  std::shared_ptr<FakePacingClock> clock = std::make_shared<FakePacingClock>();
  std::shared_ptr<Turtle> gun;

  MissileWorld() {
    // A new world would start its missile thread at the first shot. Stopping before the clock is
    // swapped leaves Pass as the one source of passes.
    w->StopMissiles();
    w->SetMissileClock(clock);
    gun = *w->GetTurtle("verire");
  }

  // By default a missile lives by age for 10 s. A test that wants a range limit passes a life of
  // 0ns along with the range.
  std::shared_ptr<Missile> Fire(const Vec3& from, const Vec3& dir, double speed,
                                const std::string& cls = "shell",
                                std::chrono::nanoseconds life = 10s, double range = 0) {
    return gun->SpawnMissile(dir, life, range, speed, cls, "turtle", from);
  }

  // A target at the point, watching for missiles within thr.
  std::shared_ptr<Turtle> Target(const std::string& name, const Vec3& at, double thr,
                                 bool trigger = true) {
    auto t = w->GetTurtleOrCreate(name);
    // The position goes in as a track command, so the render that follows has to run before a pass
    // measures distances to this target.
    t->AddCommandV(TURTLE_SPOS, at);
    (void)t->render();
    (*w->MissileThreshold)[name] = thr;
    (*w->MissileNearTrigger)[name] = trigger;
    return t;
  }

  // The clock moves first because a pass flies missiles by the time gone since the one before; the
  // other way round, each step would be flown one pass late.
  void Pass(std::chrono::nanoseconds dt) {
    clock->Advance(dt);
    w->ProcessMissiles();
  }
};

// Polls until the wanted number of removals has come in or patience runs out, and then returns
// what it has. A missing post thus shows up as a failed count in the caller instead of a hang.
std::vector<std::string> RemovalsOf(BusRecorder& r, size_t want) {
  const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
  std::vector<std::string> got;
  while (std::chrono::steady_clock::now() < deadline) {
    got = r.Of<std::string>(servicebus::RemoveModel);
    if (got.size() >= want) break;
    std::this_thread::sleep_for(2ms);
  }
  return got;
}

TEST(Missiles, NewMissileFliesAlongItsDirectionFromWhereItWasFired) {
  MissileWorld m;
  auto missile = m.Fire({1, 2, 3}, {0, 0, 2}, 10);
  EXPECT_TRUE(missile->Name().starts_with("missile_"));
  // The prefix "missile_" has 8 characters and 16 more follow, which makes 24.
  EXPECT_EQ(missile->Name().size(), 24u);
  EXPECT_TRUE(missile->Turtle->IsMissile && missile->Turtle->NoDraw);
  // The missile's turtle is not found among the world's ordinary turtles; it is reached through
  // the missile list.
  EXPECT_FALSE(m.w->Exists(missile->Name()));
  EXPECT_EQ(missile->Owner, "verire");
  EXPECT_EQ(missile->OriginPoint, (Vec3{1, 2, 3}));
  EXPECT_EQ(missile->Turtle->LastPose().Position, (Vec3{1, 2, 3}));
  m.Pass(500ms);
  // The direction's length scales the speed: twice 10 units a second for half a second.
  const Vec3 at = missile->Turtle->LastPose().Position;
  EXPECT_NEAR(at[0], 1, 1e-9);
  EXPECT_NEAR(at[2], 13, 1e-9);
  EXPECT_EQ(missile->Age, 500ms);
  // Its turned axes stay a right-handed unit frame.
  const auto pose = missile->Turtle->LastPose();
  EXPECT_NEAR(
      pose.UpDir[0] * pose.UpDir[0] + pose.UpDir[1] * pose.UpDir[1] + pose.UpDir[2] * pose.UpDir[2],
      1, 1e-9);
}

// 10010 passes of 50 ms are 500.5 s of flight, well inside the life of 1000 s, so the missile is
// still flying at the end. A track that grew with each pass would hold thousands of commands by
// then.
TEST(Missiles, ALongFlightKeepsOnlyItsStartAndLatestPosition) {
  MissileWorld m;
  auto missile = m.Fire({0, 0, 0}, {1, 0, 0}, 10, "shell", 1000s);
  for (int i = 0; i < 10; ++i) m.Pass(50ms);
  const size_t after10 = missile->Turtle->Track.size();
  for (int i = 0; i < 10000; ++i) m.Pass(50ms);
  EXPECT_EQ(missile->Turtle->Track.size(), after10);
  EXPECT_LE(after10, 2u);
  const Vec3 at = missile->Turtle->LastPose().Position;
  // Each pass covers 10 * 0.05 = 0.5 units, so x ends at 5005.
  EXPECT_NEAR(at[0], 10010 * 0.5, 1e-6);
  EXPECT_NEAR(at[1], 0, 1e-9);
  EXPECT_EQ(missile->Age, 10010 * 50ms);
  // A full replay of what is kept lands at the same place.
  missile->Turtle->FullRender = true;
  (void)missile->Turtle->render();
  EXPECT_NEAR(missile->Turtle->LastPose().Position[0], 10010 * 0.5, 1e-6);
}

// Records what a missile holds at the moment the world lists it.
struct ListingHost : TurtleWorldHost {
  size_t framesWhenListed = 0;
  bool listed = false;
  void SetUpdated() override {}
  Status RenderWorld() override { return {}; }
  void AddMissile(std::shared_ptr<Missile> m) override {
    listed = true;
    // The count is taken during the call. Looking at the missile afterwards could not tell frames
    // set before the listing from frames set after it.
    framesWhenListed = m->ModelFrames.size();
  }
};

TEST(Missiles, AMissileIsFinishedBeforeTheWorldListsIt) {
  auto host = std::make_shared<ListingHost>();
  auto gun = fixture::MakeTurtle("gun");
  gun->buffer = host;
  // The callback gets the missile before the host does, which is the place to finish it: once
  // listed, a missile thread may already be working on it.
  auto m =
      gun->SpawnMissile({0, 1, 0}, 1s, 0, 10, "shell", "turtle", {0, 0, 0}, [](Missile& fresh) {
        fresh.SetModelFrames({"plane", "turtle"}, {1ms, 1ms});
      });
  EXPECT_TRUE(host->listed);
  EXPECT_EQ(host->framesWhenListed, 2u);
  EXPECT_EQ(m->ModelFrames.size(), 2u);
}

TEST(Missiles, CrossingATargetsSphereBetweenPassesIsOneNearMissAtTheMidpoint) {
  MissileWorld m;
  m.Target("tgt", {0, 0, 0}, 5);
  auto rec = BusRecorder::On({servicebus::OnNearMissile});
  auto missile = m.Fire({-20, 3, 0}, {1, 0, 0}, 40, "shell");
  m.Pass(1s);  // from x -20 to x 20, both ends far outside the sphere
  auto near = rec->Posted<servicebus::NearMissile>(servicebus::OnNearMissile);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].Turtle, "tgt");
  // The path runs along y = 3 and cuts the sphere of radius 5 at x = -4 and x = 4, since 16 + 9 =
  // 25. The midpoint is (0, 3, 0), 3 units from the target.
  EXPECT_NEAR(near[0].Distance, 3, 1e-9);
  EXPECT_EQ(near[0].Missile, missile->Name());
  EXPECT_EQ(near[0].Class, "shell");
}

// The missile starts 1 unit from the target, well within 50, and each row changes one condition
// that keeps the pair from being tested. A post in any row therefore points to that condition.
TEST(Missiles, TargetsAndMissilesThatAreNeverTested) {
  struct Case {
    const char* what;
    double threshold;
    bool trigger;
    bool stealth;
    bool held;
    double speed;
  };
  const Case cases[] = {
      {"held missile inside the threshold", 50, true, false, true, 10},
      {"still missile inside the threshold", 50, true, false, false, 0},
      {"stealthy target", 50, true, true, false, 10},
      {"threshold 0", 0, true, false, false, 10},
      {"no near trigger", 50, false, false, false, 10},
  };
  for (const Case& c : cases) {
    // Each row gets its own world, so no missile or target setting is carried from one row to the
    // next.
    MissileWorld m;
    auto t = m.Target("tgt", {0, 0, 0}, c.threshold, c.trigger);
    t->Stealth = c.stealth;
    auto rec = BusRecorder::On({servicebus::OnNearMissile});
    auto missile = m.Fire({1, 0, 0}, {0, 1, 0}, c.speed);
    // Set after the shot but before the first pass, so the missile is held for the whole of its
    // life here.
    missile->Ignore = c.held;
    m.Pass(100ms);
    EXPECT_TRUE(rec->Posted<servicebus::NearMissile>(servicebus::OnNearMissile).empty()) << c.what;
  }
}

TEST(Missiles, ExpiredMissilesLeaveAtOnceAndAreAnnouncedOnTheNextPass) {
  MissileWorld m;
  auto a = m.Fire({0, 0, 0}, {0, 1, 0}, 1);
  auto b = m.Fire({0, 0, 0}, {0, 1, 0}, 1);
  auto rec = BusRecorder::On({servicebus::RemoveModel});
  m.w->RemoveMissile(a->Name());
  // The list drops the missile within the call, with no pass needed.
  EXPECT_EQ(m.w->GetMissiles(), std::vector<std::shared_ptr<Missile>>{b});
  EXPECT_FALSE(m.w->ExistsMissile(a->Name()));
  m.Pass(10ms);
  // Once when removed, once when the pass drops it.
  auto gone = RemovalsOf(*rec, 2);
  EXPECT_EQ(std::count(gone.begin(), gone.end(), a->Name()), 2) << testing::PrintToString(gone);
  // The vector track kept under the missile's name goes as well: a lookup no longer gives the one
  // its turtle draws on.
  EXPECT_FALSE(m.w->GetVectorTrack(a->Name()) == a->Turtle->vb);

  m.w->RemoveMissilesAll();
  EXPECT_TRUE(m.w->GetMissiles().empty());
  // Three posts are expected by now, two for a and one for b. No pass has run since b was removed,
  // so the post a pass would add for it is not there.
  gone = RemovalsOf(*rec, 3);
  EXPECT_EQ(std::count(gone.begin(), gone.end(), b->Name()), 1);
}

TEST(Missiles, TimeLimitedMissilesExpireByAgeAndTouchLengthensTheirLife) {
  MissileWorld m;
  auto missile = m.Fire({0, 0, 0}, {0, 1, 0}, 1, "shell", 1s);
  // Lengthens the life from 1 s to 2 s. The next pass brings the age to 1.5 s, which would have
  // ended the missile without this; the one after brings it to 2.5 s and ends it.
  m.w->TouchMissiles(1s);
  EXPECT_EQ(missile->ExpiryTime, 2s);
  m.Pass(1500ms);
  EXPECT_FALSE(missile->Expired);
  m.Pass(1s);
  EXPECT_TRUE(missile->Expired);
  EXPECT_TRUE(m.w->GetMissiles().empty());
}

// The shell is exactly 5 from the origin (3, 4, 0) and the flare is 1 away. A range of 5 therefore
// finds the flare alone, and 5.001 finds both.
TEST(Missiles, RangeQueriesLeaveOutMissilesAtExactlyTheRange) {
  MissileWorld m;
  auto shell = m.Fire({3, 4, 0}, {0, 1, 0}, 1, "shell");
  auto flare = m.Fire({0, 1, 0}, {0, 1, 0}, 1, "flare");
  EXPECT_EQ(m.w->MissilesWithinRange("home", {0, 0, 0}, 5),
            std::vector<std::shared_ptr<Missile>>{flare});
  EXPECT_EQ(m.w->MissilesWithinRange("home", {0, 0, 0}, 5.001).size(), 2u);
  // Distance counts only within one space: the missiles are in "home", so "moon" has none however
  // wide the range.
  EXPECT_TRUE(m.w->MissilesWithinRange("moon", {0, 0, 0}, 100).empty());
  EXPECT_EQ(m.w->MissilesWithinDistance("home", {0, 0, 0}, "", 10).size(), 2u);
  EXPECT_EQ(m.w->MissilesWithinDistance("home", {0, 0, 0}, "shell", 10),
            std::vector<std::shared_ptr<Missile>>{shell});
  EXPECT_TRUE(m.w->MissileWithinDistance("home", {0, 0, 0}, "flare", 2));
  EXPECT_FALSE(m.w->MissileWithinDistance("home", {0, 0, 0}, "shell", 2));
  EXPECT_EQ(m.w->MissilesWithClass("home", "flare"), std::vector<std::shared_ptr<Missile>>{flare});
  EXPECT_EQ(m.w->GetMissilesInClass("shell"), std::vector<std::shared_ptr<Missile>>{shell});
  EXPECT_EQ(m.w->GetMissile(shell->Name()).first, shell);
  EXPECT_FALSE(m.w->GetMissile("missile_nobody").second);
  m.w->RemoveMissiles("shell");
  EXPECT_EQ(m.w->GetMissiles(), std::vector<std::shared_ptr<Missile>>{flare});
}

TEST(Missiles, ARangeLimitedMissileExpiresOncePastItsRange) {
  MissileWorld m;
  auto missile = m.Fire({0, 0, 0}, {0, 1, 0}, 10, "shell", 0ns, 10);
  m.Pass(1s);  // flies to 10
  EXPECT_FALSE(missile->IsExpired());
  m.Pass(1s);  // exactly 10 away at the start of the step: flies on to 20
  EXPECT_FALSE(missile->Expired);
  // This step starts at 20, past the range of 10, so the missile is marked. The range is checked
  // where a step starts, which lets a missile overshoot by up to one step.
  m.Pass(1s);
  EXPECT_TRUE(missile->Expired);
}

TEST(Missiles, PausedMissilesStayAndTimeLimitedOnesLiveLonger) {
  MissileWorld m;
  auto timed = m.Fire({0, 0, 0}, {0, 1, 0}, 10, "shell", 1s);
  auto ranged = m.Fire({0, 0, 0}, {0, 1, 0}, 10, "shell", 0ns, 50);
  settings::LogoSuspendThreads = true;
  m.Pass(300ms);
  // The flag is global to the process, so it is cleared before the checks and cannot pause the
  // tests that follow.
  settings::LogoSuspendThreads = false;
  EXPECT_EQ(timed->ExpiryTime, 1300ms);
  EXPECT_EQ(timed->Age, 0ns);
  // The range-limited missile must get no extra time: an expiry above 0 would turn it into one
  // that expires by age.
  EXPECT_EQ(ranged->ExpiryTime, 0ns);
  EXPECT_EQ(timed->Turtle->LastPose().Position, (Vec3{0, 0, 0}));
}

TEST(Missiles, IntersectedAnswersTheCrossingWithinTheSegment) {
  // A default missile with no turtle is enough, as the answer comes from the arguments.
  Missile m;
  struct Case {
    const char* what;
    Vec3 from, to;
    bool found;
    Vec3 point;
  };
  // The sphere has radius 5 around the origin. In the second row the endless line would cross it
  // with the midpoint at x = 0, but the segment stops at x = -6, so that point lies outside its
  // box.
  const Case cases[] = {
      {"through the sphere: the midpoint of both crossings",
       {-10, 1, 0},
       {10, 1, 0},
       true,
       {0, 1, 0}},
      {"ends before the sphere", {-10, 1, 0}, {-6, 1, 0}, false, {}},
      {"no length", {-10, 1, 0}, {-10, 1, 0}, false, {}},
      {"misses the sphere", {-10, 9, 0}, {10, 9, 0}, false, {}},
  };
  for (const Case& c : cases) {
    auto [p, found] = m.Intersected({0, 0, 0}, 5, c.from, c.to);
    EXPECT_EQ(found, c.found) << c.what;
    if (c.found) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.point[i], 1e-9) << c.what;
    }
  }
  // The bounds may come in either order, and a value equal to one of them counts as between.
  EXPECT_TRUE(betweenf(3, 1, 1));
  EXPECT_FALSE(betweenf(3, 1, 3.0001));
}

// A frame turns over only when shown for longer than its duration: at 100 ms it stays, at 101 ms
// it changes. The next frame is timed from that change, and after the last one the index wraps to
// 0.
TEST(Missiles, ModelFramesTurnOverAfterTheirDurations) {
  MissileWorld m;
  auto missile = m.Fire({0, 0, 0}, {0, 1, 0}, 0);
  missile->SetModelFrames({"verire", "turtle"}, {100ms, 100ms});
  EXPECT_EQ(missile->Turtle->TurtleDefinition->Name, "verire");
  m.clock->Advance(100ms);
  missile->CheckModel();
  EXPECT_EQ(missile->ModelFrameIndex, 0);
  m.clock->Advance(1ms);
  missile->CheckModel();
  EXPECT_EQ(missile->ModelFrameIndex, 1);
  EXPECT_EQ(missile->Turtle->TurtleDefinition->Name, "turtle");
  m.clock->Advance(101ms);
  missile->CheckModel();
  EXPECT_EQ(missile->ModelFrameIndex, 0);
  EXPECT_EQ(missile->Turtle->TurtleDefinition->Name, "verire");
}

TEST(Missiles, TheMissileThreadPassesAtTheFrameInterval) {
  const auto was = settings::WASMFrameInterval.load();
  settings::WASMFrameInterval = std::chrono::milliseconds(10);
  MissileWorld m;
  auto clock = std::make_shared<FakePacingClock>();
  m.w->StartMissiles(clock);
  ASSERT_TRUE(clock->WaitForSleeps(3, 2s));
  m.w->StopMissiles();
  settings::WASMFrameInterval = was;
  // Each rest is the full interval, read from the setting that was changed before the thread
  // started.
  for (auto d : clock->Sleeps()) EXPECT_EQ(d, 10ms);
  // Clearing the flag ends the thread after its turn.
  m.w->StartMissiles(clock);
  m.w->RunMissiles = false;
  m.w->StopMissiles();
}

// A missile thread asked to stop ends after the pass under way, before anyone joins it; the join
// that follows still ends it, and a world without a thread takes the request as nothing.
TEST(Missiles, AMissileThreadAskedToStopPassesNoMore) {
  MissileWorld m;
  m.w->RequestStopMissiles();
  auto clock = std::make_shared<FakePacingClock>();
  m.w->StartMissiles(clock);
  ASSERT_TRUE(clock->WaitForSleeps(3, 2s));
  m.w->RequestStopMissiles();
  const size_t asked = clock->Sleeps().size();
  // The fake clock's rests end at once: a thread still running would rest thousands of times.
  std::this_thread::sleep_for(50ms);
  // The pass under way at the request may still finish with one rest, hence the allowance of one.
  EXPECT_LE(clock->Sleeps().size(), asked + 1);
  m.w->StopMissiles();
  m.w->StartMissiles(clock);
  // The clock keeps its old rests, so the restarted thread is awaited by a total above the earlier
  // count.
  EXPECT_TRUE(clock->WaitForSleeps(asked + 3, 2s));
  m.w->StopMissiles();
}

// A new world arms its missile thread: it starts with the first missile fired, passes at once
// (the time of the first pass starting with the start), and a stop before any missile leaves
// nothing to start.
TEST(Missiles, AnArmedMissileThreadStartsWithTheFirstMissile) {
  EXPECT_FALSE(NewVectorBufferMapped(0, false)->MissilesRunning());
  MissileWorld m;

  // The fixture's stop has disarmed the world, so it is armed again here, on the clock the test
  // moves.
  m.w->ArmMissiles(m.clock);
  EXPECT_FALSE(m.w->MissilesRunning());
  // Where the first pass left the missile, read on the missile thread after that pass.
  std::mutex mu;
  std::optional<double> firstY;
  // The hook runs on the missile thread when it rests after a pass. It keeps the first position it
  // sees and leaves later ones alone.
  m.clock->OnSleep([&] {
    const auto flying = m.w->GetMissiles();
    std::lock_guard lock(mu);
    if (!firstY && !flying.empty()) firstY = flying.front()->Turtle->LastPose().Position[1];
  });
  m.clock->Advance(5s);
  (void)m.Fire({0, 0, 0}, {0, 1, 0}, 10);
  EXPECT_TRUE(m.w->MissilesRunning());
  ASSERT_TRUE(m.clock->WaitForSleeps(2, 2s));
  // The thread has to be gone before the hook is cleared and before firstY is read without the
  // lock.
  m.w->StopMissiles();
  m.clock->OnSleep({});
  EXPECT_FALSE(m.w->MissilesRunning());
  // The first pass flew none of the five seconds that went before the start.
  ASSERT_TRUE(firstY.has_value());
  // At 10 units a second, counting from the arming would put the missile at y = 50 or beyond.
  EXPECT_LT(*firstY, 1.0);

  m.w->ArmMissiles(m.clock);
  m.w->RequestStopMissiles();
  (void)m.Fire({0, 0, 0}, {0, 1, 0}, 10);
  EXPECT_FALSE(m.w->MissilesRunning());
}

// The speed has length 25, so the drift is cut to length 10 in the same direction: 15 * 10 / 25 =
// 6 and 20 * 10 / 25 = 8.
TEST(WorldPhysics, SpeedDriftsAtMostTenUnitsAlongTheSpeed) {
  auto w = NewVectorBufferMapped(0, false);
  auto t = w->GetTurtleOrCreate("ball");
  t->SpeedVector = {15, 20, 0};
  w->ApplySpeed();
  ASSERT_FALSE(t->Track.empty());
  EXPECT_EQ(t->Track.back()->Type, TURTLE_DRIFT);
  EXPECT_NEAR((*t->Track.back()->VValue())[0], 6, 1e-9);
  EXPECT_NEAR((*t->Track.back()->VValue())[1], 8, 1e-9);
}

TEST(WorldPhysics, GravityPullsTowardsMassesAndSkipsThoseAtTheSamePlace) {
  auto w = NewVectorBufferMapped(0, false);
  auto sun = w->GetTurtleOrCreate("sun");
  auto ball = w->GetTurtleOrCreate("ball");
  auto twin = w->GetTurtleOrCreate("twin");
  for (const auto& t : {sun, ball, twin}) t->Mass = 1e6;
  ball->SubjectToGravity = true;
  sun->AddCommandV(TURTLE_SPOS, {0, 100, 0});
  (void)w->Render();
  w->ApplyGravity();
  // twin sits where ball is: only the sun pulls, straight up the y axis.
  EXPECT_GT(ball->GravityVector[1], 0);
  EXPECT_EQ(ball->GravityVector[0], 0);
  // A mass at distance 0 would bring in a division by zero, which would show here as a value that
  // is not finite.
  EXPECT_TRUE(std::isfinite(ball->GravityVector[1]));
  // The ball started at rest, so after one step its speed equals the pull. The sun has mass but is
  // not subject to gravity, and its own vector stays zero.
  EXPECT_EQ(ball->SpeedVector, ball->GravityVector);
  EXPECT_EQ(sun->GravityVector, (Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace gq::types
