/*
 * Drives the tag and track operations on turtles from a fixture and inspects what lands in the
 * track, either directly or as the short rows that Rows builds. Commands pick up a context from
 * pendingCtx, so the tests set it before recording and reset it afterwards. Several tests first
 * force Rendered or FullRender to a known value, since a change in those flags is part of what
 * they check. The last test runs the reading calls against a thread that keeps appending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace turtle_tags_test {

using fixture::MakeTurtle;

// Leaves Open at its default, whereas the contexts that the tag code builds for its own markers
// set it.
std::shared_ptr<TokenList> Words(std::initializer_list<std::string_view> words) {
  auto l = std::make_shared<TokenList>();
  for (auto w : words) l->Push(NewToken(TokenType::IDENTIFIER, w));
  return l;
}

std::vector<std::string> ContextWords(const TurtleCommand& c) {
  std::vector<std::string> out;
  if (c.CmdCtx) {
    for (const auto& t : c.CmdCtx->Content) out.push_back(t->Content);
  }
  return out;
}

// One forward move of the distance, recorded under the open tag with a context "fd".
void Fd(Turtle& t, float d) {
  t.pendingCtx = Words({"fd"});
  t.Forward(d);
  // Reset so that a plain Forward after this one is recorded with no context.
  t.pendingCtx = nullptr;
}

// The part of a command that the tests compare. The default for F lets a marker be written with
// just its type and tag.
struct Row {
  TurtleCommandType Type;
  std::string Tag;
  float F = 0;
  bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(Turtle& t) {
  std::vector<Row> out;
  // Reads the track directly, so it takes the same lock as the turtle's own readers.
  std::lock_guard lock(t.tm);
  for (const auto& c : t.Track) out.push_back({c->Type, c->Tag, c->FValue});
  return out;
}

// Found by the test library through argument-dependent lookup, so a failed comparison shows
// readable rows.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.Type << " '" << r.Tag << "' " << r.F << "}";
}

TEST(TurtleTags, OpeningAndClosingRecordMarkers) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(t->SetTag(""));  // nothing open: nothing recorded
  EXPECT_TRUE(t->Track.empty());

  t->pendingCtx = Words({"begintag", "a"});
  ASSERT_TRUE(t->SetTag("a"));
  ASSERT_TRUE(t->SetTag("a"));  // the open tag again: ENDTAG, then a fresh BEGINTAG
  t->pendingCtx = Words({"endtag"});
  t->EndTag();
  t->EndTag();  // nothing open any more
  t->pendingCtx = nullptr;

  // The two SetTag calls give BEGINTAG, ENDTAG, BEGINTAG and the first EndTag gives the last
  // ENDTAG; the second EndTag adds nothing.
  ASSERT_EQ(t->Track.size(), 4u);
  const auto& c = t->Track;
  EXPECT_EQ(c[0]->Type, TURTLE_BEGINTAG);
  EXPECT_EQ(c[1]->Type, TURTLE_ENDTAG);
  EXPECT_EQ(c[2]->Type, TURTLE_BEGINTAG);
  EXPECT_EQ(c[3]->Type, TURTLE_ENDTAG);
  for (const auto& cmd : c) {
    EXPECT_EQ(cmd->Tag, "a");
    EXPECT_EQ(cmd->Ex().SValue, std::optional<std::string>("a"));
  }
  EXPECT_EQ(ContextWords(*c[0]), (std::vector<std::string>{"begintag", "a"}));
  EXPECT_EQ(ContextWords(*c[1]), std::vector<std::string>{"endtag"});  // made by the reopening
  EXPECT_EQ(c[1]->CmdCtx->Open, true);
  EXPECT_EQ(ContextWords(*c[3]), std::vector<std::string>{"endtag"});  // the pending context
  EXPECT_EQ(t->GetTag(), "");
}

TEST(TurtleTags, NamesThatWouldChangeANoticeAreRefused) {
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(t->SetTag("open"));
  // A colon would blur the border between turtle and tag in a notice such as "bob:now"; the star
  // is refused wherever it stands.
  for (const std::string bad : {"a:b", "*", "x*"}) {
    auto s = t->SetTag(bad);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().Message, "bad tag name " + bad);
    EXPECT_FALSE(t->ClearTag(bad));
  }
  EXPECT_EQ(t->GetTag(), "open");  // still open, nothing closed
  // Just the BEGINTAG of "open": the name is checked before the old tag is closed.
  EXPECT_EQ(t->Track.size(), 1u);
}

TEST(TurtleTags, LetterCaseCountsExceptForExtraction) {
  auto make = [] {
    auto t = MakeTurtle("bob");
    (void)t->SetTag("Box");
    Fd(*t, 1);
    (void)t->SetTag("box");
    Fd(*t, 2);
    t->EndTag();
    return t;
  };
  auto t = make();
  EXPECT_EQ(t->GetTags(), (std::vector<std::string>{"Box", "box"}));
  // The track is BEGINTAG, FD, ENDTAG for "Box" at 0 to 2, then the same for "box" at 3 to 5.
  EXPECT_EQ(t->FindFirstTag("box"), 3);
  EXPECT_EQ(t->FindLastTag("Box"), 2);
  EXPECT_EQ(t->FindFirstTag("BOX"), -1);
  EXPECT_EQ(t->ExtractTag("BOX").size(), 6u);  // both tags, markers included

  ASSERT_TRUE(t->DeleteTag("Box"));
  EXPECT_EQ(t->GetTags(), std::vector<std::string>{"box"});

  // Each operation that changes the track starts from a newly made turtle, so the earlier deletion
  // cannot affect the result.
  t = make();
  t->SetHideTag("box", true);
  // Checks both directions: the commands of "box" are hidden and those of "Box" stay visible.
  for (const auto& c : t->Track) EXPECT_EQ(c->Hidden, c->Tag == "box");

  t = make();
  ASSERT_TRUE(t->SpliceTrack({}, "Box"));
  EXPECT_EQ(t->GetTags(), std::vector<std::string>{"box"});
}

TEST(TurtleTags, ExtractionCopiesUntaggedWithContexts) {
  auto t = MakeTurtle("bob");
  (void)t->SetTag("w");
  Fd(*t, 5);
  t->Forward(6);  // no context
  t->EndTag();
  const TurtleTrack got = t->ExtractTag("W");
  // The opening marker, two moves and the closing marker.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[1], t->Track[1]);  // fresh records
  EXPECT_EQ(got[1]->FValue, 5);
  EXPECT_EQ(got[1]->Tag, "");
  EXPECT_EQ(got[1]->CmdCtx, t->Track[1]->CmdCtx);

  auto ctx = t->ExtractTagAsCommands("w");
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->size(), 1u);  // only the fd with a context (markers made without one)

  auto bare = MakeTurtle("ann");
  // Setting the member directly opens the tag without a marker, so the move is tagged but has no
  // context anywhere.
  bare->tag = "q";
  bare->Forward(1);
  auto none = bare->ExtractTagAsCommands("q");
  // A tag that exists without contexts succeeds with an empty list; only a tag with no commands at
  // all is an error.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto absent = bare->ExtractTagAsCommands("z");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().Message, "No such tag");
}

TEST(TurtleTags, SplicingReplacesFirstToLastBetweenFreshMarkers) {
  auto t = MakeTurtle("bob");
  t->Forward(1);
  (void)t->SetTag("a");
  t->Forward(2);
  (void)t->SetTag("b");
  t->Forward(3);
  (void)t->SetTag("a");
  t->Forward(4);
  t->EndTag();
  t->Forward(5);
  t->Rendered = true;

  auto fresh = std::make_shared<TurtleCommand>();
  fresh->Type = TURTLE_RT;
  fresh->FValue = 90;
  // SpliceTrack does not retag what it is given, so the record must bring its own tag.
  fresh->Tag = "a";
  // Before the call the first "a" is at 1 and the last at 9 of 11 entries, with the stretch of "b"
  // at 4 to 6. Entries 1 to 9 are replaced, which leaves the two outer moves.
  ASSERT_TRUE(t->SpliceTrack({fresh}, "a"));
  EXPECT_EQ(Rows(*t), (std::vector<Row>{{TURTLE_FD, "", 1},
                                        {TURTLE_BEGINTAG, "a"},
                                        {TURTLE_RT, "a", 90},
                                        {TURTLE_ENDTAG, "a"},
                                        {TURTLE_FD, "", 5}}));  // b lay inside and went too
  EXPECT_EQ(t->Track[1]->Ex().SValue, std::optional<std::string>("a"));
  EXPECT_EQ(ContextWords(*t->Track[1]), (std::vector<std::string>{"begintag", "a"}));
  // A spliced closing marker names its tag only in Tag, unlike the one SetTag records.
  EXPECT_FALSE(t->Track[3]->Ex().SValue.has_value());
  EXPECT_EQ(ContextWords(*t->Track[3]), std::vector<std::string>{"endtag"});
  EXPECT_TRUE(t->FullRender);
  EXPECT_TRUE(t->ForceSync);
  EXPECT_FALSE(t->Rendered);

  // An empty list removes the stretch and adds no markers.
  ASSERT_TRUE(t->SpliceTrack({}, "a"));
  EXPECT_EQ(Rows(*t), (std::vector<Row>{{TURTLE_FD, "", 1}, {TURTLE_FD, "", 5}}));

  auto s = t->SpliceTrack({fresh}, "gone");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "no such tag gone");
  EXPECT_EQ(t->Track.size(), 2u);
}

TEST(TurtleTags, DeletingRemovesTheTagAndAlwaysClosesIt) {
  auto t = MakeTurtle("bob");
  (void)t->SetTag("a");
  t->Forward(1);
  (void)t->SetTag("b");
  t->Forward(2);
  (void)t->SetTag("a");
  t->Forward(3);
  t->Rendered = true;
  ASSERT_TRUE(t->DeleteTag("a"));  // closes a without an ENDTAG
  // Deletion goes by tag and not by range, so the stretch of "b" survives although it lay between
  // two stretches of "a".
  EXPECT_EQ(Rows(*t),
            (std::vector<Row>{{TURTLE_BEGINTAG, "b"}, {TURTLE_FD, "b", 2}, {TURTLE_ENDTAG, "b"}}));
  EXPECT_EQ(t->GetTag(), "");
  EXPECT_FALSE(t->Rendered);
  EXPECT_TRUE(t->FullRender);

  (void)t->SetTag("c");
  const size_t before = t->Track.size();
  auto s = t->DeleteTag("zz");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message, "no such tag zz");
  // The failed deletion has still closed "c", and without recording an ENDTAG, as the unchanged
  // size shows.
  EXPECT_EQ(t->GetTag(), "");
  EXPECT_EQ(t->Track.size(), before);

  // A name that begins with "__" asks for no redraw: the commands go, but both flags keep the
  // values set here.
  auto temp = MakeTurtle("__tmp");
  temp->tag = "x";
  temp->Forward(1);
  temp->Rendered = true;
  temp->FullRender = false;
  ASSERT_TRUE(temp->DeleteTag("x"));
  EXPECT_TRUE(temp->Track.empty());
  EXPECT_TRUE(temp->Rendered);
  EXPECT_FALSE(temp->FullRender);
}

TEST(TurtleTags, InjectingAppendingAndReplacing) {
  auto t = MakeTurtle("bob");
  t->Forward(1);
  t->Forward(2);
  auto cmd = [](float f) {
    auto c = std::make_shared<TurtleCommand>();
    c->Type = TURTLE_BK;
    c->FValue = f;
    return c;
  };
  ASSERT_TRUE(t->InjectTrackWithTag("x", 0, {cmd(7)}));
  // The first injection made the track 3 long, so 3 is the end position.
  ASSERT_TRUE(t->InjectTrackWithTag("y", 3, {cmd(8)}));
  EXPECT_EQ(Rows(*t),
            (std::vector<Row>{
                {TURTLE_BK, "x", 7}, {TURTLE_FD, "", 1}, {TURTLE_FD, "", 2}, {TURTLE_BK, "y", 8}}));
  // The size is now 4, so 5 is the first position past the allowed range.
  EXPECT_FALSE(t->InjectTrackWithTag("z", 5, {cmd(9)}));
  EXPECT_FALSE(t->InjectTrackWithTag("z", -1, {cmd(9)}));
  EXPECT_EQ(t->Track.size(), 4u);

  auto mine = cmd(3);
  t->AppendTrackWithTag("w", {mine});
  EXPECT_EQ(mine->Tag, "w");  // the record itself, not a copy
  EXPECT_EQ(t->Track.back(), mine);

  t->Rendered = true;
  t->FullRender = false;
  t->ReplaceTrack({cmd(1)});
  EXPECT_EQ(t->Track.size(), 1u);
  EXPECT_FALSE(t->Rendered);
  EXPECT_FALSE(t->FullRender);  // the caller asks for a full replay when it needs one
}

TEST(TurtleTags, CopiesShareThePayloadsButNotTheContext) {
  auto t = MakeTurtle("bob");
  (void)t->SetTag("k");
  t->pendingCtx = Words({"quad"});
  t->AddCommandIL(TURTLE_SPOS, {1, 2});
  t->AddCommandV(TURTLE_SPOS, {1, 2, 3});
  t->pendingCtx = nullptr;
  t->Track.back()->Hidden = true;

  const TurtleTrack copy = t->CopyTrack();
  ASSERT_EQ(copy.size(), t->Track.size());
  for (size_t i = 0; i < copy.size(); ++i) {
    EXPECT_NE(copy[i], t->Track[i]);
    EXPECT_EQ(copy[i]->Type, t->Track[i]->Type);
    EXPECT_EQ(copy[i]->Tag, "k");
    // The originals carry the "quad" context, but a copy starts without one.
    EXPECT_EQ(copy[i]->CmdCtx, nullptr);
    // The first SPOS was given the integers 1 and 2; they stay behind, while the vector value
    // checked below does come across.
    EXPECT_TRUE(copy[i]->Ex().IValues.empty());
  }
  EXPECT_EQ(copy.back()->VValue(), (Vec3{1, 2, 3}));
  EXPECT_TRUE(copy.back()->Hidden);
  for (const auto& c : CopyTrackWithTag(t->Track, "m")) EXPECT_EQ(c->Tag, "m");
}

TEST(TurtleTags, TheLastCommandsAsText) {
  auto t = MakeTurtle("bob");
  t->Forward(10);
  (void)t->SetTag("a");  // a marker, whose text form is empty
  t->Backward(5);
  EXPECT_TRUE(t->GetTrackLastN(0).empty());
  EXPECT_TRUE(t->GetTrackLastN(-3).empty());
  const auto all = t->GetTrackLastN(100);
  // Three commands are in the track, but the marker's empty text is dropped.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], t->Track[0]->String());
  EXPECT_EQ(t->GetTrackLastN(1), std::vector<std::string>{t->Track[2]->String()});
}

TEST(TurtleTags, ClearingWaitsWhileTheTurtleDoesNotRender) {
  auto bus = fixture::BusRecorder::On({servicebus::ClearTurtleTag});
  auto t = MakeTurtle("bob");
  ASSERT_TRUE(t->ClearTag("now"));
  t->NoRender = true;
  ASSERT_TRUE(t->ClearTag("later"));
  // Only the first clear reached the bus; the second stayed on the turtle.
  EXPECT_EQ(bus->Of<std::string>(servicebus::ClearTurtleTag), std::vector<std::string>{"bob:now"});
  EXPECT_EQ(t->PendingClears, std::vector<std::string>{"later"});
}

// The readers take the track lock: a thread that appends meanwhile cannot pull the track out
// from under them (the address sanitizer sees the freed storage otherwise).
TEST(TurtleTags, ReadersHoldTheLockWhileOthersAppend) {
  auto t = MakeTurtle("bob");
  (void)t->SetTag("a");
  std::atomic<bool> done{false};
  std::jthread writer([&] {
    for (int i = 0; i < 4000; ++i) t->Forward(1);
    done = true;
  });
  // At least one pass of reads, even when the writer is done before this thread runs.
  size_t seen = 0;
  do {
    // Each call here takes the lock separately, so the track may grow between them and the results
    // need not agree with each other.
    seen += t->ExtractTag("a").size();
    seen += static_cast<size_t>(t->FindLastTag("a") + 1);
    seen += t->GetTrackLastN(3).size();
    seen += t->GetAllVectors().size();
  } while (!done);
  writer.join();
  EXPECT_GT(seen, 0u);
  // The BEGINTAG is at 0 and the 4000 moves fill 1 to 4000.
  EXPECT_EQ(t->FindLastTag("a"), 4000);
}

}  // namespace turtle_tags_test
}  // namespace gq::types
