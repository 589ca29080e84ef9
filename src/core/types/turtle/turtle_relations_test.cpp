/*
 * Moves or turns a leader and checks what lands on its partners' tracks: command type, values and
 * statement text. Most cases use turtles without a world, where facing, mimic and tandem partners
 * must be rendered by hand, while the two at the end bring in a world as well. The follow case
 * swaps in its own sight test and clock to pick each branch. Counts are taken before a step and
 * compared after it, so an extra command fails a case just as a missing one does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "core/types/testing/turtle_fixture.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/vec3_ops.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

void RelNear(const Vec3& got, const Vec3& want, const std::string& what, double eps = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " [" << i << "]";
}

// A rendered turtle standing at p.
std::shared_ptr<Turtle> RelAt(const std::string& name, const Vec3& p) {
  auto t = MakeTurtle(name);
  // The pen is lifted through the member, not a command, so the track holds exactly one entry
  // afterwards; UpdateHoverRecordsWhatChanged counts on that. The render is needed for LastPose to
  // hold p.
  t->PenUp = true;
  t->AddCommandV(TURTLE_SPOS, p);
  EXPECT_TRUE(t->render());
  return t;
}

TurtleCommandPtr RelLast(Turtle& t) {
  // The lock is let go on return, and the shared command stays valid after that. An empty track
  // gives null.
  std::lock_guard lock(t.tm);
  return t.Track.empty() ? nullptr : t.Track.back();
}

size_t RelTrackSize(Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Track.size();
}

// The words of a context, lists written as [...].
std::string RelText(const std::shared_ptr<TokenList>& ctx) {
  std::string out;
  // A std::function because the walk calls itself for nested lists.
  const std::function<void(const TokenList&)> walk = [&](const TokenList& l) {
    for (int64_t i = 0; i < l.Size(); ++i) {
      const auto& tok = l.Get(i);
      // No space at the very start or right after an opening bracket, which gives "setvectors [[0
      // 0 1] [0 1 0]]" with single spaces between items.
      if (!out.empty() && out.back() != '[') out += " ";
      if (tok->Type == TokenType::LIST) {
        out += "[";
        if (tok->List) walk(*tok->List);
        out += "]";
      } else {
        out += tok->Content;
      }
    }
  };
  if (ctx) walk(*ctx);
  return out;
}

// Sight and time of the follow update, put back when the test ends.
struct RelFollowHooks {
  // One hour past the default time point, which is what LastFollowUpdate starts from, so the first
  // correction falls far outside the 500 ms window.
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  bool sees = false;
  RelFollowHooks() {
    // Both hooks capture this and read the members at call time, so a test changes sees or now and
    // the next check uses it. The object must stay in place while installed.
    SetCameraSightTest([this](Turtle&, const Vec3&) { return sees; });
    SetRelationClock([this] { return now; });
  }
  ~RelFollowHooks() {
    // The hooks are process-wide; left in place they would refer to a destroyed object in later
    // tests.
    SetCameraSightTest(nullptr);
    SetRelationClock(nullptr);
  }
};

TEST(TurtleRelations, FaceTurnsAtOnceWithASetvectorsStatement) {
  auto b = RelAt("b", {0, 0, 10});
  auto a = RelAt("a", {0, 0, 0});
  const size_t before = RelTrackSize(*a);
  a->Face(b);
  // Exactly one command, recorded without rendering either turtle again.
  ASSERT_EQ(RelTrackSize(*a), before + 1);
  const auto c = RelLast(*a);
  EXPECT_EQ(c->Type, TURTLE_SORI_TARGET);
  ASSERT_EQ(c->PValue().size(), 3u);
  // b stands straight along z from a, so the aim is the unit z vector.
  RelNear(c->PValue()[0], {0, 0, 1}, "forward");
  EXPECT_EQ(RelText(c->CmdCtx),
            "setvectors [[0.000000 0.000000 1.000000] [0.000000 -1.000000 0.000000] "
            "[1.000000 0.000000 0.000000]]");
  // The table belongs to the leader: b lists a under its name, while a lists nobody.
  EXPECT_TRUE(a->FacingTurtles.empty());
  ASSERT_TRUE(b->FacingTurtles.contains("a"));
  EXPECT_EQ(b->FacingTurtles["a"].lock(), a);
}

TEST(TurtleRelations, LeaderMoveReFacesTheFollowerWhoseOwnPassDoesNotTurnAgain) {
  auto b = RelAt("b", {0, 10, 0});
  auto a = RelAt("a", {0, 0, 0});
  a->Face(b);
  // Carries out the turn that Face recorded, so the count taken next already includes it.
  ASSERT_TRUE(a->render());
  const size_t faced = RelTrackSize(*a);
  // The replayed target turn is not answered by another.
  ASSERT_TRUE(a->render());
  EXPECT_EQ(RelTrackSize(*a), faced);

  b->AddCommandV(TURTLE_SPOS, {10, 0, 0});
  // b's render records the turn on a but does not draw a, as there is no world and the tie is not
  // a hover; hence the explicit render of a further down.
  ASSERT_TRUE(b->render());
  ASSERT_EQ(RelTrackSize(*a), faced + 1);
  EXPECT_EQ(RelLast(*a)->Type, TURTLE_SORI_TARGET);
  RelNear(RelLast(*a)->PValue()[0], {1, 0, 0}, "aimed at the new place");
  a->Rendered = false;
  ASSERT_TRUE(a->render());
  // Drawing the target turn must not record one more, or the track would grow with each render.
  EXPECT_EQ(RelTrackSize(*a), faced + 1);
  RelNear(a->LastPose().ViewDir, {1, 0, 0}, "faces b");

  // A follower that turns by itself is turned back within its own pass.
  a->AddCommand(TURTLE_LT, 90, 0);
  ASSERT_TRUE(a->render());
  RelNear(a->LastPose().ViewDir, {1, 0, 0}, "turned back");
}

TEST(TurtleRelations, TandemMovesOnTheChosenAxesOnly) {
  auto lead = RelAt("lead", {1, 1, 1});
  auto f = RelAt("f", {-5, 0, 0});
  f->Tandem(lead, true, false, true);
  // (-5, 0, 0) minus (1, 1, 1).
  RelNear(f->TandemTurtleOffset, {-6, -1, -1}, "offset");
  const size_t before = RelTrackSize(*f);
  // The leader's step is (3, 4, 5); with y left out the follower goes from (-5, 0, 0) to (-2, 0,
  // 5).
  lead->AddCommandV(TURTLE_SPOS, {4, 5, 6});
  ASSERT_TRUE(lead->render());
  ASSERT_EQ(RelTrackSize(*f), before + 1);
  const auto c = RelLast(*f);
  EXPECT_EQ(c->Type, TURTLE_SPOS);
  RelNear(c->VValue().value_or(Vec3{}), {-2, 0, 5}, "moved on x and z");
  EXPECT_EQ(RelText(c->CmdCtx), "setposition [-2.000000 0.000000 5.000000]");
}

TEST(TurtleRelations, ATurnReachesMimicsAndHoversButNotFacingOrTandem) {
  auto lead = RelAt("lead", {0, 0, 0});
  auto m = RelAt("m", {5, 0, 0});
  auto f = RelAt("f", {0, 20, 0});
  auto t = RelAt("t", {0, -20, 0});
  auto h = RelAt("h", {0, 0, 20});
  m->Mimic(lead);
  f->Face(lead);
  t->Tandem(lead, true, true, true);
  h->Hover(lead);
  // Rendering here settles the first turns that Mimic and Face recorded, so the counts below see
  // only what the leader causes.
  for (auto* x : {m.get(), f.get(), t.get(), h.get()}) ASSERT_TRUE(x->render());
  const size_t mb = RelTrackSize(*m), fb = RelTrackSize(*f), tb = RelTrackSize(*t),
               hb = RelTrackSize(*h);

  // A turn about the up axis: the hover partner gets nothing either.
  lead->AddCommand(TURTLE_LT, 90, 0);
  ASSERT_TRUE(lead->render());
  ASSERT_EQ(RelTrackSize(*m), mb + 1);
  EXPECT_EQ(RelLast(*m)->Type, TURTLE_SORI_TARGET);
  // The mimic's new forward must equal the leader's pose after its pass, not the one before.
  RelNear(RelLast(*m)->PValue()[0], lead->LastPose().ViewDir, "mimic forward");
  // The leader stayed in place, so there is no new direction to face and no step to pass on in
  // tandem.
  EXPECT_EQ(RelTrackSize(*f), fb);
  EXPECT_EQ(RelTrackSize(*t), tb);
  EXPECT_EQ(RelTrackSize(*h), hb);

  // A pitch turns the up axis: the hover partner turns about the leader.
  lead->AddCommand(TURTLE_UP, 90, 0);
  ASSERT_TRUE(lead->render());
  ASSERT_EQ(RelTrackSize(*h), hb + 1);
  EXPECT_EQ(RelLast(*h)->Type, TURTLE_QUAT_ROTATION);
  // Without a world the hover partner is rendered at once: it stood 20 along the leader's up
  // axis and is carried round with it.
  RelNear(h->LastPose().Position, vec3::Scale(lead->LastPose().UpDir, 20), "carried round", 1e-6);
}

TEST(TurtleRelations, UpdateHoverRecordsWhatChanged) {
  auto lead = RelAt("lead", {0, 0, 0});
  auto h = RelAt("h", {0, 0, 0});
  // Without a tie the update is refused, and the track keeps only the command from RelAt.
  EXPECT_FALSE(h->UpdateHover({0, 0, 0}, {1, 0, 0}, Quat{1, {}}));
  EXPECT_EQ(RelTrackSize(*h), 1u);
  h->Hover(lead);
  // With a tie the answer is true, although a zero step and a quaternion without a vector part
  // record nothing.
  EXPECT_TRUE(h->UpdateHover({0, 0, 0}, {0, 0, 0}, Quat{1, {}}));
  EXPECT_EQ(RelTrackSize(*h), 1u);
  // This quaternion is not of unit length; its parts must arrive on the track as given.
  EXPECT_TRUE(h->UpdateHover({1, 2, 3}, {0, 0, 0}, Quat{0.5, {0.5, 0, 0}}));
  ASSERT_EQ(RelTrackSize(*h), 2u);
  const auto c = RelLast(*h);
  EXPECT_EQ(c->Type, TURTLE_QUAT_ROTATION);
  ASSERT_EQ(c->PValue().size(), 3u);
  RelNear(c->PValue()[0], {1, 2, 3}, "pivot");
  RelNear(c->PValue()[1], {0.5, 0, 0}, "vector part");
  RelNear(c->PValue()[2], {0.5, 0, 0}, "scalar part");
  // Only a step this time, so the last command is the position adjustment and no rotation follows
  // it.
  EXPECT_TRUE(h->UpdateHover({0, 0, 0}, {0, 2, 0}, Quat{1, {}}));
  EXPECT_EQ(RelLast(*h)->Type, TURTLE_GPOS_ADJUST);
}

TEST(TurtleRelations, FollowDistanceBelowOneBecomesTen) {
  struct Case {
    double apart;
    double distance;
  };
  // The cases lie on both sides of the limit: 0 and 0.5 fall back to 10, while exactly 1 is kept.
  for (const Case c : {Case{0, 10}, Case{0.5, 10}, Case{1, 1}, Case{7, 7}}) {
    auto cam = MakeTurtle("cam");
    auto lead = MakeTurtle("lead");
    // Setting the member is enough, with no render, because SetFollowTurtle measures from the live
    // position.
    lead->Position = {0, c.apart, 0};
    cam->SetFollowTurtle(lead);
    EXPECT_DOUBLE_EQ(cam->FollowDistance, c.distance) << c.apart;
    EXPECT_EQ(lead->CameraTurtle.lock(), cam);
    EXPECT_EQ(cam->AnchorPoint, lead->Position);
  }
  // Nothing followed: nothing changes; a follow of itself only ends the follow.
  auto cam = MakeTurtle("cam");
  const Vec3 anchor = cam->AnchorPoint;
  cam->SetFollowTurtle(nullptr);
  EXPECT_EQ(cam->AnchorPoint, anchor);
  auto lead = MakeTurtle("lead");
  cam->SetFollowTurtle(lead);
  // The old tie is taken down before the self check, so both the camera's reference and the
  // leader's back-reference are gone.
  cam->SetFollowTurtle(cam);
  EXPECT_TRUE(cam->FollowTurtle.expired());
  EXPECT_TRUE(lead->CameraTurtle.expired());
}

TEST(TurtleRelations, FollowReAimsThenBacksAway) {
  RelFollowHooks hooks;
  auto lead = RelAt("lead", {0, 30, 0});
  auto cam = RelAt("cam", {0, 0, 0});
  cam->SetFollowTurtle(lead);
  // The tie alone is not enough: IsCamera is still false, so nothing is recorded.
  EXPECT_FALSE(cam->UpdateFollow()) << "not a camera";
  cam->IsCamera = true;

  hooks.sees = true;
  const size_t before = RelTrackSize(*cam);
  EXPECT_FALSE(cam->UpdateFollow());
  // A check that finds the leader in sight must not move the time stamp, or the next correction
  // would wrongly count as a quick repeat.
  EXPECT_EQ(cam->LastFollowUpdate, Clock::time_point{});
  hooks.sees = false;

  ASSERT_TRUE(cam->UpdateFollow());
  // A correction outside the window records two commands, in this order: the new anchor, then the
  // aim at it.
  ASSERT_EQ(RelTrackSize(*cam), before + 2);
  {
    std::lock_guard lock(cam->tm);
    EXPECT_EQ(cam->Track[before]->Type, TURTLE_SETANCHORPOINT);
    RelNear(cam->Track[before]->VValue().value_or(Vec3{}), {0, 30, 0}, "anchor");
    EXPECT_EQ(cam->Track[before + 1]->Type, TURTLE_SORI);
  }
  EXPECT_EQ(cam->LastFollowUpdate, hooks.now);

  // Now 200 ms since the last correction, and the leader is 30 away against a limit of 2.5 * 30 =
  // 75, so the camera backs off by a tenth of the distance: -3.
  hooks.now += std::chrono::milliseconds(200);
  ASSERT_TRUE(cam->UpdateFollow());
  ASSERT_EQ(RelTrackSize(*cam), before + 3);
  EXPECT_EQ(RelLast(*cam)->Type, TURTLE_PULL_IO);
  EXPECT_FLOAT_EQ(RelLast(*cam)->FValue, -3);
}

TEST(TurtleRelations, RegistrationRefusesTheTurtleItselfAndReplacesByName) {
  auto t = MakeTurtle("t");
  struct Case {
    // Pointers to the method and to its table let one loop check all four kinds.
    Status (Turtle::*add)(const std::shared_ptr<Turtle>&);
    TurtleRefTable Turtle::*table;
    const char* message;
  };
  const Case cases[] = {
      {&Turtle::AddFacingTurtle, &Turtle::FacingTurtles, "turtle cannot face self"},
      {&Turtle::AddMimicTurtle, &Turtle::MimicTurtles, "turtle cannot mimic self"},
      {&Turtle::AddTandemTurtle, &Turtle::TandemTurtles, "turtle cannot track self"},
      {&Turtle::AddHoverTurtle, &Turtle::HoverTurtles, "turtle cannot track self"},
  };
  for (const auto& c : cases) {
    auto s = ((*t).*c.add)(t);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Message, c.message);
    // A refused registration must leave no entry behind.
    EXPECT_TRUE(((*t).*c.table).empty());
    auto first = MakeTurtle("x");
    auto second = MakeTurtle("x");
    ASSERT_TRUE(((*t).*c.add)(first));
    ASSERT_TRUE(((*t).*c.add)(second));
    // Both turtles are called x and the table is keyed by name, so the second replaces the first.
    ASSERT_EQ(((*t).*c.table).size(), 1u);
    EXPECT_EQ(((*t).*c.table)["x"].lock(), second);
  }
}

TEST(TurtleRelations, ANewLeaderOfTheSameKindEndsTheOldTie) {
  struct Case {
    const char* kind;
    // Wrapped in lambdas because Tandem also takes its three axes; they give the four kinds one
    // signature.
    std::function<void(Turtle&, const std::shared_ptr<Turtle>&)> tie;
    TurtleRefTable Turtle::*table;
  };
  const std::vector<Case> cases = {
      {"face", [](Turtle& t, const std::shared_ptr<Turtle>& o) { t.Face(o); },
       &Turtle::FacingTurtles},
      {"mimic", [](Turtle& t, const std::shared_ptr<Turtle>& o) { t.Mimic(o); },
       &Turtle::MimicTurtles},
      {"tandem", [](Turtle& t, const std::shared_ptr<Turtle>& o) { t.Tandem(o, true, true, true); },
       &Turtle::TandemTurtles},
      {"hover", [](Turtle& t, const std::shared_ptr<Turtle>& o) { t.Hover(o); },
       &Turtle::HoverTurtles},
  };
  for (const auto& c : cases) {
    auto f = MakeTurtle("f");
    auto old = MakeTurtle("old");
    auto fresh = MakeTurtle("fresh");
    c.tie(*f, old);
    // The second tie has to clear the follower out of the old leader's table before entering it in
    // the new one.
    c.tie(*f, fresh);
    EXPECT_TRUE(((*old).*c.table).empty()) << c.kind;
    EXPECT_TRUE(((*fresh).*c.table).contains("f")) << c.kind;
  }
  // Ending a tie removes only the turtle's own entry: another turtle of the name stays.
  auto lead = MakeTurtle("lead");
  auto f1 = MakeTurtle("f");
  auto f2 = MakeTurtle("f");
  f1->Mimic(lead);
  f2->Mimic(lead);
  // f2 took over the entry "f" when it began to mimic, so f1 finds another turtle under its name
  // and leaves it alone.
  f1->DisableMimic();
  EXPECT_EQ(lead->MimicTurtles["f"].lock(), f2);
}

// In a world the partners a pass touched are rendered before the pass ends, wherever they stand
// in the render order.
TEST(TurtleRelations, WorldPassRendersThePartnersItTouched) {
  auto w = NewVectorBufferMapped(0, false);
  auto lead = w->GetTurtleOrCreate("lead");
  auto early = w->GetTurtleOrCreate("a_hover");
  auto facing = w->GetTurtleOrCreate("a_face");
  early->AddCommandV(TURTLE_SPOS, {0, 0, 20});
  facing->AddCommand(TURTLE_PENUP, 0, 0);
  facing->AddCommandV(TURTLE_SPOS, {0, -20, 0});
  // Puts the partners in place before the ties are made, because Face aims by the last rendered
  // pose.
  ASSERT_TRUE(w->Render());
  early->Hover(lead);
  facing->Face(lead);
  // Settles the first turn from Face, so the next pass shows only the effect of the leader's move.
  ASSERT_TRUE(w->Render());

  lead->AddCommand(TURTLE_PENUP, 0, 0);
  lead->AddCommandV(TURTLE_SPOS, {10, 0, 0});
  ASSERT_TRUE(w->Render());
  // The leader went 10 along x without turning, so the hover partner at (0, 0, 20) is shifted by
  // the same step.
  RelNear(early->LastPose().Position, {10, 0, 20}, "carried along");
  // The partner was touched during this very pass and must still come out of it drawn.
  EXPECT_TRUE(early->Rendered);
  // From (0, -20, 0) to the leader's new place at (10, 0, 0).
  const Vec3 toLead = vec3::Unit(Vec3{10, 20, 0});
  RelNear(facing->LastPose().ViewDir, toLead, "faces the leader", 1e-9);
  EXPECT_TRUE(facing->Rendered);
}

// Two turtles face each other and both are drawn at once, on their own and in a world: neither
// pass may wait for the other's lock. Run under ThreadSanitizer as well.
TEST(TurtleRelations, TwoTurtlesFacingEachOtherDrawnAtOnce) {
  const auto run = [](std::shared_ptr<Turtle> a, std::shared_ptr<Turtle> b) {
    a->Face(b);
    b->Face(a);
    // Sideways steps: each pass moves its turtle and turns the other.
    auto walk = [](std::shared_ptr<Turtle> t, double step) {
      for (int i = 0; i < 150; ++i) {
        t->AddCommand(TURTLE_SHUFFLE_LEFT, static_cast<float>(step), 0);
        (void)t->Publish();
      }
    };
    // The two threads run inside a task so that this thread can time the wait; joining them here
    // directly would hang along with them.
    auto done = std::async(std::launch::async, [&] {
      std::thread one(walk, a, 3);
      std::thread two(walk, b, -5);
      one.join();
      two.join();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the two passes wait on each other";
      // Leaving in the ordinary way would wait for ever, since the destructor of a future from
      // std::async blocks until its task ends. _Exit runs no destructors.
      std::_Exit(1);
    }
    // One more step each on its own: then both face each other.
    a->AddCommand(TURTLE_SHUFFLE_LEFT, 1, 0);
    (void)a->Publish();
    b->AddCommand(TURTLE_SHUFFLE_LEFT, 1, 0);
    (void)b->Publish();
    (void)a->Publish();
    const TurtleOrientationState pa = a->LastPose(), pb = b->LastPose();
    const Vec3 ab = vec3::Unit(vec3::Sub(pb.Position, pa.Position));
    // A dot product above 0.99 puts a's view within about 8 degrees of the line to b. b looks back
    // along the same line, hence the negative bound.
    EXPECT_GT(vec3::Dot(pa.ViewDir, ab), 0.99);
    EXPECT_LT(vec3::Dot(pb.ViewDir, ab), -0.99);
  };

  {
    auto a = RelAt("a", {0, 0, 0});
    auto b = RelAt("b", {0, 50, 0});
    run(a, b);
  }
  {
    auto w = NewVectorBufferMapped(0, false);
    auto a = w->GetTurtleOrCreate("a");
    auto b = w->GetTurtleOrCreate("b");
    // Only b is moved: the two must stand apart, since a direction from one to the other needs
    // some distance between them.
    b->AddCommandV(TURTLE_SPOS, {0, 50, 0});
    ASSERT_TRUE(w->Render());
    run(a, b);
  }
}

}  // namespace
}  // namespace gq::types
