/*
 * Runs Logo lines on a test turtle and reads back its track, its vector list and its dots to check
 * fragments, pins, caps and dots. Each test has a driver of its own over one shared registry, and
 * within a test the turtle keeps its position, pins and dots from one line to the next, so the
 * order of the lines matters. Where only new commands count, the track length is taken first and
 * the track is read from there. The turtle's lists are read under its lock, which is let go before
 * the next line runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/turtle/turtle_prims.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

using testsupport::RecordedSince;
using testsupport::TrackLength;
using testsupport::TurtleWorldDriver;
using namespace types;

// Built once and shared by the tests. The turtle primitives are bound as well, since the lines
// move with fd, rt and lt between the fragments.
std::shared_ptr<PrimitiveRegistry> FragmentRegistry() {
  static const auto registry = testsupport::BoundRegistry([](PrimitiveBindings& b) {
    BindTurtlePrimitives(b);
    BindShapePrimitives(b);
  });
  return registry;
}

std::vector<TurtleCommandType> KindsSince(Turtle& t, size_t from) {
  std::vector<TurtleCommandType> out;
  for (const auto& r : RecordedSince(t, from)) out.push_back(r.Kind);
  return out;
}

// The corners of the vectors of the kind in the turtle's list, in order.
std::vector<std::vector<Vec3>> Corners(Turtle& t, VectorType kind) {
  std::lock_guard lock(t.tm);
  std::vector<std::vector<Vec3>> out;
  for (const auto& v : t.vb->List) {
    // The list may hold null entries, which are skipped like vectors of another kind.
    if (!v || v->Type != kind) continue;
    std::vector<Vec3> corners;
    for (size_t i = 0; i < v->X.size(); ++i) corners.push_back({v->X[i], v->Y[i], v->Z[i]});
    out.push_back(corners);
  }
  return out;
}

TEST(Fragments, AFragmentAfterClearingIsDegenerateThenSpansTheNewPositions) {
  TurtleWorldDriver d(FragmentRegistry());
  // The moves end at (20, 10). Clearing forgets the corners before that, so all three corners of
  // the fragment fall on the present position.
  ASSERT_EQ(d.Run("fd 10 rt 90 fd 20 clearfrag frag"), "");
  auto frags = Corners(*d.verire, VT_TRIANGLE);
  ASSERT_EQ(frags.size(), 1u);
  EXPECT_EQ(frags[0], (std::vector<Vec3>{{20, 10, 0}, {20, 10, 0}, {20, 10, 0}}));

  // From (20, 10) the turtle goes to (25, 10), turns back to face up and goes to (25, 15): the old
  // position and the two new ones are the corners.
  ASSERT_EQ(d.Run("fd 5 lt 90 fd 5 frag"), "");
  frags = Corners(*d.verire, VT_TRIANGLE);
  ASSERT_EQ(frags.size(), 2u);
  EXPECT_EQ(frags[1], (std::vector<Vec3>{{20, 10, 0}, {25, 10, 0}, {25, 15, 0}}));
}

TEST(Fragments, ClearfragRecordsAndWaitsForTheNextRender) {
  TurtleWorldDriver d(FragmentRegistry());
  const int renders = d.world->host->renders;
  const size_t before = TrackLength(*d.verire);
  ASSERT_EQ(d.Run("clearfrag"), "");
  EXPECT_EQ(d.world->host->renders, renders);
  EXPECT_EQ(KindsSince(*d.verire, before), (std::vector{TURTLE_CLEAR_FRAG}));
}

TEST(Fragments, PinsRememberPositionsForTheirFragmentsAndShards) {
  TurtleWorldDriver d(FragmentRegistry());
  const size_t before = TrackLength(*d.verire);
  ASSERT_EQ(d.Run("pin fd 10 pin rt 90 fd 10 pin pinfrag pinshard 2 pinshard \"abc"), "");
  const auto recorded = RecordedSince(*d.verire, before);
  std::vector<TurtleCommandType> pins;
  for (const auto& r : recorded) {
    // The moves between the pins are recorded too and are left out here, so that only the order of
    // the pin commands is compared.
    if (r.Kind == TURTLE_PIN || r.Kind == TURTLE_PINFRAG || r.Kind == TURTLE_PINSHARD)
      pins.push_back(r.Kind);
  }
  EXPECT_EQ(pins, (std::vector{TURTLE_PIN, TURTLE_PIN, TURTLE_PIN, TURTLE_PINFRAG, TURTLE_PINSHARD,
                               TURTLE_PINSHARD}));
  // The two shards are the last commands of the line: the first has depth 2, the second 0 because
  // its word is no number.
  EXPECT_EQ(recorded[recorded.size() - 2].F, 2);
  EXPECT_EQ(recorded.back().F, 0);
  const auto frags = Corners(*d.verire, VT_TRIANGLE);
  // One triangle only: the shards add no vector of this kind.
  ASSERT_EQ(frags.size(), 1u);
  EXPECT_EQ(frags[0], (std::vector<Vec3>{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}));
  EXPECT_EQ(d.Run("pinshard 1e400"), "error: I NEED A FINITE NUMBER");
}

TEST(Fragments, CapsBranchOnTheCallingNameOfTheirOneRegistration) {
  TurtleWorldDriver d(FragmentRegistry());
  const size_t before = TrackLength(*d.verire);
  ASSERT_EQ(d.Run("startrope endrope startmark endmark"), "");
  EXPECT_EQ(KindsSince(*d.verire, before),
            (std::vector{TURTLE_STARTROPE, TURTLE_ENDROPE, TURTLE_STARTMARK, TURTLE_ENDMARK}));
  // Both names lead to the same table entry, so the handler can tell them apart only by the name
  // it is called with.
  EXPECT_EQ(d.d->CommandTable.at("startrope"), d.d->CommandTable.at("endrope"));
  EXPECT_EQ(d.d->CommandTable.at("startmark"), d.d->CommandTable.at("endmark"));
  for (const char* key : {"startrope", "startmark"}) {
    // Called directly, since the table itself would not pass a name such as this one.
    auto r = d.d->CommandTable.at(key)->Handler(*d.d, d.verire.get(), "ropes", {}, {});
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error().Message, "invalid calling name: ropes");
  }
  // Four caps from the line above and nothing from the two refused calls.
  EXPECT_EQ(TrackLength(*d.verire), before + 4);
}

TEST(Dots, ADotIsKeptExactlyAndASecondDotThereRecoloursIt) {
  TurtleWorldDriver d(FragmentRegistry());
  EXPECT_EQ(d.Run("print dots"), "");
  const size_t before = TrackLength(*d.verire);
  ASSERT_EQ(d.Run("setpc 3 dot [10.5 20.25]"), "");
  // The point equals the first one once its missing z is read as 0, so the dot count stays 1 and
  // the colour goes from 3 to 5.
  ASSERT_EQ(d.Run("setpc 5 dot [10.5 20.25 0]"), "");
  {
    std::lock_guard lock(d.verire->tm);
    ASSERT_EQ(d.verire->Dots.size(), 1u);
    EXPECT_EQ(d.verire->Dots[0].Point, (Vec3{10.5, 20.25, 0}));
    EXPECT_EQ(d.verire->Dots[0].Color & 0xFF, 5);
  }
  EXPECT_EQ(d.Run("print dotp [10.5 20.25 0]"), "TRUE");
  EXPECT_EQ(d.Run("print dotp [10.5 20.25 1]"), "FALSE");
  EXPECT_EQ(d.Run("dot [1 2 3] print dots"), "[10.5 20.25 0] [1 2 3]");
  for (const char* line : {"dot [1]", "dot [1 2 3 4]", "print dotp [a b c d]"}) {
    EXPECT_EQ(d.Run(line), "error: EXPECT LIST") << line;
  }

  // Each dot is a statement on the track.
  size_t nops = 0;
  for (size_t i = before; i < TrackLength(*d.verire); ++i) {
    std::lock_guard lock(d.verire->tm);
    const auto& c = d.verire->Track[i];
    if (c->Type != TURTLE_NOP) continue;
    ++nops;
    ASSERT_TRUE(c->CmdCtx);
    ASSERT_EQ(c->CmdCtx->Size(), 2);
    EXPECT_EQ(c->CmdCtx->Get(0)->Content, "dot");
  }
  // Two dots at one point and one at [1 2 3] make three statements, although only two dots are
  // kept. The refused lines add none.
  EXPECT_EQ(nops, 3u);
}

TEST(Dots, TheSizeIsOneOrMoreAndEveryDotIsDrawnOnceAtIt) {
  TurtleWorldDriver d(FragmentRegistry());
  // Sizes below 1 are raised to 1, which covers 0.5 and a word read as 0.
  EXPECT_EQ(d.Run("setdotsize 0.5 print dotsize"), "1");
  EXPECT_EQ(d.Run("setdotsize \"abc print dotsize"), "1");
  EXPECT_EQ(d.Run("setdotsize 3 print dotsize"), "3");
  ASSERT_EQ(d.Run("dot [10 20] dot [0 5 1]"), "");
  // The dots are in the list the turtle publishes; passes that draw nothing new neither lose
  // them nor draw them twice.
  auto spheres = [&](const VectorList& list) {
    std::vector<std::pair<Vec3, float>> out;
    for (const auto& v : list) {
      // The first entries of X, Y and Z are the centre, and the second entry of X is compared with
      // the dot size.
      if (v && v->Type == VT_SPHERE) out.push_back({{v->X[0], v->Y[0], v->Z[0]}, v->X[1]});
    }
    return out;
  };
  const std::vector<std::pair<Vec3, float>> both{{{10, 20, 0}, 3.0f}, {{0, 5, 1}, 3.0f}};
  {
    std::lock_guard lock(d.verire->tm);
    ASSERT_TRUE(d.verire->syncTrack);
    EXPECT_EQ(spheres(d.verire->syncTrack->List), both);
  }
  // These turns run further passes without a new dot. Both lists must still hold exactly the two
  // spheres, in the same order.
  ASSERT_EQ(d.Run("rt 10 lt 10 rt 10"), "");
  std::lock_guard lock(d.verire->tm);
  EXPECT_EQ(spheres(d.verire->vb->List), both);
  EXPECT_EQ(spheres(d.verire->syncTrack->List), both);
}

}  // namespace
}  // namespace gq::logo
