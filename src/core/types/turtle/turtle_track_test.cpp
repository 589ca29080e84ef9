/*
 * Exercises the turtle's command track through its public members: recording, adjusting the last
 * command, undo, cleaning, history queries and vector truncation. The tests build a turtle with
 * the fixture, record through the real append functions and then read Track, the render flags and
 * the vector list directly. A counting world stands in where the raised flag or the number of
 * renders matters, and a bus subscriber collects truncation requests. Flags such as Rendered are
 * often set to true just before a call, so that finding them false afterwards proves the call
 * cleared them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_json.h"
#include "utils/testing/wait_until.h"

namespace gq::types {
namespace {

using fixture::CountingWorld;
using fixture::MakeTurtle;

// Each call makes a new list, so tests can tell statements apart by pointer even when the word is
// the same.
std::shared_ptr<TokenList> Ctx(const std::string& word) {
  auto l = std::make_shared<TokenList>();
  l->Push(NewToken(TokenType::IDENTIFIER, word));
  return l;
}

// Records one command of the kind as a primitive would (with a context) or not.
void Record(Turtle& t, TurtleCommandType k, bool withCtx, float f = 1) {
  // With no list here, Stamp falls back to the thread's pending context, so the context-free cases
  // rely on the test thread having none.
  t.pendingCtx = withCtx ? Ctx("cmd") : nullptr;
  t.AddCommand(k, f, 0);
  // Cleared again so that a later direct append does not inherit this statement.
  t.pendingCtx = nullptr;
}

// Reduces a track to its types so that content and order are checked in one comparison; a null
// entry is not allowed.
std::vector<TurtleCommandType> Kinds(const TurtleTrack& track) {
  std::vector<TurtleCommandType> out;
  for (const auto& c : track) out.push_back(c->Type);
  return out;
}

// Three recorders run with the same tag and pending list, so a difference between their commands
// comes from the recorder and not from the setup.
TEST(TurtleTrack, AppendsStampTagAndContext) {
  auto t = MakeTurtle("bob");
  t->tag = "wheel";
  t->pendingCtx = Ctx("fd");
  t->AddCommand(TURTLE_MARK, 3, 9);
  t->AddCommandS(TURTLE_BEGINTAG, "x");
  t->AddCommandG(TURTLE_GLYPH_STATE, std::make_shared<TurtleFontState>());
  ASSERT_EQ(t->Track.size(), 3u);
  EXPECT_EQ(t->Track[0]->FValue, 3);
  EXPECT_EQ(t->Track[0]->IValue, 0);  // the mark takes MarkFlipFlop, not the int
  EXPECT_EQ(t->Track[0]->Tag, "wheel");
  EXPECT_EQ(t->Track[0]->CmdCtx, t->pendingCtx);
  EXPECT_EQ(*t->Track[1]->Ex().SValue, "x");
  EXPECT_EQ(t->Track[2]->CmdCtx, nullptr);  // the glyph state carries no context
  EXPECT_EQ(t->Track[2]->Tag, "wheel");
  EXPECT_FALSE(t->Rendered);
}

// A walk records a move and a turn per segment: neither may carry a payload holder, and the tag
// and the recording statement are held once for the whole walk, as are the names on its vectors,
// also after the track was stored and read back.
TEST(TurtleTrack, AWalkKeepsWhatItsSegmentsShareOnce) {
  auto t = MakeTurtle("bob");
  t->tag = "wheel";
  t->pendingCtx = Ctx("fd");
  // Each round records two commands, one move and one turn, which gives the 8 checked below.
  for (int i = 0; i < 4; ++i) {
    t->Forward(1);
    t->AddCommand(TURTLE_RT, 1, 0);
  }
  t->pendingCtx = nullptr;
  ASSERT_EQ(t->Track.size(), 8u);
  for (const auto& c : t->Track) {
    EXPECT_FALSE(c->HasExtras()) << c->String();
    // Equal text is not enough here: SameAs asks for shared storage, which separately built tags
    // would fail even though the comparison after it passed.
    EXPECT_TRUE(c->Tag.SameAs(t->Track[0]->Tag)) << c->String();
    EXPECT_EQ(c->Tag, "wheel");
  }

  ASSERT_TRUE(t->RenderCommands(t->Track, false, 1));
  // Only the four moves draw; the four turns add no vector.
  ASSERT_EQ(t->vb->List.size(), 4u);
  for (const auto& v : t->vb->List) {
    EXPECT_EQ(v->Source, (VectorSourceNames{"bob", "wheel"}));
    EXPECT_TRUE(v->Source[0].SameAs(t->vb->List[0]->Source[0]));
    EXPECT_TRUE(v->Source[1].SameAs(t->Track[0]->Tag));
  }

  auto text = TrackToJSON(t->Track);
  ASSERT_TRUE(text) << text.error().Message;
  auto back = TrackFromJSON(*text);
  ASSERT_TRUE(back) << back.error().Message;
  ASSERT_EQ(back->size(), 8u);
  // Sharing is measured against the first command read back, not the original track: the text
  // cannot carry pointers, so the reader has to bring equal tags together again.
  for (const auto& c : *back) {
    EXPECT_FALSE(c->HasExtras()) << c->String();
    EXPECT_TRUE(c->Tag.SameAs((*back)[0]->Tag)) << c->String();
    EXPECT_EQ(c->Tag, "wheel");
  }
}

TEST(TurtleTrack, PayloadsAreTheCommandsOwn) {
  auto t = MakeTurtle("bob");
  std::vector<Vec3> points{{1, 2, 3}};
  auto p = t->AddCommandP(TURTLE_GPOS_ADJUST, points);
  // The source is overwritten after recording; the returned command is the one in the track, so an
  // unchanged value there shows that the points were copied.
  points[0] = {9, 9, 9};
  EXPECT_EQ(p->PValue()[0], (Vec3{1, 2, 3}));
  Vec3 v{4, 5, 6};
  auto c = t->AddCommandV(TURTLE_SPOS, v);
  v = {0, 0, 0};  // a caller reusing its vector does not rewrite the track
  EXPECT_EQ(*c->VValue(), (Vec3{4, 5, 6}));
}

TEST(TurtleTrack, AppendsRaiseTheWorldsFlagButTheIntegerList) {
  auto t = MakeTurtle("bob");
  auto world = std::make_shared<CountingWorld>();
  t->buffer = world;
  // One row per append function, with the number of times the world must be flagged by it.
  struct Case {
    std::function<void()> append;
    int raised;
  };
  const std::vector<Case> cases = {
      {[&] { t->AddCommand(TURTLE_FD, 1, 0); }, 1},
      {[&] {
         t->AddCommandV(TURTLE_SPOS, {1, 1, 1});
       },
       1},
      {[&] {
         t->AddCommandP(TURTLE_BOUNDS, {{0, 0, 0}, {1, 1, 1}});
       },
       1},
      {[&] { t->AddCommandS(TURTLE_ORIENTATION_ORDER, "hpr"); }, 1},
      {[&] {
         t->AddCommandIL(TURTLE_SETSPECKLECOLORS, {1, 2});
       },
       0},
      {[&] { t->AddCommandO(TURTLE_SET_ORIENTATION, std::make_shared<TurtleOrientationState>()); },
       1},
      {[&] { t->AddCommandB(TURTLE_BARRIERS, {}); }, 1},
      {[&] { t->AddCommandA(TURTLE_SET_STATE, std::make_shared<TurtleBackupState>()); }, 1},
      {[&] { t->AddCommandG(TURTLE_GLYPH_STATE, std::make_shared<TurtleFontState>()); }, 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The counter runs on over all rows, so each row is judged by its difference.
    const int before = world->updates;
    // Set by hand so that the check below also proves that the integer list, which does not raise
    // the world, still asks for a render.
    t->Rendered = true;
    cases[i].append();
    EXPECT_EQ(world->updates - before, cases[i].raised) << i;
    EXPECT_FALSE(t->Rendered) << i;
  }
}

TEST(TurtleTrack, AdjustingTheLastCommand) {
  auto t = MakeTurtle("bob");
  // The track is still empty, so there is no last command to adjust.
  EXPECT_FALSE(t->AdjustLastF(TURTLE_FD, 3));
  t->AddCommand(TURTLE_FD, 1, 0);
  // The last command is a TURTLE_FD; asking for another kind must leave it alone.
  EXPECT_FALSE(t->AdjustLastF(TURTLE_BK, 3));
  t->Rendered = true;
  EXPECT_TRUE(t->AdjustLastF(TURTLE_FD, 3));
  EXPECT_EQ(t->Track.back()->FValue, 3);
  EXPECT_FALSE(t->Rendered);
  t->AddCommandP(TURTLE_CYLINDER, {{1, 1, 1}, {1, 1, 0}});
  EXPECT_TRUE(t->AdjustLastP(TURTLE_CYLINDER, {{2, 2, 2}, {1, 1, 0}}));
  EXPECT_EQ(t->Track.back()->PValue()[0], (Vec3{2, 2, 2}));
  t->AddCommandV(TURTLE_SPOS, {1, 1, 1});
  EXPECT_TRUE(t->AdjustLastV(TURTLE_SPOS, {3, 3, 3}));
  EXPECT_EQ(*t->Track.back()->VValue(), (Vec3{3, 3, 3}));

  // A no-draw turtle that is not rendered is rendered in full first.
  auto world = std::make_shared<CountingWorld>();
  t->buffer = world;
  t->NoDraw = true;
  // NoDraw together with an unrendered track is the condition that makes the adjust functions
  // publish before they change anything; the earlier calls ran without NoDraw.
  t->Rendered = false;
  t->AdjustLastV(TURTLE_SPOS, {4, 4, 4});
  EXPECT_EQ(world->renders, 1);
}

TEST(TurtleTrack, RemovingCommands) {
  // Tracks written as kinds: C has a context, c has none, S is a base state.
  struct Case {
    std::string name;
    std::string track;
    int64_t n;
    // Counts records, not statements: undoing one statement in "AaBb" removes two.
    size_t removed;
    std::string left;
  };
  // For "AaBb" and n = 1 the walk passes b without counting it, counts B and stops, leaving "Aa".
  // For "Sa" it finds no statement at all and stops at the base, so a is still removed. For "SaB"
  // it stops at B, and a stays because it was recorded before that statement.
  const std::vector<Case> cases = {
      {"last statement with what followed it", "AaBb", 1, 2, "Aa"},
      {"two statements", "AaBb", 2, 4, ""},
      {"more than there are", "AB", 5, 2, ""},
      {"nothing asked", "AB", 0, 0, "AB"},
      {"a lone base state stays", "S", 1, 0, "S"},
      // A leading base state is never removed, with or without a statement after it.
      {"base state and one statement", "SA", 5, 1, "S"},
      {"base state and a command without context", "Sa", 1, 1, "S"},
      {"base state, context-free command, statement", "SaB", 1, 1, "Sa"},
      {"base state, context-free command, statement, all", "SaB", 9, 2, "S"},
  };
  for (const auto& c : cases) {
    auto t = MakeTurtle("bob");
    for (char k : c.track) {
      if (k == 'S') {
        t->AddCommandA(TURTLE_SET_STATE, std::make_shared<TurtleBackupState>());
      } else {
        // The letter chooses the kind and its case chooses the context: A and a are moves, any
        // other letter is a turn.
        Record(*t, k == 'A' || k == 'a' ? TURTLE_FD : TURTLE_RT, std::isupper(k));
      }
    }
    auto removed = t->RemoveCommands(c.n);
    EXPECT_EQ(removed.size(), c.removed) << c.name;
    std::string left;
    for (const auto& cmd : t->Track) {
      char k = cmd->Type == TURTLE_SET_STATE ? 'S' : cmd->Type == TURTLE_FD ? 'A' : 'B';
      // Turns the track back into the notation of the table, lower case marking a missing context,
      // so that the expected rest can be compared as text.
      if (k != 'S' && !cmd->CmdCtx) k = char(std::tolower(k));
      left += k;
    }
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(TurtleTrack, RemovedCommandsComeBackInTrackOrderAndFlagARender) {
  auto t = MakeTurtle("bob");
  Record(*t, TURTLE_FD, true);
  Record(*t, TURTLE_RT, true);
  Record(*t, TURTLE_LT, false);
  t->Rendered = true;
  auto removed = t->RemoveCommands(1);
  // The turn to the left has no context and goes with the statement before it; the result keeps
  // recording order instead of the order of the walk back.
  EXPECT_EQ(Kinds(removed), (std::vector<TurtleCommandType>{TURTLE_RT, TURTLE_LT}));
  EXPECT_FALSE(t->Rendered);
  EXPECT_TRUE(t->FullRender);
  EXPECT_TRUE(t->ForceSync);
}

TEST(TurtleTrack, TheCameraUndoesFromItsStates) {
  auto cam = MakeTurtle("snappy");
  Record(*cam, TURTLE_FD, true);
  // CameraTrack is empty, so the call has no state to return to and the recorded move stays.
  EXPECT_TRUE(cam->RemoveCommands(1).empty());
  EXPECT_EQ(cam->Track.size(), 1u);  // nothing recorded, nothing removed

  TurtleBackupState old;
  old.Orientation.Position = {1, 2, 3};
  cam->CameraTrack.push_back(std::make_shared<TurtleBackupState>(old));
  // Asking for 7 still uses up just one saved state. The track grows from 1 to 2, because this
  // undo appends a state command where other turtles remove records.
  EXPECT_TRUE(cam->RemoveCommands(7).empty());
  ASSERT_EQ(cam->Track.size(), 2u);
  EXPECT_EQ(cam->Track.back()->Type, TURTLE_SET_STATE);
  EXPECT_EQ(cam->Track.back()->Ex().AValue->Orientation.Position, (Vec3{1, 2, 3}));
  EXPECT_TRUE(cam->CameraTrack.empty());
  EXPECT_TRUE(cam->FullRender);

  // The replay keeps the state of the pass before it, at most 100 of them, the oldest dropped.
  for (int i = 0; i < 105; ++i) {
    cam->Reference.Orientation.Position = {double(i), 0, 0};  // the state this pass starts from
    Record(*cam, TURTLE_FD, true);
    ASSERT_TRUE(cam->render());
  }
  ASSERT_EQ(cam->CameraTrack.size(), kMaxCameraTrack);
  // The 105 passes start at 0 to 104; with room for 100, the states 0 to 4 have been dropped and 5
  // is the oldest left.
  EXPECT_EQ(cam->CameraTrack.front()->Orientation.Position[0], 5);
  // A pass that replays only a state adds none.
  cam->AddCommandA(TURTLE_SET_STATE, std::make_shared<TurtleBackupState>(cam->GetState()));
  ASSERT_TRUE(cam->render());
  // Still 104, the start of the last pass that replayed a move; otherwise each undo, which appends
  // a state itself, would save a new state to undo.
  EXPECT_EQ(cam->CameraTrack.back()->Orientation.Position[0], 104);
  EXPECT_EQ(cam->CameraTrack.size(), kMaxCameraTrack);
}

TEST(TurtleTrack, CleanStartsFromTheRenderedState) {
  auto t = MakeTurtle("bob");
  // Neither this move nor the pen colour is rendered yet. That the base below holds (0, 10, 0) and
  // colour 4 shows that Clean replays them before it folds the track.
  Record(*t, TURTLE_FD, true, 10);
  t->AddCommand(TURTLE_PENCOL, 0, 4);
  t->Dots.push_back({});
  t->DotSize = 3;
  // Tag and context are set only to show that the base state does not pick them up.
  t->tag = "t";
  t->pendingCtx = Ctx("clean");
  for (int i = 0; i < 3; ++i) t->AddToHistory("x");
  t->Clean();
  ASSERT_EQ(t->Track.size(), 1u);
  const auto& base = *t->Track[0];
  EXPECT_EQ(base.Type, TURTLE_SET_STATE);
  EXPECT_EQ(base.Tag, "");
  EXPECT_EQ(base.CmdCtx, nullptr);
  ASSERT_NE(base.Ex().AValue, nullptr);
  EXPECT_EQ(base.Ex().AValue->Orientation.Position, (Vec3{0, 10, 0}));
  EXPECT_EQ(base.Ex().AValue->Pen.PenColor, 4u);
  EXPECT_TRUE(t->Dots.empty());
  EXPECT_EQ(t->DotSize, 0);
  EXPECT_TRUE(t->History.empty());
  EXPECT_TRUE(t->FullRender);
  EXPECT_TRUE(t->ForceSync);
  EXPECT_FALSE(t->Rendered);

  // After the render pass the turtle stays where it was; undo cannot take the base away.
  t->Position = {0, 0, 0};
  ASSERT_TRUE(t->render());
  EXPECT_EQ(t->Position, (Vec3{0, 10, 0}));
  Record(*t, TURTLE_PENUP, false);
  // The pen command has no context, so the walk finds no statement and would go on past it; the
  // base stops it after one removal.
  EXPECT_EQ(t->RemoveCommands(1).size(), 1u);
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Type, TURTLE_SET_STATE);
}

TEST(TurtleTrack, CleanSuspectKeepsTagAndContext) {
  auto t = MakeTurtle("bob");
  t->Reference.Orientation.Position = {7, 7, 7};
  t->tag = "t";
  t->pendingCtx = Ctx("x");
  // This move is never replayed. The final state stays at (7, 7, 7), which shows that it was
  // dropped without being applied.
  Record(*t, TURTLE_FD, true);
  // Set again because Record cleared it; CleanSuspect stamps its base with whatever is pending at
  // that moment.
  t->pendingCtx = Ctx("y");
  t->CleanSuspect();
  ASSERT_EQ(t->Track.size(), 1u);
  EXPECT_EQ(t->Track[0]->Tag, "t");
  EXPECT_EQ(t->Track[0]->CmdCtx, t->pendingCtx);
  EXPECT_EQ(t->Track[0]->Ex().AValue->Orientation.Position, (Vec3{7, 7, 7}));
}

TEST(TurtleTrack, HistoryAndContextQueries) {
  auto t = MakeTurtle("bob");
  Record(*t, TURTLE_FD, true);
  Record(*t, TURTLE_PENUP, false);
  Record(*t, TURTLE_RT, true);
  Record(*t, TURTLE_LT, true);
  // Of the four records the pen command has no context, so three are left.
  EXPECT_EQ(t->TrackCmds().size(), 3u);
  EXPECT_TRUE(t->GetHistoryLastN(0).empty());
  EXPECT_TRUE(t->GetHistoryLastN(-4).empty());
  EXPECT_EQ(t->GetHistoryLastN(100).size(), 3u);
  auto two = t->GetHistoryLastN(2);
  ASSERT_EQ(two.size(), 2u);
  // The last two statements sit at indexes 2 and 3 of the track and come back in that order.
  EXPECT_EQ(two[0], t->Track[2]->CmdCtx);
  EXPECT_EQ(two[1], t->Track[3]->CmdCtx);

  // Pushes "0" to "1000", one more than fits, so only "0" falls out.
  for (int i = 0; i < 1001; ++i) t->AddToHistory(std::to_string(i));
  ASSERT_EQ(t->History.size(), 1000u);
  EXPECT_EQ(t->History.front(), "1");
  EXPECT_EQ(t->History.back(), "1000");
  t->ClearHistory();
  EXPECT_TRUE(t->History.empty());
}

TEST(TurtleTrack, SwitchesAndSingleVectors) {
  auto t = MakeTurtle("bob");
  t->SetNoLines(true);
  t->SetNoLines(false);
  EXPECT_EQ(Kinds(t->Track), (std::vector<TurtleCommandType>{TURTLE_NOLINES, TURTLE_LINES}));
  t->SetTrackRender(false);
  EXPECT_TRUE(t->NoRender);
  t->Rendered = true;
  t->SetHideTrack(true);
  EXPECT_TRUE(t->HideTrack);
  EXPECT_TRUE(t->FullRender);
  EXPECT_FALSE(t->Rendered);

  for (int i = 0; i < 3; ++i) t->AddV(NewVector({"bob", ""}, VT_LINE, false, {}, {}));
  // A null vector is ignored, so it neither takes a place in the list nor shifts the numbering.
  t->AddV(nullptr);
  ASSERT_EQ(t->vb->List.size(), 3u);
  EXPECT_EQ(t->vb->List[2]->N, 2);
  // In a dry run the vector is dropped, and the count below stays at 3.
  t->DryRun = true;
  t->AddV(NewVector({"bob", ""}, VT_LINE, false, {}, {}));
  EXPECT_EQ(t->vb->List.size(), 3u);
}

// Keeps the truncation requests that reach it.
struct TruncationLog : servicebus::ServiceBusSubscriber {
  std::vector<servicebus::TruncateTrackRequest> seen;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override {
    // Get gives null for a payload of another type, so only truncation requests are kept.
    if (auto* p = r.Payload.Get<servicebus::TruncateTrackRequest>()) seen.push_back(*p);
    return {};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
};

TEST(TurtleTrack, TruncatingVectors) {
  auto log = std::make_shared<TruncationLog>();
  // Subscribed before anything is truncated, on number 0, the one TruncateVectors sends to.
  servicebus::Subscribe(0, servicebus::TruncateTrack, log);
  auto t = MakeTurtle("bob");
  for (int i = 0; i < 5; ++i) t->AddV(NewVector({"bob", ""}, VT_LINE, false, {}, {}));
  t->NextVectorIndex = 5;
  t->NextTrackIndex = 9;
  t->TruncateVectors(9);  // keeps all: nothing but the log line
  EXPECT_EQ(t->vb->List.size(), 5u);
  EXPECT_FALSE(t->FullRender);
  t->TruncateVectors(2);
  EXPECT_EQ(t->vb->List.size(), 2u);
  EXPECT_EQ(t->NextVectorIndex, 2);
  // Nothing was recorded on this turtle, so the track's length is 0 and the index falls from 9 to
  // 0, independently of the vector count.
  EXPECT_EQ(t->NextTrackIndex, 0);  // at most the track's length
  EXPECT_TRUE(t->FullRender);
  EXPECT_TRUE(t->NoVectorSendWASM);
  EXPECT_TRUE(t->ForceSync);
  // Done before the ASSERT below, which would leave the test early on failure and keep the
  // subscription alive for later tests.
  servicebus::Unsubscribe(0, log.get());
  ASSERT_EQ(log->seen.size(), 1u);
  // Only the second call got as far as sending; the request names the turtle, the new index 2 and
  // the former 5.
  EXPECT_EQ(log->seen[0], (servicebus::TruncateTrackRequest{"bob", 2, 5}));
}

TEST(TurtleTrack, HomeAndTerrainRecorders) {
  auto t = MakeTurtle("bob");
  t->SetHome(1, 2, 3);
  EXPECT_TRUE(t->ForceSync);
  t->SetHomeVectors({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  t->MoveRelative(10, 30, 45);
  t->SetElevationLock(true);
  t->SetElevationSnapToGrid(false);
  t->SetElevationLockMax(2.5);
  // The sphere mode records its size as a second command and the voxel mode its box, while the
  // point mode records the mode alone, so these three calls fill indexes 6 to 10.
  t->SetElevationLockMode(ELMSphere, 4, {}, {});
  t->SetElevationLockMode(ELMVoxel, 0, {0, 0, 0}, {1, 1, 1});
  t->SetElevationLockMode(ELMPoint, 0, {}, {});
  EXPECT_EQ(Kinds(t->Track), (std::vector<TurtleCommandType>{
                                 TURTLE_SETHOME, TURTLE_SETHOMEORIENTATION, TURTLE_MOVE_REL,
                                 TURTLE_SET_ELEVATIONLOCK, TURTLE_SET_ELEVATIONSNAP,
                                 TURTLE_SET_ELEVATIONLOCK_MAX, TURTLE_SET_ELEVATIONLOCK_MODE,
                                 TURTLE_SET_ELEVATIONLOCK_DIA, TURTLE_SET_ELEVATIONLOCK_MODE,
                                 TURTLE_SET_ELEVATIONLOCK_BOX, TURTLE_SET_ELEVATIONLOCK_MODE}));
  EXPECT_EQ(*t->Track[0]->VValue(), (Vec3{1, 2, 3}));
  // The three arguments are packed into two points: the second and third go into the first point,
  // and the first argument leads the second one.
  EXPECT_EQ(t->Track[2]->PValue(), (std::vector<Vec3>{{30, 45, 0}, {10, 0, 0}}));
  // A switch is stored in both the integer and the float value, so true gives 1 in each.
  EXPECT_EQ(t->Track[3]->IValue, 1);
  EXPECT_EQ(t->Track[3]->FValue, 1);
  EXPECT_EQ(t->Track[4]->IValue, 0);
  EXPECT_EQ(t->Track[5]->FValue, 2.5);
  EXPECT_EQ(t->Track[6]->IValue, ELMSphere);
  EXPECT_EQ(t->Track[7]->FValue, 4);
  EXPECT_EQ(t->Track[9]->PValue().size(), 2u);
  EXPECT_EQ(t->Position, (Vec3{0, 0, 0}));  // recording moves nothing
}

TEST(TurtleTrack, RecordersWaitForARenderInProgress) {
  auto t = MakeTurtle("bob");
  std::unique_lock pass(t->tm);  // a render pass holds the lock
  // Atomic because the recorder writes it while this thread polls it.
  std::atomic<bool> done{false};
  std::thread recorder([&] {
    t->AddCommand(TURTLE_FD, 1, 0);
    done = true;
  });
  // Checks that the flag stays false for a while, not just at one moment, so a recorder that
  // ignored the lock would have time to show itself.
  EXPECT_TRUE(utils::testing::HoldsFor([&] { return !done.load(); }));
  // Can be read here because this thread still holds tm.
  EXPECT_TRUE(t->Track.empty());
  // Must come before the join: the recorder cannot finish without the lock, and joining first
  // would hang the test.
  pass.unlock();
  recorder.join();
  EXPECT_EQ(t->Track.size(), 1u);
}

}  // namespace
}  // namespace gq::types
