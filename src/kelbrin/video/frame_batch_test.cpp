/*
 * Drives frame batches over slot 0 of the bus and by direct calls, then reads their public tables
 * and flags without a lock. Each test starts from NewFrameBatch(nullptr), so it has empty tables
 * and a feed of its own. The single-threaded tests need a message to be applied before the send
 * returns, and need the batch made last to be the one receiving it. Swaps are checked in chains of
 * predecessor, successor and spare, and a partial copy is held against a whole one. The last two
 * tests send from other threads while the main thread swaps, and read the tables after those
 * threads are joined.
 */
#include "kelbrin/video/frame_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/types/world/vector_model.h"

namespace gq::video {
namespace {

namespace sb = servicebus;

// A track of n vectors (one vector n times: only the count matters here).
types::VectorList Track(int n) {
  // The vector is shared by all tracks, but the list is built anew in each call, so a test can
  // tell tracks apart by their length.
  static const types::VectorPtr vector = std::make_shared<types::Vector>();
  types::VectorList list;
  for (int i = 0; i < n; ++i) list.push_back(vector);
  return list;
}

// The payload must hold the very type that Apply asks for under this kind; with another type the
// message changes nothing.
void Send(sb::ServiceBusRequestType kind, const sb::PayloadValue& payload) {
  sb::SendServiceBusMessage(0, kind, payload);
}

// Replaces the whole live track, so the length found later tells which message was applied last.
void Sync(const std::string& name, int n) {
  Send(sb::SyncTurtleTrack, types::TurtleTrackSync{name, "world", Track(n)});
}

// Gives 0 both for a missing turtle and for one whose live list is empty, as after a freeze. It
// uses find because operator[] would add an entry to the table under test.
std::size_t Live(FrameBatch& b, const std::string& name) {
  auto it = b.Nuggets.find(name);
  return it == b.Nuggets.end() ? 0 : it->second.size();
}

TEST(FrameBatch, ClearingKeepsSystemTurtlesUnlessAskedFor) {
  auto batch = NewFrameBatch(nullptr);
  // "syst" is shorter than the six characters compared, so it does not match "system" and is
  // cleared like any other name.
  for (const char* name : {"systemlib", "syst", "bob"}) Sync(name, 1);
  Send(sb::ClearAllVectors, false);
  EXPECT_TRUE(batch->Nuggets.contains("systemlib"));
  EXPECT_FALSE(batch->Nuggets.contains("syst"));
  EXPECT_FALSE(batch->Nuggets.contains("bob"));
  // Clearing tracks leaves Spaces alone, so the space of a cleared turtle is still known.
  EXPECT_TRUE(batch->Spaces.contains("bob"));
  // A true payload takes the system turtles as well, which empties the table.
  Send(sb::ClearAllVectors, true);
  EXPECT_TRUE(batch->Nuggets.empty());
  EXPECT_TRUE(batch->HasNuggetUpdates());
}

TEST(FrameBatch, FreezeThawHideAndShow) {
  auto batch = NewFrameBatch(nullptr);
  Sync("verire", 3);
  Send(sb::FreezeTrack, sb::FreezeTrackRequest{"verire", "a"});
  // A freeze moves the live list under its tag and leaves an empty list behind; the turtle's entry
  // itself stays in Nuggets.
  EXPECT_EQ(Live(*batch, "verire"), 0u);
  EXPECT_TRUE(batch->TrackPurge);
  Sync("verire", 2);
  Send(sb::FreezeTrack, sb::FreezeTrackRequest{"verire", "a"});  // replaces the first freeze
  ASSERT_EQ(batch->FrozenNuggets["verire"].size(), 1u);
  EXPECT_EQ(batch->FrozenNuggets["verire"]["a"].Data.size(), 2u);
  Sync("verire", 5);
  Send(sb::FreezeTrack, sb::FreezeTrackRequest{"verire", "b"});
  Send(sb::FreezeTrack, sb::FreezeTrackRequest{"nobody", "x"});  // no live track: nothing
  EXPECT_FALSE(batch->FrozenNuggets.contains("nobody"));

  Send(sb::HideFrozen, std::string("verire:a"));
  EXPECT_TRUE(batch->FrozenNuggets["verire"]["a"].Hidden);
  EXPECT_FALSE(batch->FrozenNuggets["verire"]["b"].Hidden);
  Send(sb::HideFrozen, std::string("verire"));  // no ":" acts as "*"
  EXPECT_TRUE(batch->FrozenNuggets["verire"]["b"].Hidden);
  Send(sb::ShowFrozen, std::string("verire:*"));
  EXPECT_FALSE(batch->FrozenNuggets["verire"]["a"].Hidden);

  // The thaw must overwrite this live track: the 7 vectors give way to the 5 frozen as "b", and
  // the tag disappears from the frozen table.
  Sync("verire", 7);
  Send(sb::ThawTrack, sb::ThawTrackRequest{"verire", "b"});
  EXPECT_EQ(Live(*batch, "verire"), 5u);
  EXPECT_FALSE(batch->FrozenNuggets["verire"].contains("b"));

  // Erases the one tag "a". Since "b" went with the thaw, no freeze of the turtle is left.
  Send(sb::ClearTurtleFrozen, std::string("verire:a"));
  EXPECT_TRUE(batch->FrozenNuggets["verire"].empty());
}

TEST(FrameBatch, RemoveModelKeepsFrozenTracksRemoveTurtleDropsThem) {
  auto batch = NewFrameBatch(nullptr);
  Sync("t", 2);
  Send(sb::FreezeTrack, sb::FreezeTrackRequest{"t", "f"});
  Send(sb::TurtleStatePosition, types::JSStreamTurtlePositionState{"t", {1, 2, 3}, "world"});
  // Both removals erase the live track, the pose and the model name, but the frozen tracks go only
  // with RemoveTurtle. The same name is therefore sent twice, with the frozen table checked in
  // between.
  Send(sb::RemoveModel, std::string("t"));
  EXPECT_TRUE(batch->FrozenNuggets.contains("t"));
  EXPECT_FALSE(batch->TurtleStatePosition.contains("t"));
  Send(sb::RemoveTurtle, std::string("t"));
  EXPECT_FALSE(batch->FrozenNuggets.contains("t"));
}

TEST(FrameBatch, ModelsAndTurtleState) {
  auto batch = NewFrameBatch(nullptr);
  // The model is stored as "Arrow", asked for as "ARROW" and removed as "arrow": the test counts
  // on the store ignoring case. The batch keeps the name as it was sent.
  types::ModelStore().Put("Arrow", std::make_shared<types::VectorModel>());
  EXPECT_FALSE(batch->PictureChanged);
  Send(sb::TurtleSetModel, types::JSStreamTurtleModel{"t", "ARROW"});
  EXPECT_EQ(batch->TurtleModels["t"], "ARROW");
  // A model changes the picture without any track to regroup.
  EXPECT_TRUE(batch->PictureChanged);
  // A name the store does not know leaves the turtle's earlier model in place.
  Send(sb::TurtleSetModel, types::JSStreamTurtleModel{"t", "nosuchmodel"});
  EXPECT_EQ(batch->TurtleModels["t"], "ARROW");
  // Takes the model out of the store again, which outlives this test's batch.
  types::ModelStore().Remove("arrow");

  types::JSStreamModelData published;
  published.Data["m1"] = Track(1);
  Send(sb::TurtlePublishModel, published);
  EXPECT_TRUE(batch->PurgeModels.contains("m1"));
  // Setting or publishing a model raises PictureChanged but not Updated, which tracks and the
  // camera raise.
  EXPECT_FALSE(batch->HasUpdates());

  Send(sb::TurtleStatePosition, types::JSStreamTurtlePositionState{"t", {1, 2, 3}, "w"});
  types::JSStreamTurtleAdditionalState extra;
  extra.Name = "t";
  extra.Hidden = true;
  Send(sb::TurtleStateAdditional, extra);
  // No rotation was sent, so Orientation keeps its default while the other two parts come from
  // their tables.
  auto state = batch->TurtleState("t");
  EXPECT_EQ(state.Position.Position, (std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(state.Additional.Hidden);
  EXPECT_TRUE(state.Name.empty());
  // A payload of another type changes nothing.
  Send(sb::TurtleStatePosition, std::string("t"));
  Send(sb::UpdateCamera, 5);
  EXPECT_FALSE(batch->HasCameraUpdates());
}

TEST(FrameBatch, TerrainDeltaAndWholeTerrain) {
  auto batch = NewFrameBatch(nullptr);
  types::TerrainPartialUpdate delta;
  delta.Space = "s";
  types::PalettizedTerrain whole;
  whole.S = "s";
  Send(sb::UpdateTerrainDelta, delta);
  Send(sb::UpdateTerrain, whole);
  // A whole terrain replaces what the waiting delta would have patched, so the delta is dropped.
  // The mark in PartTerrainUpdated stays, and a space can thus be marked in both sets with no
  // delta held.
  EXPECT_FALSE(batch->TerrainDelta.contains("s"));
  EXPECT_TRUE(batch->FullTerrainUpdated.contains("s"));
  EXPECT_TRUE(batch->PartTerrainUpdated.contains("s"));

  EXPECT_TRUE(batch->PictureChanged);

  // CopyFrom carries Terrain over but neither TerrainDelta nor the flags and marks, so the new
  // batch reports only what it receives itself.
  auto other = NewFrameBatch(batch);
  EXPECT_FALSE(other->PictureChanged);
  Send(sb::UpdateTerrainDelta, delta);
  EXPECT_TRUE(other->PictureChanged);
  Send(sb::UpdateTerrain, whole);
  // In this order the delta is newer than the whole terrain, and both are kept.
  Send(sb::UpdateTerrainDelta, delta);
  EXPECT_TRUE(other->Terrain.contains("s"));
  EXPECT_TRUE(other->TerrainDelta.contains("s"));
  EXPECT_FALSE(other->HasUpdates());
}

TEST(FrameBatch, SwapCarriesTheSceneButNotTheFlags) {
  auto first = NewFrameBatch(nullptr);
  Sync("a", 4);
  Send(sb::UpdateCamera, settings::CameraDefaults{});
  auto second = NewFrameBatch(first);
  EXPECT_TRUE(second->Nuggets.at("a").Shares(first->Nuggets.at("a")));  // the same shared list
  // Compares pointers: the camera record is shared by both batches, not copied.
  EXPECT_EQ(second->CameraState, first->CameraState);
  EXPECT_FALSE(second->HasUpdates());
  EXPECT_FALSE(second->HasNuggetUpdates());
  // The retired batch keeps its flags, since it is the one read for drawing.
  EXPECT_TRUE(first->HasUpdates());
  // The retired batch no longer changes; messages reach the new one.
  Sync("a", 1);
  EXPECT_EQ(Live(*first, "a"), 4u);
  EXPECT_EQ(Live(*second, "a"), 1u);
}

TEST(FrameBatch, ASpareLendsItsTablesToACopyOfThePredecessor) {
  auto first = NewFrameBatch(nullptr);
  Sync("a", 4);
  Sync("b", 2);
  auto second = NewFrameBatch(first);
  Send(sb::RemoveTurtle, std::string("b"));
  Sync("c", 3);
  // Set by hand to show later that lending the tables leaves the spare's other records alone.
  first->FullTerrainUpdated.insert("s");
  // Here second was copied from first, so the partial copy runs. It takes over first's live tracks
  // {a, b} and visits the names second recorded, b and c: b is not in second and is erased, c is
  // inserted, which leaves {a, c}.
  auto third = NewFrameBatch(second, first);
  // The copy is the predecessor's, whatever the spare held: b is gone, c is there.
  std::vector<std::string> names;
  for (const auto& [name, live] : third->Nuggets) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(third->Spaces.size(), 3u);  // a removed turtle keeps its space entry
  EXPECT_TRUE(third->Nuggets.at("a").Shares(second->Nuggets.at("a")));
  EXPECT_EQ(Live(*third, "c"), 3u);
  // Tables are moved out of the spare but copied from the predecessor, whose own must stay whole.
  EXPECT_EQ(second->Nuggets.size(), 2u) << "the batch being drawn keeps its tables";
  EXPECT_TRUE(first->Nuggets.empty());
  EXPECT_TRUE(first->Spaces.empty());
  EXPECT_TRUE(first->FullTerrainUpdated.contains("s")) << "the spare's marks stay";
  Sync("d", 1);
  EXPECT_EQ(Live(*third, "d"), 1u);
  EXPECT_TRUE(first->Nuggets.empty()) << "a spare still passes messages on";

  // A batch that is not retired may still be read: it lends nothing.
  auto loose = std::make_shared<FrameBatch>();
  // Made without NewFrameBatch, this batch has no feed and was never retired, so the swap passes
  // no spare to CopyFrom.
  loose->Spaces["z"] = "w";
  auto fourth = NewFrameBatch(third, loose);
  EXPECT_EQ(loose->Spaces.size(), 1u);
  EXPECT_FALSE(fourth->Spaces.contains("z"));
  // These are a, c and d, the last one sent after the previous swap.
  EXPECT_EQ(fourth->Nuggets.size(), 3u);
}

// The tables of a batch, entry by entry: lists and records by identity.
void ExpectSameTables(const FrameBatch& got, const FrameBatch& want) {
  // Walks two ordered maps side by side. The sizes are compared first, so j cannot run past its
  // end.
  auto sameKeys = [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i->first != j->first) return false;
    }
    return true;
  };
  // The keys must match before the loop, because at() throws on a missing name. A failed ASSERT
  // leaves just this helper, so the caller has to check for it.
  ASSERT_TRUE(sameKeys(got.Nuggets, want.Nuggets));
  for (const auto& [name, live] : want.Nuggets) {
    // Two empty lists pass without being the same list, so a track emptied by a freeze does not
    // depend on what Shares says of empty lists.
    EXPECT_TRUE(got.Nuggets.at(name).Shares(live) || (live.empty() && got.Nuggets.at(name).empty()))
        << name;
  }
  ASSERT_TRUE(sameKeys(got.FrozenNuggets, want.FrozenNuggets));
  for (const auto& [name, frozen] : want.FrozenNuggets) {
    const auto& mine = got.FrozenNuggets.at(name);
    ASSERT_TRUE(sameKeys(mine, frozen)) << name;
    for (const auto& [tag, nugget] : frozen) {
      EXPECT_EQ(mine.at(tag).Hidden, nugget.Hidden) << name << ":" << tag;
      EXPECT_TRUE(mine.at(tag).Data.Shares(nugget.Data)) << name << ":" << tag;
    }
  }
  EXPECT_EQ(got.Spaces, want.Spaces);
  // The pose and terrain tables hold shared pointers, so == compares record identity; an equal
  // record at another address would fail.
  EXPECT_EQ(got.TurtleStatePosition, want.TurtleStatePosition);
  EXPECT_EQ(got.TurtleStateRotation, want.TurtleStateRotation);
  EXPECT_EQ(got.TurtleStateAdditional, want.TurtleStateAdditional);
  EXPECT_EQ(got.TurtleModels, want.TurtleModels);
  EXPECT_EQ(got.Terrain, want.Terrain);
}

// A copy that starts from the spare's tables and takes over only the entries the predecessor's
// messages changed holds what a whole copy holds, whatever the messages did: one turtle or a
// hundred, removals, clearing, freezing and thawing, spaces and terrain.
TEST(FrameBatch, ACopyOfOnlyTheChangedEntriesHoldsWhatAWholeCopyHolds) {
  types::ModelStore().Put("Dart", std::make_shared<types::VectorModel>());
  // The fixed seed gives the same numbers on each run, so a failing round, named by SCOPED_TRACE,
  // can be reproduced.
  std::mt19937 random(7);
  // Yields 0 to n - 1; n must be above zero.
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto batch = NewFrameBatch(nullptr);
  // Empty in round 0, so that swap copies whole. From round 1 on it is the batch that the current
  // one was copied from, which the partial copy requires.
  std::shared_ptr<FrameBatch> spare;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    // Most rounds touch a few of twelve turtles; some touch a hundred, more than a table's
    // record keeps.
    const int names = round % 10 == 9 ? 100 : 12;
    // pick(6) can give 0: a round without messages checks that unchanged tables are taken over as
    // they are. In a round of 300, syncs alone come to about 56 on average, and freezes, thaws and
    // removals add to the same record. Repeated names count again, so Nuggets can pass the limit
    // of 64 and be merged as a whole.
    const int messages = round % 10 == 9 ? 300 : pick(6);
    for (int m = 0; m < messages; ++m) {
      const std::string name = "t" + std::to_string(pick(names));
      const std::string space = pick(4) == 0 ? "moon" : "world";
      switch (pick(16)) {
        case 0:
        case 1:
        case 2:
          Send(sb::SyncTurtleTrack, types::TurtleTrackSync{name, space, Track(1 + pick(3))});
          break;
        case 3:
          Send(sb::TurtleStatePosition, types::JSStreamTurtlePositionState{name, {1, 2, 3}, space});
          break;
        case 4:
          Send(sb::TurtleStateRotation, types::JSStreamTurtleOrientationState{name});
          break;
        case 5: {
          types::JSStreamTurtleAdditionalState extra;
          extra.Name = name;
          extra.Hidden = pick(2) == 0;
          Send(sb::TurtleStateAdditional, extra);
          break;
        }
        case 6:
          Send(sb::TurtleSetModel, types::JSStreamTurtleModel{name, "dart"});
          break;
        case 7:
          Send(pick(2) == 0 ? sb::RemoveTurtle : sb::RemoveModel, name);
          break;
        case 8:
        case 9:
          Send(sb::FreezeTrack, sb::FreezeTrackRequest{name, pick(2) == 0 ? "a" : "b"});
          break;
        case 10:
          Send(sb::ThawTrack, sb::ThawTrackRequest{name, pick(2) == 0 ? "a" : "b"});
          break;
        case 11:
          // Without ":a" the text has no second piece, so the message applies to all freezes of
          // the turtle.
          Send(pick(2) == 0 ? sb::HideFrozen : sb::ShowFrozen, name + (pick(2) == 0 ? ":a" : ""));
          break;
        case 12:
          Send(sb::ClearTurtleFrozen, name + (pick(2) == 0 ? ":b" : ""));
          break;
        case 13: {
          types::PalettizedTerrain whole;
          whole.S = space;
          Send(sb::UpdateTerrain, whole);
          break;
        }
        case 14:
          // The extra draw makes a clearing rare, about one message in 128, so that the tables
          // have time to fill between clearings.
          if (pick(8) == 0) Send(sb::ClearAllVectors, pick(2) == 0);
          break;
        case 15:
          if (pick(8) == 0) Send(sb::ClearAllFrozen, pick(2) == 0);
          break;
      }
    }
    auto next = NewFrameBatch(batch, spare);
    // The reference copy has empty tables and no spare, so it takes the plain assignment path.
    // CopyFrom does not lock its source; that is fine here because batch has just been retired and
    // no other thread is sending.
    auto whole = std::make_shared<FrameBatch>();
    whole->CopyFrom(*batch);
    ExpectSameTables(*next, *whole);
    if (HasFatalFailure()) break;
    // Shifts the chain by one: the batch just retired becomes the spare, and next was copied from
    // it. With any older batch the serial numbers would not match and the copy would be whole.
    spare = batch;
    batch = next;
  }
  types::ModelStore().Remove("dart");
}

TEST(FrameBatch, LateAndInjectedMessagesReachTheSuccessor) {
  auto first = NewFrameBatch(nullptr);
  sb::ServiceBusRequest late{0, 0, sb::SyncTurtleTrack, types::TurtleTrackSync{"x", "w", Track(2)}};
  // Stays in first's queue, since nothing drains it before the swap.
  first->InjectServiceBusRequest(late);
  auto second = NewFrameBatch(first);
  // A message handed to the retired batch after the swap is applied to its successor.
  first->HandleServiceBusRequest(
      {0, 0, sb::SyncTurtleTrack, types::TurtleTrackSync{"y", "w", Track(3)}});
  // The retired batch finds its successor through the feed and applies the message there.
  EXPECT_EQ(Live(*second, "y"), 3u);
  EXPECT_FALSE(first->Nuggets.contains("y"));
  // The queued injection moved with the swap.
  first->ServiceBusProcessPending();
  EXPECT_FALSE(first->Nuggets.contains("x"));
  // The moved request takes effect only when the new owner of the queue drains it.
  second->ServiceBusProcessPending();
  EXPECT_EQ(Live(*second, "x"), 2u);
}

// A subscriber that holds up the first message it gets until released, as a sender descheduled
// in the middle of the subscriber list it read would.
class Gate final : public sb::ServiceBusSubscriber {
 public:
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest&) override {
    Hold();
    return {};
  }
  // Held like a sent message, so one gate serves both ways of delivery.
  void InjectServiceBusRequest(const sb::ServiceBusRequest&) override { Hold(); }
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}

  bool WaitHeld() {
    // The wait is bounded, so a message that never comes makes the test fail instead of hang.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  // Stops the first caller only: held_ stays true, and later messages pass at once. If Release
  // came first, the predicate already holds and there is no wait.
  void Hold() {
    std::unique_lock lock(mu_);
    if (held_) return;
    held_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
  }
  // Guards both flags below; the condition variable signals a change of either.
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  bool released_ = false;
};

TEST(FrameBatch, AMessageHeldUpAcrossSwapsReachesTheCurrentBatch) {
  for (const bool inject : {false, true}) {
    SCOPED_TRACE(inject ? "injected" : "sent");
    auto gate = std::make_shared<Gate>();
    sb::Subscribe(0, sb::TurtleStatePosition, gate);  // ahead of the batch in the list
    auto batch = NewFrameBatch(nullptr);
    std::jthread sender([inject] {
      const types::JSStreamTurtlePositionState state{"held", {7, 0, 0}, ""};
      if (inject) {
        sb::InjectServiceBusMessage(0, sb::TurtleStatePosition, state);
      } else {
        sb::SendServiceBusMessage(0, sb::TurtleStatePosition, state);
      }
    });
    // Kept for later instead of asserted here, so that the sender is released and joined and the
    // gate is off the bus before a failure can end the test.
    const bool held = gate->WaitHeld();
    // The batch that was current when the message was sent is retired and let go of.
    for (int i = 0; i < 2; ++i) batch = NewFrameBatch(batch);
    gate->Release();
    sender.join();
    sb::Unsubscribe(0, gate.get());
    ASSERT_TRUE(held);
    // Needed for the injected round, where the message waits in the current batch's queue. In the
    // sent round the queue is empty and this does nothing.
    batch->ServiceBusProcessPending();
    ASSERT_TRUE(batch->TurtleStatePosition.contains("held"));
    EXPECT_EQ(batch->TurtleStatePosition.at("held")->Position[0], 7);
  }
}

TEST(FrameBatch, NoMessageIsLostAcrossSwaps) {
  constexpr int kSenders = 4;
  constexpr int kMessages = 300;
  auto batch = NewFrameBatch(nullptr);
  std::atomic<int> done{0};
  std::vector<std::jthread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // Each sender counts up under its own name, so a final 300 shows that its last message arrived
    // and that no earlier one was applied after it.
    senders.emplace_back([s, &done] {
      const std::string name = "t" + std::to_string(s);
      for (int i = 1; i <= kMessages; ++i) {
        Sync(name, i);
        sb::InjectServiceBusMessage(
            0, sb::TurtleStatePosition,
            types::JSStreamTurtlePositionState{name, {double(i), 0, 0}, ""});
      }
      // Counted after the last message, so the main thread goes on swapping while any sender still
      // has something to send.
      done.fetch_add(1);
    });
  }
  std::vector<std::shared_ptr<FrameBatch>> retired;
  while (done.load() < kSenders) {
    batch->ServiceBusProcessPending();
    // Every other swap copies from the batch retired before, as the layer does.
    auto next = NewFrameBatch(batch, retired.size() % 2 == 1 ? retired.back() : nullptr);
    retired.push_back(batch);
    // Older batches are let go while messages are still on their way, so delivery must not depend
    // on a retired batch staying alive.
    if (retired.size() > 2) retired.erase(retired.begin());
    batch = next;
  }
  // Destroying a jthread joins it, so nothing is sent after this line. The drain that follows then
  // picks up the injections queued since the last one.
  senders.clear();
  batch->ServiceBusProcessPending();
  for (int s = 0; s < kSenders; ++s) {
    const std::string name = "t" + std::to_string(s);
    EXPECT_EQ(Live(*batch, name), static_cast<std::size_t>(kMessages)) << name;
    ASSERT_TRUE(batch->TurtleStatePosition.contains(name));
    // Injected requests keep their order across swaps: those left over are put in front of the new
    // batch's queue, so the highest number is applied last.
    EXPECT_EQ(batch->TurtleStatePosition.at(name)->Position[0], kMessages) << name;
  }
}

}  // namespace
}  // namespace gq::video
