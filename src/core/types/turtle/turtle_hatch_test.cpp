/*
 * These tests cover three behaviours: how a parent turtle hatches children and when it may not,
 * how a track is taken from one turtle and merged into another, and when a TurtleBatch lets its
 * bus messages go. The hatching and track tests work through HatchWorld, which sets the shared
 * hatch limiter and block list to a known state and clears them again. The batch tests use slot 0
 * of the bus with BatchBus as listener, so a subscription left behind by one test would be heard
 * in the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/hardware/servicebus/servicebus.h"
#include "core/types/rate_limiter.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

namespace sb = servicebus;

// The limiter, the block list and the buffer are set by free functions rather than held here, so
// both ends reset them; otherwise one test's blocks would carry over into the next.
struct HatchWorld {
  std::shared_ptr<VectorBuffer> w = NewVectorBufferMapped(0, false);
  HatchWorld() {
    ReplaceHatchLimiter(NewRateLimiter(1000, std::make_shared<FakePacingClock>()));
    SetBlockHatchesFor("*", false);
  }
  ~HatchWorld() {
    SetBlockHatchesFor("*", false);
    ReplaceHatchLimiter(nullptr);
    SetVBuffer(nullptr);
  }
  // An empty top makes the parent its own top, as for a first-generation child. The parent is
  // created on demand, so tests need no setup for it.
  std::shared_ptr<Turtle> Hatch(const std::string& parent, const std::string& top = "") {
    auto p = w->GetTurtleOrCreate(parent);
    return p->DelayedHatch(std::make_shared<TurtleBackupState>(), parent,
                           top.empty() ? parent : top);
  }
};

TEST(Hatching, ChildrenAreNumberedByTheParentsCountAndNeverReuseANumber) {
  HatchWorld h;
  auto first = h.Hatch("ant");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name, ".ant_1");
  ASSERT_TRUE(h.Hatch("ant"));
  // Both children are gone before the third hatch. A number taken from the living children would
  // start again at .ant_1, so .ant_3 shows that the count outlives them.
  h.w->DeleteTurtle(".ant_1");
  h.w->DeleteTurtle(".ant_2");
  h.w->PurgeTurtles(false);
  auto third = h.Hatch("ant");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Name, ".ant_3");
  std::lock_guard lock(third->tm);
  EXPECT_EQ(third->Parent, "ant");
  EXPECT_TRUE(third->Hide);
  ASSERT_FALSE(third->Track.empty());
  EXPECT_EQ(third->Track.back()->Type, TURTLE_SET_STATE);
  ASSERT_TRUE(third->Track.back()->Ex().AValue);
  EXPECT_TRUE(third->Track.back()->Ex().AValue->Hide);
}

TEST(Hatching, BlockedForAllForTheNameOrForTheParent) {
  HatchWorld h;
  auto bee = h.w->GetTurtleOrCreate("bee");
  auto child = h.Hatch("bee");
  ASSERT_TRUE(child);
  struct Case {
    const char* blocked;
    bool beeMay, childMay;
  };
  // A block on the parent also stops the child, but a block on the child leaves the parent free.
  // The child's name is borrowed by pointer, which holds because child lives through the loop.
  for (const Case& c : {Case{"*", false, false}, Case{"bee", false, false},
                        Case{child->Name.c_str(), true, false}, Case{"other", true, true}}) {
    const std::string name = c.blocked;
    SetBlockHatchesFor(name, true);
    EXPECT_EQ(bee->CanIHatch(), c.beeMay) << name;
    EXPECT_EQ(child->CanIHatch(), c.childMay) << name;
    if (!c.beeMay) EXPECT_FALSE(h.Hatch("bee")) << name;
    SetBlockHatchesFor(name, false);
  }
  SetBlockHatchesFor("nobody", false);  // removing a name not there changes nothing
  EXPECT_TRUE(bee->CanIHatch());
  {
    std::lock_guard lock(bee->tm);
    bee->Delete = true;
  }
  EXPECT_FALSE(h.Hatch("bee"));
}

TEST(Hatching, TakeTrackLeavesAHideAndMergeWrapsInSaveAndRestore) {
  HatchWorld h;
  auto t = h.w->GetTurtleOrCreate("cat");
  t->Forward(10);
  t->Right(90);
  // The lambda drops the lock as soon as the size is read, before TakeTrack works on the same
  // turtle.
  const size_t had = [&] {
    std::lock_guard lock(t->tm);
    return t->Track.size();
  }();
  TurtleTrack taken = t->TakeTrack();
  EXPECT_EQ(taken.size(), had);
  {
    std::lock_guard lock(t->tm);
    ASSERT_EQ(t->Track.size(), 1u);
    EXPECT_EQ(t->Track[0]->Type, TURTLE_HIDE);
    EXPECT_TRUE(t->Track[0]->Tag.empty());
  }
  auto dog = h.w->GetTurtleOrCreate("dog");
  const size_t before = [&] {
    std::lock_guard lock(dog->tm);
    return dog->Track.size();
  }();
  dog->MergeTrackFront({});
  // The empty merge still adds a SAVE and RESTORE pair, and this one adds a pair around the taken
  // commands: 2 + 2 + taken.size(), placed behind what dog already had.
  dog->MergeTrackFront(taken);
  std::lock_guard lock(dog->tm);
  ASSERT_EQ(dog->Track.size(), before + 4 + taken.size());
  EXPECT_EQ(dog->Track[before]->Type, TURTLE_SAVE);
  EXPECT_EQ(dog->Track[before + 1]->Type, TURTLE_RESTORE);
  EXPECT_EQ(dog->Track[before + 2]->Type, TURTLE_SAVE);
  EXPECT_EQ(dog->Track.back()->Type, TURTLE_RESTORE);
}

class BatchBus : public sb::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
  sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
    std::lock_guard lock(mu);
    // A payload that is not a string is recorded as an empty text, so the count of messages stays
    // right.
    auto* s = r.Payload.Get<std::string>();
    seen.push_back(s ? *s : "");
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const sb::ServiceBusRequest& r) override {
    HandleServiceBusRequest(r);
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu);
    return seen;
  }
  std::mutex mu;
  std::vector<std::string> seen;
};

TEST(TurtleBatches, HeldMessagesGoOutInOrderOnlyAtTheEnd) {
  auto bus = std::make_shared<BatchBus>();
  sb::Subscribe(0, sb::ClearTurtleTrack, bus);
  TurtleBatch batch;
  batch.SendServiceBusMessage(0, sb::ClearTurtleTrack, std::string("direct"));
  EXPECT_EQ(bus->Seen(), std::vector<std::string>{"direct"});
  batch.StartBatch();
  batch.SendServiceBusMessage(0, sb::ClearTurtleTrack, std::string("dropped"));
  batch.StartBatch();  // a second start drops what the first held
  for (const char* s : {"a", "b", "c"})
    batch.SendServiceBusMessage(0, sb::ClearTurtleTrack, std::string(s));
  EXPECT_EQ(bus->Seen().size(), 1u);
  batch.EndBatch();
  EXPECT_EQ(bus->Seen(), (std::vector<std::string>{"direct", "a", "b", "c"}));
  batch.EndBatch();  // nothing held: nothing sent
  EXPECT_EQ(bus->Seen().size(), 4u);
  // Without this the next test, which first expects nobody to listen for this kind on slot 0,
  // could meet this listener.
  sb::Unsubscribe(0, bus.get());
}

// A record is built only when it would reach someone: a listener of its kind, or a held batch
// that sends it later.
TEST(TurtleBatches, AKindIsHeardWhileSomeoneListensOrTheBatchIsHeld) {
  TurtleBatch batch;
  EXPECT_FALSE(batch.Heard(sb::ClearTurtleTrack));
  batch.StartBatch();
  EXPECT_TRUE(batch.Heard(sb::ClearTurtleTrack));
  batch.EndBatch();
  auto bus = std::make_shared<BatchBus>();
  sb::Subscribe(0, sb::ClearTurtleTrack, bus);
  EXPECT_TRUE(batch.Heard(sb::ClearTurtleTrack));
  EXPECT_FALSE(batch.Heard(sb::TruncateTrack));
  // This drops the test's own reference, so the last check also shows that a subscription does not
  // keep its listener alive.
  bus.reset();  // a listener that is gone hears nothing
  EXPECT_FALSE(batch.Heard(sb::ClearTurtleTrack));
}

}  // namespace
}  // namespace gq::types
