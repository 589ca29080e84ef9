/*
 * Plays short command tracks on a turtle and checks the vectors it collects and the pose it ends
 * in. The cases share one set of pen, mark and rope sizes, so expected numbers can be worked out
 * by hand from radius, angle and width. Flattened float lists show the stored axes, radii and
 * sector counts, while the kinds of the vectors show whether a joint was made. Joints depend on
 * what earlier commands left behind, so those tests play several commands on the same turtle.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/testing/vector_layouts.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_geometry.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::PlayLive;
using fixture::RCmd;
using fixture::RCmdP;
using layouts::Flat;

// The widths of 2 put mark edges and rope walls 1 from the centre line, which is where offsets
// such as 24 and 26 around radius 25 come from.
std::shared_ptr<Turtle> Drawer() {
  auto t = MakeTurtle("arcs");
  t->PenColor = 3;
  t->FillColor = 5;
  t->MarkWidth = 2;
  t->RopeWidth = 2;
  t->RopeSides = 6;
  t->PenWidth = 1;
  return t;
}

std::vector<VectorType> Kinds(const Turtle& t) {
  std::vector<VectorType> out;
  for (const auto& v : t.vb->List) out.push_back(v->Type);
  return out;
}

// Allows a small error because the stored coordinates are floats and the turned axes come from
// rotations.
void ArcNear(const Vec3& got, const Vec3& want, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " " << i;
}

TEST(TurtleArcs, SectorCounts) {
  struct Case {
    int64_t angle, total, count;
  };
  // The first six angles are the fixed cases, the rest go through the gcd: 100 gives gcd(100, 260)
  // = 20 and so {18, 5}. For -90 the divisor is -90, which makes the total negative.
  const Case cases[] = {{45, 8, 1},  {90, 8, 2},  {120, 9, 3},  {180, 8, 4}, {240, 9, 6},
                        {360, 8, 8}, {30, 12, 1}, {100, 18, 5}, {0, 1, 0},   {-90, -4, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(smallestSectorCount(c.angle, 1), std::make_pair(c.total, c.count)) << c.angle;
  }
  EXPECT_EQ(gcd(-90, 450), -90);
  EXPECT_EQ(gcd(12, 0), 12);
}

TEST(TurtleArcs, ARightArcStoresItsAxesTurnedAboutUp) {
  struct Case {
    double dir;
    Vec3 f, r;
  };
  // Only a dir of exactly -1 turns the stored axes half round; -0.5 leaves them alone and is
  // merely passed on in slot 14.
  const Case cases[] = {
      {1, {0, 1, 0}, {1, 0, 0}}, {-1, {0, -1, 0}, {-1, 0, 0}}, {-0.5, {0, 1, 0}, {1, 0, 0}}};
  for (const auto& c : cases) {
    auto t = Drawer();
    // The 0 in the middle of the second point keeps the turtle where it is, so only the stored
    // axes can differ.
    ASSERT_TRUE(PlayLive(*t, {RCmdP(TURTLE_ARC, {{10, 90, c.dir}, {90, 0, 0}})}));
    ASSERT_EQ(t->vb->List.size(), 1u);
    const auto xs = Flat(*t->vb->List[0]);
    ArcNear({xs[3], xs[4], xs[5]}, c.f, "forward");
    ArcNear({xs[6], xs[7], xs[8]}, {0, 0, 1}, "up");
    ArcNear({xs[9], xs[10], xs[11]}, c.r, "right");
    EXPECT_FLOAT_EQ(xs[14], float(c.dir));
    // The turtle itself is not turned.
    EXPECT_EQ(t->ViewDir, (Vec3{0, 1, 0}));
  }
}

TEST(TurtleArcs, ARepositioningArcCarriesTheTurtleOrIsTakenBackAtTheFence) {
  auto t = Drawer();
  // Here that middle number is 1, so the turtle travels the arc. The centre is 10 to its left.
  ASSERT_TRUE(PlayLive(*t, {RCmdP(TURTLE_LINEARC, {{10, 90, 1}, {90, 1, 0}})}));
  ASSERT_EQ(Kinds(*t), std::vector<VectorType>{VT_LINEARC});
  const auto xs = Flat(*t->vb->List[0]);
  ArcNear({xs[0], xs[1], xs[2]}, {-10, 0, 0}, "centre");
  ArcNear(t->Position, {-10, 10, 0}, "end");
  ArcNear(t->ViewDir, {-1, 0, 0}, "tangent");
  // Heading 0 less 90 is -90, wrapped to 270.
  EXPECT_NEAR(t->Heading, 270, 1e-9);

  // The same arc ends outside a fence 5 wide: vectors and pose are taken back.
  auto f = Drawer();
  // The lowest x allowed is -5 and the arc would end at x = -10.
  ASSERT_TRUE(PlayLive(*f, {RCmdP(TURTLE_BOUNDS, {{-5, -50, -50}, {50, 50, 50}}),
                            RCmd(TURTLE_BOUNDS_MODE, 0, FENCE)}));
  // Copied after the fence is set up and before the arc, so it is the pose the turtle must return
  // to.
  const TurtleOrientationState before = *f;
  ASSERT_TRUE(PlayLive(*f, {RCmdP(TURTLE_LINEARC, {{10, 90, 1}, {90, 1, 0}})}));
  EXPECT_TRUE(f->vb->List.empty());
  EXPECT_EQ(f->Position, before.Position);
  EXPECT_EQ(f->ViewDir, before.ViewDir);
  EXPECT_EQ(f->Heading, before.Heading);
  // The move runs in WINDOW mode inside, so this shows that the mode is put back.
  EXPECT_EQ(f->BoundsMode, FENCE);

  // A rope arc of angle 0 draws nothing and stays.
  auto z = Drawer();
  ASSERT_TRUE(PlayLive(*z, {RCmdP(TURTLE_ROPE_ARC, {{10, 0, 1}, {0, 1, 0}})}));
  EXPECT_TRUE(z->vb->List.empty());
  EXPECT_EQ(z->Position, (Vec3{0, 0, 0}));
}

TEST(TurtleArcs, WideOrSTLLineArcsAreTorusSections) {
  struct Case {
    std::string name;
    double width;
    bool stl;
    VectorType kind;
  };
  // Either cause alone, a width above 1 or STL mode, must turn the line arc into a torus; the
  // first case has neither.
  const std::vector<Case> cases = {{"thin", 1, false, VT_LINEARC},
                                   {"wide", 3, false, VT_TORUS},
                                   {"thin in STL mode", 1, true, VT_TORUS}};
  for (const auto& c : cases) {
    auto t = Drawer();
    t->PenWidth = c.width;
    t->STLMode = c.stl;
    ASSERT_TRUE(PlayLive(*t, {RCmdP(TURTLE_LINEARC, {{25, 30, 1}, {30, 0, 0}})})) << c.name;
    ASSERT_EQ(Kinds(*t), std::vector<VectorType>{c.kind}) << c.name;
    if (c.kind != VT_TORUS) continue;
    const auto xs = Flat(*t->vb->List[0]);
    EXPECT_FLOAT_EQ(xs[12], float(0.5 * c.width)) << c.name;  // tube radius
    EXPECT_FLOAT_EQ(xs[15], 25) << c.name;                    // ring radius
    // Angle 30 gives {12, 1} and radius 25 the factor 25 / 10 + 1 = 3, hence 36 sectors with 3
    // drawn.
    EXPECT_FLOAT_EQ(xs[13], 36) << c.name;                    // 12 sectors, three times finer
    EXPECT_FLOAT_EQ(xs[16], 3) << c.name;                     // of which 3 drawn
    EXPECT_FLOAT_EQ(xs[14], 6) << c.name;                     // rope sides as rings
  }
}

TEST(TurtleArcs, MarksJoinWhereThePreviousMarkEnded) {
  struct Case {
    std::string name;
    TurtleTrack between;
    std::vector<VectorType> second;
  };
  // A turn on the spot keeps the position, so the marks still join. The jump moves the turtle 5
  // away from the last mark's end, so the second mark stands alone.
  const std::vector<Case> cases = {
      {"straight on", {}, {VT_TRIANGLE, VT_TRIANGLE, VT_QUAD}},
      {"after a turn", {RCmd(TURTLE_RT, 90)}, {VT_TRIANGLE, VT_TRIANGLE, VT_QUAD}},
      {"after an unmarked move", {RCmd(TURTLE_PENUP), RCmd(TURTLE_JUMP, 5)}, {VT_QUAD}},
  };
  for (const auto& c : cases) {
    auto t = Drawer();
    TurtleTrack cmds{RCmd(TURTLE_MARK, 10)};
    cmds.insert(cmds.end(), c.between.begin(), c.between.end());
    ASSERT_TRUE(t->RenderCommands(cmds, false, 1)) << c.name;
    // The track is played in two goes so that only the second mark's vectors are compared. This
    // also needs the mark memory to last from one RenderCommands call to the next.
    const size_t first = t->vb->List.size();
    ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_MARK, 10)}, false, 1)) << c.name;
    std::vector<VectorType> got;
    for (size_t i = first; i < t->vb->List.size(); ++i) got.push_back(t->vb->List[i]->Type);
    EXPECT_EQ(got, c.second) << c.name;
  }
}

TEST(TurtleArcs, AMarkIsLiftedAndTheTurtleMovesOnAtItsHeight) {
  auto t = Drawer();
  t->PenUp = true;  // in WINDOW mode a mark draws whatever the pen
  ASSERT_TRUE(PlayLive(*t, {RCmd(TURTLE_MARK, 10, 5)}));
  ASSERT_EQ(Kinds(*t), std::vector<VectorType>{VT_QUAD});
  const Vector& q = *t->vb->List[0];
  for (float z : q.Z) EXPECT_FLOAT_EQ(z, 0.05f);
  // Corner 0 is start left, corner 2 start right and corner 1 end left, so width 2 gives x from -1
  // to 1 and the length shows in Y[1].
  EXPECT_FLOAT_EQ(q.X[0], -1);
  EXPECT_FLOAT_EQ(q.X[2], 1);
  EXPECT_FLOAT_EQ(q.Y[1], 10);
  // Only the quad is raised to 0.05; the turtle itself stays at z = 0.
  EXPECT_EQ(t->Position, (Vec3{0, 10, 0}));
  EXPECT_EQ(t->MarkCount, 1);
}

TEST(TurtleArcs, RopesLengthenAtABendOnly) {
  struct Case {
    std::string name;
    TurtleTrack between;
    float length;
  };
  // At a right angle the second rope grows by sin 90 * 2 / 2 = 1, half its width; straight on
  // nothing is added.
  const std::vector<Case> cases = {{"straight on", {}, 10},
                                   {"bent 90 degrees", {RCmd(TURTLE_RT, 90)}, 11}};
  for (const auto& c : cases) {
    auto t = Drawer();
    TurtleTrack cmds{RCmd(TURTLE_ROPE, 10)};
    cmds.insert(cmds.end(), c.between.begin(), c.between.end());
    cmds.push_back(RCmd(TURTLE_ROPE, 10));
    ASSERT_TRUE(t->RenderCommands(cmds, false, 1)) << c.name;
    ASSERT_EQ(t->vb->List.size(), 2u) << c.name;
    EXPECT_EQ(t->vb->List[1]->Type, VT_CYLINDER);
    EXPECT_FLOAT_EQ(Flat(*t->vb->List[1])[14], c.length) << c.name;
    EXPECT_EQ(t->RopeCount, 2) << c.name;
  }
}

// Later commands need the memories even when no vector is kept, so counts and end points must
// advance as in a real run.
TEST(TurtleArcs, ADryRunStillKeepsTheJointMemories) {
  auto t = Drawer();
  t->DryRun = true;
  ASSERT_TRUE(t->RenderCommands({RCmd(TURTLE_MARK, 10), RCmd(TURTLE_ROPE, 5),
                                 RCmdP(TURTLE_MARK_ARC, {{10, 90, 1}, {90, 1, 0}})},
                                false, 1));
  EXPECT_TRUE(t->vb->List.empty());
  // The straight mark and the mark arc each count once; the rope has its own counter.
  EXPECT_EQ(t->MarkCount, 2);
  EXPECT_EQ(t->RopeCount, 1);
  ArcNear(t->LastRopeEnd, {0, 15, 0}, "rope end");
  ArcNear(t->LastMarkEnd, t->Position, "mark end");
  // The mark takes the turtle to y = 10 and the rope to 15. The arc of radius 10 then adds 10 to y
  // and takes 10 from x.
  ArcNear(t->Position, {-10, 25, 0}, "after the mark arc");
}

TEST(TurtleArcs, AMarkArcRingCountsItsSectors) {
  auto t = Drawer();
  // The ring is drawn about the turtle without moving it. Radius 25 less and plus half the mark
  // width gives 24 and 26.
  ASSERT_TRUE(PlayLive(*t, {RCmdP(TURTLE_MARK_ARC, {{25, 30, 1}, {30, 0, 0}})}));
  ASSERT_EQ(Kinds(*t), std::vector<VectorType>{VT_RING});
  const auto xs = Flat(*t->vb->List[0]);
  const auto* l = layouts::LayoutOf(VT_RING, "mark arc");
  ASSERT_EQ(xs.size(), l->Floats);
  // Slots are looked up by name, so the checks do not depend on where the layout puts each number.
  EXPECT_FLOAT_EQ(xs[layouts::SlotOf(*l, "radiusInner")], 24);
  EXPECT_FLOAT_EQ(xs[layouts::SlotOf(*l, "radiusOuter")], 26);
  EXPECT_FLOAT_EQ(xs[layouts::SlotOf(*l, "totalSectors")], 36);
  EXPECT_FLOAT_EQ(xs[layouts::SlotOf(*l, "sectorCount")], 3);
  EXPECT_FLOAT_EQ(xs[layouts::SlotOf(*l, "one")], 1);
}

}  // namespace
}  // namespace gq::types
