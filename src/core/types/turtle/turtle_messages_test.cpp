/*
 * Tests the calls turtles send each other, the limit on hatchlings, palette definitions and work
 * under the track lock. MessagesWorld supplies the name lookup through which SendMarco and
 * SendPolo reach the other turtle. A marco leaves an entry on both sides, in the asker's Polos and
 * the target's Marcos, and the tests follow both until a polo, a vanished target or a clear
 * removes them. The hatching tests use the stop callback as a probe as well, since its being
 * called shows that a request is waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

// A world of named turtles for the messages.
class MessagesWorld : public TurtleWorldHost {
 public:
  std::map<std::string, std::shared_ptr<Turtle>> turtles;
  void SetUpdated() override {}
  Status RenderWorld() override { return {}; }
  // Names match exactly, and an unknown one is an error instead of a null turtle.
  Result<std::shared_ptr<Turtle>> LookupTurtle(const std::string& name) override {
    auto it = turtles.find(name);
    if (it == turtles.end()) return Fail("no such turtle");
    return it->second;
  }
  // The turtle's link to its world is weak and needs an existing shared owner, hence self; the map
  // keeps the turtle alive.
  std::shared_ptr<Turtle> Add(const std::string& name, const std::shared_ptr<MessagesWorld>& self) {
    auto t = fixture::MakeTurtle(name);
    t->buffer = self;
    turtles[name] = t;
    return t;
  }
};

TEST(TurtleMessages, AMarcoWaitsUntilItsPoloAndTheListsAreSorted) {
  auto world = std::make_shared<MessagesWorld>();
  auto a = world->Add("a", world), b = world->Add("b", world), c = world->Add("c", world);
  EXPECT_FALSE(a->SendMarco("nobody"));
  // A call to an unknown name must not leave a wait behind, as nobody could answer it.
  EXPECT_FALSE(a->WaitingOnPolos());

  // "c" calls before "a", so the order a, c below comes from sorting and not from arrival.
  ASSERT_TRUE(c->SendMarco("b"));
  ASSERT_TRUE(a->SendMarco("b"));
  EXPECT_EQ(b->GetMarcos(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(b->HasMarcos());
  EXPECT_TRUE(a->WaitingOnPolo("b"));
  EXPECT_EQ(a->GetPolos(), (std::vector<std::string>{"b"}));

  // Answers one asker; the marco from "c" stays until SendAllPolos.
  b->SendPolo("a");
  EXPECT_FALSE(a->WaitingOnPolo("b"));
  EXPECT_TRUE(c->WaitingOnPolo("b"));
  b->SendAllPolos();
  EXPECT_FALSE(c->WaitingOnPolos());
  EXPECT_FALSE(b->HasMarcos());
}

TEST(TurtleMessages, AMarcoToOneselfIsAnsweredByOnesOwnPolo) {
  auto world = std::make_shared<MessagesWorld>();
  auto a = world->Add("a", world);
  ASSERT_TRUE(a->SendMarco("a"));
  EXPECT_EQ(a->GetMarcos(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->GetPolos(), (std::vector<std::string>{"a"}));
  a->SendPolo("a");
  EXPECT_FALSE(a->HasMarcos());
  EXPECT_FALSE(a->WaitingOnPolos());
}

TEST(TurtleMessages, AWaitOnATurtleThatIsGoneIsForgotten) {
  auto world = std::make_shared<MessagesWorld>();
  auto a = world->Add("a", world);
  world->Add("b", world);
  ASSERT_TRUE(a->SendMarco("b"));
  // The target disappears with the wait still registered. WaitingOnPolo then fails to find it and
  // drops the entry itself, so the asker does not wait for ever.
  world->turtles.erase("b");
  EXPECT_FALSE(a->WaitingOnPolo("b"));
  EXPECT_TRUE(a->GetPolos().empty());

  // A polo to a turtle that is gone only forgets its marco; a turtle of no world does nothing.
  a->RecvMarco("b");
  a->SendPolo("b");
  EXPECT_FALSE(a->HasMarcos());
  auto lone = fixture::MakeTurtle("lone");
  EXPECT_FALSE(lone->SendMarco("a"));
  EXPECT_FALSE(lone->WaitingOnPolo("a"));
  a->RecvMarco("x");
  a->ClearMarcoPolos();
  EXPECT_FALSE(a->HasMarcos());
}

TEST(TurtleHatching, ALimitBelowOneAdmitsEveryHatchByBothRules) {
  auto t = fixture::MakeTurtle("mother");
  for (int64_t limit : {0, -1, -50}) {
    t->MaxHatchlings = limit;
    t->CurrentHatchlings = 7;
    // CanHatch just asks, while AllowHatch also counts the hatchling, which takes 7 to 8.
    EXPECT_TRUE(t->CanHatch()) << limit;
    EXPECT_TRUE(t->AllowHatch({})) << limit;
    EXPECT_EQ(t->CurrentHatchlings, 8) << limit;
  }
}

TEST(TurtleHatching, AFullTurtleWaitsUntilStoppedOrTimedOutOrAPlaceFrees) {
  auto t = fixture::MakeTurtle("mother");
  t->MaxHatchlings = 2;
  t->CurrentHatchlings = 2;
  EXPECT_FALSE(t->CanHatch());

  int asked = 0;
  // The stop is asked once per round while the turtle is full, so answering true on the third call
  // ends the wait after exactly three.
  EXPECT_FALSE(t->AllowHatch([&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t->AllowHatch({}, std::chrono::milliseconds(20)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, utils::testing::kPatience);
  EXPECT_EQ(t->CurrentHatchlings, 2);

  // A place frees while the request waits.
  std::atomic<bool> waiting{false};
  // The place is freed after the stop callback has run, which proves that the request found the
  // turtle full. The count drops from 2 to 1 and the admission brings it back to 2.
  std::jthread freer([&] {
    if (utils::testing::WaitUntil([&] { return waiting.load(); })) t->DecHatchlings();
  });
  EXPECT_TRUE(t->AllowHatch(
      [&] {
        waiting = true;
        return false;
      },
      utils::testing::kPatience));
  freer.join();
  EXPECT_EQ(t->CurrentHatchlings, 2);

  // The count stops at zero and does not go negative.
  t->CurrentHatchlings = 0;
  t->DecHatchlings();
  EXPECT_EQ(t->CurrentHatchlings, 0);
}

TEST(TurtleHatching, ARequestQueuedBehindAnotherStillEndsOnItsOwnStop) {
  auto t = fixture::MakeTurtle("mother");
  t->MaxHatchlings = 1;
  t->CurrentHatchlings = 1;
  std::atomic<bool> release{false}, waiting{false};
  std::jthread first([&] {
    (void)t->AllowHatch([&] {
      waiting = true;
      return release.load();
    });
  });
  // From here the first request holds the admission lock while it polls, so the second one can end
  // only from the queue for that lock.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return waiting.load(); }));
  int asked = 0;
  EXPECT_FALSE(t->AllowHatch([&] { return ++asked == 2; }));
  EXPECT_GE(asked, 2) << "the queued request asks its own stop";
  // The thread is joined at the end of the scope, so its stop has to turn true before that.
  release = true;
}

TEST(TurtleColours, AnIndexOutsideThePaletteIsRefused) {
  auto t = fixture::MakeTurtle("verire");
  const int size = t->Palette.Size();
  ASSERT_GT(size, 0);
  const std::string message = "Color index should be between 0 and " + std::to_string(size - 1);
  for (int64_t index : {int64_t{-1}, static_cast<int64_t>(size)}) {
    auto s = t->DefineColor(index, 1, 2, 3, 4);
    ASSERT_FALSE(s) << index;
    EXPECT_EQ(s.error().Message, message);
  }
  // Refused definitions must leave no command in the track.
  EXPECT_TRUE(t->Track.empty());
  ASSERT_TRUE(t->DefineColor(0, 10, 20, 30, 40));
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_DEFINE_COLOR);
  // Index, red and green fill the first vector; blue, alpha and a padding zero fill the second.
  EXPECT_EQ(t->Track[0]->PValue(), (std::vector<Vec3>{{0, 10, 20}, {30, 40, 0}}));
}

TEST(TurtleLocking, WorkUnderTheLockReleasesItHoweverItEndsAndTheContextGoesOnTheNextCommand) {
  auto t = fixture::MakeTurtle("verire");
  bool held = false;
  t->DoWithLock([&] { held = !t->tm.try_lock(); });
  EXPECT_TRUE(held);
  EXPECT_THROW(t->DoWithLock([] { throw std::runtime_error("x"); }), std::runtime_error);
  // Taking the lock succeeds only if the exception released it on its way out.
  ASSERT_TRUE(t->tm.try_lock());
  t->tm.unlock();

  auto ctx = std::make_shared<TokenList>();
  ctx->Push(NewToken(TokenType::IDENTIFIER, "fd"));
  t->SetPendingContext(ctx);
  t->Forward(3);
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->CmdCtx, ctx);
}

}  // namespace
}  // namespace gq::types
