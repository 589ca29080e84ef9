// The missile primitives on the slot's own world, its missile passes run by the test on a clock
// it moves; the driver's waits sleep on the same clock.

#include "core/dialect/logo/prims/view/missile_prims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::Vec3;

// A world in which time moves only when a test says so: the missile passes and the driver's sleeps
// use one fake clock.
struct MissileWorld : testsupport::BufferWorldDriver<testsupport::VectorLayerConsole> {
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();

  // The world's own missile passes are stopped before the clock is exchanged, so that the test
  // alone decides when missiles move.
  MissileWorld() {
    buffer->StopMissiles();
    buffer->SetMissileClock(clock);
    d->SleepAccumulator.clock = clock;
  }
  // Drops a sleep hook a test may have left, since its captures refer to that test's locals.
  ~MissileWorld() { clock->OnSleep({}); }

  // The clock moves first, so the pass sees dt as elapsed time.
  void Pass(std::chrono::nanoseconds dt) {
    clock->Advance(dt);
    buffer->ProcessMissiles();
  }
  // The name a launch line prints (without its line end).
  std::string Launch(const std::string& args, const std::string& as = "verire") {
    // Printing the name is how a test gets hold of a launch; a failed launch returns its error
    // text here instead.
    std::string out = Run("print newmissileid " + args, as);
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    return out;
  }
  std::shared_ptr<types::Missile> M(const std::string& name) {
    return buffer->GetMissile(name).first;
  }
};

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Covers the ways an input can be refused and checks at the end that none of the launches left a
// missile behind.
TEST(MissilePrimitives, LaunchErrorsAddNoMissile) {
  MissileWorld w;
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"\"s \"ball [0 1 0] 10 [0]", "missile requires non-zero expiry distance or time"},
      {"\"s \"ball [0 1 0] 10 0", "missile requires non-zero expiry distance or time"},
      {"\"s \"ball [0 1 0] 10 -5", "missile requires non-zero expiry distance or time"},
      {"\"s \"ball [0 1 0] 10 [-5]", "missile requires non-zero expiry distance or time"},
      {"\"s \"ball [0 0 0] 10 100", "vector has zero length"},
      // "EXPECT LIST", shown with the usage line.
      {"\"s \"ball [0 1] 10 100", "{} needs class model direction speed expiry"},
      {"\"s \"ball [0 1 0] [10 [0 1]] 100", "{} needs class model direction speed expiry"},
      {"\"s \"ball [0 1 0] [10] 100", "{} needs class model direction speed expiry"},
      {"\"s \"ball [0 1 0] 10 []", "empty list"},
      {"\"s [ball 100 spark] [0 1 0] 10 100", "list requires matched model time pairs"},
      {"\"s \"ball [0 1e400 0] 10 100", "I NEED A FINITE NUMBER"},
      {"\"s \"ball [0 1 0] 1e400 100", "I NEED A FINITE NUMBER"},
      {"\"s \"ball [0 1 0] [10 [0 -1e400 0]] 100", "I NEED A FINITE NUMBER"},
      {"\"s \"ball [0 1 0] 10 [1e400]", "I NEED A FINITE NUMBER"},
  };
  // Where the error is the usage line it begins with the command's own name, so {} is filled in
  // for each of the two words.
  const auto shown = [](std::string error, const std::string& name) {
    if (const size_t at = error.find("{}"); at != std::string::npos) error.replace(at, 2, name);
    return "!" + error;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w.Run(std::string("newmissile ") + c.args), shown(c.error, "newmissile")) << c.args;
    EXPECT_EQ(w.Run(std::string("print newmissileid ") + c.args), shown(c.error, "newmissileid"))
        << c.args;
  }
  // The message itself.
  auto parsed = Parse(*w.d, "s ball [0 1] 10 100");
  ASSERT_TRUE(parsed);
  // Called directly, the handler gives its bare message without the usage line.
  auto out = NewMissileHandler(*w.d, nullptr, "newmissile", {}, **parsed);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "EXPECT LIST");
  EXPECT_TRUE(w.buffer->GetMissiles().empty());
}

TEST(MissilePrimitives, LaunchWithAModelCycleFromAGivenPoint) {
  MissileWorld w;
  // Moves the clock off its starting time, so that the frame start checked below is not simply the
  // clock's first value.
  w.clock->Advance(1s);
  const std::string name = w.Launch("\"s [plane 100 spaceship 50] [1 0 0] [20 [0 0 5]] [100]");
  // The prefix "missile_" has 8 characters and is followed by 16 letters or digits, 24 in all.
  ASSERT_EQ(name.size(), 24u) << name;
  EXPECT_TRUE(name.starts_with("missile_"));
  for (char c : name.substr(8)) EXPECT_TRUE(IsNameCharacter(c)) << name;
  auto m = w.M(name);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->OriginPoint, (Vec3{0, 0, 5}));
  EXPECT_EQ(m->ExpiryDistance, 100);
  // A launch by range leaves the lifetime at 0, and no time limit applies.
  EXPECT_EQ(m->ExpiryTime, 0ns);
  EXPECT_EQ(m->Model, "turtle");
  EXPECT_EQ(m->Owner, "verire");
  EXPECT_EQ(m->Class, "s");
  EXPECT_EQ(m->ModelFrames, (std::vector<std::string>{"plane", "spaceship"}));
  EXPECT_EQ(m->ModelFrameTimes, (std::vector<std::chrono::nanoseconds>{100ms, 50ms}));
  EXPECT_EQ(m->ModelFrameStart, w.clock->Now());
  // The first model of the cycle is worn from the launch on, before any pass has run, even though
  // Model itself says "turtle".
  EXPECT_EQ(m->Turtle->TurtleDefinition, *types::GetModelByName("plane"));
  EXPECT_EQ(m->Turtle->LastPose().Position, (Vec3{0, 0, 5}));
  // A word is the model itself; without a point the launch is from where the caller was shown.
  ASSERT_EQ(w.Run("pu fd 30"), "");
  auto plain = w.M(w.Launch("\"s \"plane [0 1 0] 10 200"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Model, "plane");
  EXPECT_TRUE(plain->ModelFrames.empty());
  EXPECT_EQ(plain->OriginPoint, (Vec3{0, 30, 0}));
  EXPECT_EQ(plain->ExpiryTime, 200ms);
  // newmissile outputs nothing and launches all the same.
  EXPECT_EQ(w.Run("newmissile \"s \"plane [0 1 0] 10 200"), "");
  // The three are the cycling missile, the plain one and the one launched without asking for its
  // name.
  EXPECT_EQ(w.buffer->GetMissiles().size(), 3u);
}

TEST(MissilePrimitives, LifetimesBeyondTheLargestAreTheLargest) {
  MissileWorld w;
  // 1e20 ms is cut to 1e12 ms, which is 1e18 ns. The same cap holds for frame times below, where
  // -5 becomes 0.
  auto m = w.M(w.Launch("\"s \"ball [0 1 0] 1 1e20"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ExpiryTime, std::chrono::nanoseconds(1'000'000'000'000'000'000));
  auto cycled = w.M(w.Launch("\"s [ball 1e19 spark -5] [0 1 0] 1 100"));
  ASSERT_TRUE(cycled);
  EXPECT_EQ(cycled->ModelFrameTimes,
            (std::vector<std::chrono::nanoseconds>{
                std::chrono::nanoseconds(1'000'000'000'000'000'000), 0ns}));
  // The last item reported is the time left in nanoseconds; the clock has not moved, so it is the
  // whole lifetime.
  EXPECT_EQ(w.Run("print last missile \"" + m->Name()), "1000000000000000000\r\n");
}

TEST(MissilePrimitives, TheDirectionsLengthScalesTheSpeed) {
  MissileWorld w;
  auto m = w.M(w.Launch("\"s \"ball [0 2 0] 10 [1000]"));
  ASSERT_TRUE(m);
  // The direction is not brought to unit length: a length of 2 at speed 10 for half a second
  // covers 2 * 10 * 0.5 = 10.
  w.Pass(500ms);
  const Vec3 at = m->Turtle->LastPose().Position;
  EXPECT_NEAR(at[0], 0, 1e-9);
  EXPECT_NEAR(at[1], 10, 1e-9);
  EXPECT_NEAR(at[2], 0, 1e-9);
}

TEST(MissilePrimitives, MissileReportsItsState) {
  MissileWorld w;
  const std::string still = w.Launch("\"s \"ball [1 0 0] [0 [0 0 5]] [100]");
  // The report is position, direction, speed and what is left of the limit, here the full range of
  // 100 because the missile stands still.
  EXPECT_EQ(w.Run("show missile \"" + still), "[[0 0 5] [1 0 0] 0 100]\r\n");
  const std::string timed = w.Launch("\"s \"ball [0 1 0] 10 2000");
  w.Pass(500ms);
  // After half a second at speed 10 the missile is at 5, and 2000 ms less 500 ms leaves 1500000000
  // ns.
  EXPECT_EQ(w.Run("show missile \"" + timed), "[[0 5 0] [0 1 0] 10 1500000000]\r\n");
  const std::string ranged = w.Launch("\"s \"ball [0 1 0] 10 [100]");
  w.Pass(1s);
  // One second at speed 10 uses 10 of the range of 100.
  EXPECT_EQ(w.Run("show last missile \"" + ranged), "90\r\n");
  EXPECT_EQ(w.Run("show missile \"nothing"), "[]\r\n");
  EXPECT_EQ(w.Run("print missilep \"" + timed + " print missilep \"nothing"), "TRUE\r\nFALSE\r\n");
}

TEST(MissilePrimitives, QueriesByClassAndNearness) {
  MissileWorld w;
  // All three have speed 0 and stay put, at distances 10, 20 and 480 from the caller at the
  // origin.
  const std::string a = w.Launch("\"shell \"ball [0 1 0] [0 [0 0 10]] 5000");
  const std::string b = w.Launch("\"dart \"ball [0 1 0] [0 [0 0 20]] 5000");
  const std::string c = w.Launch("\"shell \"ball [0 1 0] [0 [0 0 480]] 5000");
  struct Case {
    std::string line;
    std::string shown;
  };
  const Case cases[] = {
      {"show missiles \"shell", "[[" + a + "] [" + c + "]]\r\n"},
      {"show missiles \"", "[]\r\n"},
      {"show nearmissiles 50", "[[" + a + " shell] [" + b + " dart]]\r\n"},
      {"show nearmissiles [50 shell]", "[[" + a + "]]\r\n"},
      {"show nearmissiles [50 shell [0 0 490]]", "[[" + c + "]]\r\n"},
      {"show nearmissiles [50 shell [1 2]]", "!nearmissiles needs distance"},
      {"show nearmissilep \"shell 11", "TRUE\r\n"},
      {"show nearmissilep \"shell 10", "FALSE\r\n"},
      {"show nearmissilep \"shell 0", "FALSE\r\n"},
      {"show nearmissilep \"dart 15", "FALSE\r\n"},
  };
  // The rows fix the edges of nearness: the shell 10 away is near for 11 but not for 10, and the
  // dart 20 away is not near for 15 although a shell is. With a point given, distance counts from
  // there, so the shell at 480 is 10 from 490.
  for (const Case& k : cases) EXPECT_EQ(w.Run(k.line), k.shown) << k.line;

  // Another space sees none of them, and finds only its own.
  ASSERT_EQ(w.Run("newspace \"moon"), "");
  // joe is a second turtle, moved to the new space while verire stays behind, so both views can be
  // compared in one world.
  w.buffer->GetTurtleOrCreate("joe");
  ASSERT_EQ(w.Run("selectspace \"moon", "joe"), "");
  EXPECT_EQ(
      w.Run("show missiles \"shell show nearmissiles 1000 show nearmissilep \"shell 1000", "joe"),
      "[]\r\n[]\r\nFALSE\r\n");
  const std::string mine = w.Launch("\"shell \"ball [0 1 0] 0 5000", "joe");
  EXPECT_EQ(w.Run("show missiles \"shell", "joe"), "[[" + mine + "]]\r\n");
  // joe's launch of the same class must not show up in the first space.
  EXPECT_EQ(w.Run("show missiles \"shell"), "[[" + a + "] [" + c + "]]\r\n");
  // The name queries see every space.
  EXPECT_EQ(w.Run("show missilep \"" + mine), "TRUE\r\n");
}

TEST(MissilePrimitives, StoppingAClassEndsItAtOnceAndAnnouncesEach) {
  MissileWorld w;
  // The recorder listens before the missiles are stopped, so that no removal is missed.
  auto rec = types::fixture::BusRecorder::On({servicebus::RemoveModel});
  const std::string a = w.Launch("\"shell \"ball [0 1 0] 10 5000");
  const std::string b = w.Launch("\"shell \"ball [0 1 0] 10 5000");
  const std::string keep = w.Launch("\"dart \"ball [0 1 0] 10 5000");
  EXPECT_EQ(w.Run("stopmissiles \"shell show missiles \"shell"), "[]\r\n");
  EXPECT_EQ(w.Run("show missiles \"dart"), "[[" + keep + "]]\r\n");
  std::vector<std::string> removed;
  // The removals may reach the recorder after the command has returned, so the test waits for
  // both.
  ASSERT_TRUE(utils::testing::WaitUntil([&] {
    removed = rec->Of<std::string>(servicebus::RemoveModel);
    return removed.size() >= 2;
  }));
  // The order of the removals is not part of the check, so both lists are sorted. The dart is
  // still flying and must not be among them.
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> want{a, b};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(removed, want);
  EXPECT_EQ(w.Run("stopmissile \"" + keep + " show missilep \"" + keep), "FALSE\r\n");
}

TEST(MissilePrimitives, StopFramesHoldTheMissileWearingEachModelInTurn) {
  MissileWorld w;
  auto m = w.M(w.Launch("\"s \"turtle [0 1 0] 10 5000"));
  ASSERT_TRUE(m);
  // What one wait saw of the missile: the model it wore, whether it was held and where it was.
  struct Seen {
    std::shared_ptr<types::TurtleModel> model;
    bool held;
    Vec3 at;
  };
  std::vector<Seen> seen;
  // The driver sleeps on the fake clock, so this hook runs in the middle of the stop command,
  // between one model and the next.
  w.clock->OnSleep([&] {
    // A missile pass during the wait: the held missile does not move.
    w.buffer->ProcessMissiles();
    seen.push_back({m->Turtle->TurtleDefinition, m->Ignore, m->Turtle->LastPose().Position});
  });
  const auto before = w.clock->Slept();
  ASSERT_EQ(w.Run("stopmissile [" + m->Name() + " plane 100 spaceship 50]"), "");
  // The hook refers to locals of this test and is removed before the results are read.
  w.clock->OnSleep({});
  // The command waits out both frames: 100 ms and 50 ms.
  EXPECT_EQ(w.clock->Slept() - before, 150ms);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().model, *types::GetModelByName("plane"));
  EXPECT_EQ(seen.back().model, *types::GetModelByName("spaceship"));
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.held);
    // At speed 10 the missile would have moved during the waits; staying at the origin shows that
    // the hold works.
    EXPECT_EQ(s.at, (Vec3{0, 0, 0}));
  }
  // After the last frame the hold is let go and the missile is marked as expired; a further pass
  // then takes it out of the world.
  EXPECT_TRUE(m->Expired);
  EXPECT_FALSE(m->Ignore);
  w.Pass(50ms);
  EXPECT_TRUE(w.buffer->GetMissiles().empty());
}

TEST(MissilePrimitives, StopListsAndNamesThatFindNothing) {
  MissileWorld w;
  const std::string keep = w.Launch("\"s \"ball [0 1 0] 10 5000");
  const auto before = w.clock->Slept();
  // A name that finds no missile still waits for its frames, here 200 ms.
  EXPECT_EQ(w.Run("stopmissile [nobody ball 200]"), "");
  EXPECT_EQ(w.clock->Slept() - before, 200ms);
  EXPECT_EQ(w.Run("stopmissile [nobody ball -200] stopmissiles \"nothing"), "");
  // The negative time counts as 0, so the total stays at 200 ms.
  EXPECT_EQ(w.clock->Slept() - before, 200ms);
  EXPECT_EQ(w.Run("stopmissile []"), "!stopmissile needs missiles");
  auto empty = Parse(*w.d, "[]");
  ASSERT_TRUE(empty);
  auto out = StopMissileHandler(*w.d, nullptr, "stopmissile", {}, **empty);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "expect non-empty list");
  // After the name a single item is left without its time, so the list is refused.
  EXPECT_EQ(w.Run("stopmissile [x ball]"), "!list requires matched model time pairs");
  // None of the stops above named this missile or its class, so it must still be flying.
  EXPECT_EQ(w.Run("show missilep \"" + keep), "TRUE\r\n");
}

// Launches, queries and stops from Logo while the missile thread flies them (for the thread
// checker).
TEST(MissilePrimitives, ProgramsStopAndQueryMissilesInFlight) {
  MissileWorld w;
  // Here the passes run on the world's own thread, at the same time as the commands of this test.
  w.buffer->StartMissiles(w.clock);
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(w.Run("repeat 5 [newmissile \"shell \"ball [0 1 0] 100 [1000]]"), "");
    const std::string id = w.Launch("\"dart [plane 10 spaceship 10] [1 0 0] 50 100000");
    // ignore drops the values; the queries are run for their reading of missiles that are moving.
    EXPECT_EQ(w.Run("ignore missiles \"shell ignore nearmissiles 100 ignore missile \"" + id), "");
    EXPECT_EQ(w.Run("stopmissile [" + id + " plane 1 spaceship 1] stopmissiles \"shell"), "");
  }
  // The passes are stopped before the last query, so that the result no longer depends on their
  // timing.
  w.buffer->StopMissiles();
  EXPECT_EQ(w.Run("show missiles \"shell"), "[]\r\n");
}

}  // namespace
}  // namespace gq::logo
