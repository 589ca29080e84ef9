/*
 * Checks the dot list at three levels: matching and replacing points in a bare TurtleDotState,
 * recording through Dot on a turtle's track, and the spheres DrawDots leaves in the vertex buffer.
 * The turtle tests set the fields directly and call one method, so no render pass is needed.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

TEST(TurtleDots, PointsWithinRoundingNoiseAreOneDot) {
  TurtleDotState s;
  s.SetPoint({1, 2, 3}, 4);
  struct Case {
    Vec3 p;
    bool same;
  };
  // The difference is divided by the sum of the magnitudes: 1e-12 / 2 = 5e-13 is under the 1e-10
  // limit, 1e-6 / 2 = 5e-7 is not.
  const Case cases[] = {
      {{1 + 1e-12, 2, 3}, true}, {{1 + 1e-6, 2, 3}, false}, {{1, 2, 3 * (1 + 1e-11)}, true},
      {{1, 2, -3}, false},       {{1, 2, 3}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.IsDot(c.p), c.same) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  // Near zero the difference itself counts.
  TurtleDotState z;
  z.SetPoint({0, 0, 0}, 1);
  // A zero coordinate switches to the squared limit, 1e-20, which 1e-21 meets and 1e-11 does not.
  EXPECT_TRUE(z.IsDot({1e-21, 0, 0}));
  EXPECT_FALSE(z.IsDot({1e-11, 0, 0}));

  // The first SetPoint already raised the flag, so it is lowered to show that replacing a dot
  // raises it too.
  s.DotsChanged = false;
  s.SetPoint({1 + 1e-12, 2, 3}, 9);
  ASSERT_EQ(s.GetDots().size(), 1u);
  EXPECT_EQ(s.GetDots()[0].Color, 9);
  EXPECT_TRUE(s.DotsChanged);
  s.SetPoint({5, 5, 5}, 2);
  EXPECT_EQ(s.findDot({5, 5, 5}), 1);
  EXPECT_EQ(s.findDot({6, 5, 5}), -1);
}

TEST(TurtleDots, ADotIsRecordedAsItsStatementWithoutRaisingTheWorld) {
  auto world = std::make_shared<fixture::CountingWorld>();
  auto t = fixture::MakeTurtle("verire");
  t->buffer = world;
  t->LastPenState.PenColor = 6;
  t->tag = "walls";
  // Starts true so that the check below can see the recording clear it.
  t->Rendered = true;
  t->Dot(1.5, 2, -3);
  ASSERT_EQ(t->Dots.size(), 1u);
  EXPECT_EQ(t->Dots[0].Point, (Vec3{1.5, 2, -3}));
  EXPECT_EQ(t->Dots[0].Color, 6);
  ASSERT_EQ(t->Track.size(), 1u);
  const TurtleCommand& c = *t->Track[0];
  EXPECT_EQ(c.Type, TURTLE_NOP);
  EXPECT_EQ(c.Tag, "walls");
  ASSERT_TRUE(c.CmdCtx);
  ASSERT_EQ(c.CmdCtx->Size(), 2);
  EXPECT_EQ(c.CmdCtx->Get(0)->Content, "dot");
  ASSERT_TRUE(c.CmdCtx->Get(1)->List);
  EXPECT_EQ(c.CmdCtx->Get(1)->List->Size(), 3);
  EXPECT_FALSE(t->Rendered);
  EXPECT_EQ(world->updates.load(), 0);
}

TEST(TurtleDots, DrawingUsesASizeOfAtLeastOneAndPutsThePoseBack) {
  auto t = fixture::MakeTurtle("verire");
  t->Dots = {{{10, 20, 0}, 3}, {{0, 0, 5}, 4}};
  t->DotSize = 0.5;
  // Nonzero, because DrawDots sets it to 0 while it draws and must restore it.
  t->SphereIters = 3;
  t->Position = {7, 8, 9};
  t->DrawDots();
  EXPECT_EQ(t->DotSize, 1);
  EXPECT_EQ(t->SphereIters, 3);
  EXPECT_EQ(t->Position, (Vec3{7, 8, 9}));
  std::vector<std::array<float, 4>> drawn;
  for (const auto& v : t->vb->List) {
    if (v->Type == VT_SPHERE) drawn.push_back({v->X[0], v->Y[0], v->Z[0], v->X[1]});
  }
  // The fourth number is the radius, raised from 0.5 to 1.
  EXPECT_EQ(drawn, (std::vector<std::array<float, 4>>{{10, 20, 0, 1}, {0, 0, 5, 1}}));
}

}  // namespace
}  // namespace gq::types
