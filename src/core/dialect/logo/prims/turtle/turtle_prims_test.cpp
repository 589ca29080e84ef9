/*
 * Checks the turtle vocabulary from typed line to recorded command: a TurtleDriver runs a Logo
 * line against a test world, and the test compares the printed text or error and inspects the
 * turtle's Track. Some tests call a command's Handler, or the driver's fluid and fluidP, directly,
 * to pass inputs of their own choosing or to watch a gradual move from inside. The host's onRender
 * and failFor hooks inject events and failures at a chosen render, and the clocks keep a record of
 * the sleeps, so pacing is checked by count and length.
 */
#include "core/dialect/logo/prims/turtle/turtle_prims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/settings/settings.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/thread_checker.h"

namespace gq::logo {
namespace turtle_prims_test {

using types::TokenList;
using types::TokenPtr;
using types::Turtle;
using types::TurtleCommandType;

using TurtleRegistry = testsupport::PrintingRegistry;

std::shared_ptr<PrimitiveRegistry> TurtleBoundRegistry() {
  // Built on the first call and then shared by the drivers of the whole test process, so a test
  // that altered the registry would affect the tests after it.
  static const std::shared_ptr<PrimitiveRegistry> registry =
      testsupport::BoundRegistry(BindTurtlePrimitives);
  return registry;
}

// The turtle vocabulary over the test world, the current turtle "verire".
struct TurtleDriver : testsupport::TurtleWorldDriver {
  TurtleDriver() : TurtleWorldDriver(TurtleBoundRegistry()) {}
};

// A recorded command reduced to its kind, float and integer, so a whole track can be compared with
// a literal list. Vector and point values are not carried; tests that care about them read VValue
// or PValue from the track itself. The defaulted comparison is exact, and an omitted number means
// 0 is expected.
struct Cmd {
  TurtleCommandType Kind;
  float F = 0;
  int32_t I = 0;
  bool operator==(const Cmd&) const = default;
};

// Lets googletest print a readable command when a comparison of tracks fails.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
  return os << "(" << c.Kind << " " << c.F << " " << c.I << ")";
}

std::vector<Cmd> Cmds(const Turtle& t) {
  std::vector<Cmd> out;
  for (const auto& c : t.Track) out.push_back({c->Type, c->FValue, c->IValue});
  return out;
}

struct LineCase {
  std::string line;
  std::string shown;
};

// Runs the cases in order on one driver, so a later line sees what the earlier ones left behind.
// Several tests rely on this, for instance by printing a value after a refused setter to show that
// it kept its old content.
void ExpectLines(TurtleDriver& d, const std::vector<LineCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
}

// ---- vector maths ----

TEST(VectorMaths, ReportersAndTheirRefusals) {
  TurtleDriver d;
  // vectorsub takes the first input from the second: 10-1, 10-2, 10-3 gives 9 8 7. face is the
  // unit vector from the first point to the second, so equal points divide zero by zero and give
  // NaN. divergence counts clockwise seen from +z: from x to y is 270, from x to -y is 90. A word
  // that is no number counts as 0, and vectordot refuses a zero vector instead of answering 0.
  ExpectLines(d, {
                     {"print vectorsub [1 2 3] [10 10 10]", "9 8 7"},
                     {"print vectoradd [0.1 0 0] [0.2 0 0]", "0.3 0 0"},
                     {"print vectormultiply [1 2 3] \"abc", "0 0 0"},
                     {"print vectormultiply [0 1 2] -1", "-0 -1 -2"},
                     {"print vectorlength [0 0 0]", "0"},
                     {"print vectorlength [3 4 0]", "5"},
                     {"print vectornormal [0 0 0]", "error: vector has zero length"},
                     {"print vectordot [0 0 0] [1 2 3]", "error: vector has zero length"},
                     {"print vectordot [1 2 3] [1 2 3]", "14"},
                     {"print vectorcross [1 0 0] [0 1 0]", "0 0 1"},
                     {"print vectornormal [0 3 4]", "0 0.6 0.8"},
                     {"print face [1 2 3] [1 2 3]", "NaN NaN NaN"},
                     {"print face [0 0 0] [0 0 5]", "0 0 1"},
                     {"print divergence [[1 0 0] [0 0 1]] [[0 1 0] [0 0 1]]", "270"},
                     {"print divergence [[1 0 0] [0 0 1]] [[0 -1 0] [0 0 1]]", "90"},
                     {"print divergence [[1 0 0] [0 0 1]] [[1 0 0] x]", "0"},
                     {"print divergence [1 0 0] 5", "error: Expect LIST, LIST"},
                     {"print divergence [[1 0 0]] [[1 0 0] [0 0 1]]", "error: Expect LIST size 2"},
                     {"print divergence [[0 0 0] [0 0 1]] [[1 0 0] [0 0 1]]",
                      "error: vector has zero length"},
                     {"print vectoradd [1 2] [3 4 5]", "error: EXPECT LIST"},
                     {"print vectoradd [a b c] [1 1 1]", "1 1 1"},
                     {"print vectorlength [1 1 1 1]", "error: EXPECT LIST"},
                 });
}

TEST(VectorMaths, Readers) {
  auto list = [](std::vector<TokenPtr> items) { return ListOfTokens(items); };
  auto num = [](const char* s) { return types::NewToken(types::TokenType::NUMBER, s); };
  const auto two = list({num("1"), num("2")});
  const auto four = list({num("1"), num("2"), num("3"), num("4")});

  auto r = Vec3FromList2or3(two);
  // The result converts to true when Err is empty, so this stops the test before V is read from a
  // failed reading.
  ASSERT_TRUE(r);
  EXPECT_EQ(r.V, (Vec3{1, 2, 0}));
  EXPECT_EQ(Vec3FromList2or3(four).Err->Message, "EXPECT LIST");
  // A null token is a valid argument here and must come back as the ordinary refusal, the same as
  // a token that is not a list.
  EXPECT_EQ(Vec3FromList(nullptr, false).Err->Message, "EXPECT LIST");
  EXPECT_EQ(Vec3FromList(num("3"), false).Err->Message, "EXPECT LIST");
  const auto zero = list({num("0"), num("0"), num("0")});
  // The same zero list passes or fails purely by the flag, which keeps plain points at the origin
  // readable while directions can demand a length.
  EXPECT_TRUE(Vec3FromList(zero, false));
  EXPECT_EQ(Vec3FromList(zero, true).Err->Message, "vector has zero length");

  auto e = Vec3ElevationValue(list({num("1"), list({num("2")}), num("3")}));
  // This result type has no conversion to bool, so the error is looked at directly.
  EXPECT_FALSE(e.Err);
  EXPECT_EQ(e.V, (Vec3{1, 2, 3}));
  EXPECT_TRUE(e.AnyList);
  e = Vec3ElevationValue(list({num("1"), list({}), num("3")}));
  EXPECT_EQ(e.V, (Vec3{1, 0, 3}));
  EXPECT_TRUE(e.AnyList);
  e = Vec3ElevationValue(list({num("1"), num("2"), num("3")}));
  EXPECT_FALSE(e.AnyList);
  EXPECT_EQ(Vec3ElevationValue(two).Err->Message, "EXPECT LIST");

  // An empty list is a successful reading with no values; callers must tell it apart from the
  // failure that a token other than a list gives below.
  auto empty = Float64SliceFromList(list({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(*Float32SliceFromList(two), (std::vector<float>{1, 2}));
  EXPECT_FALSE(Float64SliceFromList(num("1")));
}

// ---- motion ----

TEST(MotionPrimitives, MovesRecordTheirKinds) {
  struct Case {
    std::string line;
    Cmd recorded;
  };
  // The kind does not follow from the word: `rope` and `rp` record TURTLE_FD, while `mk` records
  // TURTLE_ROPE. The last rows cover the input: a quoted "7 counts as a number, 3 * 0.5 is worked
  // out to 1.5 before the command takes it, and `bk -4` keeps its kind and sign instead of
  // becoming a forward move of 4.
  const std::vector<Case> cases = {
      {"fd 50", {types::TURTLE_FD, 50}},         {"rope 10", {types::TURTLE_FD, 10}},
      {"rp 10", {types::TURTLE_FD, 10}},         {"mk 10", {types::TURTLE_ROPE, 10}},
      {"mark 10", {types::TURTLE_MARK, 10}},     {"jump 30", {types::TURTLE_JUMP, 30}},
      {"line 30", {types::TURTLE_LINE, 30}},     {"bk 5", {types::TURTLE_BK, 5}},
      {"sl 5", {types::TURTLE_SHUFFLE_LEFT, 5}}, {"sr 5", {types::TURTLE_SHUFFLE_RIGHT, 5}},
      {"ra 5", {types::TURTLE_RAISE, 5}},        {"lo 5", {types::TURTLE_LOWER, 5}},
      {"rt 90", {types::TURTLE_RT, 90}},         {"left 45", {types::TURTLE_LT, 45}},
      {"up 10", {types::TURTLE_UP, 10}},         {"dn 10", {types::TURTLE_DN, 10}},
      {"rl 10", {types::TURTLE_RL, 10}},         {"rr 10", {types::TURTLE_RR, 10}},
      {"fd 0", {types::TURTLE_FD, 0}},           {"fd 2.5", {types::TURTLE_FD, 2.5}},
      {"fd \"7", {types::TURTLE_FD, 7}},         {"rt 3 * 0.5", {types::TURTLE_RT, 1.5}},
      {"bk -4", {types::TURTLE_BK, -4}},
  };
  for (const auto& c : cases) {
    // A new driver for each case leaves the track with exactly the one command under test.
    TurtleDriver d;
    // The render count is compared with its value here, not with zero, so renders made while the
    // driver was set up do not matter.
    const int before = d.world->host->renders;
    EXPECT_EQ(d.Run(c.line), "") << c.line;
    EXPECT_EQ(Cmds(*d.verire), std::vector<Cmd>{c.recorded}) << c.line;
    EXPECT_TRUE(d.verire->Rendered) << c.line;
    EXPECT_GT(d.world->host->renders, before) << c.line;
  }
}

TEST(MotionPrimitives, TrianglesRecordTheirSides) {
  TurtleDriver d;
  EXPECT_EQ(d.Run("lat 20 rat 20"), "");
  ASSERT_EQ(d.verire->Track.size(), 2u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_TRIANGLE);
  // A triangle stores an offset rather than a length: with size 20 the left one goes to x -20 and
  // the right one to x 20, both 20 ahead.
  EXPECT_EQ(d.verire->Track[0]->VValue(), (types::Vec3{-20, 20, 0}));
  EXPECT_EQ(d.verire->Track[1]->VValue(), (types::Vec3{20, 20, 0}));
}

TEST(MotionPrimitives, InputChecksAtClassLevel) {
  TurtleDriver d;
  auto fd = d.d->CommandTable.at("fd");
  for (const char* name : {"fd", "mark", "rt", "lat", "ra"}) {
    const TokenList none;
    // Calling the handler directly gets an empty input list through to the primitive itself, so
    // its own check must answer. The inputs travel in the last argument.
    auto out = d.d->CommandTable.at(name)->Handler(*d.d, d.verire.get(), name, none, none);
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().Message, "I NEED A VALUE") << name;
  }
  // A number that is not finite never reaches the track: a NaN position would spread.
  TokenList nan;
  // 1e400 is beyond the range of a double, whose largest value is about 1.8e308, so it cannot be
  // read as a finite number.
  nan.Push(types::NewToken(types::TokenType::NUMBER, "1e400"));
  for (const char* name : {"fd", "rt", "sl", "setx", "seth"}) {
    auto out = d.d->CommandTable.at(name)->Handler(*d.d, d.verire.get(), name, {}, nan);
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error().Message, "I NEED A FINITE NUMBER") << name;
  }
  // 1e300 fits a double but not the float a command stores, whose limit is about 3.4e38, so the
  // check has to cover the narrower type as well.
  EXPECT_EQ(d.Run("fd 1e300"), "error: I NEED A FINITE NUMBER");
  EXPECT_EQ(d.Run("setpos [1e400 0]"), "error: I NEED A FINITE NUMBER");
  EXPECT_EQ(d.Run("setbounds [1e400 0 1 1]"), "error: I NEED A FINITE NUMBER");
  // One look at the end covers all the refusals above: had any of them recorded a command, the
  // track would hold it.
  EXPECT_TRUE(d.verire->Track.empty());
  (void)fd;
}

// Infinities and NaN that arithmetic makes (number tokens written "+Inf", "-Inf", "NaN") are
// refused as typed ones are, and nothing is recorded.
TEST(MotionPrimitives, ComputedInfinitiesAndNaNAreRefused) {
  TurtleDriver d;
  // These spellings are pushed as ready-made number tokens, which takes them past the reading of a
  // typed line and straight to the primitive's own check.
  for (const char* special : {"+Inf", "-Inf", "NaN"}) {
    TokenList in;
    in.Push(types::NewToken(types::TokenType::NUMBER, special));
    for (const char* name : {"fd", "bk", "rt", "sl", "setx", "seth"}) {
      auto out = d.d->CommandTable.at(name)->Handler(*d.d, d.verire.get(), name, {}, in);
      ASSERT_FALSE(out) << name << " " << special;
      EXPECT_EQ(out.error().Message, "I NEED A FINITE NUMBER") << name << " " << special;
    }
  }
  EXPECT_TRUE(d.verire->Track.empty());
}

// `caught` reports the side of a move the fence refused; reading it clears it.
TEST(MotionPrimitives, CaughtReportsTheSideAFenceRefused) {
  struct Case {
    const char* setup;
    const char* move;
    const char* side;
  };
  // The turtle starts facing +y. Crossing the edge ahead gives 4, the one behind gives 3, the one
  // at +x, reached after `rt 90`, gives 2, and leaving a radius of 200 gives 7. In the first case
  // the turtle already stands at y 110, so 10 more is enough to cross.
  for (const Case& c :
       {Case{"fence setpos [0 110 0]", "fd 10", "4"}, Case{"fence", "bk 500", "3"},
        Case{"fence", "rt 90 fd 500", "2"}, Case{"setbounds 200 fence", "fd 250", "7"}}) {
    TurtleDriver d;
    EXPECT_EQ(d.Run(c.setup), "") << c.setup;
    // The text of the refusal is not checked here, only that there is one; what matters is the
    // code it leaves for `caught`.
    EXPECT_NE(d.Run(c.move), "") << c.move;
    EXPECT_EQ(d.Run("print caught"), c.side) << c.setup << " / " << c.move;
    EXPECT_EQ(d.Run("print caught"), "0");
  }
}

TEST(MotionPrimitives, FenceRefusalRecordsNothing) {
  TurtleDriver d;
  EXPECT_EQ(d.Run("fence"), "");
  // Taken after `fence`, because that command puts an entry of its own on the track; the
  // comparison is therefore with this list and not with an empty one.
  const auto before = Cmds(*d.verire);
  EXPECT_EQ(d.Run("fd 500"), "error: TURTLE OUT OF BOUNDS");
  EXPECT_EQ(d.Run("line 500"), "error: TURTLE OUT OF BOUNDS");
  EXPECT_EQ(d.Run("sl 500"), "error: TURTLE OUT OF BOUNDS");
  EXPECT_EQ(Cmds(*d.verire), before);
}

TEST(MotionPrimitives, RenderFailureWithdrawsOnlyTheMove) {
  TurtleDriver d;
  EXPECT_EQ(d.Run("fd 10"), "");
  // The failure is keyed by the turtle's name and stays in force for the rest of the test. That is
  // why the `rt 90` at the end proves something: it succeeds although renders of this turtle are
  // still set to fail.
  d.world->host->failFor["verire"] = "BROKEN";
  EXPECT_EQ(d.Run("fd 20"), "error: BROKEN");
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_FD, 10}}));
  // Turns never fail.
  EXPECT_EQ(d.Run("rt 90"), "");
}

// On slot 0's real world a move answers only for its own turtle: another turtle whose pass fails
// (a figure that always leaves its fence) neither fails the move nor has it withdrawn.
TEST(MotionPrimitives, AnotherTurtlesFailingPassLeavesTheMoveStanding) {
  // This test builds its world and driver by hand, since the withdrawal must be judged on the real
  // buffer in slot 0 and not on the test world behind TurtleDriver.
  auto w = types::NewVectorBufferMapped(0, false);
  auto bob = w->GetTurtleOrCreate("bob");
  bob->AddCommand(types::TURTLE_SHOW, 0, 0);
  // Bob has to render cleanly once before he is broken, so that the failure seen later comes from
  // the commands placed in PreModel and not from his setup.
  ASSERT_TRUE(w->Render());
  bob->PreModel = {types::fixture::RCmd(types::TURTLE_BOUNDS_MODE, 0, types::FENCE),
                   types::fixture::RCmd(types::TURTLE_FD, 900)};
  // Clearing the flag marks bob as due for another pass, so his failing commands are met while the
  // other turtle moves.
  bob->Rendered = false;

  auto registry = std::make_shared<TurtleRegistry>();
  // The wrapping registry collects what `print` writes in its `out` list, while the turtle words
  // come from the shared registry inside it.
  registry->inner = TurtleBoundRegistry();
  DriverServices s;
  s.Registry = registry;
  s.World = NewBufferTurtleWorld();
  s.Collector = std::make_shared<StatementCollector>();
  auto d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
  d->SetTurtle("verire");
  auto ran = d->RunCommandLines({"fd 10 print position"});
  ASSERT_TRUE(ran) << ran.error().Message;
  EXPECT_EQ(*registry->out, (std::vector<std::string>{"0 10 0"}));
  auto verire = *w->GetTurtle("verire");
  // Only the last entry is compared, so whatever the new turtle's track already held does not
  // affect the result.
  EXPECT_EQ(Cmds(*verire).back(), (Cmd{types::TURTLE_FD, 10}));
  EXPECT_FALSE(bob->Rendered);  // bob still fails; only its own pass reports it
  types::SetVBuffer(nullptr);
}

TEST(MotionPrimitives, ALookedUpTurtleThatLeftFails) {
  TurtleDriver d;
  // The record stays alive through the test's own pointer and is merely marked as deleted, so the
  // primitive has to look at the mark; a valid pointer alone does not make the turtle usable.
  d.verire->Delete = true;
  auto out = d.d->CommandTable.at("sl")->Handler(*d.d, d.verire.get(), "sl", {}, [] {
    TokenList in;
    in.Push(IntToken(5));
    return in;
  }());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "no such turtle");
}

// The executor hands the primitive its turtle: a record the world does not list is used as
// handed, held through its own owners for the call, so that dropping it meanwhile frees nothing.
TEST(MotionPrimitives, AHandedTurtleIsTheOneMovedWhetherListedOrNot) {
  TurtleDriver d;
  // The turtle must be owned by a shared_ptr and not live on the stack, because the call takes a
  // hold through the existing owners even though it receives a raw pointer.
  auto stray = std::make_shared<Turtle>();
  stray->Name = "stray";
  // A weak pointer watches the turtle without keeping it alive. Once the test lets go of `stray`,
  // it expires only if the finished call left no owner behind.
  std::weak_ptr<Turtle> seen = stray;
  TokenList in;
  in.Push(IntToken(5));
  auto out = d.d->CommandTable.at("fd")->Handler(*d.d, stray.get(), "fd", {}, in);
  ASSERT_TRUE(out) << out.error().Message;
  EXPECT_EQ(Cmds(*stray), (std::vector<Cmd>{{types::TURTLE_FD, 5}}));
  EXPECT_TRUE(Cmds(*d.verire).empty()) << "the current turtle is not the one handed";
  stray.reset();
  EXPECT_TRUE(seen.expired()) << "the call keeps no hold after it";
}

// ---- gradual moves ----

std::vector<float> GrowthSeen(TurtleDriver& d, const std::string& line) {
  // Collects the size of the last command at each render of a line, which shows a gradual move
  // growing. Renders with an empty track are skipped, as there is no last command to read.
  std::vector<float> seen;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name == "verire" && !t.Track.empty()) seen.push_back(t.Track.back()->FValue);
  };
  EXPECT_EQ(d.Run(line), "") << line;
  // The hook refers to the local `seen`, so it must be removed before the function returns, or a
  // later render would write to a vector that is gone.
  d.world->host->onRender = nullptr;
  return seen;
}

TEST(GradualMoves, GrowOneCommandInSteps) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  // A move starts at 1 and grows by this delta until it reaches its full size: 1, 4, 7, 10. Those
  // are three growths, hence the three sleeps counted below.
  d.verire->GradualDelta = 3;
  auto seen = GrowthSeen(d, "fd 10");
  // The first render sees 1; each step renders once more, then the move's own render.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 4), (std::vector<float>{1, 4, 7, 10}));
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_FD, 10}}));
  const auto sleeps = d.clock->Sleeps();
  EXPECT_EQ(sleeps.size(), 3u);
  for (auto s : sleeps) EXPECT_EQ(s, std::chrono::microseconds(2500));

  // The track is emptied so that the turn is again the only command on it. With an angle delta of
  // 10 the sizes are 1, 11, 21 and then 25, because a further full step to 31 would overshoot the
  // end.
  d.verire->Track.clear();
  d.verire->GradualAngleDelta = 10;
  seen = GrowthSeen(d, "rt 25");
  EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 4),
            (std::vector<float>{1, 11, 21, 25}));
}

TEST(GradualMoves, SmallNegativeAndNonGradualMovesTakeOneStep) {
  // The first three amounts do not exceed the size of 1 at which growth begins, so there is
  // nothing left to grow. `jump` and `line` are recorded whole whatever their size, even on a
  // fluid turtle.
  for (const char* line : {"fd 0.5", "fd -50", "fd 0", "jump 30", "line 30"}) {
    TurtleDriver d;
    d.verire->SetFluid(true);
    EXPECT_EQ(d.Run(line), "") << line;
    EXPECT_EQ(d.verire->Track.size(), 1u) << line;
    EXPECT_TRUE(d.clock->Sleeps().empty()) << line;
  }
  // Hidden from rendering, or with the track hidden, the move is recorded at once.
  TurtleDriver d;
  d.verire->SetFluid(true);
  d.verire->HideTrack = true;
  EXPECT_EQ(d.Run("fd 10"), "");
  EXPECT_TRUE(d.clock->Sleeps().empty());
}

TEST(GradualMoves, AStepOfZeroRecordsTheMoveAtOnce) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  // With a delta of 0 the size would stay at 1 and never reach 10, so the move must not enter the
  // stepping at all.
  d.verire->GradualDelta = 0;
  EXPECT_EQ(d.Run("fd 10"), "");
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_FD, 10}}));
  EXPECT_TRUE(d.clock->Sleeps().empty());
}

TEST(GradualMoves, AHaltCompletesTheMoveAsOneCommand) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  int steps = 0;
  d.world->host->onRender = [&](Turtle& t) {
    // The halt is raised from within the third render, the way an interruption would arrive in the
    // middle of a move. Only renders of this turtle are counted.
    if (t.Name == "verire" && ++steps == 3) d.d->HaltImmediate = true;
  };
  EXPECT_TRUE(d.d->fluid(*d.verire, types::TURTLE_FD, 100, false, {}));
  d.d->HaltImmediate = false;
  // A halt stops the pacing but not the move: the single command still carries the full 100, so
  // the drawing does not depend on when the halt came. The low number of sleeps shows that the
  // remaining steps were skipped.
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_FD, 100}}));
  EXPECT_LT(d.clock->Sleeps().size(), 10u);
}

TEST(GradualMoves, RenderFailureRemovesThePartialCommandAndRestoresNoDraw) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  // Recording is switched off and an older command is placed on the track first. The failing move
  // must undo both of its effects: its own command goes while the turn stays, and the no-draw
  // setting is on again afterwards.
  d.verire->SetNoDraw(true);
  d.verire->RecordCommand(types::TURTLE_RT, 5, 0);
  int steps = 0;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name == "verire" && ++steps == 3) d.world->host->failFor["verire"] = "BROKEN";
  };
  // Called directly rather than through a typed line, so the error comes back as a status whose
  // message can be read.
  auto s = d.d->fluid(*d.verire, types::TURTLE_FD, 10, false, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "BROKEN");
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_RT, 5}}));
  EXPECT_TRUE(d.verire->IsNoDraw());
}

TEST(GradualMoves, AnotherThreadsCommandIsNeverTheOneWithdrawn) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  int steps = 0;
  types::TurtleCommandPtr other;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name != "verire") return;
    ++steps;
    // As if another thread drew on the same turtle between two steps.
    if (steps == 2) other = t.RecordCommand(types::TURTLE_PENUP, 0, 0);
    // Failing at the fifth render leaves room for the move to go on growing after the other
    // command was put on the track at the second.
    if (steps == 5) d.world->host->failFor["verire"] = "BROKEN";
  };
  auto s = d.d->fluid(*d.verire, types::TURTLE_FD, 10, false, {});
  d.world->host->onRender = nullptr;
  ASSERT_FALSE(s);
  // The first part of the move and the other command stay; only the part grown after it goes.
  ASSERT_EQ(d.verire->Track.size(), 2u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_FD);
  // The pointers are compared, not the contents, which proves that the very command the hook
  // recorded is still there.
  EXPECT_EQ(d.verire->Track[1], other);
}

TEST(GradualMoves, RewindsTheRenderStateBeforeEveryStep) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  EXPECT_EQ(d.Run("fd 3"), "");  // at rest: the next move starts from here
  // The index and the reference state are copied before the move. A grown command has to be drawn
  // again from its start at each step; continuing from the previous step's state would add the
  // length already drawn a second time.
  const int64_t start = d.verire->NextTrackIndex;
  const auto reference = d.verire->Reference;
  std::vector<int64_t> from;
  int mismatched = 0;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name != "verire") return;
    from.push_back(t.NextTrackIndex);
    if (!(t.Reference == reference)) ++mismatched;
  };
  EXPECT_TRUE(d.d->fluid(*d.verire, types::TURTLE_FD, 4, false, {}));
  d.world->host->onRender = nullptr;
  // The index comparison below stops one short of the end, so the last render may start elsewhere.
  // The state before the move is still checked for it, as the mismatch count covers all the
  // renders seen.
  ASSERT_GE(from.size(), 4u);
  // Every render of the move starts from where the move began, from the state before it.
  for (size_t i = 0; i + 1 < from.size(); ++i) EXPECT_EQ(from[i], start) << i;
  EXPECT_EQ(mismatched, 0);
}

TEST(GradualMoves, FramesAlternateAndTheModelComesBack) {
  TurtleDriver d;
  d.verire->SetFluid(true);
  // Remembered before the move, because the frames swap the turtle's model while it runs and the
  // original has to return by itself.
  const std::string own = d.verire->TurtleDefinition->Name;
  std::vector<std::string> shown;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name == "verire" && t.Animation->FluidInProgress)
      shown.push_back(t.TurtleDefinition->Name);
  };
  EXPECT_TRUE(d.d->fluid(*d.verire, types::TURTLE_FD, 4, false, {"turtle", "verire"}));
  ASSERT_GE(shown.size(), 4u);
  // The first render seen is passed over; after it the two frame names take turns and wrap round
  // to the first again.
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.begin() + 4),
            (std::vector<std::string>{"turtle", "verire", "turtle"}));
  EXPECT_EQ(d.verire->TurtleDefinition->Name, own);
  EXPECT_FALSE(d.verire->Animation->FluidInProgress);

  // Also when a render fails.
  d.verire->Track.clear();
  int steps = 0;
  d.world->host->onRender = [&](Turtle& t) {
    if (t.Name == "verire" && ++steps == 2) d.world->host->failFor["verire"] = "BROKEN";
  };
  // The move fails at its second render, with a borrowed model in place. Restoring the model and
  // clearing the progress flag must therefore happen on the failing path as well.
  EXPECT_FALSE(d.d->fluid(*d.verire, types::TURTLE_FD, 4, false, {"turtle"}));
  EXPECT_EQ(d.verire->TurtleDefinition->Name, own);
  EXPECT_FALSE(d.verire->Animation->FluidInProgress);
}

TEST(GradualMoves, PointMovesGrowTheChosenCoordinate) {
  TurtleDriver d;
  // The turtle is not set fluid here: fluidP is called directly, and the step size is all that the
  // growth needs.
  d.verire->GradualDelta = 2;
  std::vector<std::array<double, 3>> points{{0, 0, 0}, {5, 0, 0}};
  // The 1 and the 0 choose the second point and its x coordinate, so just the 5 in that place
  // grows while the rest of the list stands still.
  EXPECT_TRUE(d.d->fluidP(*d.verire, types::TURTLE_MOVE_REL, points, 1, 0, {}));
  ASSERT_EQ(d.verire->Track.size(), 1u);
  EXPECT_EQ(d.verire->Track[0]->PValue()[1][0], 5);
  EXPECT_EQ(d.clock->Sleeps().size(), 2u);  // 1, 3, 5
}

// ---- queries ----

TEST(PositionQueries, ReadTheLastRender) {
  TurtleDriver d;
  // Several prints on one line come back joined by "; ". `vectors` lists forward, up and right in
  // that order, the same three that the separate reporters give one by one.
  ExpectLines(d, {
                     {"print pos", "0 0"},
                     {"print position", "0 0 0"},
                     {"print heading print pitch print roll", "0; 0; 0"},
                     {"print vectors", "[0 1 0] [0 0 1] [1 0 0]"},
                     {"print forwarddir", "0 1 0"},
                     {"print updir", "0 0 1"},
                     {"print rightdir", "1 0 0"},
                     {"fd 10 print position", "0 10 0"},
                     {"print xpos print ypos print zpos", "0; 10; 0"},
                 });
  // Recorded but not rendered: no answer changes.
  d.verire->Forward(5);
  // The recorded but undrawn 5 would make this 15 if the query counted waiting commands; it
  // reports the 10 of the last render.
  EXPECT_EQ(d.Run("print position"), "0 10 0");
  EXPECT_EQ(d.Run("print pos"), "0 10");
  d.verire->Track.clear();
  d.verire->FullRender = true;
  d.verire->Track.push_back(std::make_shared<types::TurtleCommand>());
  d.verire->Track.back()->Type = types::TURTLE_POSY;
  d.verire->Track.back()->FValue = 1.0f / 3;
  (void)d.verire->render();
  // One third as a float is about 0.33333334327, and widening it to a double does not bring back
  // the lost digits. The printed text shows the float's own error, so the expected value is not
  // 0.333333333333.
  EXPECT_EQ(d.Run("print ypos"), "0.333333343267");
}

TEST(PositionQueries, CaughtClearsItsCode) {
  TurtleDriver d;
  // The code is planted directly on the turtle, which tests the reading and clearing without
  // needing a fence and a refused move.
  d.verire->OutDim = 2;
  EXPECT_EQ(d.Run("print caught"), "2");
  EXPECT_EQ(d.Run("print caught"), "0");
  d.verire->Delete = true;
  EXPECT_EQ(d.Run("print pos"), "error: no such turtle");
}

// ---- pen ----

TEST(PenPrimitives, SettersClampAndRecord) {
  struct Case {
    std::string line;
    std::vector<Cmd> recorded;
  };
  // Limits are applied before recording: opacity 150 becomes 100 and -5 becomes 0, and widths stay
  // within 0 to 64. Colours are not cut at this point, so 300 is stored as it is. Opacities,
  // colours and rope sides use the integer field, and widths the float. An unreadable word for an
  // opacity counts as 0.
  const std::vector<Case> cases = {
      {"setpo 150", {{types::TURTLE_PENOPACITY, 0, 100}}},
      {"setfo -5", {{types::TURTLE_FILLOPACITY, 0, 0}}},
      {"setpenopacity \"abc", {{types::TURTLE_PENOPACITY, 0, 0}}},
      {"setpc 300", {{types::TURTLE_PENCOL, 0, 300}}},
      {"setfc 4", {{types::TURTLE_FILLCOL, 0, 4}}},
      {"setpenwidth 80", {{types::TURTLE_PEN_WIDTH, 64}}},
      {"setpenwidth -3", {{types::TURTLE_PEN_WIDTH, 0}}},
      {"setmarkerwidth 0", {{types::TURTLE_SET_MARKWIDTH, 0}}},
      {"setmarkerwidth 100", {{types::TURTLE_SET_MARKWIDTH, 64}}},
      {"pu", {{types::TURTLE_PENUP}}},
      {"pd", {{types::TURTLE_PENDOWN}}},
      {"twosided", {{types::TURTLE_TWO_SIDED}}},
      {"notwosided", {{types::TURTLE_ONE_SIDED}}},
      {"setpensides 7", {{types::TURTLE_SET_ROPESIDES, 0, 7}}},
      {"nolines", {{types::TURTLE_NOLINES}}},
      {"lines", {{types::TURTLE_LINES}}},
  };
  for (const auto& c : cases) {
    TurtleDriver d;
    EXPECT_EQ(d.Run(c.line), "") << c.line;
    EXPECT_EQ(Cmds(*d.verire), c.recorded) << c.line;
  }
  TurtleDriver d;
  // The list form has a different lower limit from the single number: 0 is raised to 1 here, while
  // a lone width may be 0. The upper limit of 64 is the same, so [0 70] is stored as 1 and 64.
  EXPECT_EQ(d.Run("setpenwidth [0 70]"), "");
  ASSERT_EQ(d.verire->Track.size(), 1u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_PEN_END_WIDTH);
  EXPECT_EQ(d.verire->Track[0]->VValue(), (types::Vec3{1, 64, 0}));
}

TEST(PenPrimitives, ReportersReadTheLastPenState) {
  TurtleDriver d;
  // The colour word carries more than the index. `pencolor` reports the low byte alone, and 300 is
  // 256 + 44, so the answer is 44; the 20 in the top byte does not show either.
  d.verire->LastPenState.PenColor = (20u << 24) | 300;
  d.verire->LastPenState.FillColor = 9;
  d.verire->LastPenState.PenWidth = 1;
  d.verire->LastPenState.PenEndWidth = 64;
  d.verire->LastPenState.PenMulti = true;
  d.verire->LastPenState.MarkWidth = 1;
  d.verire->LastPenState.RopeSides = 12;
  ExpectLines(d, {
                     {"print pencolor", "44"},
                     {"print fillcolor", "9"},
                     {"print penwidth", "1 64"},
                     {"print markerwidth", "1"},
                     {"print pensides", "12"},
                     {"print pen", "PENDOWN"},
                     {"print backgroundcolor", "-1"},
                 });
  d.verire->LastPenState.PenUp = true;
  EXPECT_EQ(d.Run("print pen"), "PENUP");
}

TEST(PenPrimitives, RandomColourNeverTheCurrentNorZero) {
  TurtleDriver d;
  d.verire->LastPenState.PenColor = 5;
  std::set<int32_t> seen;
  for (int i = 0; i < 200; ++i) {
    // Emptying the track makes the command checked below the one from this round.
    d.verire->Track.clear();
    EXPECT_EQ(d.Run("randpc"), "");
    ASSERT_EQ(d.verire->Track.size(), 1u);
    const auto& c = *d.verire->Track[0];
    EXPECT_EQ(c.Type, types::TURTLE_PENCOL);
    EXPECT_NE(c.IValue, 5);
    EXPECT_GE(c.IValue, 1);
    EXPECT_LE(c.IValue, 15);
    seen.insert(c.IValue);
    ASSERT_TRUE(c.CmdCtx);
    // The command remembers the plain statement with the index that was drawn, `setpc` and a
    // number, and not the random word. Running that statement again therefore gives the same
    // colour.
    EXPECT_EQ(c.CmdCtx->Get(0)->Content, "setpc");
    EXPECT_EQ(c.CmdCtx->Get(1)->AsInteger(), c.IValue);
    d.verire->LastPenState.PenColor = 5;  // the render moved it; keep the current index fixed
  }
  // The indices 1 to 15 without the current 5 leave fourteen. With 200 even draws the chance of
  // missing one of them is only a few in a million, so this check is steady in practice.
  EXPECT_EQ(seen.size(), 14u);
  // Without a vector layer there is no palette: the background stays as it was.
  EXPECT_EQ(d.Run("randbg"), "");
  EXPECT_FALSE(d.world->bg);
}

TEST(PenPrimitives, FilledRefusesBeforeAnythingRuns) {
  TurtleDriver d;
  // The bad word comes second, yet the `fd 10` before it leaves nothing on the track: the whole
  // list is checked before its first command runs.
  EXPECT_EQ(d.Run("filled [fd 10 pu]"),
            "error: Unexpected command pu in list. Expect fd, bk, lt, rt, sl, sr only.");
  EXPECT_TRUE(d.verire->Track.empty());
  // The percent signs must appear in the message exactly as typed, which shows that user text is
  // not treated as a format string.
  EXPECT_EQ(d.Run("filled [fd 10 print \"%s%n]"),
            "error: Unexpected command print \"%s%n in list. Expect fd, bk, lt, rt, sl, sr only.");
  EXPECT_TRUE(d.verire->Track.empty());
  EXPECT_EQ(d.Run("filled [fd 10 rt 90 fd 10]"), "");
  std::vector<TurtleCommandType> kinds;
  for (const auto& c : d.verire->Track) kinds.push_back(c->Type);
  // The points are gathered between a start and an end marker, so the listed moves have to sit
  // between the two in the order they were written.
  EXPECT_EQ(kinds, (std::vector<TurtleCommandType>{types::TURTLE_START_POINTS, types::TURTLE_FD,
                                                   types::TURTLE_RT, types::TURTLE_FD,
                                                   types::TURTLE_END_POINTS}));
  EXPECT_EQ(d.Run("filled []"), "");
  // A number in place of the list is passed straight to the handler, so the primitive's own type
  // check answers.
  auto out = d.d->CommandTable.at("filled")->Handler(*d.d, d.verire.get(), "filled", {}, [] {
    TokenList in;
    in.Push(IntToken(5));
    return in;
  }());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message, "expect list");
}

TEST(PenPrimitives, LinesNormal) {
  TurtleDriver d;
  // The normal is kept with its length, 0 0 2 and not 0 0 1. The last line prints it again after
  // two refusals to show that neither of them touched the stored value.
  ExpectLines(d, {
                     {"setlinesnormal [0 0 2] print linesnormal", "0 0 2"},
                     {"setlinesnormal [0 0 0]", "error: vector has zero length"},
                     {"setlinesnormal [1 2]", "error: EXPECT LIST"},
                     {"print linesnormal", "0 0 2"},
                 });
}

// ---- placement ----

TEST(PlacementPrimitives, PositionsAndTheirMessages) {
  TurtleDriver d;
  // The lines build on each other: `setxy` keeps the z of 30 set before it. Surplus items are
  // dropped by `setpos` and `setorigin`, but `setanchor` wants exactly three. The refusals differ
  // in wording and case from word to word, and the texts are compared exactly, so they cannot be
  // merged without changing these rows.
  ExpectLines(d,
              {
                  {"setpos [10 20 30] print position", "10 20 30"},
                  {"setxy 1 2 print position", "1 2 30"},
                  {"setpos [4 5 6 7] print position", "4 5 6"},
                  {"setpos [10]", "error: I NEED A LIST OF 2"},
                  {"setposition 5", "error: I NEED A LIST OF 2"},
                  {"setorigin [1 2]", "error: I NEED A LIST OF 3"},
                  {"setorigin [1 2 3 4] print origin", "1 2 3"},
                  {"setanchor [1 2 3 4]", "error: I NEED 3 VALUES"},
                  {"setanchor [1 2 3] print anchor", "1 2 3"},
                  {"setvectors [[0 1 0] [0 0 1]]", "error: I NEED 3 VALUES"},
                  {"setvectors [[0 1 0] [0 0 1] [1 0]]", "error: EXPECT LIST SIZE 3"},
                  {"setvectors [[0 1 0] [0 0 0] [1 0 0]]", "error: vector has zero length"},
                  {"setoriginvectors [[0 1 0] [0 0 1]]", "error: expect list"},
                  {"setoriginvectors [[0 1 0] [0 0 0] [1 0 0]]", "error: vector has zero length"},
              });
  EXPECT_EQ(d.Run("fence setpos [500 0]"), "error: TURTLE OUT OF BOUNDS");
  // The refused position changed nothing: the turtle still stands where the last accepted `setpos`
  // put it.
  EXPECT_EQ(d.Run("print position"), "4 5 6");
  d.verire->Track.clear();
  EXPECT_EQ(d.Run("setx 0.1"), "");
  // Compared with 0.1f because the command holds a float; the double 0.1 would not be equal to it.
  EXPECT_EQ(d.verire->Track.back()->FValue, 0.1f);
}

TEST(PlacementPrimitives, SetVectorsRebuildsOneAxis) {
  struct Case {
    std::string line;
    std::vector<types::Vec3> recorded;
  };
  // Two perpendicular axes are kept and the third becomes their cross product, without scaling.
  // For [1 1 0] [0 0 1] [1 0 0] the right axis is forward x up, which is 1 -1 0. In the fifth row
  // up is rebuilt as right x forward, giving -1 1 0, and in the sixth forward is up x right,
  // giving 0 1 0. In the last row no pair is perpendicular, so all three are recorded as given.
  const std::vector<Case> cases = {
      {"setvectors [[0 1 0] [0 0 1] [1 0 0]]", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"setvectors [[0 1 0] [1 0 1] [1 0 0]]", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"setvectors [[0 1 0] [0 0 1] [1 1 0]]", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"setvectors [[1 1 0] [0 0 1] [1 0 0]]", {{1, 1, 0}, {0, 0, 1}, {1, -1, 0}}},
      {"setvectors [[1 1 0] [1 0 1] [0 0 1]]", {{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}},
      {"setvectors [[1 1 1] [0 0 1] [1 0 0]]", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"setvectors [[1 1 0] [1 0 1] [1 1 1]]", {{1, 1, 0}, {1, 0, 1}, {1, 1, 1}}},
  };
  for (const auto& c : cases) {
    TurtleDriver d;
    EXPECT_EQ(d.Run(c.line), "") << c.line;
    ASSERT_EQ(d.verire->Track.size(), 1u) << c.line;
    EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_SORI);
    EXPECT_EQ(d.verire->Track[0]->PValue(), c.recorded) << c.line;
  }
}

TEST(PlacementPrimitives, HomeBacktrackAndZeroHeading) {
  TurtleDriver d;
  // A jail that leaves home outside: home is blocked and records nothing.
  EXPECT_EQ(d.Run("setpos [50 50 0]"), "");
  // The box spans 40 to 60 in x and y, so the turtle at 50 50 is inside and home at the origin is
  // not. The blocked `home` prints no error, which leaves the track size as the only sign.
  d.verire->CreateJail(40, 40, -10, 60, 60, 10);
  const size_t before = d.verire->Track.size();
  EXPECT_EQ(d.Run("home"), "");
  EXPECT_EQ(d.verire->Track.size(), before);
  d.verire->RemoveJail();

  // After clean the track holds only its base state, which backtrack keeps.
  EXPECT_EQ(d.Run("clean backtrack"), "");
  ASSERT_EQ(d.verire->Track.size(), 1u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_SET_STATE);

  // Zeroing the heading changes the number reported and not the direction faced. After `rt 30`
  // forward is still sin 30, cos 30, that is 0.5 and 0.866, although the heading reads 0.
  EXPECT_EQ(d.Run("rt 30 zeroheading print heading print vectors"),
            "0; [0.5 0.866025403784 0] [0 0 1] [0.866025403784 -0.5 0]");
  EXPECT_EQ(d.verire->Track.back()->Type, types::TURTLE_ZERO_HEADING);
}

// ---- visibility and bounds ----

TEST(VisibilityPrimitives, WholeWorldFormsSkipTheCameraAndTheLibrary) {
  TurtleDriver d;
  auto bob = d.world->Add("bob");
  EXPECT_EQ(d.Run("hideall"), "");
  // Both ordinary turtles must receive the command, not just the current one, and a single entry
  // each shows that nothing else was recorded.
  for (auto* t : {d.verire.get(), bob.get()}) {
    ASSERT_EQ(t->Track.size(), 1u) << t->Name;
    EXPECT_EQ(t->Track[0]->Type, types::TURTLE_HIDE);
  }
  EXPECT_TRUE(d.snappy->Track.empty());
  EXPECT_TRUE(d.libby->Track.empty());
  EXPECT_EQ(d.Run("showall"), "");
  EXPECT_TRUE(d.snappy->Track.empty());
  EXPECT_EQ(bob->Track.back()->Type, types::TURTLE_SHOW);

  // shownp follows the last render, not a command still waiting.
  EXPECT_EQ(d.Run("print shownp"), "TRUE");
  // Set by hand to stand for a render that drew the turtle hidden; the SetHide further down does
  // the opposite and records the command without rendering it.
  d.verire->LastHide = true;
  EXPECT_EQ(d.Run("print shownp"), "FALSE");
  d.verire->LastHide = false;
  d.verire->SetHide();
  EXPECT_EQ(d.Run("print shownp"), "TRUE");
}

TEST(VisibilityPrimitives, BoundsForms) {
  struct Case {
    std::string line;
    std::string error;
    TurtleCommandType kind = types::TURTLE_CLEAR;
    float f = 0;
    std::vector<types::Vec3> points;
  };
  // Four numbers are two x and y corners, and z is filled in as -1000 to 1000. Two lists give full
  // corners and are stored as typed, not sorted, as the row with [10 0 0] first shows. A radius
  // keeps its sign. Unlike the opacity setters, a word that is no number is refused here rather
  // than taken as 0.
  const std::vector<Case> cases = {
      {"setbounds 200", "", types::TURTLE_BOUNDS_RADIAL, 200},
      {"setbounds -200", "", types::TURTLE_BOUNDS_RADIAL, -200},
      {"setbounds 0", "", types::TURTLE_BOUNDS_RADIAL, 0},
      {"setbounds \"true", "error: EXPECT NUMBER OR LIST"},
      {"setbounds [-100 -100 100 100]",
       "",
       types::TURTLE_BOUNDS,
       0,
       {{-100, -100, -1000}, {100, 100, 1000}}},
      {"setbounds [[0 0 0] [10 10 10]]", "", types::TURTLE_BOUNDS, 0, {{0, 0, 0}, {10, 10, 10}}},
      {"setbounds [[10 0 0] [0 10 10]]", "", types::TURTLE_BOUNDS, 0, {{10, 0, 0}, {0, 10, 10}}},
      {"setbounds [[0 0] [10 10 10]]", "error: EXPECT LIST"},
      {"setbounds [1 2 3]", "error: I NEED 4 VALUES OR 2 LISTS"},
      {"setbounds \"abc", "error: EXPECT NUMBER OR LIST"},
  };
  for (const auto& c : cases) {
    TurtleDriver d;
    EXPECT_EQ(d.Run(c.line), c.error) << c.line;
    if (!c.error.empty()) {
      // A refused form must be turned down before anything is recorded, so the track is checked as
      // well as the message.
      EXPECT_TRUE(d.verire->Track.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(d.verire->Track.size(), 1u) << c.line;
    EXPECT_EQ(d.verire->Track[0]->Type, c.kind) << c.line;
    EXPECT_EQ(d.verire->Track[0]->FValue, c.f) << c.line;
    EXPECT_EQ(d.verire->Track[0]->PValue(), c.points) << c.line;
  }
  TurtleDriver d;
  for (const char* mode : {"window", "fence", "wrap", "bounce"}) EXPECT_EQ(d.Run(mode), "");
  // The mode is stored as a number, in the order window 0, fence 1, wrap 2, bounce 3. Reordering
  // these values would change the meaning of commands already recorded.
  EXPECT_EQ(Cmds(*d.verire), (std::vector<Cmd>{{types::TURTLE_BOUNDS_MODE, 0, 0},
                                               {types::TURTLE_BOUNDS_MODE, 0, 1},
                                               {types::TURTLE_BOUNDS_MODE, 0, 2},
                                               {types::TURTLE_BOUNDS_MODE, 0, 3}}));
}

TEST(VisibilityPrimitives, CleanSpaceKeepsOtherSpacesAndTheLibrary) {
  TurtleDriver d;
  auto away = d.world->Add("away");
  away->Space = "moon";
  // All three get a move to lose, so that a track left alone can be told from one that was
  // cleaned.
  for (auto& t : {d.verire, away, d.libby}) t->Forward(10);
  EXPECT_EQ(d.Run("cleanspace"), "");
  // Cleaning leaves one entry holding the state, not an empty track.
  EXPECT_EQ(d.verire->Track.size(), 1u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_SET_STATE);
  EXPECT_EQ(away->Track.back()->Type, types::TURTLE_FD);
  EXPECT_EQ(d.libby->Track.back()->Type, types::TURTLE_FD);
}

TEST(VisibilityPrimitives, NoTrackKeepsNothingLasting) {
  TurtleDriver d;
  EXPECT_EQ(d.Run("fd 10 notrack"), "");
  EXPECT_TRUE(d.verire->IsNoDraw());
  // The earlier `fd 10` is gone, and the state entry in its place is what remains of the track.
  ASSERT_EQ(d.verire->Track.size(), 1u);
  EXPECT_EQ(d.verire->Track[0]->Type, types::TURTLE_SET_STATE);
  EXPECT_EQ(d.Run("track"), "");
  EXPECT_FALSE(d.verire->IsNoDraw());
  EXPECT_EQ(d.verire->Track.size(), 1u);  // what was dropped stays dropped
  EXPECT_EQ(d.Run("hidetrack"), "");
  EXPECT_TRUE(d.verire->HideTrack);
  EXPECT_EQ(d.Run("showtrack"), "");
  EXPECT_FALSE(d.verire->HideTrack);
}

// ---- relations, orientation and animated motion ----

TEST(RelationPrimitives, TiesTheirReportersAndRefusals) {
  TurtleDriver d;
  auto bob = d.world->Add("bob");
  auto cat = d.world->Add("cat");
  // Turtle names match without regard to case, so VERIRE is the turtle itself and "Bob finds bob,
  // whose own spelling is printed. `tandem` wants a name and three axis switches, four items in
  // all. With no tie its reporter prints an empty line instead of an error.
  ExpectLines(d, {
                     {"mimic \"nobody", "error: no such turtle"},
                     {"mimic \"VERIRE", "error: i cannot face myself"},
                     {"target \"Verire", "error: i cannot face myself"},
                     {"tandem [bob 1]", "error: expect 4 values"},
                     {"print mimicing", ""},
                     {"mimic \"Bob print mimicing", "bob"},
                     {"nomimic print mimicing", ""},
                     {"tandem [bob 1 0 1] print tandeming", "bob"},
                     {"target \"bob print targeting", "bob"},
                 });
  // A tie is held on both sides: the partner lists the follower by name, so ending it has to clean
  // up the partner too.
  EXPECT_TRUE(bob->FacingTurtles.contains("verire"));
  EXPECT_TRUE(bob->TandemTurtles.contains("verire"));
  // The switches 1 0 1 from the tandem list map to x, y and z in that order.
  EXPECT_TRUE(d.verire->TandemX);
  EXPECT_FALSE(d.verire->TandemY);
  EXPECT_TRUE(d.verire->TandemZ);
  // A new partner of the same kind ends the old tie on both sides.
  EXPECT_EQ(d.Run("target \"cat mimic \"bob mimic \"cat"), "");
  EXPECT_FALSE(bob->FacingTurtles.contains("verire"));
  // This tie was made and replaced within the one line, so the cleanup has to happen at the
  // replacement itself and not at the end of the line.
  EXPECT_FALSE(bob->MimicTurtles.contains("verire"));
  EXPECT_TRUE(cat->FacingTurtles.contains("verire"));
  EXPECT_TRUE(cat->MimicTurtles.contains("verire"));
}

TEST(OrientationPrimitives, RandomTurnsRecordTheStatementsTheyStandFor) {
  TurtleDriver d;
  ASSERT_EQ(d.Run("randomorientation"), "");
  auto c = d.verire->Track.back();
  ASSERT_EQ(c->Type, types::TURTLE_SPEC_ORIENTATION);
  ASSERT_TRUE(c->CmdCtx);
  ASSERT_EQ(c->CmdCtx->Size(), 2);
  EXPECT_EQ(c->CmdCtx->Get(0)->Content, "setorientation");
  const auto v = c->VValue().value_or(types::Vec3{});
  for (int i = 0; i < 3; ++i) {
    // The angles are whole degrees from 0 to 359; 360 is left out because it would repeat 0.
    EXPECT_EQ(v[i], std::floor(v[i]));
    EXPECT_GE(v[i], 0);
    EXPECT_LT(v[i], 360);
    // The remembered statement must hold the very angles that were applied, otherwise running it
    // again would turn the turtle another way.
    EXPECT_EQ(c->CmdCtx->Get(1)->List->Get(i)->AsFloat(), v[i]);
  }

  ASSERT_EQ(d.Run("randomvectors"), "");
  c = d.verire->Track.back();
  ASSERT_EQ(c->Type, types::TURTLE_SORI);
  ASSERT_EQ(c->CmdCtx->Get(0)->Content, "setvectors");
  ASSERT_EQ(c->PValue().size(), 3u);
  const auto dot = [](const types::Vec3& a, const types::Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  // The three random axes have to form a proper frame: neighbours perpendicular and, checked on
  // the first, length 1. The small tolerance allows for rounding in the trigonometry.
  EXPECT_NEAR(dot(c->PValue()[0], c->PValue()[1]), 0, 1e-9);
  EXPECT_NEAR(dot(c->PValue()[1], c->PValue()[2]), 0, 1e-9);
  EXPECT_NEAR(dot(c->PValue()[0], c->PValue()[0]), 1, 1e-9);
  // The statement holds its numbers as tokens, which may have lost the last digits, so closeness
  // is asked for and not equality.
  EXPECT_NEAR(c->CmdCtx->Get(1)->List->Get(0)->List->Get(1)->AsFloat(), c->PValue()[0][1], 1e-9);
  // The pending statement of the line comes back afterwards.
  EXPECT_EQ(d.verire->pendingCtx, nullptr);
}

TEST(AnimationPrimitives, FluidStepsMustMoveTheCommandOn) {
  TurtleDriver d;
  // The step is stored as a float, so 0.1 comes back as 0.10000000149. The final line shows that
  // the refused values left both settings alone; a zero or negative step could never bring a
  // gradual move to its end.
  ExpectLines(d, {
                     {"setfluidstep 0.1 print fluidstep", "0.10000000149"},
                     {"setfluidstep 0", "error: EXPECT POSITIVE NUMBER"},
                     {"setfluidangle -1", "error: EXPECT POSITIVE NUMBER"},
                     {"setfluidstep \"abc", "error: EXPECT POSITIVE NUMBER"},
                     {"print fluidstep print fluidangle", "0.10000000149; 1"},
                 });
}

TEST(AnimationPrimitives, NextFrameEndsOnAFrameAHaltOrItsTimeout) {
  using namespace std::chrono_literals;
  TurtleDriver d;
  // Time moves only when the wait sleeps; its first sleep lets the window or a halt act.
  auto clock = std::make_shared<types::FakePacingClock>();
  // The wait reads its time from the driver's accumulator, so the fake clock has to be placed
  // there before the first `nextframe`.
  d.d->SleepAccumulator.clock = clock;
  // The wait gives up after a second of the driver's time.
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // at the wait's first sleep
    bool gaveUp;
  };
  const Case cases[] = {
      {"a frame", [] { ++settings::FrameCount; }, false},
      {"a halt", [&] { d.d->HaltImmediate = true; }, false},
      {"no window", [] {}, true},
  };
  for (const auto& c : cases) {
    // The clock's total runs on from case to case, so each wait is measured as a difference.
    const auto before = clock->Slept();
    bool first = true;
    clock->OnSleep([&] {
      // The exchange lets the event happen at the first sleep only, and a flag still true
      // afterwards means that the wait did not sleep at all.
      if (std::exchange(first, false)) c.meanwhile();
    });
    (void)d.Run("nextframe");
    // A halt left standing would end the next case's wait at once.
    d.d->HaltImmediate = false;
    const auto slept = clock->Slept() - before;
    EXPECT_FALSE(first) << c.what << ": the wait sleeps until something happens";
    if (c.gaveUp) {
      // The range allows the one second limit to be overshot by at most 10 ms, so the wait must
      // sleep in short pieces and look again after each.
      EXPECT_GE(slept, 1s) << c.what;
      EXPECT_LE(slept, 1010ms) << c.what;
    } else {
      EXPECT_LT(slept, 10ms) << c.what;
    }
  }
  // The hook refers to locals of the loop that no longer exist, so it has to be removed before
  // another wait can sleep. The line after it shows that a wait which times out is no error: the
  // rest of the line still runs.
  clock->OnSleep(nullptr);
  EXPECT_EQ(d.Run("nextframe print \"drawn"), "drawn");
}

}  // namespace turtle_prims_test
}  // namespace gq::logo
