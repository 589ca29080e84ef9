/*
 * Checks how a world creates, finds, orders and deletes its turtles, and how it keeps vector
 * tracks, the background of a space and pictures in JSON. The tests build their worlds in slot 0,
 * either a full one with three built-in turtles or a temporary one that starts with just the
 * selected turtle. Lookups differ in strictness: some refuse a turtle marked for deletion, others
 * still return it, and some create what they do not find. The render order is the common thread,
 * with the camera's turtle at its end.
 */
#include "core/types/world/vector_buffer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include "core/settings/scene.h"
#include "core/settings/text.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace vector_buffer_test {

// Each call puts a new full world into slot 0, which VBuffer() then returns; a world made earlier
// lives on only through the pointers still held to it.
std::shared_ptr<VectorBuffer> World() { return NewVectorBufferMapped(0, false); }

TEST(VectorBuffer, NewWorldHoldsTheThreeBuiltInTurtles) {
  auto w = World();
  EXPECT_EQ(VBuffer(), w);
  EXPECT_EQ(w->GetTurtleIDs(), (std::vector<std::string>{"libby", "verire", "snappy"}));
  EXPECT_EQ(w->Selected(), "verire");
  EXPECT_EQ(w->GetSpaceName(), "home");
  auto snappy = *w->GetTurtle("snappy");
  EXPECT_TRUE(snappy->IsCamera);
  EXPECT_TRUE(snappy->IsLight);
  EXPECT_EQ(w->GetCamera(), snappy);
  EXPECT_EQ(w->GetLight(), snappy);
  auto verire = *w->GetTurtle("verire");
  EXPECT_FALSE(verire->IsCamera || verire->IsLight);
  // The colour is kept twice, in the low byte of the pen state and as the last command on the
  // track, and the two must agree.
  EXPECT_EQ(verire->LastPenState.PenColor & 0xFF, 7u);
  ASSERT_FALSE(verire->Track.empty());
  EXPECT_EQ(verire->Track.back()->Type, TURTLE_PENCOL);
  EXPECT_EQ(verire->Track.back()->IValue, 7);
  auto libby = *w->GetTurtle("libby");
  EXPECT_TRUE(libby->NoDraw && libby->NoRender);
  EXPECT_EQ(verire->vb, w->GetVectorTrack("verire"));
}

// The render pass keeps its order list between passes: a list written into again must come out
// as a fresh one does, whatever it held before.
TEST(VectorBuffer, RenderOrderWrittenIntoAReusedListIsTheFreshOrder) {
  auto w = World();
  for (const char* name : {"..zed", "bob", "system2", ".ann.", "system1", "carl", "amy"}) {
    w->GetTurtleOrCreate(name);
  }
  // Names that begin with "system" come first and the camera's turtle last. The rest are sorted
  // with leading dots ignored, so ".ann." falls between "amy" and "bob", and "..zed" after
  // "verire".
  const std::vector<std::string> fresh = w->GetTurtleIDs();
  EXPECT_EQ(fresh, (std::vector<std::string>{"system1", "system2", "amy", ".ann.", "bob", "carl",
                                             "libby", "verire", "..zed", "snappy"}));
  struct Case {
    const char* what;
    std::vector<std::string> out, scratch;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"longer than the order",
       std::vector<std::string>(20, "stale name that is long"),
       {"x", "y", "z"}},
      {"shorter", {"a"}, std::vector<std::string>(30, "s")},
  };
  // Each case is copied because the call writes into both lists, while the table is const.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    w->GetTurtleIDsInto(c.out, c.scratch);
    EXPECT_EQ(c.out, fresh);
  }
  // A turtle that goes leaves no stale entry in a reused list.
  std::vector<std::string> out, scratch;
  // This first call puts "bob" into the list, so the call after the deletion has an old entry to
  // get rid of.
  w->GetTurtleIDsInto(out, scratch);
  w->DeleteTurtle("bob");
  w->GetTurtleIDsInto(out, scratch);
  EXPECT_EQ(out, w->GetTurtleIDs());
  EXPECT_EQ(std::count(out.begin(), out.end(), "bob"), 0);
}

TEST(VectorBuffer, RenderOrderAndSystemNames) {
  auto w = NewVectorBufferMapped(0, true);
  // "syste" is one letter short of the prefix and is therefore sorted among the ordinary names.
  for (const char* k : {"system2", "zed", ".abc", "b", "systemlib", "syste", "system"})
    w->GetTurtleOrCreate(k);
  auto cam = w->GetTurtleOrCreate("snappy");
  ASSERT_TRUE(w->SetCamTurtle("snappy"));
  EXPECT_EQ(w->GetTurtleIDs(), (std::vector<std::string>{"system", "system2", "systemlib", ".abc",
                                                         "b", "syste", "verire", "zed", "snappy"}));
  // A camera whose name begins with "system" still comes last.
  w->GetTurtleOrCreate("systemcam");
  ASSERT_TRUE(w->SetCamTurtle("systemcam"));
  EXPECT_EQ(w->GetTurtleIDs().back(), "systemcam");
  // The camera role moves: giving it to one turtle takes it from the turtle that had it.
  EXPECT_FALSE(cam->IsCamera);
  EXPECT_EQ(w->GetTurtles().back()->Name, "systemcam");
}

TEST(VectorBuffer, DeletedTurtlesAndMissingNames) {
  auto w = NewVectorBufferMapped(0, true);
  auto bob = w->GetTurtleOrCreate("bob");
  // Marking a turtle does not take it out of the world. GetTurtle and the listings pass over it,
  // while Exists, Get and GetTurtleOrCreate still find the same object, so creating by that name
  // does not give a fresh turtle.
  bob->Delete = true;
  auto got = w->GetTurtle("bob");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message, "no such turtle");
  EXPECT_TRUE(w->Exists("bob"));
  EXPECT_TRUE(w->Get("bob").second);
  EXPECT_EQ(w->GetTurtleOrCreate("bob"), bob);
  // A temporary world holds only the selected turtle besides.
  EXPECT_EQ(w->GetTurtleIDs(), std::vector<std::string>{"verire"});
  EXPECT_EQ(w->GetTurtles().size(), 1u);

  // A missing camera name changes no role.
  auto cam = w->GetTurtleOrCreate("cam");
  ASSERT_TRUE(w->SetCamTurtle("cam"));
  // The name is looked up before any role is touched; otherwise a misspelt name would leave the
  // world without a camera.
  auto s = w->SetCamTurtle("nobody");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "no such turtle");
  EXPECT_TRUE(cam->IsCamera);
}

TEST(VectorBuffer, TemporaryNamesAndTheSelection) {
  auto w = NewVectorBufferMapped(0, true);
  auto dot = w->GetTurtleOrCreate(".tmp");
  auto under = w->GetTurtleOrCreate("__tmp");
  auto plain = w->GetTurtleOrCreate("plain");
  EXPECT_EQ(dot->vb, nullptr);  // a dotted name is given no track; its pass takes one
  EXPECT_NE(under->vb, nullptr);
  EXPECT_TRUE(dot->Hide && under->Hide && plain->Hide);
  EXPECT_EQ(under->TurtleDefinition->Name, "turtle");  // the initial model, no load sent
  // A turtle made on demand starts hidden, and the hiding is also recorded as a command on its
  // track.
  EXPECT_EQ(plain->Track.back()->Type, TURTLE_HIDE);

  // Selecting only notes the name. The turtle is made by the first call of Turtle(), shown rather
  // than hidden, and later calls return the same one.
  w->SelectTurtle("newbie");
  EXPECT_FALSE(w->Exists("newbie"));
  auto t = w->Turtle();
  EXPECT_EQ(t->Name, "newbie");
  EXPECT_FALSE(t->Hide);
  EXPECT_EQ(t->vb, w->GetVectorTrack("newbie"));
  EXPECT_EQ(w->Turtle(), t);
}

TEST(VectorBuffer, VectorTrackLetterCase) {
  auto w = NewVectorBufferMapped(0, true);
  auto track = std::make_shared<VectorTrack>();
  // SetVectorTrack files under the name exactly as given, while GetVectorTrack lower-cases it
  // first. Callers that want to find a track again must file it under a lower-case name.
  w->SetVectorTrack("MiXed", track);
  EXPECT_NE(w->GetVectorTrack("MiXed"), track);  // looked up and made under "mixed"
  EXPECT_EQ(w->GetVectorTrack("mixed"), w->GetVectorTrack("MIXED"));
  w->SetVectorTrack("lower", track);
  EXPECT_EQ(w->GetVectorTrack("LOWER"), track);
}

TEST(VectorBuffer, ReplacingSlotZeroKeepsNearMissTables) {
  auto first = World();
  (*first->MissileThreshold)["bob"] = 12.5;
  (*first->MissileNearTrigger)["bob"] = true;
  auto second = World();
  // The replaced world stops its missile run, so only one of the two keeps running. The tables are
  // shared rather than copied: both worlds hold the same pointers, and a change through one shows
  // in the other.
  EXPECT_FALSE(first->RunMissiles);
  EXPECT_TRUE(second->RunMissiles);
  EXPECT_EQ(second->MissileThreshold, first->MissileThreshold);
  EXPECT_EQ((*second->MissileThreshold)["bob"], 12.5);
  EXPECT_EQ(VBuffer(), second);
  // A full world is accepted in slot 0 only; slot 1 is refused with an exception.
  EXPECT_THROW(NewVectorBufferMapped(1, false), Abort);
}

TEST(VectorBuffer, GetTurtleOrCreateKeepsTheFirstStoredTurtle) {
  auto w = NewVectorBufferMapped(0, true);
  std::vector<std::shared_ptr<Turtle>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    // The list has its full size before the threads start and each thread writes its own element,
    // so the results need no lock. Whichever thread stores first, the other seven must get that
    // turtle and not one of their own.
    threads.emplace_back([&, i] { got[i] = w->GetTurtleOrCreate("racer"); });
  }
  for (auto& th : threads) th.join();
  for (const auto& t : got) EXPECT_EQ(t, got[0]);
  EXPECT_EQ(w->Get("racer").first, got[0]);
}

TEST(VectorBuffer, ListsByExclusionSpaceAndParent) {
  auto w = World();
  auto kid = w->GetTurtleOrCreate("kid");
  kid->Parent = "verire";
  kid->Space = "moon";
  auto self = w->GetTurtleOrCreate("self");
  // A turtle that names itself as its parent is not listed as its own child, which would send a
  // walk down the children round in circles.
  self->Parent = "self";
  // With both exclusions on, "libby" and "snappy" drop out. The ids are sorted here so that the
  // check does not depend on the order returned.
  auto ids = w->GetTurtleIDsWithEx(true, true);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"kid", "self", "verire"}));
  EXPECT_EQ(w->GetTurtleIDsByParent("verire"), std::vector<std::string>{"kid"});
  EXPECT_TRUE(w->GetTurtleIDsByParent("self").empty());
  EXPECT_EQ(w->GetSpaceTurtleIDs("moon"), std::vector<std::string>{"kid"});
  EXPECT_EQ(w->GetSpaceTurtleIDs("home").back(), "snappy");
}

TEST(VectorBuffer, BackgroundOfTheCurrentSpace) {
  auto w = World();
  auto rec = fixture::BusRecorder::On({servicebus::SetBGColor, servicebus::SetBGShade});
  // Colours are stored as bytes but published as fractions of 255, so 51 goes out as 0.2.
  w->SetBGColor(255, 0, 51, 255);
  EXPECT_EQ(w->GetBGColor(), (std::array<uint8_t, 4>{255, 0, 51, 255}));
  auto colours = rec->Of<std::vector<double>>(servicebus::SetBGColor);
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0], (std::vector<double>{1.0, 0.0, 0.2, 1.0}));
  w->SetBGShade(3);
  EXPECT_EQ(w->GetBGShade(), 3);
  // The world knows no space of this name, so the shade is neither stored nor published, and both
  // getters answer with zeros. The recorder therefore still holds just the one shade message, from
  // the 3 set earlier.
  w->SetSpaceName("nowhere");
  w->SetBGShade(9);
  EXPECT_EQ(w->GetBGShade(), 0);
  EXPECT_EQ(w->GetBGColor(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(rec->Of<int64_t>(servicebus::SetBGShade).size(), 1u);
  // Puts the background of "home" back to zero, so that the values set above do not linger.
  w->SetSpaceName("home");
  w->SetBGShade(0);
  w->SetBGColor(0, 0, 0, 0);
}

TEST(VectorBuffer, PictureRoundTripAndRefusals) {
  auto w = World();
  auto verire = *w->GetTurtle("verire");
  auto text = w->ToJSON();
  ASSERT_TRUE(text) << text.error().Message;
  // A picture is an object from turtle name to text, and each text is itself JSON, hence the
  // second parse below. nlohmann::json keeps object keys sorted, which is why the names come out
  // alphabetically and not in render order.
  auto parsed = nlohmann::json::parse(*text);
  std::vector<std::string> keys;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"libby", "snappy", "verire"}));

  auto bob = nlohmann::json::parse(parsed["verire"].get<std::string>());
  // These members try to claim the camera, the light and another turtle's name. Only zoom may take
  // effect; the name comes from the picture's key.
  bob["isCamera"] = true;
  bob["isLight"] = true;
  bob["name"] = "snappy";
  bob["zoom"] = 3;

  struct Case {
    const char* what;
    nlohmann::json picture;
    bool ok;
  };
  // A braced pair that begins with a string becomes an object member in nlohmann::json, so each
  // picture here is an object. The case with "aaa" and "zzz" shows that a picture is taken whole
  // or not at all: the good first member must not arrive when the second fails.
  const std::vector<Case> cases = {
      {"empty name", {{"", bob.dump()}}, false},
      {"blank name", {{" \r ", bob.dump()}}, false},
      {"system name", {{".SystemX", bob.dump()}}, false},
      {"temporary name", {{"__x", bob.dump()}}, false},
      {"bad member after a good one", {{"aaa", bob.dump()}, {"zzz", "{not json"}}, false},
      {"member that is no text", {{"aaa", 5}}, false},
      {"good", {{"BOB", bob.dump()}}, true},
  };
  for (const auto& c : cases) {
    auto s = w->FromJSON(c.picture.dump());
    EXPECT_EQ(bool(s), c.ok) << c.what;
  }
  // Nothing of the refused pictures arrived; the good one made "bob", lower-cased, with only
  // what a picture may set.
  EXPECT_FALSE(w->Exists("aaa"));
  EXPECT_FALSE(w->Exists(""));
  auto got = w->GetTurtle("bob");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->Name, "bob");
  EXPECT_FALSE((*got)->IsCamera);
  EXPECT_FALSE((*got)->IsLight);
  EXPECT_EQ((*got)->Zoom, 3);
  EXPECT_EQ(w->GetCamera()->Name, "snappy");
  // Valid JSON that is not an object is refused just like text that does not parse.
  EXPECT_FALSE(w->FromJSON("[1]"));
  EXPECT_FALSE(w->FromJSON("nonsense"));
}

}  // namespace vector_buffer_test
}  // namespace gq::types
