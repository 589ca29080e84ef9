/*
 * Checks the turtle's turns, absolute setters and world angles, together with the rounding, angle
 * and quaternion functions beneath them. The turn tests start from a fresh turtle whose axes are
 * forward (0, 1, 0), up (0, 0, 1) and right (1, 0, 0), so results can be traced by hand. Axes and
 * angle counters are checked separately, because some turns change only the axes. Functions that
 * read LastOrientation see a turn only after it has been copied there, which the tests do by
 * assignment in place of a render.
 */
#include "core/types/turtle/turtle_orientation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

// Components that are 0 in exact arithmetic must be exactly +0; the others agree to rounding.
::testing::AssertionResult Same(const Vec3& got, const Vec3& want) {
  // A plain tolerance would let -0 or a leftover such as 6e-17 pass as zero. Testing the sign bit
  // as well shows that the clamp to 15 places in RotateAxis removes both.
  for (int i = 0; i < 3; ++i) {
    const bool ok =
        want[i] == 0 ? got[i] == 0 && !std::signbit(got[i]) : std::fabs(got[i] - want[i]) <= 1e-15;
    if (!ok) {
      return ::testing::AssertionFailure()
             << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not (" << want[0] << ", "
             << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TurtleOrientation, TurnsGiveExactAxesAndCounters) {
  struct Case {
    const char* name;
    std::function<void(Turtle&)> turn;
    Vec3 F, U, R;
    double heading, pitch, roll;
  };
  // A left turn lowers Heading, so left 90 gives 270. Whole turns come off first: 370 turns by 10
  // and gives 350, while -725 leaves -5 and gives 5.
  const std::vector<Case> cases = {
      {"left 90", [](Turtle& t) { t.RotateLR(90); }, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 270, 0, 0},
      {"up 90", [](Turtle& t) { t.RotateUD(90); }, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 0, 90, 0},
      {"roll 90", [](Turtle& t) { t.RotateRoll(90); }, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0, 0, 90},
      {"left 370 is left 10",
       [](Turtle& t) { t.RotateLR(370); },
       {-std::sin(10 * M_PI / 180), std::cos(10 * M_PI / 180), 0},
       {0, 0, 1},
       {std::cos(10 * M_PI / 180), std::sin(10 * M_PI / 180), 0},
       350,
       0,
       0},
      {"left -725 is right 5",
       [](Turtle& t) { t.RotateLR(-725); },
       {std::sin(5 * M_PI / 180), std::cos(5 * M_PI / 180), 0},
       {0, 0, 1},
       {std::cos(5 * M_PI / 180), -std::sin(5 * M_PI / 180), 0},
       5,
       0,
       0},
      {"left 360 stays",
       [](Turtle& t) { t.RotateLR(360); },
       {0, 1, 0},
       {0, 0, 1},
       {1, 0, 0},
       0,
       0,
       0},
      {"home-axis turn of two turns",
       [](Turtle& t) { t.RotateLRC(720); },
       {0, 1, 0},
       {0, 0, 1},
       {1, 0, 0},
       0,
       0,
       0},
      {"home-axis left 90 keeps counters",
       [](Turtle& t) { t.RotateLRC(90); },
       {-1, 0, 0},
       {0, 0, 1},
       {0, 1, 0},
       0,
       0,
       0},
      {"set heading 30 from 350",
       [](Turtle& t) {
         // Only the counter is set here; the axes stay at home. Going from 350 to 30 is then a
         // left turn of 320, in effect right 40, which is why the expected axes use 40 degrees and
         // not 30.
         t.Heading = 350;
         t.InternalSetHeading(30);
       },
       {std::sin(40 * M_PI / 180), std::cos(40 * M_PI / 180), 0},
       {0, 0, 1},
       {std::cos(40 * M_PI / 180), -std::sin(40 * M_PI / 180), 0},
       30,
       0,
       0},
      {"set pitch -90",
       [](Turtle& t) { t.InternalSetPitch(-90); },
       {0, 0, -1},
       {0, 1, 0},
       {1, 0, 0},
       0,
       270,
       0},
      {"pitch heading roll (0, 90, 0)",
       [](Turtle& t) { t.SetPitchHeadingRoll(0, 90, 0); },
       {1, 0, 0},
       {0, 0, 1},
       {0, -1, 0},
       90,
       0,
       0},
      {"pitch heading roll (0, 0, 0)",
       [](Turtle& t) {
         // The earlier pitch must leave no trace, since SetPitchHeadingRoll restarts from the base
         // axes with the counters at zero.
         t.RotateUD(33);
         t.SetPitchHeadingRoll(0, 0, 0);
       },
       {0, 1, 0},
       {0, 0, 1},
       {1, 0, 0},
       0,
       0,
       0},
      {"rph order",
       [](Turtle& t) {
         // Rolling first moves the right axis to (0, 0, -1), so the pitch then swings forward to
         // (1, 0, 0). Pitching first would leave forward at (0, 0, 1), so this case tells the
         // orders apart.
         t.OrientationOrder = "rph";
         t.SetPitchHeadingRoll(90, 0, 90);
       },
       {1, 0, 0},
       {0, -1, 0},
       {0, 0, -1},
       0,
       90,
       90},
      {"hpr order",
       [](Turtle& t) {
         // This order has no branch of its own and takes the final else: heading, pitch, roll.
         // Right 90 gives forward (1, 0, 0), and pitching up 90 then gives (0, 0, 1).
         t.OrientationOrder = "hpr";
         t.SetPitchHeadingRoll(90, 90, 0);
       },
       {0, 0, 1},
       {-1, 0, 0},
       {0, -1, 0},
       90,
       90,
       0},
      {"not finite is no turn",
       [](Turtle& t) {
         // Both values become a turn of 0 before they reach the axes or the counters, so a NaN
         // cannot spread into the state.
         t.RotateLR(std::nan(""));
         t.RotateUD(INFINITY);
       },
       {0, 1, 0},
       {0, 0, 1},
       {1, 0, 0},
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    c.turn(*t);
    // The expected vector is clamped like the actual one, so both are rounded to 15 places and a
    // zero is +0 on both sides.
    EXPECT_TRUE(Same(t->ViewDir, clampV(c.F, 15))) << c.name << " F";
    EXPECT_TRUE(Same(t->UpDir, clampV(c.U, 15))) << c.name << " U";
    EXPECT_TRUE(Same(t->RightDir, clampV(c.R, 15))) << c.name << " R";
    EXPECT_NEAR(t->Heading, c.heading, 1e-9) << c.name;
    EXPECT_NEAR(t->Pitch, c.pitch, 1e-9) << c.name;
    EXPECT_NEAR(t->Roll, c.roll, 1e-9) << c.name;
  }
}

// The reduction uses fmod, so the work does not grow with the angle. Subtracting 360 repeatedly
// would make no progress at 1e30, where 360 is far below the spacing of doubles.
TEST(TurtleOrientation, HugeAnglesEnd) {
  auto t = MakeTurtle("bob");
  t->RotateLR(1e30);
  t->RotateUD(-4e21);
  t->Heading = 1e300;
  t->Clamp();
  EXPECT_GE(t->Heading, 0);
  EXPECT_LT(t->Heading, 360);
  EXPECT_GE(t->Pitch, 0);
  EXPECT_LT(t->Pitch, 360);
  // RotateAxis normalises each axis after turning it, so the length stays 1 whatever angle was
  // given.
  EXPECT_NEAR(std::hypot(t->ViewDir[0], t->ViewDir[1], t->ViewDir[2]), 1, 1e-12);
  t->Heading = std::nan("");
  t->Clamp();
  EXPECT_EQ(t->Heading, 0);
  // angle() turns infinity into 0, so this asks for heading 0 from heading 0 and turns nothing.
  t->InternalSetHeading(std::numeric_limits<float>::infinity());
  EXPECT_EQ(t->Heading, 0);
}

TEST(TurtleOrientation, SpecOrientationInItsOrder) {
  auto t = MakeTurtle("bob");
  // The counters are first brought to zero in reverse order, then each letter takes the value at
  // its own position. The results below show pitch, heading, roll as the starting order.
  t->InternalSetSpecOrientation({10, 20, 30});
  EXPECT_NEAR(t->Pitch, 10, 1e-9);
  EXPECT_NEAR(t->Heading, 20, 1e-9);
  EXPECT_NEAR(t->Roll, 30, 1e-9);
  t->LastOrientation = *t;  // as a render pass leaves it
  const Vec3 s = t->GetSpecOrientation();
  EXPECT_NEAR(s[0], 10, 1e-9);
  EXPECT_NEAR(s[1], 20, 1e-9);
  EXPECT_NEAR(s[2], 30, 1e-9);
  // Letters past the third have no value: they are skipped, nothing is read beyond.
  t->OrientationOrder = "xxxphr";
  // The first three letters match no angle and use up the three positions that carry values. The
  // zeroing pass has no such limit and still reaches p, h and r.
  t->InternalSetSpecOrientation({1, 2, 3});
  EXPECT_NEAR(t->Pitch, 0, 1e-9);  // the zero pass ran; no letter took a value
  EXPECT_NEAR(t->Heading, 0, 1e-9);
  // Both the angles and the order come from LastOrientation, so neither the new order nor the
  // zeroed counters show yet.
  EXPECT_EQ(t->GetSpecOrientation(), (Vec3{10, 20, 30}));  // as of the last render
}

TEST(TurtleOrientation, WorldAnglesRunOppositeToTheCounters) {
  struct Case {
    const char* name;
    std::function<void(Turtle&)> turn;
    double heading, pitch, roll;
  };
  // At home the world pitch is 90, and pitching up 30 lowers it to 60 while the Pitch counter
  // rises to 30. Left 30 raises the world heading to 30 while the Heading counter falls to 330.
  const std::vector<Case> cases = {
      {"home", [](Turtle&) {}, 0, 90, 0},
      {"left 30", [](Turtle& t) { t.RotateLR(30); }, 30, 90, 0},
      {"up 30", [](Turtle& t) { t.RotateUD(30); }, 0, 60, 0},
      {"roll 30", [](Turtle& t) { t.RotateRoll(30); }, 0, 90, 30},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    c.turn(*t);
    // The forms ending in C work from the live axes, so they show the turn at once, with no render
    // in between.
    EXPECT_NEAR(t->GetWorldHeadingC(), c.heading, 1e-9) << c.name;
    EXPECT_NEAR(t->GetWorldPitchC(), c.pitch, 1e-9) << c.name;
    EXPECT_NEAR(t->GetWorldRollC(), c.roll, 1e-9) << c.name;
    // The forms without C read the last render.
    EXPECT_NEAR(t->GetWorldPitch(), 0, 1e-9) << c.name;
    t->LastOrientation = *t;  // as a render pass leaves it
    EXPECT_NEAR(t->GetWorldHeading(), c.heading, 1e-9) << c.name;
  }
  auto t = MakeTurtle("bob");
  // Positive() adds 360 only to values below zero, and -0 is not below zero, so its sign survives.
  EXPECT_TRUE(std::signbit(t->GetWorldRollC()));  // -0 at home, returned as it is
  t->RotateLR(30);
  EXPECT_NEAR(t->Heading, 330, 1e-9);
}

TEST(TurtleOrientation, BaseAxesRules) {
  struct Case {
    Vec3 fwd, up, right;
    Vec3 F, U, R;
  };
  const double h = 1 / std::sqrt(2.0);
  // Each row reaches a different branch of SetBaseOrientation, which tests dot products for
  // exactly zero. In the rule 2 row up is not perpendicular to right, so up is replaced by (0, 1,
  // 0) x (1, 0, 0) = (0, 0, -1). The last row checks that lengths 2, 3 and 4 are scaled to 1.
  const std::vector<Case> cases = {
      {{0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, h, h}, {1, 0, 0}},   // rule 1 keeps all
      {{0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},  // rule 2: U = F x R
      {{0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // rule 3: R = F x U
      {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   // rule 4: F = U x R
      {{0, 2, 0}, {0, 0, 3}, {4, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto t = MakeTurtle("bob");
    t->SetBaseOrientation(cases[i].fwd, cases[i].up, cases[i].right);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(t->BaseViewDir[k], cases[i].F[k], 1e-15) << i;
      EXPECT_NEAR(t->BaseUpDir[k], cases[i].U[k], 1e-15) << i;
      EXPECT_NEAR(t->BaseRightDir[k], cases[i].R[k], 1e-15) << i;
    }
    EXPECT_EQ(t->ViewDir, (Vec3{0, 1, 0})) << i;  // the turtle's own axes stay
  }
  auto t = MakeTurtle("bob");
  // SetOrientation writes the live axes, where SetBaseOrientation writes only the base ones. It
  // scales each vector by itself, so (1, 1, 0) becomes (h, h, 0) and stays oblique to forward.
  t->SetOrientation({0, 2, 0}, {0, 0, 2}, {1, 1, 0});
  EXPECT_EQ(t->ViewDir, (Vec3{0, 1, 0}));
  EXPECT_NEAR(t->RightDir[0], h, 1e-15);  // normalised, not made perpendicular
}

TEST(TurtleOrientation, QuaternionsAndPointRotations) {
  const Quat none = quatBetweenVectors({1, 2, 3}, {1, 2, 3});
  EXPECT_TRUE(Same(QuatRotate(none, {4, 5, 6}), {4, 5, 6}));
  // For opposite vectors the scalar part is 1 - 1 = 0 and the cross product is zero too. With
  // nothing left to normalise, the identity is returned.
  const Quat opposite = quatBetweenVectors({1, 0, 0}, {-1, 0, 0});
  EXPECT_EQ(opposite.W, 1);
  EXPECT_EQ(opposite.V, (Vec3{0, 0, 0}));
  // Before scaling this is W = 1 with vector (0, 0, 1), of length 1.4142; dividing gives 0.7071
  // for both, the half-angle values of a 90 degree turn.
  const Quat quarter = quatBetweenVectors({1, 0, 0}, {0, 1, 0});
  const Vec3 turned = QuatRotate(quarter, {1, 0, 0});
  EXPECT_NEAR(turned[0], 0, 1e-15);
  EXPECT_NEAR(turned[1], 1, 1e-15);
  EXPECT_NEAR(quarter.V[2], std::sqrt(0.5), 1e-15);

  std::vector<Vec3> pts{{1, 0, 0}};
  // The axis has length 2 on purpose: it must be normalised, or the quaternion would not be a pure
  // rotation.
  RotateAboutOrigin(90, pts, {0, 0, 0}, {0, 0, 2});
  EXPECT_NEAR(pts[0][0], 0, 1e-15);
  EXPECT_NEAR(pts[0][1], 1, 1e-15);
  std::vector<Vec3> still{{1, 0, 0}};
  RotateAboutOrigin(90, still, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(still[0], (Vec3{1, 0, 0}));

  auto t = MakeTurtle("bob");
  t->Position = {2, 0, 0};
  // The offset from the origin of the turn is (1, 0, 0) and becomes (0, 1, 0), so the position
  // ends at (1, 1, 0). The axes turn by the same quaternion, without any offset.
  t->rotateAroundOriginByQuat({1, 0, 0}, QuatFromAxisAngle(90, {0, 0, 1}));
  EXPECT_NEAR(t->Position[0], 1, 1e-15);
  EXPECT_NEAR(t->Position[1], 1, 1e-15);
  EXPECT_NEAR(t->ViewDir[0], -1, 1e-15);
  // The adjustment is added before the turn and taken off after it: (2, 0, 0) turns to (0, 2, 0),
  // less (1, 0, 0) is (-1, 2, 0). RotateArb uses the axis as given, so it must have unit length.
  const Vec3 arb = t->RotateArb({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 90);  // about (-1, 0, 0)
  EXPECT_NEAR(arb[0], -1, 1e-15);
  EXPECT_NEAR(arb[1], 2, 1e-15);
  // This is the displacement alone: (-1, 2, 0) less the point (1, 0, 0) is (-2, 2, 0).
  const Vec3 adj = t->GetRotateArbAdjust({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 90);
  EXPECT_NEAR(adj[0], -2, 1e-15);
  EXPECT_NEAR(adj[1], 2, 1e-15);
}

TEST(TurtleOrientation, RoundingAndAngleFunctions) {
  EXPECT_EQ(toFixed(2.5, 0), 3);
  EXPECT_EQ(toFixed(-2.5, 0), -3);
  EXPECT_EQ(toFixed(0.1234567890123456, 15), 0.123456789012346);
  // The value rounds to a negative zero, which toFixed replaces with +0.
  EXPECT_FALSE(std::signbit(toFixed(-1e-20, 15)));
  EXPECT_EQ(angle(-90), 270);
  EXPECT_EQ(angle(720), 0);
  EXPECT_EQ(angle(360), 0);
  // Adding 360 to -1e-20 rounds to exactly 360, outside the half-open range. The second correction
  // in angle() brings it back to 0.
  EXPECT_EQ(angle(-1e-20), 0);
  EXPECT_EQ(angle(1e300) < 360, true);
  auto t = MakeTurtle("bob");
  t->Heading = -90;
  t->Pitch = 720;
  t->Clamp();
  EXPECT_EQ(t->Heading, 270);
  EXPECT_EQ(t->Pitch, 0);
  EXPECT_EQ(nclamp(2.5, 0), 3);
  EXPECT_EQ(nclamp(-2.5, 0), -3);
  const double z = nclamp(-0.0000000000001, 10);
  EXPECT_EQ(z, 0);
  EXPECT_FALSE(std::signbit(z));
  EXPECT_EQ(nclamp(1.23456789012345, 10), 1.2345678901);
  EXPECT_TRUE(std::isnan(nclamp(std::nan(""), 10)));
  EXPECT_TRUE(Same(vclamp({-1e-12, 1, 2}, 10), {0, 1, 2}));
  EXPECT_NEAR(angleBetweenVectors({1, 0, 0}, {0, 3, 0}), 90, 1e-12);
  // A zero vector makes the quotient 0 / 0, and the NaN passes through acos unchanged.
  EXPECT_TRUE(std::isnan(angleBetweenVectors({0, 0, 0}, {0, 3, 0})));
  const Vec3 a{1, 0, 0}, b{0, 1, 0}, up{0, 0, 1};
  // Equal directions are a special case that gives 0; the general formula, 360 less the angle,
  // would give 360.
  EXPECT_EQ(angleBetweenVectorsWithUp(a, up, a), 0);
  // The angle from a to b about up is 90, so the result is 360 - 90 = 270.
  EXPECT_NEAR(angleBetweenVectorsWithUp(a, up, b), 270, 1e-12);
  EXPECT_NEAR(angleBetweenVectorsWithUp(a, up, {-1, 0, 0}), 180, 1e-12);
  EXPECT_EQ(Reverse("phr"), "rhp");
  EXPECT_EQ(Reverse(""), "");
  // The two bytes of the accented letter must stay in order while the characters around them swap.
  // The expected literal is split because a hex escape takes in every hex digit that follows, and
  // the letter a is one.
  EXPECT_EQ(Reverse("a\xC3\xA9z"),
            "z\xC3\xA9"
            "a");
}

TEST(TurtleOrientation, RecordersOnlyRecord) {
  auto t = MakeTurtle("bob");
  t->SetPitch(10);
  t->ZeroHeading();
  t->SetPHR({1, 2, 3});
  t->SetVectorOrientations({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  ASSERT_EQ(t->Track.size(), 4u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_PITCH);
  EXPECT_EQ(t->Track[0]->FValue, 10);
  EXPECT_EQ(t->Track[1]->Type, TURTLE_ZERO_HEADING);
  EXPECT_EQ(*t->Track[2]->VValue(), (Vec3{1, 2, 3}));
  EXPECT_EQ(t->Track[3]->PValue().size(), 3u);
  // Recording SetPitch(10) must not turn the turtle; the angle waits in Track.
  EXPECT_EQ(t->Pitch, 0);
  // Unlike the recorders above, this takes effect at once and stores normalised copies.
  t->SetViewVectors({0, 2, 0}, {0, 0, 2}, {2, 0, 0});
  ASSERT_NE(t->ViewVectors, nullptr);
  EXPECT_EQ(t->ViewVectors->ViewDir, (Vec3{0, 1, 0}));
  t->ClearViewVectors();
  EXPECT_EQ(t->ViewVectors, nullptr);
  // GetQuat uses half the roll angle about the forward axis and puts the scalar last. Half of 180
  // is 90, so forward (0, 1, 0) is scaled by 1 and the scalar is 0.
  t->Roll = 180;
  const auto q = t->GetQuat();
  EXPECT_NEAR(q[1], 1, 1e-7);
  EXPECT_NEAR(q[3], 0, 1e-7);
}

}  // namespace
}  // namespace gq::types
