/*
 * Checks the named spaces through a world with real turtles: adding, entering, removing, listing
 * and clearing them, and the background each one keeps. SpacesWorld resets the space table and
 * gives the world, and SpaceOf and PutIn reach a turtle's space under its tm. One test listens on
 * the bus instead, because the window side learns of a move from messages and not from the turtle
 * itself.
 */
#include "core/types/world/spaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using fixture::BusRecorder;

// A fresh slot-0 world and a space table holding only "home".
std::shared_ptr<VectorBuffer> SpacesWorld() {
  // The space table is not part of the world, so spaces left by an earlier test have to be dropped
  // separately.
  ReplaceSpaces();
  return NewVectorBufferMapped(0, false);
}

std::string SpaceOf(Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Space;
}

// Writes the field directly, with no check and no render. SetSpace would refuse a name that is not
// in the table.
void PutIn(Turtle& t, const std::string& space) {
  std::lock_guard lock(t.tm);
  t.Space = space;
}

// The spaces the window side was last told for the turtle: by its vector list and by its pose.
struct Told {
  std::string Track, Pose;
};
// Polls the recorder every 2 ms until both kinds of message about the turtle have been seen or the
// patience runs out. Later records overwrite earlier ones within a scan. On a timeout the text not
// heard of stays empty, so the caller's comparison fails instead of the test hanging.
Told LastTold(BusRecorder& r, const std::string& name) {
  Told out;
  const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& s : r.Of<TurtleTrackSync>(servicebus::SyncTurtleTrack)) {
      if (s.Name == name) out.Track = s.Space;
    }
    for (const auto& s : r.Of<JSStreamTurtlePositionState>(servicebus::TurtleStatePosition)) {
      if (s.Name == name) out.Pose = s.Space;
    }
    if (!out.Track.empty() && !out.Pose.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

TEST(Spaces, AddAndSetTakeNamesInAnyLetterCase) {
  auto w = SpacesWorld();
  auto joe = w->GetTurtleOrCreate("joe");
  ASSERT_TRUE(AddSpace("Garden"));
  EXPECT_TRUE(ExistsSpace("garden"));
  EXPECT_EQ(GetSpace("GARDEN")->Name, "garden");
  // "Garden" was stored as "garden", so the same name in capitals counts as a duplicate.
  auto again = AddSpace("GARDEN");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "SPACE ALREADY DEFINED");
  EXPECT_EQ(AddSpace("home").error().Message, "SPACE ALREADY DEFINED");

  ASSERT_TRUE(SetSpace(*w, *joe, "gARDEN"));
  EXPECT_EQ(SpaceOf(*joe), "garden");
  // A refused move must leave joe in the garden and not drop him back to "home".
  auto missing = SetSpace(*w, *joe, "moon");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "NO SUCH SPACE");
  EXPECT_EQ(SpaceOf(*joe), "garden");
}

TEST(Spaces, RemoveRefusesHomeAndUnknownNames) {
  auto w = SpacesWorld();
  struct Case {
    std::string name, error;
  };
  // "HoMe" has to get the refusal meant for "home" and not "SPACE NOT DEFINED", which shows that
  // letter case is settled before the name is judged.
  for (const Case& c :
       {Case{"home", "DEFAULT SPACE CANNOT BE REMOVED"},
        Case{"HoMe", "DEFAULT SPACE CANNOT BE REMOVED"}, Case{"moon", "SPACE NOT DEFINED"}}) {
    auto st = RemoveSpace(*w, c.name);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message, c.error) << c.name;
  }
  EXPECT_TRUE(ExistsSpace("home"));
}

TEST(Spaces, RemoveMovesExactlyItsTurtlesHome) {
  auto w = SpacesWorld();
  ASSERT_TRUE(AddSpace("garden"));
  ASSERT_TRUE(AddSpace("moon"));
  auto joe = w->GetTurtleOrCreate("joe");
  auto ann = w->GetTurtleOrCreate("ann");
  ASSERT_TRUE(SetSpace(*w, *joe, "garden"));
  ASSERT_TRUE(SetSpace(*w, *ann, "moon"));

  // joe and ann stand in different spaces, so a removal that sent every turtle home would be
  // caught by ann's place on the moon.
  ASSERT_TRUE(RemoveSpace(*w, "Garden"));
  EXPECT_EQ(SpaceOf(*joe), "home");
  EXPECT_EQ(SpaceOf(*ann), "moon");
  const auto table = ListSpaces(*w);
  EXPECT_FALSE(table.contains("garden"));
  EXPECT_FALSE(ExistsSpace("garden"));
  ASSERT_TRUE(table.contains("moon"));
  EXPECT_EQ(table.at("moon"), std::vector<std::string>{"ann"});
}

TEST(Spaces, ListShowsEmptySpacesAndUnregisteredOnes) {
  auto w = SpacesWorld();
  ASSERT_TRUE(AddSpace("garden"));
  auto joe = w->GetTurtleOrCreate("joe");
  PutIn(*joe, "attic");  // a name no space was made for
  const auto table = ListSpaces(*w);
  ASSERT_TRUE(table.contains("garden"));
  EXPECT_TRUE(table.at("garden").empty());
  ASSERT_TRUE(table.contains("attic"));
  EXPECT_EQ(table.at("attic"), std::vector<std::string>{"joe"});
  // The home turtles come in the world's order.
  std::vector<std::string> home = w->GetTurtleIDs();
  // joe stands in the attic, so he is taken out of the world's order. The names left must match
  // the "home" entry in sequence, not just as a set.
  home.erase(std::remove(home.begin(), home.end(), "joe"), home.end());
  EXPECT_EQ(table.at("home"), home);
}

TEST(Spaces, ClearLeavesAFreshHomeWithEveryTurtle) {
  auto w = SpacesWorld();
  ASSERT_TRUE(AddSpace("garden"));
  auto joe = w->GetTurtleOrCreate("joe");
  ASSERT_TRUE(SetSpace(*w, *joe, "garden"));
  // home gets a colour and a shade first, so the zeros expected after clearing show that its
  // record was reset, not merely kept.
  GetSpace("home")->BGColor = {9, 9, 9, 255};
  GetSpace("home")->BackgroundShade = 4;

  ClearSpaces(*w);
  EXPECT_EQ(SpaceNames(), std::vector<std::string>{"home"});
  EXPECT_EQ(SpaceOf(*joe), "home");
  EXPECT_EQ(GetSpace("home")->BGColor, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(GetSpace("home")->BackgroundShade, 0);
}

// The window side draws a turtle only in the space its last list and pose named, so every move
// between spaces must send both again, with the new space.
TEST(Spaces, EveryMoveTellsTheWindowTheTurtlesNewSpace) {
  auto w = SpacesWorld();
  ASSERT_TRUE(AddSpace("garden"));
  auto joe = w->GetTurtleOrCreate("joe");
  // joe draws a line and is rendered before the moves, so his list has already gone out once and a
  // move has to send it again.
  joe->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());

  struct Case {
    const char* what;
    std::function<void()> move;
    std::string want;
  };
  // The cases depend on their order: "remove" needs joe in the garden from "set", and "set again"
  // has to add the garden anew because "remove" took it away.
  const std::vector<Case> cases = {
      {"set", [&] { ASSERT_TRUE(SetSpace(*w, *joe, "garden")); }, "garden"},
      {"remove", [&] { ASSERT_TRUE(RemoveSpace(*w, "garden")); }, "home"},
      {"set again",
       [&] {
         ASSERT_TRUE(AddSpace("garden"));
         ASSERT_TRUE(SetSpace(*w, *joe, "garden"));
       },
       "garden"},
      {"clear", [&] { ClearSpaces(*w); }, "home"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps the messages of the previous move from passing for this
    // one. It is in place before the move, so none is missed.
    auto rec = BusRecorder::On({servicebus::SyncTurtleTrack, servicebus::TurtleStatePosition});
    c.move();
    const Told told = LastTold(*rec, "joe");
    EXPECT_EQ(told.Track, c.want) << c.what;
    EXPECT_EQ(told.Pose, c.want) << c.what;
  }
}

// The window clears to the background of the space it shows, whichever that is.
TEST(Spaces, EachSpaceKeepsItsOwnBackground) {
  auto w = SpacesWorld();
  ASSERT_TRUE(AddSpace("garden"));
  // The colour goes to the space the world shows, so home turns red while the garden, coloured by
  // name below, must stay blue.
  w->SetBGColor(255, 0, 0, 255);  // the world shows "home"
  ASSERT_TRUE(SetSpaceColor("Garden", {0, 0, 255, 255}));
  EXPECT_FALSE(SetSpaceColor("moon", {1, 1, 1, 1}));
  const auto home = SpaceBackgroundRGBA("home");
  const auto garden = SpaceBackgroundRGBA("garden");
  EXPECT_GT(home[0], 0.9f);
  EXPECT_LT(home[2], 0.1f);
  EXPECT_LT(garden[0], 0.1f);
  EXPECT_GT(garden[2], 0.9f);
  EXPECT_EQ(SpaceBackgroundRGBA("moon"), (std::array<float, 4>{0, 0, 0, 0}));

  // Once the camera stands in the garden, the world's background is the garden's.
  auto cam = w->GetCamera();
  ASSERT_NE(cam, nullptr);
  // The world has no background of its own to update here: moving the camera turtle alone changes
  // both the space name and the colour it reports.
  ASSERT_TRUE(SetSpace(*w, *cam, "garden"));
  EXPECT_EQ(w->GetSpaceName(), "garden");
  EXPECT_EQ(w->GetBGColor(), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  ClearSpaces(*w);
  EXPECT_EQ(w->GetSpaceName(), "home");
}

}  // namespace
}  // namespace gq::types
