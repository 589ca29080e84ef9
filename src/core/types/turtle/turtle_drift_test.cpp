#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using namespace std::chrono_literals;

size_t DriftTrackSize(Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Track.size();
}

Vec3 LastDrift(Turtle& t) {
  std::lock_guard lock(t.tm);
  EXPECT_FALSE(t.Track.empty());
  if (t.Track.empty()) return {};
  EXPECT_EQ(t.Track.back()->Type, TURTLE_DRIFT);
  return t.Track.back()->VValue().value_or(Vec3{});
}

std::string ShownModel(Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.TurtleDefinition ? t.TurtleDefinition->Name : "";
}

template <class Cond>
bool Eventually(Cond cond) {
  return utils::testing::WaitUntil(cond);
}

// Models named after the frames, each with its own name.
void DefineFrames(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    auto m = std::make_shared<TurtleModel>();
    m->Name = n;
    ASSERT_TRUE(SetModelByName(n, m));
  }
}

TEST(TurtleDrift, DriftRecordsTheScaledVector) {
  struct Case {
    double distance;
    Vec3 vector, recorded;
  };
  for (const Case& c : {Case{2, {1, 0, 0}, {2, 0, 0}}, Case{3, {0, 2, 0}, {0, 6, 0}},
                        Case{-1, {1, 2, 3}, {-1, -2, -3}}}) {
    auto t = MakeTurtle("d");
    t->Drift(c.distance, c.vector);
    EXPECT_EQ(LastDrift(*t), c.recorded) << c.distance;
  }
  // Where the drift would end, without recording it.
  auto t = MakeTurtle("d");
  const SimulationResult sim = t->SimulateDrift(2, {0, 1, 0});
  EXPECT_FALSE(sim.Refused);
  EXPECT_EQ(DriftTrackSize(*t), 0u);
}

TEST(TurtleDrift, TimedStepAndItsSettings) {
  auto t = MakeTurtle("d");
  t->SetDriftRate(0);
  t->ApplyDriftInterval();
  EXPECT_EQ(DriftTrackSize(*t), 0u);

  t->SetDriftRate(10);
  t->SetDriftInterval(100ms);
  t->SetDriftDir(0, 1, 0);
  t->ApplyDriftInterval();
  const Vec3 step = LastDrift(*t);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(step[i], (Vec3{0, 1, 0})[i], 1e-12);
  // The step was published: the turtle stands there now.
  EXPECT_NEAR(t->LastPose().Position[1], 1, 1e-9);

  t->SetDriftDir(0, 3, 4);
  t->SetDriftDir(0, 0, 0);  // no length: the old direction stays
  t->ApplyDriftInterval();
  const Vec3 turned = LastDrift(*t);
  EXPECT_NEAR(turned[1], 0.6, 1e-12);
  EXPECT_NEAR(turned[2], 0.8, 1e-12);
}

TEST(TurtleDrift, TimedDriftRunsUntilStoppedAndRecordsNothingAfter) {
  auto t = MakeTurtle("d");
  t->SetDriftRate(100);
  t->SetDriftInterval(2ms);
  t->SetDriftDir(1, 0, 0);
  t->SetDrift(true);
  EXPECT_TRUE(t->DriftRunning());
  ASSERT_TRUE(Eventually([&] { return DriftTrackSize(*t) >= 3; }));
  // Switching on again while it runs starts no second loop.
  t->SetDrift(true);

  t->Done();
  EXPECT_FALSE(t->DriftRunning());
  const size_t stopped = DriftTrackSize(*t);
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return DriftTrackSize(*t) == stopped; }));

  // Off, then on again at once: the old loop ends before the new one starts.
  auto u = MakeTurtle("u");
  u->SetDriftRate(100);
  u->SetDriftInterval(1ms);
  u->SetDrift(true);
  u->SetDrift(false);
  u->SetDrift(true);
  EXPECT_TRUE(u->DriftRunning());
  u->StopThreads();
  EXPECT_FALSE(u->DriftRunning());
}

TEST(TurtleDrift, CheckFrameShowsTheNextFrameInTurn) {
  DefineFrames({"frame_a", "frame_b", "frame_c"});
  auto t = MakeTurtle("anim");
  {
    std::unique_lock lock(t->Animation->RWMutex);
    t->Animation->TimedAnimation = {"frame_a", "frame_b", "frame_c"};
    t->Animation->TimedInterval = 100ms;
    t->Animation->TimedFrame = 0;
  }
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    t->CheckFrame();
    shown.push_back(ShownModel(*t));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"frame_b", "frame_c", "frame_a", "frame_b"}));

  // While a gradual move plays its own frames the timed frame stands still.
  {
    std::unique_lock lock(t->Animation->RWMutex);
    t->Animation->FluidInProgress = true;
  }
  t->CheckFrame();
  EXPECT_EQ(ShownModel(*t), "frame_b");
  EXPECT_EQ(t->Animation->TimedFrame, 1);
}

TEST(TurtleDrift, OneAnimationThreadPerTurtle) {
  DefineFrames({"frame_a", "frame_b", "frame_c", "frame_d"});
  auto t = MakeTurtle("anim");
  // Two starts in a row: the second only retunes. A second thread would advance twice.
  t->StartTimedAnimation(300ms, {"frame_a", "frame_b", "frame_c", "frame_d"});
  t->StartTimedAnimation(300ms, {"frame_a", "frame_b", "frame_c", "frame_d"});
  ASSERT_TRUE(Eventually([&] { return ShownModel(*t) == "frame_b"; }));
  // Over three intervals one thread changes the frame at most once an interval (a slow machine
  // only makes it fewer); two threads would change it about twice as often.
  int changes = 0;
  std::string shown = ShownModel(*t);
  const auto until = std::chrono::steady_clock::now() + 900ms;
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    const std::string now = ShownModel(*t);
    changes += now != shown;
    shown = now;
  }
  EXPECT_LE(changes, 4);
  // A new list while it runs continues on the same thread from its second name.
  t->StartTimedAnimation(5ms, {"frame_c", "frame_d"});
  ASSERT_TRUE(Eventually([&] { return ShownModel(*t) == "frame_c"; }));
  EXPECT_TRUE(t->Animation->Running.load());

  t->Done();
  EXPECT_FALSE(t->Animation->Running.load());
  const std::string last = ShownModel(*t);
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return ShownModel(*t) == last; }));
}

TEST(TurtleDrift, GravityBetweenTwoTurtles) {
  struct Case {
    const char* name;
    bool subject;
    double mass, otherMass;
    Vec3 otherAt;
    double accel;
  };
  const Case cases[] = {
      {"unit masses one unit apart", true, 1, 1, {1, 0, 0}, 6.67e-7},
      {"not subject to gravity", false, 1, 1, {1, 0, 0}, 0},
      {"no mass", true, 0, 1, {1, 0, 0}, 0},
      {"other without mass", true, 1, 0, {1, 0, 0}, 0},
      {"at one place", true, 1, 1, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    auto a = MakeTurtle("a");
    auto b = MakeTurtle("b");
    a->SubjectToGravity = c.subject;
    a->Mass = c.mass;
    b->Mass = c.otherMass;
    ASSERT_TRUE(a->render());
    b->PenUp = true;
    b->AddCommandV(TURTLE_SPOS, c.otherAt);
    ASSERT_TRUE(b->render());
    EXPECT_NEAR(a->CalculateAccelFromObject(*b), c.accel, 1e-15) << c.name;
  }
}

}  // namespace
}  // namespace gq::types
