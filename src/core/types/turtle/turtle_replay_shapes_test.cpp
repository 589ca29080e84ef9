#include "core/types/turtle/turtle_replay_shapes.h"

#include <gtest/gtest.h>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/testing/vector_layouts.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::PlayLive;
using fixture::RCmd;
using fixture::RCmdV;

TurtleCommandPtr Ref(TurtleCommandType k, const std::string& name, const std::string& tag = "") {
  auto c = RCmd(k);
  c->MutEx().SValue = name;
  c->Tag = tag;
  return c;
}

class StoredModels : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* n : {"crate", "loop", "ping", "pong"}) (void)RemoveModelByName(n);
  }
  static void Store(const std::string& name, TurtleTrack cmds) {
    auto m = std::make_shared<TurtleModel>();
    m->Name = name;
    m->Commands = std::move(cmds);
    ASSERT_TRUE(SetModelByName(name, m));
  }
};

TEST_F(StoredModels, AReferenceDrawsTheModelUnderItsTagAndLeavesTheTurtle) {
  Store("crate", {RCmd(TURTLE_FD, 10), RCmdV(TURTLE_CUBE, {1, 2, 3})});
  for (auto kind : {TURTLE_MODEL_REF, TURTLE_STAMP}) {
    auto t = MakeTurtle("stamper");
    t->FillColor = 2;
    t->ModelScale = 2;
    t->PenUp = true;
    ASSERT_TRUE(PlayLive(*t, {Ref(kind, "Crate", "parcel")}));
    ASSERT_EQ(t->vb->List.size(), 1u);
    const Vector& v = *t->vb->List[0];
    EXPECT_EQ(v.Type, VT_CUBE);
    EXPECT_EQ(v.Source, (VectorSourceNames{"stamper", "parcel"}));
    EXPECT_FLOAT_EQ(v.Y[0], 20);  // drawn at the turtle's model scale
    EXPECT_FLOAT_EQ(v.Y[4], 24);
    EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));
  }
  auto t = MakeTurtle("stamper");
  ASSERT_TRUE(PlayLive(*t, {Ref(TURTLE_MODEL_REF, "nothing")}));
  EXPECT_TRUE(t->vb->List.empty());
}

TEST_F(StoredModels, ModelsThatReachThemselvesStopAtTheNestingBound) {
  Store("loop", {Ref(TURTLE_MODEL_REF, "loop"), RCmdV(TURTLE_CUBE, {1, 1, 1})});
  Store("ping", {Ref(TURTLE_STAMP, "pong"), RCmdV(TURTLE_CUBE, {1, 1, 1})});
  Store("pong", {Ref(TURTLE_STAMP, "ping")});
  auto t = MakeTurtle("looper");
  t->ModelScale = 1;
  ASSERT_TRUE(PlayLive(*t, {Ref(TURTLE_MODEL_REF, "loop")}));
  EXPECT_EQ(t->vb->List.size(), size_t(kMaxModelNesting));
  auto u = MakeTurtle("looper");
  u->ModelScale = 1;
  ASSERT_TRUE(PlayLive(*u, {Ref(TURTLE_STAMP, "ping")}));
  EXPECT_EQ(u->vb->List.size(), size_t(kMaxModelNesting / 2));
  // The bound is per replay: a second reference draws as much again.
  ASSERT_TRUE(PlayLive(*t, {Ref(TURTLE_MODEL_REF, "loop")}));
  EXPECT_EQ(t->vb->List.size(), size_t(2 * kMaxModelNesting));
}

TEST(TurtleReplayShapes, MarkCapsAreHalfDiscsAndLeaveThePose) {
  auto t = MakeTurtle("capper");
  t->PenColor = 3;
  t->MarkWidth = 4;
  ASSERT_TRUE(PlayLive(*t, {RCmd(TURTLE_STARTMARK), RCmd(TURTLE_ENDMARK)}));
  ASSERT_EQ(t->vb->List.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto xs = layouts::Flat(*t->vb->List[i]);
    EXPECT_EQ(t->vb->List[i]->Type, VT_ARC);
    EXPECT_EQ(t->vb->List[i]->RGBA, t->ColorOf(3));
    EXPECT_FLOAT_EQ(xs[12], 2);
    EXPECT_FLOAT_EQ(xs[13], 180);
    EXPECT_NEAR(xs[4], i == 0 ? -1 : 1, 1e-9);  // the start cap faces back
  }
  EXPECT_EQ(t->ViewDir, (Vec3{0, 1, 0}));
  EXPECT_EQ(t->Heading, 0);
}

TEST(TurtleReplayShapes, ShortPayloadsArePassedOver) {
  auto t = MakeTurtle("short");
  auto crop = fixture::RCmdP(TURTLE_CROPSPHERE, {{5, 12, 10}, {2, 6, 1}, {-1, 1, 0}});
  ASSERT_TRUE(PlayLive(*t, {crop, fixture::RCmdP(TURTLE_CONE, {{1, 1, 1}}), RCmd(TURTLE_FD, 5)}));
  ASSERT_EQ(t->vb->List.size(), 1u);
  EXPECT_EQ(t->vb->List[0]->Type, VT_LINE);  // only the move draws
  EXPECT_EQ(t->Position, (Vec3{0, 5, 0}));
}

}  // namespace
}  // namespace gq::types
