/*
 * Drives real worlds through reset, delete, purge and rename, and checks the turtle table, the
 * record pool, backgrounds, missiles and the notices meant for the window. Each test makes its own
 * world, holds shared pointers to the old records and compares them with what the table gives back
 * afterwards. The bus recorder is switched on after the setup, so that it holds what the tested
 * call sent. Spaces and settings are reached without a world, so tests that change them set the
 * values they need or put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/settings/settings.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using fixture::BusRecorder;
using servicebus::ServiceBusRequestType;

std::shared_ptr<VectorBuffer> ResetTestWorld() { return NewVectorBufferMapped(0, false); }

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The texts of the kind a recorder has seen, polled until want of them arrived (notices come
// from the world's notifier thread).
std::vector<std::string> TextsOf(BusRecorder& r, ServiceBusRequestType kind, size_t want) {
  // The wait is bounded: when too few notices arrive, the shorter list is returned and the
  // caller's expectation fails instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + utils::testing::kPatience;
  std::vector<std::string> got;
  while (std::chrono::steady_clock::now() < deadline) {
    got = r.Of<std::string>(kind);
    if (got.size() >= want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return got;
}

// Restores the setting in its destructor, so it is put back even when a failed ASSERT leaves the
// test early.
struct ForceNoReuseGuard {
  bool was = settings::ForceNoReuse.load();
  ~ForceNoReuseGuard() { settings::ForceNoReuse = was; }
};

TEST(WorldReset, ResetAllKeepsSystemTurtlesOnlyWithoutTheSystemFlag) {
  auto w = ResetTestWorld();
  auto lib = w->GetTurtleOrCreate("systemlib");
  auto joe = w->GetTurtleOrCreate("joe");
  {
    // ResetAll copies FrozenTrack under the same lock.
    std::lock_guard lock(joe->tm);
    joe->FrozenTrack["pic"] = TurtleRenderState{};
  }
  // Holding the old record keeps it alive, so the later inequality compares two live objects and
  // cannot be fooled by a reused address.
  auto oldVerire = *w->GetTurtle("verire");

  auto frozen = w->ResetAll(false);
  auto ids = w->GetTurtleIDs();
  EXPECT_TRUE(Has(ids, "systemlib"));
  EXPECT_FALSE(Has(ids, "joe"));
  EXPECT_EQ(*w->GetTurtle("systemlib"), lib);
  // The frozen tracks of what was dropped come back to the caller; dropped records are ended.
  ASSERT_TRUE(frozen.contains("joe"));
  EXPECT_TRUE(frozen["joe"].contains("pic"));
  // Only turtles that are dropped hand over their frozen track; a kept one still has its own.
  EXPECT_FALSE(frozen.contains("systemlib"));
  EXPECT_TRUE(joe->Delete);
  EXPECT_NE(*w->GetTurtle("verire"), oldVerire);
  // The fresh built-ins take over the existing vector tracks.
  EXPECT_EQ((*w->GetTurtle("verire"))->vb, w->GetVectorTrack("verire"));
  EXPECT_EQ(w->Selected(), "verire");
  auto snappy = *w->GetTurtle("snappy");
  EXPECT_TRUE(snappy->IsCamera && snappy->IsLight);
  EXPECT_EQ(w->GetCamera(), snappy);

  // With the flag set no turtle is kept, so "systemlib" goes as well and just the three built-ins
  // remain.
  w->ResetAll(true);
  // Both lists are named variables because ssEq takes non-const references and sorts them in
  // place.
  std::vector<std::string> only = w->GetTurtleIDs();
  std::vector<std::string> builtIns = {"libby", "verire", "snappy"};
  EXPECT_TRUE(ssEq(only, builtIns)) << testing::PrintToString(only);
}

TEST(WorldReset, ResetAllKeepsTheHomeBackgroundAndAnnouncesIt) {
  auto w = ResetTestWorld();
  w->SetBGColor(128, 128, 128, 255);
  w->SetBGShade(3);
  // Recording starts after the two setters, so what is seen below comes from the reset, which
  // reads colour and shade before ClearSpaces and sets them again after it.
  auto rec = BusRecorder::On({servicebus::SetBGColor, servicebus::SetBGShade});
  w->ResetAll(false);
  EXPECT_EQ(w->GetBGColor(), (std::array<uint8_t, 4>{128, 128, 128, 255}));
  EXPECT_EQ(w->GetBGShade(), 3);
  auto colours = rec->Of<std::vector<double>>(servicebus::SetBGColor);
  ASSERT_FALSE(colours.empty());
  // The notice carries colour channels as fractions: byte 128 becomes 128 / 255, about 0.502.
  EXPECT_NEAR(colours.back()[0], 128 / 255.0, 1e-9);
  EXPECT_EQ(rec->Of<int64_t>(servicebus::SetBGShade), std::vector<int64_t>{3});
  // The background belongs to a space that is looked up without a world, so it is set back to zero
  // for whatever runs next.
  w->SetBGColor(0, 0, 0, 0);
  w->SetBGShade(0);
}

TEST(WorldReset, ResetAllAnnouncesAndEmptiesTheMissiles) {
  auto w = ResetTestWorld();
  w->StopMissiles();
  auto verire = *w->GetTurtle("verire");
  auto a = verire->SpawnMissile({0, 1, 0}, std::chrono::seconds(5), 0, 1, "c", "turtle", {0, 0, 0});
  auto b = verire->SpawnMissile({0, 1, 0}, std::chrono::seconds(5), 0, 1, "c", "turtle", {0, 0, 0});
  ASSERT_EQ(w->GetMissiles().size(), 2u);
  auto rec = BusRecorder::On({servicebus::RemoveModel});
  w->ResetAll(false);
  EXPECT_TRUE(w->GetMissiles().empty());
  auto gone = TextsOf(*rec, servicebus::RemoveModel, 2);
  EXPECT_TRUE(Has(gone, a->Name()) && Has(gone, b->Name())) << testing::PrintToString(gone);
}

TEST(WorldReset, ResetSpaceRenewsItsTurtlesAndKeepsOneCamera) {
  auto w = ResetTestWorld();
  auto joe = w->GetTurtleOrCreate("joe");
  auto sys = w->GetTurtleOrCreate("systemx");
  // The camera is moved to "moon" so that resetting "home" does not replace it.
  auto cam = w->GetTurtleOrCreate("cam");
  {
    std::lock_guard lock(cam->tm);
    cam->Space = "moon";
  }
  ASSERT_TRUE(w->SetCamTurtle("cam"));
  auto oldVerire = *w->GetTurtle("verire");
  // Drifting gives joe running work, which the reset has to end when it drops the record.
  joe->SetDriftRate(1);
  joe->SetDrift(true);
  ASSERT_TRUE(joe->DriftRunning());

  w->ResetSpace("home", true);
  auto freshJoe = *w->GetTurtle("joe");
  EXPECT_NE(freshJoe, joe);
  EXPECT_NE(*w->GetTurtle("verire"), oldVerire);
  EXPECT_EQ(freshJoe->vb, w->GetVectorTrack("joe"));
  EXPECT_NE(freshJoe->vb, (*w->GetTurtle("verire"))->vb);
  EXPECT_EQ(freshJoe->Space, "home");
  // A "system" key stays whatever the flag; the dropped record's threads are ended.
  EXPECT_EQ(*w->GetTurtle("systemx"), sys);
  EXPECT_FALSE(joe->DriftRunning());
  EXPECT_TRUE(joe->Delete);
  // The camera of the other space keeps the role, and it is the only camera.
  int cameras = 0;
  // The fresh "snappy" is made as a camera too. The count comes back to one only because
  // ResetSpace notes the key of the camera beforehand and hands the role back to it at the end.
  for (const auto& t : w->GetTurtles()) cameras += t->IsCamera ? 1 : 0;
  EXPECT_EQ(cameras, 1);
  EXPECT_EQ(w->GetCamera(), cam);
}

TEST(WorldReset, ResetSpaceClearsTheBackgroundOfTheNamedSpace) {
  auto w = ResetTestWorld();
  w->SetBGColor(10, 20, 30, 255);
  auto rec = BusRecorder::On({servicebus::SetBGColor});
  // While the camera shows another space, "home" is cleared all the same, and the window hears
  // nothing of it.
  auto cam = w->GetTurtleOrCreate("cam");
  {
    std::lock_guard lock(cam->tm);
    cam->Space = "moon";
  }
  ASSERT_TRUE(w->SetCamTurtle("cam"));
  // ResetSpace compares this name with the space it resets and calls SetBGColor only when they
  // match, hence the empty recording below.
  w->SetSpaceName("moon");
  w->ResetSpace("home");
  ASSERT_NE(GetSpace("home"), nullptr);
  EXPECT_EQ(GetSpace("home")->BGColor, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(rec->Of<std::vector<double>>(servicebus::SetBGColor).empty());
  ASSERT_TRUE(w->SetCamTurtle("snappy"));
  w->SetSpaceName("home");
  w->SetBGColor(10, 20, 30, 255);
  // Drops the notice of the setter just above, so the single one counted at the end is the reset's
  // own.
  rec->Clear();
  w->ResetSpace("home");
  EXPECT_EQ(w->GetBGColor(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(rec->Of<std::vector<double>>(servicebus::SetBGColor).size(), 1u);
}

TEST(WorldReset, ResetSpaceAnnouncesTheMissilesItDrops) {
  auto w = ResetTestWorld();
  w->StopMissiles();
  auto verire = *w->GetTurtle("verire");
  auto m = verire->SpawnMissile({0, 1, 0}, std::chrono::seconds(5), 0, 1, "c", "turtle", {0, 0, 0});
  auto rec = BusRecorder::On({servicebus::RemoveModel});
  w->ResetSpace("home");
  EXPECT_TRUE(w->GetMissiles().empty());
  EXPECT_TRUE(Has(TextsOf(*rec, servicebus::RemoveModel, 1), m->Name()));
}

TEST(WorldReset, DeleteTurtleTellsTheWindowAndPoolsTheRecord) {
  ForceNoReuseGuard guard;
  // Pooling after a deletion happens only while this setting is off.
  settings::ForceNoReuse = false;
  auto w = ResetTestWorld();
  auto bob = w->GetTurtleOrCreate("bob");
  auto pm = w->GetTurtleOrCreate("__pm");
  // DeleteTurtle reads this link first and deletes the turtle it names last, by calling itself
  // with that name.
  bob->PreModelTurtle = pm;
  auto rec = BusRecorder::On({servicebus::ClearTurtleTrack, servicebus::RemoveModel});
  const size_t pooled = w->PoolSize();

  w->DeleteTurtle("bob");
  EXPECT_FALSE(w->Exists("bob"));
  EXPECT_FALSE(w->Exists("__pm"));
  // Only bob is announced, track first; the pre-model turtle is deleted after it, silently.
  auto messages = rec->Take();
  // Two and not four: names that start with "__" send no notices.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Type, servicebus::ClearTurtleTrack);
  EXPECT_EQ(messages[1].Type, servicebus::RemoveModel);
  EXPECT_EQ(*messages[0].Payload.Get<std::string>(), "bob");
  EXPECT_EQ(*messages[1].Payload.Get<std::string>(), "bob");
  // One record each for bob and "__pm". The purge inside DeleteTurtle does not pool bob a second
  // time, since he has left the table by then.
  EXPECT_EQ(w->PoolSize(), pooled + 2);
  // The flag is cleared before the record enters the pool, so whoever reuses it does not get a
  // turtle marked as deleted.
  EXPECT_FALSE(bob->Delete);

  // Deleting what is gone does nothing.
  w->DeleteTurtle("bob");
  EXPECT_TRUE(rec->Take().empty());
}

TEST(WorldReset, ForceNoReuseKeepsDeletedRecordsButNotPurgedOnesOutOfThePool) {
  ForceNoReuseGuard guard;
  auto w = ResetTestWorld();
  w->GetTurtleOrCreate("bob");
  auto ann = w->GetTurtleOrCreate("ann");
  settings::ForceNoReuse = true;
  // Measured once both turtles exist, so that making them cannot shift the baseline.
  const size_t pooled = w->PoolSize();
  w->DeleteTurtle("bob");
  EXPECT_EQ(w->PoolSize(), pooled);
  ann->Delete = true;
  // PurgeTurtles puts records into the pool without asking the setting, so the count grows by one
  // here although DeleteTurtle left it alone.
  w->PurgeTurtles(false);
  EXPECT_FALSE(w->Exists("ann"));
  EXPECT_EQ(w->PoolSize(), pooled + 1);
}

TEST(WorldReset, DeleteTurtleUnlinksPartnersAndAnswersTheirMarcos) {
  auto w = ResetTestWorld();
  auto bob = w->GetTurtleOrCreate("bob");
  auto fan = w->GetTurtleOrCreate("fan");
  fan->Face(bob);
  ASSERT_EQ(fan->FacingTurtle.lock(), bob);
  // The marco stays pending, with "bob" listed by GetPolos, until bob answers; his deletion must
  // answer it or fan would go on waiting.
  ASSERT_TRUE(fan->SendMarco("bob"));
  ASSERT_EQ(fan->GetPolos(), std::vector<std::string>{"bob"});

  w->DeleteTurtle("bob");
  EXPECT_EQ(fan->FacingTurtle.lock(), nullptr);
  // The tie is let go on both sides: fan loses its reference and bob's table of followers is
  // emptied.
  EXPECT_TRUE(bob->FacingTurtles.empty());
  EXPECT_TRUE(fan->GetPolos().empty());
  EXPECT_TRUE(bob->Track.empty());
}

TEST(WorldReset, PurgeEndsFlaggedTurtlesAndAnswersTheirMarcos) {
  auto w = ResetTestWorld();
  auto bob = w->GetTurtleOrCreate("bob");
  auto fan = w->GetTurtleOrCreate("fan");
  bob->Parent = "fan";
  ASSERT_TRUE(fan->SendMarco("bob"));
  const size_t pooled = w->PoolSize();
  bob->Delete = true;
  // Cleared first, so that a true value below can only have been set by the purge.
  settings::InvalidateSceneCache = false;
  w->PurgeTurtles(true);
  EXPECT_FALSE(w->Exists("bob"));
  EXPECT_TRUE(bob->Parent.empty());
  EXPECT_TRUE(fan->GetPolos().empty());
  EXPECT_EQ(w->PoolSize(), pooled + 1);
  EXPECT_TRUE(settings::InvalidateSceneCache.load());
  // The periodic purge that ends nothing leaves the window's scene as it is; a deletion does not.
  settings::InvalidateSceneCache = false;
  w->PurgeTurtles(false);
  EXPECT_FALSE(settings::InvalidateSceneCache.load());
  w->DeleteTurtle("fan");
  EXPECT_TRUE(settings::InvalidateSceneCache.load());
}

TEST(WorldReset, RenameMovesTheRecordAndItsTrack) {
  auto w = ResetTestWorld();
  auto a = w->GetTurtleOrCreate("a");
  w->GetTurtleOrCreate("b");
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  for (const Case& c :
       {Case{"a", "b", "Turtle already exists"}, Case{"zed", "c", "No such turtle"}}) {
    auto s = w->RenameTurtle(c.from, c.to);
    ASSERT_FALSE(s) << c.from;
    EXPECT_EQ(s.error().Message, c.error);
  }
  // Both refusals are decided before the record is moved out of its slot, so a failed rename
  // leaves the old entry whole.
  EXPECT_EQ(*w->GetTurtle("a"), a);

  auto track = a->vb;
  auto rec = BusRecorder::On({servicebus::ClearTurtleTrack});
  ASSERT_TRUE(w->RenameTurtle("a", "c"));
  EXPECT_FALSE(w->Exists("a"));
  EXPECT_EQ(*w->GetTurtle("c"), a);
  EXPECT_EQ(a->Name, "c");
  EXPECT_EQ(w->GetVectorTrack("c"), track);
  EXPECT_EQ(a->vb, track);
  // A later turtle of the old name draws into a track of its own.
  EXPECT_NE(w->GetTurtleOrCreate("a")->vb, track);
  // The notice names the old name, the one under which the window knows the turtle.
  EXPECT_EQ(rec->Of<std::string>(servicebus::ClearTurtleTrack), std::vector<std::string>{"a"});
}

TEST(WorldReset, SettledWantsTheThreeBuiltInsAtHome) {
  auto w = ResetTestWorld();
  EXPECT_TRUE(w->Settled());
  w->GetTurtleOrCreate("joe");
  EXPECT_FALSE(w->Settled());
  w->ResetAll(true);
  EXPECT_TRUE(w->Settled());
  // A reset called by a system turtle keeps "systemlib": only such a caller may count it settled.
  w->GetTurtleOrCreate("systemlib");
  EXPECT_FALSE(w->Settled());
  EXPECT_TRUE(w->Settled(true));
  w->GetTurtleOrCreate("joe");
  EXPECT_FALSE(w->Settled(true));
  w->ResetAll(true);
  auto verire = *w->GetTurtle("verire");
  // ResetAll itself adds a pen colour command, so Settled accepts tracks of up to one command; a
  // turtle that has moved must still fail the check.
  verire->Forward(10);
  EXPECT_FALSE(w->Settled());
  w->ResetAll(true);
  // A turtle away from home that was not rendered is rendered by the check, which still fails.
  auto fresh = *w->GetTurtle("verire");
  {
    std::lock_guard lock(fresh->tm);
    // The position is changed without a command, so the track stays short and only the comparison
    // with the home orientation can fail. Rendered must be false as well, because Settled skips
    // turtles that are already rendered.
    fresh->LastOrientation.Position = {5, 0, 0};
    fresh->Rendered = false;
  }
  EXPECT_FALSE(w->Settled());
  EXPECT_TRUE(fresh->Rendered);
}

TEST(WorldReset, SsEqComparesNamesAsMultisets) {
  struct Case {
    std::vector<std::string> a, b;
    bool equal;
  };
  // The second case has equal sizes and the same distinct names: sorted, a a b and a b b differ at
  // the middle entry, where a comparison as sets would call them equal.
  const Case cases[] = {
      {{"b", "a"}, {"a", "b"}, true},
      {{"a", "a", "b"}, {"a", "b", "b"}, false},
      {{"a"}, {"a", "a"}, false},
      {{}, {}, true},
  };
  // Each case is copied because ssEq sorts its arguments and the table is const.
  for (Case c : cases) {
    EXPECT_EQ(ssEq(c.a, c.b), c.equal) << testing::PrintToString(c.a);
    // Lists of different sizes are refused before any sorting, so sorted order can be expected
    // only when the sizes match.
    if (c.a.size() == c.b.size()) EXPECT_TRUE(std::is_sorted(c.a.begin(), c.a.end()));
  }
}

TEST(WorldReset, ClearSpacesBringsEveryTurtleHome) {
  auto w = ResetTestWorld();
  auto joe = w->GetTurtleOrCreate("joe");
  {
    std::lock_guard lock(joe->tm);
    joe->Space = "moon";
  }
  ClearSpaces(*w);
  EXPECT_EQ(joe->Space, "home");
  ASSERT_NE(GetSpace("home"), nullptr);
  EXPECT_EQ(GetSpace("home")->BGColor, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(ClearZones());
  EXPECT_TRUE(ClearZonesInSpace("moon"));
}

}  // namespace
}  // namespace gq::types
