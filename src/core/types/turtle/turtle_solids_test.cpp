/*
 * Plays drawing commands on a fixture turtle and checks the vectors they leave in its buffer:
 * kind, colours, Invert flag and the numbers in each slot. Most tests start from Painter, which
 * gives pen and fill different colours, and run the commands through PlayLive; the scaling test
 * uses RenderCommands with a model scale instead. The table test reads slots by name through the
 * shared layouts, while the others index the flattened vector, where for framed solids slots 0 to
 * 2 are position, 3 to 5 forward, 6 to 8 up, 9 to 11 right and parameters start at 12.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/testing/vector_layouts.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;
using fixture::Play;
using fixture::PlayLive;
using fixture::RCmd;
using fixture::RCmdP;
using fixture::RCmdV;
using layouts::Flat;
using layouts::LayoutOf;
using layouts::SlotOf;

// Two different indices, so a check can tell which of the two colours a solid took.
constexpr uint32_t kSolidPen = 3, kSolidFill = 5;

std::shared_ptr<Turtle> Painter() {
  auto t = MakeTurtle("solid");
  t->PenColor = kSolidPen;
  t->FillColor = kSolidFill;
  // A known value, because the sphere takes its iterations from the turtle and not from the
  // command; the table expects this 3.
  t->SphereIters = 3;
  // Must come after the assignments above, or the saved state would lack them.
  t->Reference = t->GetState();  // a render starts from the saved state
  return t;
}

// Every slot of the vector against the layout: the frame from the given axes, then the named
// parameters; unnamed parameters must be 0 only where the layout says "0".
void ExpectLayout(const Vector& v, std::string_view variant, const Vec3& pos, const Vec3& f,
                  const Vec3& u, const Vec3& r, const std::map<std::string, float>& params,
                  const std::string& name) {
  // The layout is found by vector kind and variant. An ASSERT here leaves this helper alone, so
  // the calling test goes on with its next case.
  const auto* l = LayoutOf(v.Type, variant);
  ASSERT_NE(l, nullptr) << name;
  const auto xs = Flat(v);
  // Must hold before the slots are read, since the offsets below index straight into xs.
  ASSERT_EQ(xs.size(), l->Floats) << name;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(xs[l->Position + i], float(pos[i])) << name << " position " << i;
    // The axes get a tolerance rather than an exact match, as they may come out of a rotation and
    // are narrowed to float.
    EXPECT_NEAR(xs[l->Forward + i], f[i], 1e-6) << name << " forward " << i;
    EXPECT_NEAR(xs[l->Up + i], u[i], 1e-6) << name << " up " << i;
    EXPECT_NEAR(xs[l->Right + i], r[i], 1e-6) << name << " right " << i;
  }
  for (size_t i = 0; i < l->Params.size(); ++i) {
    if (l->Params[i] == "0")
      EXPECT_EQ(xs[l->FirstParam + i], 0) << name << " slot " << l->FirstParam + i;
  }
  // A case need not name every parameter; those it leaves out go unchecked unless the layout marks
  // them "0".
  for (const auto& [param, want] : params) {
    const size_t slot = SlotOf(*l, param);
    // Stops at a name the layout lacks before it is used as an index.
    ASSERT_LT(slot, xs.size()) << name << " has no " << param;
    EXPECT_FLOAT_EQ(xs[slot], want) << name << " " << param;
  }
}

TEST(TurtleSolids, ParameterVectorsFillTheSharedLayouts) {
  const Vec3 F{0, 1, 0}, U{0, 0, 1}, R{1, 0, 0}, O{0, 0, 0};
  // The axes default to the starting frame, so a case gives its own f and u just when the solid
  // turns the frame, as the cylinder of negative length does.
  struct Case {
    std::string name;
    TurtleCommandPtr cmd;
    VectorType kind;
    bool invert;
    std::map<std::string, float> params;
    Vec3 f{0, 1, 0}, u{0, 0, 1};
  };
  // Command payloads do not follow slot order: the cone's (4, -1, 9), (12, 6, 1.25) means radii 4
  // and -1, length 9, sides 12, actual sides 6 and first stretch 1.25. The hemisphere's 8 becomes
  // 16 stacks drawn from 8 to 16. For the stack sphere the last flag turns the sector range on:
  // with 1 it runs from 2 to 5, with 0 it runs from 0 to the actual sectors, here 7. Negative
  // sizes split the kinds: sphere, tube, cone and polygon store the absolute value and invert,
  // while torus, ring and ellipse keep the sign.
  const std::vector<Case> cases = {
      {"sphere of negative radius",
       RCmdV(TURTLE_SPHERE, {-5, 1.5, 0}),
       VT_SPHERE,
       true,
       {{"radius", 5}, {"stretch", 1.5}, {"iterations", 3}}},
      {"cylinder of negative length",
       RCmdP(TURTLE_CYLINDER, {{2, 8, -10}, {1.5, 2.5, 0}}),
       VT_CYLINDER,
       false,
       {{"radius", 2}, {"sides", 8}, {"length", 10}, {"stretch1", 1.5}, {"stretch2", 2.5}},
       {0, -1, 0},
       {0, 0, -1}},
      {"tube of negative radius",
       RCmdP(TURTLE_TUBE, {{-2, 8, 10}, {1, 1, 0}}),
       VT_TUBE,
       true,
       {{"radius", 2}, {"length", 10}}},
      {"slice",
       RCmdP(TURTLE_SLICE, {{3, 6, -4}, {90, 2, 0}}),
       VT_SLICE,
       false,
       {{"radius", 3}, {"sides", 6}, {"length", -4}, {"angle", 90}, {"stretch", 2}}},
      {"cone with a negative second radius",
       RCmdP(TURTLE_CONE, {{4, -1, 9}, {12, 6, 1.25}, {0.5, 0, 0}}),
       VT_CONE,
       true,
       {{"radius", 4},
        {"radius2", 1},
        {"length", 9},
        {"sides", 12},
        {"actualSides", 6},
        {"stretch1", 1.25},
        {"stretch2", 0.5}}},
      {"torus of negative radius",
       RCmdP(TURTLE_TORUS, {{-4, 1, 12}, {16, 3, 1}, {15, 2, 0}}),
       VT_TORUS,
       false,
       {{"radius", -4},
        {"radius2", 1},
        {"sides", 12},
        {"rings", 16},
        {"sidesCutoff", 3},
        {"rStart", 1},
        {"rEnd", 15},
        {"zStretch", 2},
        {"dir", 0}}},
      {"ring of negative radius",
       RCmdP(TURTLE_RING, {{-1, 3, 12}, {270, 1.5, 90}}),
       VT_RING,
       false,
       {{"radiusInner", -1},
        {"radiusOuter", 3},
        {"sectors", 12},
        {"endAngle", 270},
        {"stretch", 1.5},
        {"startAngle", 90}}},
      {"ellipse of negative radius",
       RCmdV(TURTLE_ELLIPSE, {-3, 5, 0}),
       VT_CIRCLE,
       false,
       {{"radius1", -3}, {"radius2", 5}, {"radius1again", -3}}},
      {"circle",
       RCmd(TURTLE_CIRCLE, 4),
       VT_CIRCLE,
       false,
       {{"radius1", 4}, {"radius2", 4}, {"radius1again", 4}}},
      {"polygon of negative size",
       RCmdV(TURTLE_POLY, {-6, 5, 10}),
       VT_POLY,
       true,
       {{"size", 6}, {"sides", 5}, {"skew", 10}}},
      {"hemisphere",
       RCmdP(TURTLE_HEMISPHERE, {{7, 10, 8}, {1.5, 2, 1}}),
       VT_STACKSPHERE,
       false,
       {{"radius", 7},
        {"sectors", 10},
        {"stacks", 16},
        {"min", 8},
        {"max", 16},
        {"stretch", 1.5},
        {"stretchAxis", 2},
        {"actualSectors", 10},
        {"capped", 1},
        {"minSect", 0},
        {"maxSect", 10},
        {"multiColour", 0}}},
      {"stack sphere with a sector range",
       RCmdP(TURTLE_STACKSPHERE, {{5, 12, 10}, {1, 0, -1}, {2, 5, 1}}),
       VT_STACKSPHERE,
       false,
       {{"stacks", 10},
        {"min", 0},
        {"max", 10},
        {"actualSectors", -1},
        {"capped", 1},
        {"minSect", 2},
        {"maxSect", 5}}},
      {"stack sphere without a range",
       RCmdP(TURTLE_STACKSPHERE, {{5, 12, 10}, {1, 0, 7}, {2, 5, 0}}),
       VT_STACKSPHERE,
       false,
       {{"actualSectors", 7}, {"capped", 0}, {"minSect", 0}, {"maxSect", 7}}},
      {"crop sphere",
       RCmdP(TURTLE_CROPSPHERE, {{5, 12, 10}, {2, 6, 1}, {-1, 1, 0}, {3, 4, 0}}),
       VT_STACKSPHERE,
       false,
       {{"min", 2}, {"max", 6}, {"stretchAxis", 1}, {"minSect", 3}, {"maxSect", 4}, {"capped", 1}}},
      {"polyhedron",
       RCmdV(TURTLE_POLYHEDRON, {3, 8, 0}),
       VT_POLYHEDRON,
       false,
       {{"size", 3}, {"sides", 8}}},
      {"arc",
       RCmdP(TURTLE_ARC, {{10, 90, 1}, {90, 0, 0}}),
       VT_ARC,
       false,
       {{"radius", 10}, {"angle", 90}, {"dir", 1}, {"fullAngle", 90}, {"segments", 0}}},
  };
  for (const auto& c : cases) {
    // A fresh turtle for each case, so the buffer holds that case's vector alone and the pose is
    // the starting one.
    auto t = Painter();
    ASSERT_TRUE(PlayLive(*t, {c.cmd})) << c.name;
    ASSERT_EQ(t->vb->List.size(), 1u) << c.name;
    const Vector& v = *t->vb->List[0];
    EXPECT_EQ(v.Type, c.kind) << c.name;
    EXPECT_EQ(v.Invert, c.invert) << c.name;
    // With MultiColor off, the first colour of each of these solids is the fill, not the pen.
    EXPECT_EQ(v.RGBA, t->ColorOf(kSolidFill)) << c.name;
    ExpectLayout(v, "", O, c.f, c.u, R, c.params, c.name);
  }
  (void)F, (void)U;
}

TEST(TurtleSolids, MultiColourTakesPenThenFillAndMarksTheHemisphere) {
  auto t = Painter();
  t->MultiColor = true;
  ASSERT_TRUE(PlayLive(
      *t, {RCmdP(TURTLE_HEMISPHERE, {{7, 10, 8}, {1, 0, 0}}), RCmdV(TURTLE_SPHERE, {2, 1, 0})}));
  const Vector& hemi = *t->vb->List[0];
  EXPECT_EQ(hemi.RGBA, t->ColorOf(kSolidPen));
  EXPECT_EQ(hemi.RGBA2(), t->ColorOf(kSolidFill));
  // The last hemisphere parameter, which DrawHemisphere sets to 1 when MultiColor is on.
  EXPECT_EQ(Flat(hemi)[23], 1);
  // The sphere keeps its one colour.
  EXPECT_EQ(t->vb->List[1]->RGBA, t->ColorOf(kSolidFill));
  // The sphere never receives pen and fill as a pair, so its second colour reads the same as its
  // first.
  EXPECT_EQ(t->vb->List[1]->RGBA2(), t->ColorOf(kSolidFill));

  // MultiColor is off here, so the two colours come from the command itself, and in the reverse
  // order: fill first, then pen.
  auto two = Painter();
  ASSERT_TRUE(PlayLive(*two, {RCmdP(TURTLE_AMIGABALL, {{4, 8, 6}, {1, 0, 0}})}));
  EXPECT_EQ(two->vb->List[0]->RGBA, two->ColorOf(kSolidFill));
  EXPECT_EQ(two->vb->List[0]->RGBA2(), two->ColorOf(kSolidPen));
}

TEST(TurtleSolids, RollerIsRingTubesRingAndLeavesTheTurtleAsItWas) {
  auto t = Painter();
  // Turns away from the starting pose, so a roller that reset the turtle instead of restoring it
  // would be noticed.
  ASSERT_TRUE(PlayLive(*t, {RCmd(TURTLE_RT, 30)}));
  // The roller lifts the pen while it works; starting with it down makes a missing restore visible
  // in the comparison at the end.
  t->PenUp = false;
  t->PenWidth = 2;
  const TurtleOrientationState pose = *t;
  const TurtlePenState pen = *t;
  // Inner radius 2, outer radius 5, 16 sectors, angle 360, stretch 1 and length 10.
  ASSERT_TRUE(PlayLive(*t, {RCmdP(TURTLE_ROLLER, {{2, 5, 16}, {360, 1, 10}})}));
  ASSERT_EQ(t->vb->List.size(), 4u);
  const auto& l = t->vb->List;
  EXPECT_EQ(l[0]->Type, VT_RING);
  EXPECT_EQ(l[1]->Type, VT_TUBE);
  EXPECT_FALSE(l[1]->Invert);
  EXPECT_EQ(Flat(*l[1])[12], 5);
  EXPECT_EQ(l[2]->Type, VT_TUBE);
  // The inner tube is drawn with radius -2, which ends as Invert and a stored radius of 2.
  EXPECT_TRUE(l[2]->Invert);
  EXPECT_EQ(Flat(*l[2])[12], 2);
  EXPECT_EQ(l[3]->Type, VT_RING);
  // The far ring stands length below along -up, rolled half a turn.
  const auto far = Flat(*l[3]);
  // Slot 2 is the position's z: the turtle starts at 0 and moves down by the length, 10.
  EXPECT_NEAR(far[2], -10, 1e-6);
  EXPECT_NEAR(far[8], -1, 1e-6);  // up z
  EXPECT_EQ(static_cast<const TurtleOrientationState&>(*t).Position, pose.Position);
  EXPECT_EQ(static_cast<const TurtleOrientationState&>(*t).ViewDir, pose.ViewDir);
  EXPECT_EQ(static_cast<const TurtleOrientationState&>(*t).UpDir, pose.UpDir);
  EXPECT_EQ(static_cast<const TurtlePenState&>(*t), pen);
}

TEST(TurtleSolids, ReplayScalesLengthsButNotCountsOrTheUnscaledKinds) {
  auto t = Painter();
  // The last argument is the model scale. At 2 the cylinder's radius goes from 2 to 4 and its
  // length from 10 to 20, but its 8 sides stay 8. The prism and the isosceles triangle keep 4 and
  // 3 as given, while the ellipse's radii 3 and 4 become 6 and 8.
  ASSERT_TRUE(t->RenderCommands(
      {RCmdP(TURTLE_CYLINDER, {{2, 8, 10}, {1, 1, 0}}), RCmdV(TURTLE_PRISM, {3, 4, 1}),
       RCmdV(TURTLE_ISO, {3, 4, 0}), RCmdV(TURTLE_ELLIPSE, {3, 4, 0}), RCmd(TURTLE_TRIANGLE, 10)},
      false, 2));
  const auto& l = t->vb->List;
  ASSERT_EQ(l.size(), 5u);
  const auto cyl = Flat(*l[0]);
  EXPECT_EQ(cyl[12], 4);
  EXPECT_EQ(cyl[13], 8);
  EXPECT_EQ(cyl[14], 20);
  EXPECT_FLOAT_EQ(l[1]->Y[1], 4);  // the prism's forward corner
  EXPECT_FLOAT_EQ(l[2]->X[0], 3);  // the isosceles base corner
  const auto ell = Flat(*l[3]);
  EXPECT_EQ(ell[12], 6);
  EXPECT_EQ(ell[13], 8);
  // A triangle recorded with only its float draws both sides at the model scale.
  EXPECT_FLOAT_EQ(l[4]->X[1], 20);
  EXPECT_FLOAT_EQ(l[4]->Y[2], 20);
}

TEST(TurtleSolids, CompositeKinds) {
  // The teardrop: stacks 0 to 12 of a 20-stack head, and a funnel 4.5 above the turtle.
  auto t = Painter();
  // The head is a stack sphere of radius 10 cut off at stack 12 of 20; the funnel closes the rest.
  ASSERT_TRUE(PlayLive(*t, {RCmdV(TURTLE_TEARDROP, {10, 20, 0})}));
  ASSERT_EQ(t->vb->List.size(), 2u);
  const auto head = Flat(*t->vb->List[0]);
  EXPECT_EQ(t->vb->List[0]->Type, VT_STACKSPHERE);
  EXPECT_EQ(head[12], 10);
  EXPECT_EQ(head[14], 20);
  EXPECT_EQ(head[15], 0);
  EXPECT_EQ(head[16], 12);
  const auto tail = Flat(*t->vb->List[1]);
  EXPECT_EQ(t->vb->List[1]->Type, VT_FUNNEL);
  // The funnel's z position, which shows that the turtle was moved to draw it; the check on
  // Position below shows that it came back.
  EXPECT_NEAR(tail[2], 4.5, 1e-5);
  EXPECT_FLOAT_EQ(tail[12], 8.9f);
  EXPECT_FLOAT_EQ(tail[14], 18);
  EXPECT_EQ(tail[15], 0);
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));

  // The rope caps: half spheres of half the rope width, the pose unchanged.
  auto r = Painter();
  r->RopeWidth = 4;
  r->RopeSides = 6;
  // One cap comes from each command, so two vectors are expected without any rope between them.
  ASSERT_TRUE(PlayLive(*r, {RCmd(TURTLE_STARTROPE), RCmd(TURTLE_ENDROPE)}));
  ASSERT_EQ(r->vb->List.size(), 2u);
  const auto cap = Flat(*r->vb->List[0]);
  // Width 4 gives radius 2. The 6 rope sides give 12 stacks drawn from stack 6, the same doubling
  // as for a hemisphere.
  EXPECT_EQ(cap[12], 2);
  EXPECT_EQ(cap[14], 12);
  EXPECT_EQ(cap[15], 6);
  // Caps take the pen colour, unlike the solids in the table, which take the fill.
  EXPECT_EQ(r->vb->List[0]->RGBA, r->ColorOf(kSolidPen));
  EXPECT_NEAR(cap[5], -1, 1e-9);  // the start cap faces back down the rope: nose down
  EXPECT_EQ(r->ViewDir, (Vec3{0, 1, 0}));

  // The wire-frame pyramid draws nothing.
  auto p = Painter();
  // The command must still succeed: an empty buffer is its expected result, not a failure.
  ASSERT_TRUE(PlayLive(*p, {RCmdP(TURTLE_LINEPYRAMID, {{1, 1, 1}, {0, 0, 0}})}));
  EXPECT_EQ(p->vb->List.size(), 0u);
}

// An empty palette is not an error. The commands succeed and add no vectors, and for the roller
// this holds through each of its four parts, as every one is built by FrameVector and comes back
// null.
TEST(TurtleSolids, AnEmptyPaletteDrawsNothing) {
  auto t = Painter();
  t->Palette.SetSize(0);
  ASSERT_TRUE(PlayLive(
      *t, {RCmdV(TURTLE_SPHERE, {2, 1, 0}), RCmdP(TURTLE_ROLLER, {{2, 5, 16}, {360, 1, 10}}),
           RCmdV(TURTLE_CUBE, {1, 1, 1}), RCmd(TURTLE_CIRCLE, 3)}));
  EXPECT_EQ(t->vb->List.size(), 0u);
}

}  // namespace
}  // namespace gq::types
