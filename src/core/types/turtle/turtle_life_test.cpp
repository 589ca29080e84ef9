/*
 * Exercises a turtle from creation through rendering, resets and reuse to its release, together
 * with the models it wears and makes. Most tests make turtles through New, change their public
 * fields or track directly, and then read back fields, track commands or the records filed in the
 * world. The Last fields are compared after a call to render(), because they hold the outcome of a
 * pass over the track. TableWorld stands in for VectorBuffer in one test to show that pooling,
 * tracks and missiles need only the host interface. In the pooling tests a turtle has to be
 * relinquished before a dotted or underscored name can take it over.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "core/types/lower_case.h"
#include "core/types/screen/video_palette.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/missiles.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

using fixture::RCmd;

// The fourth flag is true for the exact name "snappy" and false for other names. Without a world
// the turtle gets a null one, which suffices where just its fields and track are looked at.
std::shared_ptr<Turtle> New(const std::string& name, std::shared_ptr<VectorBuffer> w = nullptr) {
  return NewTurtle(nullptr, w, false, name == "snappy", name);
}

// Each row gives a raw name and what must follow from it. Surrounding blanks and carriage returns
// are stripped, so "  bob \r" is stored as "bob", while letter case is kept and matters for
// models: "verire" wears its own model, "Verire" wears "turtle".
TEST(TurtleLife, NamesDecideModelPoseRolesAndStealth) {
  struct Case {
    const char* name;
    const char* stored;
    const char* model;
    bool cameraHome, system, stealth, noDraw, sync;
  };
  // The near misses mark the edges of the rules. "libbylong" is drawn although "libby" is not,
  // "syste" is too short for the system role, and ".Systemx." gets that role in spite of its dots
  // and capital but gains no stealth. "a_b" is the row that ends up without a sync manager.
  const std::vector<Case> cases = {
      {"  bob \r", "bob", "turtle", false, false, false, false, true},
      {"verire", "verire", "verire", false, false, false, false, true},
      {"Verire", "Verire", "turtle", false, false, false, false, true},
      {"snappy", "snappy", "turtle", true, false, false, false, true},
      {"Snappy", "Snappy", "turtle", false, false, false, false, true},
      {"libby", "libby", "turtle", false, false, false, true, true},
      {"libbylong", "libbylong", "turtle", false, false, false, false, true},
      {"systemx", "systemx", "turtle", false, true, true, false, true},
      {"system", "system", "turtle", false, true, true, false, true},
      {".Systemx.", ".Systemx.", "turtle", false, true, false, false, true},
      {"syste", "syste", "turtle", false, false, false, false, true},
      {"a_b", "a_b", "turtle", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Both flags are false in every row, so the differences can come from the name alone.
    auto t = NewTurtle(nullptr, nullptr, false, false, c.name);
    EXPECT_EQ(t->Name, c.stored) << c.name;
    EXPECT_EQ(t->TurtleDefinition->Name, c.model) << c.name;
    EXPECT_EQ(t->HomeOrientation.Position == (Vec3{0, 0, 170.8}), c.cameraHome) << c.name;
    EXPECT_EQ(t->Position == (Vec3{0, 0, 170.8}), c.cameraHome) << c.name;
    EXPECT_EQ(t->System, c.system) << c.name;
    EXPECT_EQ(t->Stealth, c.stealth) << c.name;
    EXPECT_EQ(t->NoDraw, c.noDraw) << c.name;
    EXPECT_EQ(t->NoRender, c.noDraw) << c.name;
    EXPECT_EQ(t->SyncManager != nullptr, c.sync) << c.name;
  }
  // A name that is empty once stripped is refused in the same way as an empty one: creation throws
  // Abort.
  EXPECT_THROW(NewTurtle(nullptr, nullptr, false, false, " \r \r"), Abort);
  EXPECT_THROW(NewTurtle(nullptr, nullptr, false, false, ""), Abort);
  EXPECT_EQ(New("snappy")->Pitch, 270);
  EXPECT_TRUE(New("snappy")->PenUp);
  EXPECT_EQ(New("snappy")->AnchorPoint, (Vec3{0, 0, 0}));
}

// The order of the two Relinquish calls is what the test rests on: "one" goes back before "two",
// so the first taker must receive the turtle that was "one" and the second taker the other.
TEST(TurtleLife, PooledRecordsServeDottedNamesOldestFirst) {
  auto w = NewVectorBufferMapped(0, true);
  auto first = New("one", w);
  auto second = New("two", w);
  first->Relinquish();
  second->Relinquish();
  EXPECT_EQ(w->PoolSize(), 2u);
  auto plain = New("plain", w);  // a plain name never takes from the pool
  EXPECT_EQ(w->PoolSize(), 2u);
  auto a = New(".a", w);
  EXPECT_EQ(a, first);
  // The recycled object must answer to its new name and draw into the world's record for ".a", not
  // into the record it used as "one".
  EXPECT_EQ(a->Name, ".a");
  EXPECT_NE(a->vb, nullptr);
  EXPECT_EQ(a->vb, w->GetVectorTrack(".a"));
  auto b = New("__b", w);
  // Leading underscores draw on the pool just as a leading dot does.
  EXPECT_EQ(b, second);
  EXPECT_EQ(w->PoolSize(), 0u);
  // The pool is empty by now and first is still in use as a, so a fresh turtle has to be made.
  EXPECT_NE(New(".c", w), first);
}

// A world that is not the slot's: a table of tracks, a pool, a missile list and a clock of its own.
class TableWorld : public TurtleWorldHost {
 public:
  std::map<std::string, std::shared_ptr<VectorTrack>> tracks;
  std::deque<std::shared_ptr<Turtle>> pool;
  std::vector<std::shared_ptr<Missile>> missiles;
  // The missile test compares a stamped creation time with a later Now() for equality, which a
  // clock that runs by itself would break.
  std::shared_ptr<FakePacingClock> clock = std::make_shared<FakePacingClock>();

  void SetUpdated() override {}
  Status RenderWorld() override { return {}; }
  std::shared_ptr<VectorTrack> GetVectorTrack(const std::string& name) override {
    // The index operator inserts a null entry for an unknown name and the next line fills it.
    // Later lookups in any letter case therefore return the same record.
    auto& t = tracks[LowerCase(name)];
    if (!t) t = std::make_shared<VectorTrack>();
    return t;
  }
  void SetVectorTrack(const std::string& name, std::shared_ptr<VectorTrack> track) override {
    tracks[name] = std::move(track);
  }
  std::shared_ptr<Turtle> TakePooled() override {
    // Null means that there is nothing to reuse. Turtles leave at the front and ReturnToPool
    // appends at the back, so the one waiting longest goes out first.
    if (pool.empty()) return nullptr;
    auto t = pool.front();
    pool.pop_front();
    return t;
  }
  bool ReturnToPool(std::shared_ptr<Turtle> t) override {
    pool.push_back(std::move(t));
    return true;
  }
  void AddMissile(std::shared_ptr<Missile> m) override { missiles.push_back(std::move(m)); }
  std::shared_ptr<PacingClock> MissileClock() const override { return clock; }
};

// Pooling, track filing and missiles go through the turtle's host, whatever world it is.
TEST(TurtleLife, AnyWorldServesItsPoolTracksAndMissilesThroughTheHost) {
  auto w = std::make_shared<TableWorld>();
  auto first = NewTurtle(nullptr, w, false, false, "one");
  first->Relinquish();
  ASSERT_EQ(w->pool.size(), 1u);
  auto reused = NewTurtle(nullptr, w, false, false, ".a");
  EXPECT_EQ(reused, first);
  EXPECT_TRUE(w->pool.empty());
  ASSERT_TRUE(w->tracks.contains(".a"));
  EXPECT_EQ(reused->vb, w->tracks[".a"]);

  // The track comes from the world's own table, so the turtle and the table share one record
  // before the freeze.
  auto t = NewTurtle(w->GetVectorTrack("bob"), w, false, false, "bob");
  // Kept so that the thaw can be shown to bring back this very record and not a copy of it.
  const auto drawn = t->vb;
  ASSERT_TRUE(t->FreezeTrack("scene", false));
  EXPECT_NE(t->vb, drawn);
  EXPECT_EQ(w->tracks["bob"], t->vb);  // a record made anew under the name draws afresh
  ASSERT_TRUE(t->ThawTrack("scene"));
  EXPECT_EQ(w->tracks["bob"], drawn);

  auto m = t->SpawnMissile({0, 1, 0}, std::chrono::seconds(5), 0, 1, "c", "turtle", {0, 0, 0});
  ASSERT_EQ(w->missiles.size(), 1u);
  EXPECT_EQ(w->missiles[0], m);
  EXPECT_EQ(m->clock, w->clock);
  EXPECT_EQ(m->CreationTime, w->clock->Now());
  // SpawnMissile picks the missile's name, so the key is derived from it, in lower case because
  // GetVectorTrack files records that way.
  const std::string key = LowerCase(m->Name());
  ASSERT_TRUE(w->tracks.contains(key));
  EXPECT_EQ(m->Turtle->vb, w->tracks[key]);
}

TEST(TurtleLife, ResetsKeepRestrictionsAndStopTheTurtlesThreads) {
  auto w = NewVectorBufferMapped(0, true);
  auto t = New("bob", w);
  // The expected version is relative: a change of restrictions must raise it, by whatever amount.
  const uint64_t before = WorldVersion();
  t->SetRestrictions({{"fd", true}});
  EXPECT_GT(WorldVersion(), before);
  // The flags are set by hand and no thread is started; what counts is that the reset turns them
  // off.
  t->Animation->Running = true;
  t->DriftEnabled = true;
  // Holding the old record lets the check below read the animation that was running, even if the
  // reset gives the turtle another one.
  auto animation = t->Animation;
  t->FactoryReset();
  // FactoryReset leaves the restriction in place, whereas passing through the pool to a new name,
  // further down, removes it.
  EXPECT_EQ(t->Restrictions.size(), 1u);
  EXPECT_FALSE(animation->Running);
  EXPECT_FALSE(t->DriftEnabled);
  t->Relinquish();
  auto reused = New(".new", w);
  ASSERT_EQ(reused, t);
  EXPECT_TRUE(reused->Restrictions.empty());  // a new turtle starts unrestricted
}

// After any of these a reset gives the turtle the default colours again, and records of its own
// that nothing outside the turtle can change.
TEST(TurtleLife, ResetsRestoreTheDefaultPaletteAsTheTurtlesOwnRecords) {
  struct Case {
    const char* name;
    // The second argument is a place to keep a colour record alive beyond the reset; cases that
    // hold nothing leave it null.
    std::function<void(Turtle&, std::shared_ptr<VideoColor>&)> change;
  };
  const Case cases[] = {
      {"untouched", [](Turtle&, std::shared_ptr<VideoColor>&) {}},
      {"a colour changed in place",
       [](Turtle& t, std::shared_ptr<VideoColor>&) { t.Palette.Get(3)->Red = 1; }},
      {"a colour replaced",
       [](Turtle& t, std::shared_ptr<VideoColor>&) {
         t.Palette.SetColor(5, NewVideoColor(9, 9, 9, 255));
       }},
      {"the palette cut short",
       [](Turtle& t, std::shared_ptr<VideoColor>&) { t.Palette.SetSize(4); }},
      // Another holder of a record could change the turtle's colour after the reset.
      {"a record held outside",
       [](Turtle& t, std::shared_ptr<VideoColor>& held) { held = t.Palette.Get(7); }},
      // Two entries of one colour made one record: changing one would change the other.
      {"a record in two entries",
       [](Turtle& t, std::shared_ptr<VideoColor>&) {
         // Looks for the first entry j whose colour already occurs at a lower index i, and puts
         // the record of i into j as well. The colours still equal the defaults afterwards, so a
         // comparison by value would not notice the sharing.
         const auto base = Palette().Entries();
         for (size_t j = 1; j < base.size(); ++j) {
           for (size_t i = 0; i < j; ++i) {
             if (base[i]->ToUintRGBA() != base[j]->ToUintRGBA()) continue;
             t.Palette.SetColor(static_cast<int>(j), t.Palette.Get(static_cast<int>(i)));
             return;
           }
         }
         // Without a repeated colour this case would change nothing and pass without testing
         // anything, so it fails instead.
         FAIL() << "the default palette has no colour twice";
       }},
  };
  const auto base = Palette().Entries();
  auto w = NewVectorBufferMapped(0, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "bob" is a plain name and takes nothing from the pool, so each case starts with a new turtle
    // although the world is shared.
    auto t = New("bob", w);
    std::shared_ptr<VideoColor> held;
    c.change(*t, held);
    t->Reset();
    // Written after the reset on purpose: if entry 7 were still the held record, the new green
    // value would reach the turtle's palette and show in the comparison of colours.
    if (held) held->Green = 2;
    const auto mine = t->Palette.Entries();
    ASSERT_EQ(mine.size(), base.size());
    std::set<const VideoColor*> distinct;
    for (size_t i = 0; i < mine.size(); ++i) {
      ASSERT_TRUE(mine[i]);
      // Addresses must differ from the default's records while colours agree, which together mean
      // a copy.
      EXPECT_NE(mine[i], base[i]) << i;
      EXPECT_EQ(mine[i]->ToUintRGBA(), base[i]->ToUintRGBA()) << i;
      distinct.insert(mine[i].get());
    }
    // The set holds addresses, so two entries sharing one record would make it smaller than the
    // palette.
    EXPECT_EQ(distinct.size(), mine.size());
    t->Relinquish();
  }
}

// A palette that is still the turtle's own copy of the default is kept by a reset, records and
// all; a copy is made again only once another holder shares one of them.
TEST(TurtleLife, ResetKeepsThePaletteCopyOnlyWhileTheTurtleAloneHoldsIt) {
  auto w = NewVectorBufferMapped(0, true);
  auto t = New("bob", w);
  // The records' addresses: a snapshot of the records themselves would share them.
  const auto records = [&t] {
    std::vector<const VideoColor*> out;
    for (const auto& c : t->Palette.Entries()) out.push_back(c.get());
    return out;
  };
  t->Reset();
  const auto first = records();
  t->Reset();
  // Equal addresses throughout mean that the second reset replaced no record.
  EXPECT_EQ(records(), first);
  auto held = t->Palette.Get(0);
  t->Reset();
  const auto after = records();
  // Just entry 0 is shared, yet the last entry must change too: one outside holder causes the
  // whole palette to be copied. As held keeps the old record alive, its address cannot be taken by
  // the new one.
  EXPECT_NE(after.front(), held.get());
  EXPECT_NE(after.back(), first.back());
  t->Relinquish();
}

// A camera whose track is exactly one TURTLE_SET_STATE command returns to that state on reset.
// With anything more in the track, the reset goes to the built-in camera pose instead.
TEST(TurtleLife, CameraResetRestoresItsSingleSavedState) {
  auto cam = New("snappy");
  // Starting from the camera's real state leaves the fields that the test does not change at valid
  // values.
  TurtleBackupState s = cam->GetState();
  s.Orientation.Position = {1, 2, 3};
  s.Pen.PenColor = 5;
  s.Hide = false;
  s.Scale = 4;
  auto set = RCmd(TURTLE_SET_STATE);
  set->MutEx().AValue = std::make_shared<TurtleBackupState>(s);
  cam->Track = {set};
  cam->Reset();
  EXPECT_EQ(cam->Position, (Vec3{1, 2, 3}));
  EXPECT_EQ(cam->PenColor, 5u);
  EXPECT_EQ(cam->ModelScale, 4);
  EXPECT_FALSE(cam->Hide);
  // One extra command is enough: position goes back to {0, 0, 170.8} and the pen colour to 7, not
  // to the saved {1, 2, 3} and 5.
  cam->Track.push_back(RCmd(TURTLE_FD, 1));
  cam->Reset();
  EXPECT_EQ(cam->Position, (Vec3{0, 0, 170.8}));
  EXPECT_EQ(cam->PenColor, 7u);
}

TEST(TurtleLife, ClearScreenRebuildsTheTrackFromItsTable) {
  auto t = New("bob");
  // Pen colour 3, pen up, hidden, two-sided and WRAP must outlive the clearing; the move by 20
  // must not.
  t->Track = {RCmd(TURTLE_PENCOL, 0, 3), RCmd(TURTLE_PENUP),  RCmd(TURTLE_HIDE),
              RCmd(TURTLE_TWO_SIDED),    RCmd(TURTLE_FD, 20), RCmd(TURTLE_BOUNDS_MODE, 0, WRAP)};
  t->tag = "tg";
  // A pending context normally goes onto the next command added. Setting one here shows that the
  // rebuilt commands do not pick it up.
  t->pendingCtx = std::make_shared<TokenList>();
  // This pass applies the handwritten track, so that the clearing starts from those settings.
  ASSERT_TRUE(t->render());
  t->ClearScreen();
  // The flag tells whether the command carries the turtle's tag. TURTLE_HOME stands between pen up
  // and pen down so that going home draws no line; the tagged TURTLE_PENUP after it then brings
  // back the pen state the turtle had.
  const std::vector<std::pair<TurtleCommandType, bool>> want = {
      {TURTLE_SCALE, false},
      {TURTLE_SETHOME, false},
      {TURTLE_SETHOMEORIENTATION, false},
      {TURTLE_PENUP, false},
      {TURTLE_HOME, false},
      {TURTLE_PENDOWN, false},
      {TURTLE_PENUP, true},
      {TURTLE_PENSTATE, true},
      {TURTLE_FILLSTATE, true},
      {TURTLE_SET_MARKWIDTH, true},
      {TURTLE_PEN_WIDTH, true},
      {TURTLE_SETSPECKLECOLORS, true},
      {TURTLE_SETSPECKLEGRID, true},
      {TURTLE_SETSPECKLESIZE, true},
      {TURTLE_SETSPECKLESTYLE, true},
      {TURTLE_HIDE, false},
      {TURTLE_TWO_SIDED, false},
      {TURTLE_BOUNDS_MODE, false},
      {TURTLE_BOUNDS, false},
      {TURTLE_BOUNDS_RADIAL, false},
  };
  ASSERT_EQ(t->Track.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t->Track[i]->Type, want[i].first) << i;
    EXPECT_EQ(t->Track[i]->Tag, want[i].second ? "tg" : "") << i;
    EXPECT_EQ(t->Track[i]->CmdCtx, nullptr) << i;
  }
  // Entry 7 is TURTLE_PENSTATE, which has the colour index in its low byte, and entry 17 is
  // TURTLE_BOUNDS_MODE.
  EXPECT_EQ(t->Track[7]->IValue & 0xFF, 3);
  EXPECT_EQ(t->Track[17]->IValue, WRAP);
  EXPECT_TRUE(t->FullRender && t->ForceSync && t->DotsChanged);
  ASSERT_TRUE(t->render());
  // Replaying the rebuilt track must end at the origin with nothing drawn, but still hidden, with
  // the pen up and colour 3.
  EXPECT_EQ(t->LastOrientation.Position, (Vec3{0, 0, 0}));
  EXPECT_TRUE(t->LastHide);
  EXPECT_TRUE(t->LastPenState.PenUp);
  EXPECT_EQ(t->LastPenState.PenColor & 0xFF, 3u);
  EXPECT_EQ(t->vb->List.size(), 0u);

  auto cam = New("snappy");
  ASSERT_TRUE(cam->render());
  cam->ClearScreen();
  EXPECT_EQ(cam->Track.back()->Type, TURTLE_SETANCHORPOINT);
}

TEST(TurtleLife, ANewTurtleHasTheProgrammersDefaultsAfterItsFirstPass) {
  auto w = NewVectorBufferMapped(0, true);
  auto t = New("bob", w);
  // The defaults reach the Last fields through this pass, so it has to come before the
  // comparisons.
  ASSERT_TRUE(t->render());
  const auto& o = t->LastOrientation;
  EXPECT_EQ(o.Position, (Vec3{0, 0, 0}));
  EXPECT_EQ(o.ViewDir, (Vec3{0, 1, 0}));
  EXPECT_EQ(o.UpDir, (Vec3{0, 0, 1}));
  const auto& p = t->LastPenState;
  EXPECT_FALSE(p.PenUp);
  EXPECT_EQ(p.PenColor, 7u);
  EXPECT_EQ(p.FillColor, 7u);
  EXPECT_EQ(p.PenWidth, 1);
  EXPECT_EQ(p.MarkWidth, 2);
  EXPECT_EQ(p.RopeWidth, 2);
  EXPECT_EQ(p.RopeSides, 6);
  EXPECT_EQ(p.SphereIters, 2);
  EXPECT_EQ(t->Reference.Font.FontSize, 10);
  EXPECT_EQ(t->Reference.Font.FontFace, 1);
  EXPECT_TRUE(t->Reference.Font.FontFilled);
  EXPECT_EQ(t->LastBoundsState.BoundsMode, WINDOW);
  EXPECT_EQ(t->LastBoundsState.Bx2, 212);
  EXPECT_FALSE(t->LastHide);
  EXPECT_EQ(t->LastZoom, 1);
  EXPECT_EQ(t->LastFOV, 60);
  EXPECT_EQ(t->LastNear, 12);
  EXPECT_EQ(t->LastFar, 30000);
  EXPECT_EQ(t->Space, "home");
  EXPECT_FALSE(t->ArrowEnabled);
  EXPECT_EQ(t->ArrowSize, 5);
  EXPECT_EQ(t->ArrowColor, 13u);
  EXPECT_EQ(t->LastModelScale, 1);
  EXPECT_FALSE(t->LastTerrainSettings.UseElevationLock);
  EXPECT_EQ(t->LastTurtleSpeckleSettings.SpeckleStyle, TSSDither);
  EXPECT_FALSE(t->LastTurtleSpeckleSettings.SpeckleEnabled);
  EXPECT_EQ(t->MaxHatchlings, 100);
  EXPECT_EQ(t->ArrowModel.size(), 4u);
  EXPECT_EQ(t->ArrowModel[3]->Type, TURTLE_TENT);
  // The name gives "cam2" no camera role.
  EXPECT_TRUE(New("cam2", w)->IsCamera == false);
  auto cam = NewTurtle(nullptr, w, true, true, "eye");
  EXPECT_TRUE(cam->Hide);
  EXPECT_NE(cam->Lighting, nullptr);
}

TEST(TurtleLife, DoneReleasesWhatTheTurtleHolds) {
  auto w = NewVectorBufferMapped(0, true);
  auto t = New("bob", w);
  t->Track.push_back(RCmd(TURTLE_FD, 1));
  t->Animation->Running = true;
  t->Done();
  EXPECT_TRUE(t->Track.empty());
  EXPECT_EQ(t->vb, nullptr);
  // The world is still alive through w, so a null result shows that Done cut the link itself.
  EXPECT_EQ(t->buffer.lock(), nullptr);
  EXPECT_FALSE(t->Animation->Running);
}

TEST(TurtleModels, WearingAndMakingModels) {
  auto w = NewVectorBufferMapped(0, true);
  auto bob = New("bob", w);
  auto m = bob->LoadModel("VERIRE");  // a built-in that exists, named in capitals
  ASSERT_TRUE(m);
  EXPECT_EQ(bob->TurtleDefinition->Name, "verire");
  // A failed load must leave the model worn before in place.
  EXPECT_FALSE(bob->LoadModel("nosuchmodel"));
  EXPECT_EQ(bob->TurtleDefinition->Name, "verire");
  // The two flags start out opposite to what the calls should produce or keep: ResetModel clears
  // Rendered and leaves FullRender alone, and ClearModel then sets FullRender.
  bob->Rendered = true;
  bob->FullRender = false;
  ASSERT_TRUE(bob->ResetModel());
  EXPECT_EQ(bob->TurtleDefinition->Name, "turtle");
  EXPECT_FALSE(bob->Rendered);
  EXPECT_FALSE(bob->FullRender);
  bob->ClearModel();
  EXPECT_TRUE(bob->FullRender);
  auto verire = New("verire", w);
  // With no definition left to go by, the reset has to find the model from the turtle's name,
  // which for "verire" is not the common "turtle".
  verire->TurtleDefinition.reset();
  ASSERT_TRUE(verire->ResetModel());
  EXPECT_EQ(verire->TurtleDefinition->Name, "verire");

  // Every built-in is immutable, "turtle" included: it cannot be replaced.
  for (const char* name : {"verire", "turtle", "Turtle"}) {
    auto s = bob->CreateModelFromCommands({RCmd(TURTLE_FD, 1)}, name);
    ASSERT_FALSE(s) << name;
    EXPECT_EQ(s.error().Message, "MODEL " + LowerCase(name) + " IS NOT REDEFINABLE");
  }
  // The refused definitions had one command each, so a count of 27 shows that the built-in was not
  // overwritten.
  EXPECT_EQ((*GetModelByName("turtle"))->Commands.size(), 27u);

  // A tag with no commands makes an empty model and leaves no tag open.
  bob->tag = "open";
  ASSERT_TRUE(bob->CreateModelFromTag("nothing", "emptymodel"));
  EXPECT_TRUE(bob->tag.empty());
  EXPECT_TRUE((*GetModelByName("emptymodel"))->Commands.empty());
  (void)RemoveModelByName("emptymodel");

  // The pairs agree with the C++ remainder by 2, which keeps the sign: 3 gives 1, -3 gives -1 and
  // 2 gives 0.
  std::vector<std::pair<int64_t, int32_t>> axes = {{3, 1}, {-3, -1}, {2, 0}};
  for (auto [in, out] : axes) {
    bob->SetSpheroidAxis(in);
    EXPECT_EQ(bob->Track.back()->IValue, out) << in;
  }
  bob->SetModelScale(2.5);
  EXPECT_EQ(bob->Track.back()->Type, TURTLE_SCALE);
  // 2.5 has an exact float form, so plain equality holds.
  EXPECT_EQ(bob->Track.back()->FValue, 2.5f);
}

}  // namespace
}  // namespace gq::types
