/*
 * Checks how a turtle's state is copied into a TurtleBackupState and put back, directly, through
 * the save stack and as JSON. The tests share one pattern: Disturb shifts a fixture turtle to
 * known numbers, a snapshot is taken, the turtle or the snapshot is changed, and the result is
 * compared field by field or as a whole. Whole comparisons do not cover the gradual-drawing
 * fields, which a snapshot leaves zero, so those are checked on the turtle itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_json.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

// Changes every field a snapshot covers, and some it does not.
void Disturb(Turtle& t, double by) {
  t.Position = {by, by, by};
  t.Heading = by;
  t.HomeOrientation.Position = {by, 0, 0};
  t.Bx1 = -by;
  t.BoundsMode = FENCE;
  t.FontSize = by;
  t.PenColor = static_cast<uint32_t>(by);
  t.PenWidth = by;
  t.LastPoints[1] = {by, 1, 1};
  t.PinPoints[2] = {by, 2, 2};
  // A toggle, not a value taken from by: two calls put Hide back where it began, so a Save between
  // them holds the opposite of what Restore finds.
  t.Hide = !t.Hide;
  t.ModelScale = by;
}

// The render pass writes each snapshot over the last one: nothing of the old one may remain.
TEST(TurtleSnapshot, AStateWrittenOverAnOldOneEqualsAFreshOne) {
  auto t = MakeTurtle("bob");
  Disturb(*t, 3);
  t->TurtleDefinition.reset();  // no model: the old name must go
  TurtleBackupState reused;
  reused.Model = "an old model";
  reused.Fluid.GradualDelta = 4;
  reused.Orientation.Position = {9, 9, 9};
  // The opposite of the turtle's value, so a missed copy shows whatever the fixture starts with.
  reused.Hide = !t->Hide;
  t->GetStateInto(reused);
  EXPECT_EQ(reused, t->GetState());
  EXPECT_TRUE(reused.Model.empty());
  EXPECT_EQ(reused.Fluid, TurtleFluidState{});
}

TEST(TurtleSnapshot, SaveAndRestoreRoundTrip) {
  auto t = MakeTurtle("bob");
  Disturb(*t, 3);
  const TurtleBackupState at = t->GetState();
  t->Save();
  Disturb(*t, 8);
  // Set outside Disturb because a snapshot carries no fluid values: Restore must leave this 5
  // alone.
  t->GradualDelta = 5;
  t->Restore();
  EXPECT_EQ(t->GetState(), at);
  EXPECT_EQ(t->Position, (Vec3{3, 3, 3}));
  EXPECT_EQ(t->HomeOrientation.Position, (Vec3{3, 0, 0}));
  EXPECT_EQ(t->Bx1, -3);
  EXPECT_EQ(t->FontSize, 3);
  EXPECT_EQ(t->PenWidth, 3);
  EXPECT_EQ(t->LastPoints[1], (Vec3{3, 1, 1}));
  EXPECT_EQ(t->PinPoints[2], (Vec3{3, 2, 2}));
  EXPECT_EQ(t->ModelScale, 3);
  EXPECT_EQ(t->GradualDelta, 5);  // never applied
  EXPECT_TRUE(t->SaveState.empty());
  EXPECT_TRUE(t->Track.empty());  // nothing recorded

  // The first Restore emptied the stack, so this one takes the early return.
  t->Restore();  // nothing saved: nothing changes
  EXPECT_EQ(t->GetState(), at);
}

// States 1 and 2 are saved in turn, and Restore takes 2 from the back while 1 stays at index 0.
TEST(TurtleSnapshot, TheStackKeepsTheOlder) {
  auto t = MakeTurtle("bob");
  Disturb(*t, 1);
  t->Save();
  Disturb(*t, 2);
  t->Save();
  t->Restore();
  ASSERT_EQ(t->SaveState.size(), 1u);
  EXPECT_EQ(t->SaveState[0].Orientation.Position, (Vec3{1, 1, 1}));
  EXPECT_EQ(t->Position, (Vec3{2, 2, 2}));
}

TEST(TurtleSnapshot, FluidIsNeitherTakenNorApplied) {
  auto t = MakeTurtle("bob");
  t->GradualDraw = true;
  EXPECT_EQ(t->GetState().Fluid, TurtleFluidState{});
  TurtleBackupState s = t->GetState();
  s.Fluid.GradualDelta = 9;
  s.Fluid.GradualWait = std::chrono::seconds(1);
  t->SetStateNoModel(s);
  t->SetState(s);
  // These are the values the turtle had before both calls; the 9 and the one second in the
  // snapshot are ignored.
  EXPECT_EQ(t->GradualDelta, 1);
  EXPECT_EQ(t->GradualWait, std::chrono::microseconds(2500));
  EXPECT_TRUE(t->GradualDraw);
}

TEST(TurtleSnapshot, ModelsOnlyWithSetState) {
  auto t = MakeTurtle("bob");
  ASSERT_EQ(t->TurtleDefinition->Name, "turtle");
  TurtleBackupState s = t->GetState();
  EXPECT_EQ(s.Model, "turtle");
  s.Model = "verire";
  t->SetStateNoModel(s);
  EXPECT_EQ(t->TurtleDefinition->Name, "turtle");
  t->SetState(s);
  EXPECT_EQ(t->TurtleDefinition->Name, "verire");
  s.Model = "nosuch";
  s.Orientation.Position = {4, 4, 4};
  // SetState applies the pose before it looks up the model, so an unknown name still moves the
  // turtle to 4, 4, 4.
  t->SetState(s);
  EXPECT_EQ(t->TurtleDefinition->Name, "verire");
  EXPECT_EQ(t->Position, (Vec3{4, 4, 4}));
}

TEST(TurtleSnapshot, AttributesOnly) {
  auto t = MakeTurtle("bob");
  TurtleBackupState s = t->GetState();
  s.Pen.PenColor = 6;
  s.Font.FontSize = 30;
  s.Orientation.Position = {9, 9, 9};
  t->SetAttrState(s);
  EXPECT_EQ(t->PenColor, 6u);
  EXPECT_EQ(t->FontSize, 30);
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));
  // The snapshot has position 9 while the turtle stands at 0, so equality shows that
  // GetCurrentState answers from Reference and not from the live pose.
  t->Reference = s;
  EXPECT_EQ(t->GetCurrentState(), s);
}

TEST(TurtleSnapshot, JSONHoldsAllElevenKeys) {
  auto t = MakeTurtle("bob");
  auto text = BackupStateToJSON(t->GetState());
  ASSERT_TRUE(text);
  const auto o = nlohmann::ordered_json::parse(*text);
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  // An ordered_json keeps keys as written, so this fixes their order as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"Orientation", "Home", "Bounds", "Font", "Fluid", "Pen",
                                            "Frag", "Pin", "Hide", "Scale", "Model"}));
  EXPECT_TRUE(o.at("Fluid").is_object());
  EXPECT_TRUE(o.at("Fluid").empty());
  EXPECT_EQ(o.at("Model"), "turtle");
  TurtleBackupState back;
  ASSERT_TRUE(BackupStateFromJSON(back, *text));
  EXPECT_EQ(back, t->GetState());
}

}  // namespace
}  // namespace gq::types
