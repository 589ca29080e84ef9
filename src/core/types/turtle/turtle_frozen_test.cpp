#include <gtest/gtest.h>

#include "core/hardware/servicebus/payloads.h"
#include "core/settings/settings.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

using fixture::BusRecorder;
using fixture::MakeTurtle;
namespace sb = servicebus;

std::shared_ptr<BusRecorder> FrozenBus() {
  return BusRecorder::On(
      {sb::FreezeTrack, sb::ThawTrack, sb::ClearTurtleFrozen, sb::HideFrozen, sb::ShowFrozen});
}

// A turtle with two moves on its track and one vector in its list.
std::shared_ptr<Turtle> Drawn(const std::string& name) {
  auto t = MakeTurtle(name);
  t->Forward(10);
  t->Forward(20);
  t->AddV(std::make_shared<Vector>());
  t->NextTrackIndex = 2;
  t->NextVectorIndex = 1;
  t->Rendered = true;
  return t;
}

TEST(TurtleFrozen, FreezingStartsAFreshTrackFromTheRenderedState) {
  auto bus = FrozenBus();
  auto t = Drawn("bob");
  t->Reference.Orientation.Position = {4, 5, 6};
  const auto frozenTrack = t->Track;
  const auto frozenVectors = t->vb;

  ASSERT_TRUE(t->FreezeTrack("Scene", false));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_SET_STATE);
  ASSERT_TRUE(t->Track[0]->Ex().AValue);
  EXPECT_EQ(t->Track[0]->Ex().AValue->Orientation.Position, (Vec3{4, 5, 6}));
  EXPECT_EQ(t->Track[0]->Tag, "");
  EXPECT_EQ(t->Track[0]->CmdCtx, nullptr);
  ASSERT_TRUE(t->vb);
  EXPECT_NE(t->vb, frozenVectors);
  EXPECT_TRUE(t->vb->List.empty());
  EXPECT_EQ(t->NextTrackIndex, 0);
  EXPECT_EQ(t->NextVectorIndex, 0);
  EXPECT_FALSE(t->Rendered);
  EXPECT_FALSE(t->FullRender);
  EXPECT_TRUE(t->HasFrozen("SCENE"));
  EXPECT_EQ(t->GetFrozen(), std::vector<std::string>{"scene"});
  EXPECT_EQ(bus->Of<sb::FreezeTrackRequest>(sb::FreezeTrack),
            (std::vector<sb::FreezeTrackRequest>{{"bob", "scene"}}));

  // What is drawn after the freeze is gone after the thaw, whatever the letter case.
  t->Forward(99);
  ASSERT_TRUE(t->ThawTrack("SCENE"));
  EXPECT_EQ(t->Track, frozenTrack);
  EXPECT_EQ(t->vb, frozenVectors);
  EXPECT_EQ(t->NextTrackIndex, 2);
  EXPECT_EQ(t->NextVectorIndex, 1);
  EXPECT_FALSE(t->HasFrozen("scene"));
  EXPECT_EQ(bus->Of<sb::ThawTrackRequest>(sb::ThawTrack),
            (std::vector<sb::ThawTrackRequest>{{"bob", "scene"}}));
}

TEST(TurtleFrozen, FreezingTwiceNeedsLeaveToReplace) {
  auto t = Drawn("bob");
  ASSERT_TRUE(t->FreezeTrack("a", false));
  t->Forward(1);
  t->Forward(2);
  t->Forward(3);
  auto again = t->FreezeTrack("A", false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message, "Track already frozen as a");
  EXPECT_EQ(t->Track.size(), 4u);  // nothing changed

  ASSERT_TRUE(t->FreezeTrack("a", true));  // the first frozen state is replaced and lost
  ASSERT_TRUE(t->ThawTrack("a"));
  EXPECT_EQ(t->Track.size(), 4u);
}

TEST(TurtleFrozen, Failures) {
  auto bus = FrozenBus();
  auto t = Drawn("bob");
  struct Case {
    const char* what;
    Status got;
    std::string message;
  };
  const Case cases[] = {
      {"thaw absent", t->ThawTrack("Nope"), "no track freeze called nope"},
      {"hide absent", t->SetHideFrozen("Nope", true), "no frozen track named nope"},
      {"show absent", t->SetHideFrozen("nope", false), "no frozen track named nope"},
      {"empty name", t->FreezeTrack("", false), "frozen track name expected"},
      {"colon", t->FreezeTrack("a:b", true), "bad frozen track name a:b"},
      {"star", t->FreezeTrack("*", true), "bad frozen track name *"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got) << c.what;
    EXPECT_EQ(c.got.error().Message, c.message) << c.what;
  }
  auto odd = Drawn("odd:one");
  auto s = odd->FreezeTrack("x", false);
  ASSERT_FALSE(s);
  EXPECT_EQ(odd->Track.size(), 2u);
  t->ClearFrozen("nope");  // absent: no error, nothing sent
  EXPECT_TRUE(t->GetFrozen().empty());
  EXPECT_EQ(t->Track.size(), 2u);
  EXPECT_TRUE(bus->Take().empty());
}

TEST(TurtleFrozen, HidingShowingAndClearingTellTheDisplay) {
  auto bus = FrozenBus();
  auto t = Drawn("bob");
  ASSERT_TRUE(t->FreezeTrack("one", false));
  ASSERT_TRUE(t->FreezeTrack("two", false));
  bus->Clear();

  ASSERT_TRUE(t->SetHideFrozen("ONE", true));
  ASSERT_TRUE(t->SetHideFrozen("one", false));
  t->ClearFrozen("Two");
  EXPECT_EQ(t->GetFrozen(), std::vector<std::string>{"one"});
  t->ClearAllFrozen();
  t->ClearAllFrozen();  // sent even with nothing frozen
  EXPECT_TRUE(t->GetFrozen().empty());

  const auto got = bus->Take();
  std::vector<std::pair<sb::ServiceBusRequestType, std::string>> seen;
  for (const auto& m : got) seen.emplace_back(m.Type, *m.Payload.Get<std::string>());
  EXPECT_EQ(seen, (std::vector<std::pair<sb::ServiceBusRequestType, std::string>>{
                      {sb::HideFrozen, "bob:one"},
                      {sb::ShowFrozen, "bob:one"},
                      {sb::ClearTurtleFrozen, "bob:two"},
                      {sb::ClearTurtleFrozen, "bob:*"},
                      {sb::ClearTurtleFrozen, "bob:*"}}));
}

// A stored turtle may bring frozen names that freezing refuses; acting on them never sends a
// notice that the display would read as all of the turtle's drawings, or as another's.
TEST(TurtleFrozen, StoredNamesThatCannotBeQuotedSendNothing) {
  auto bus = FrozenBus();
  auto t = Drawn("bob");
  ASSERT_TRUE(t->FromJSON(R"({"frozenTrack":{"*":{},"a:b":{}}})"));
  ASSERT_EQ(t->GetFrozen(), (std::vector<std::string>{"*", "a:b"}));
  EXPECT_TRUE(t->SetHideFrozen("*", true));
  t->ClearFrozen("*");
  t->ClearFrozen("a:b");
  EXPECT_TRUE(t->GetFrozen().empty());
  EXPECT_TRUE(bus->Take().empty());
}

TEST(TurtleFrozen, AllVectorsAreCopiesAndLeaveFrozenOutDuringCaptures) {
  auto t = Drawn("bob");
  ASSERT_TRUE(t->FreezeTrack("a", false));
  t->AddV(std::make_shared<Vector>());
  t->AddV(std::make_shared<Vector>());

  auto all = t->GetAllVectors();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].size(), 2u);
  EXPECT_EQ(all[1].size(), 1u);
  t->AddV(std::make_shared<Vector>());
  EXPECT_EQ(all[0].size(), 2u);  // later drawing leaves the copy as it was

  settings::STLInProgress = true;
  const auto during = t->GetAllVectors();
  settings::STLInProgress = false;
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].size(), 3u);
}

TEST(TurtleFrozen, SyncTrackComesWithACopyOfTheCamera) {
  auto t = MakeTurtle("bob");
  t->syncTrack = std::make_shared<VectorTrack>();
  t->CameraState.FOV = 33;
  auto [track, camera] = t->GetSyncTrack();
  t->CameraState.FOV = 44;
  EXPECT_EQ(track, t->syncTrack);
  EXPECT_EQ(camera.FOV, 33);
}

}  // namespace
}  // namespace gq::types
