/*
 * Checks the turtle world against a real vector buffer by acting through the interface and then
 * inspecting the buffer's own turtles, or the other way round. Each test makes the world first and
 * the buffer second, which works because the world looks for its buffer at each call. The tests
 * also pin down what callers build on: when Version() moves, what a failed command leaves behind,
 * and which state survives a reset.
 */
#include "core/dialect/logo/exec/buffer_turtle_world.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_command_type.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

TEST(BufferTurtleWorld, AnswersFromTheSlotsWorld) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  // The result is dereferenced unchecked, so this relies on a new buffer already holding "verire".
  // The checks below expect "snappy" and "libby" there as well.
  auto verire = *w->GetTurtle("verire");
  EXPECT_EQ(world->Globals("verire"), verire->Globals);
  EXPECT_EQ(world->Properties("verire"), verire->Properties);
  EXPECT_EQ(world->Globals("nobody"), nullptr);
  EXPECT_EQ(world->CameraTurtle(), "snappy");
  auto libby = world->Lookup("libby");
  EXPECT_TRUE(libby.Exists && libby.Live && !libby.Restricted);
  EXPECT_EQ(libby.Turtle, *w->GetTurtle("libby"));

  // Versions are compared only for having changed, since one action may move the count by more
  // than one.
  const uint64_t v = world->Version();
  auto bob = w->GetTurtleOrCreate("bob");
  EXPECT_NE(world->Version(), v);
  const uint64_t v2 = world->Version();
  // One primitive mapped to true and one to false, which shows that being listed is not enough to
  // be allowed.
  bob->SetRestrictions({{"fd", true}, {"bk", false}});
  EXPECT_NE(world->Version(), v2);
  EXPECT_TRUE(world->Lookup("bob").Restricted);
  EXPECT_TRUE(world->Allows("bob", "FD"));
  EXPECT_FALSE(world->Allows("bob", "bk"));
  EXPECT_FALSE(world->Allows("bob", "rt"));
  EXPECT_TRUE(world->Allows("verire", "rt"));
  // Does by hand what EraseTurtle does: sets the flag, then bumps the version. The turtle stays in
  // the table.
  bob->Delete = true;
  types::BumpWorldVersion();
  auto gone = world->Lookup("bob");
  EXPECT_TRUE(gone.Exists);
  EXPECT_FALSE(gone.Live);
}

// One search answers as Lookup and Globals do apart: a deleted turtle exists but has no globals.
TEST(BufferTurtleWorld, LookupWithGlobalsAnswersAsBothApart) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  auto bob = w->GetTurtleOrCreate("bob");
  bob->SetRestrictions({{"fd", true}});
  auto gone = w->GetTurtleOrCreate("gone");
  gone->Delete = true;
  types::BumpWorldVersion();
  // The four names cover a live unrestricted turtle, a live restricted one, a deleted one and an
  // unknown one.
  for (const std::string name : {"verire", "bob", "gone", "nobody"}) {
    // Starts as a real table so that "gone" and "nobody" show the method writing null; an argument
    // left untouched would fail the comparison below.
    types::LogoVarTablePtr globals = types::NewLogoVarTable();
    const TurtleLookup both = world->LookupWithGlobals(name, globals);
    const TurtleLookup alone = world->Lookup(name);
    EXPECT_EQ(both.Exists, alone.Exists) << name;
    EXPECT_EQ(both.Live, alone.Live) << name;
    EXPECT_EQ(both.Restricted, alone.Restricted) << name;
    EXPECT_EQ(both.Turtle, alone.Turtle) << name;
    EXPECT_EQ(globals, world->Globals(name)) << name;
  }
  EXPECT_EQ(world->Globals("gone"), nullptr);
  EXPECT_NE(world->Globals("bob"), nullptr);
}

TEST(BufferTurtleWorld, RecordsWithTheStatementAndRenders) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  auto verire = *w->GetTurtle("verire");
  ASSERT_TRUE(world->TracksContext());
  types::TokenList inputs;
  inputs.Push(types::NewToken(types::TokenType::NUMBER, "30"));
  // The pending call has to be in place before the command is added and is cleared after it,
  // because the context is attached when the command is recorded.
  world->SetPendingCtx("verire", "fd", &inputs);
  ASSERT_TRUE(world->AddCommand("verire", types::TURTLE_FD, 30, 0));
  world->SetPendingCtx("verire", "", nullptr);
  EXPECT_TRUE(verire->Rendered);
  // Forward 30 from the origin ends at y = 30, so a fresh turtle faces along positive y.
  EXPECT_EQ(verire->LastOrientation.Position, (types::Vec3{0, 30, 0}));
  ASSERT_EQ(world->TrackSize("verire"), 1);
  auto ctx = world->StatementContexts("verire", 1);
  ASSERT_EQ(ctx.size(), 1u);
  // The context is the primitive's name as an identifier followed by its inputs: "fd" and "30",
  // two tokens from an input list of one.
  ASSERT_EQ(ctx[0]->Content.size(), 2u);
  EXPECT_EQ(ctx[0]->Content[0]->Type, types::TokenType::IDENTIFIER);
  EXPECT_EQ(ctx[0]->Content[0]->Content, "fd");
  EXPECT_EQ(ctx[0]->Content[1]->Content, "30");

  // Without a pending statement, or for another turtle's, a command carries none.
  world->SetPendingCtx("snappy", "rt", &inputs);
  ASSERT_TRUE(world->AddCommand("verire", types::TURTLE_RT, 90, 0));
  world->SetPendingCtx("snappy", "", nullptr);
  // The turn was added to the track, yet the count stays at 1 because the pending call belonged to
  // another turtle.
  EXPECT_EQ(world->TrackSize("verire"), 1);

  // A refused command is withdrawn and reported.
  const size_t before = verire->Track.size();
  ASSERT_TRUE(world->AddCommand("verire", types::TURTLE_BOUNDS_MODE, 0, types::FENCE));
  auto s = world->AddCommand("verire", types::TURTLE_FD, 5000, 0);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "TURTLE OUT OF BOUNDS");
  // Of the two commands added since the count was taken, the bounds mode stays and the forward of
  // 5000 is withdrawn, which leaves one more than before.
  EXPECT_EQ(verire->Track.size(), before + 1);
  EXPECT_TRUE(verire->Rendered);
  // The redraw after the withdrawal ends where the first forward of 30 had left the turtle.
  EXPECT_EQ(verire->LastOrientation.Position, (types::Vec3{0, 30, 0}));
  EXPECT_FALSE(world->AddCommand("nobody", types::TURTLE_FD, 1, 0));
  EXPECT_FALSE(world->AddCommand("verire", 100000, 1, 0));
}

TEST(BufferTurtleWorld, AddsSeveralCommandsInOneRender) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  auto verire = *w->GetTurtle("verire");
  // Both helpers take tm, as any reader of the turtle's track or render count should while renders
  // may run on other threads.
  const auto renders = [&] {
    std::lock_guard lock(verire->tm);
    return verire->RenderCount;
  };
  const auto kinds = [&] {
    std::lock_guard lock(verire->tm);
    std::vector<types::TurtleCommandType> out;
    for (const auto& c : verire->Track) out.push_back(c->Type);
    return out;
  };
  const auto before = kinds();
  const int64_t rendered = renders();
  const int32_t shown[] = {types::TURTLE_HIDE, types::TURTLE_PENUP};
  ASSERT_TRUE(world->AddCommands("verire", shown));
  // Exactly one more render for two commands; a render for each would give two.
  EXPECT_EQ(renders(), rendered + 1);
  EXPECT_TRUE(verire->Rendered);
  auto after = before;
  after.push_back(types::TURTLE_HIDE);
  after.push_back(types::TURTLE_PENUP);
  EXPECT_EQ(kinds(), after);

  // A kind the world does not know refuses them all before any is added.
  const int32_t bad[] = {types::TURTLE_SHOW, 100000};
  EXPECT_FALSE(world->AddCommands("verire", bad));
  EXPECT_FALSE(world->AddCommands("nobody", shown));
  EXPECT_EQ(kinds(), after);
}

TEST(BufferTurtleWorld, ResetMakesTheListedTurtlesAnewWithTheirFrozenTracks) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  auto joe = w->GetTurtleOrCreate("joe");
  {
    std::lock_guard lock(joe->tm);
    joe->FrozenTrack["pic"] = types::TurtleRenderState{};
  }
  joe->Forward(10);
  auto verire = *w->GetTurtle("verire");
  verire->Forward(20);
  (void)w->Render();

  world->ResetAll(false);
  auto fresh = w->GetTurtle("joe");
  ASSERT_TRUE(fresh);
  // The test still holds the old turtle, so its address can't be reused and different pointers
  // prove that a new one was made.
  EXPECT_NE(*fresh, joe);
  EXPECT_TRUE((*fresh)->FrozenTrack.contains("pic"));
  // The old turtle had moved forward 10, so the origin shows that the drawn track is gone although
  // the frozen one was kept.
  EXPECT_EQ((*fresh)->LastPose().Position, (types::Vec3{0, 0, 0}));
  auto freshVerire = *w->GetTurtle("verire");
  EXPECT_NE(freshVerire, verire);
  EXPECT_EQ(freshVerire->LastPose().Position, (types::Vec3{0, 0, 0}));
  // This turtle gets its own model back, where the other remade turtles get the one named
  // "turtle".
  EXPECT_EQ(freshVerire->TurtleDefinition->Name, "verire");
  EXPECT_EQ(world->CameraTurtle(), "snappy");
}

TEST(BufferTurtleWorld, KeepsTheNearMissTablesOfTheWorld) {
  auto world = NewBufferTurtleWorld();
  auto w = types::NewVectorBufferMapped(0, false);
  world->SetMissileThreshold("bob", 4.5);
  world->SetMissileNearTrigger("bob", true);
  EXPECT_EQ(world->MissileThreshold("bob"), 4.5);
  EXPECT_EQ(w->GetMissileThreshold("bob"), 4.5);
  // at() throws for a missing key, so this also checks that the call made an entry in the buffer's
  // own table.
  EXPECT_TRUE(w->MissileNearTrigger->at("bob"));
  EXPECT_EQ(world->MissileThreshold("nobody"), 0);
}

}  // namespace
}  // namespace gq::logo
