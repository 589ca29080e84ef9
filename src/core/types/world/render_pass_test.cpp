#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <thread>

#include "core/settings/camera_state.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/testing/bus_recorder.h"
#include "core/types/testing/turtle_replay_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

namespace sb = servicebus;
using fixture::BusRecorder;
using fixture::Ends;

struct PassTest : ::testing::Test {
  std::shared_ptr<VectorBuffer> w = NewVectorBufferMapped(0, false);
  std::shared_ptr<BusRecorder> rec = BusRecorder::On(fixture::PassKinds());
  std::shared_ptr<Turtle> verire = *w->GetTurtle("verire");

  std::shared_ptr<Turtle> Make(const std::string& name) {
    auto t = w->GetTurtleOrCreate(name);
    t->AddCommand(TURTLE_SHOW, 0, 0);
    return t;
  }
  std::vector<TurtleTrackSync> Syncs(const std::string& name) {
    std::vector<TurtleTrackSync> out;
    for (auto& s : rec->Of<TurtleTrackSync>(sb::SyncTurtleTrack)) {
      if (s.Name == name) out.push_back(s);
    }
    return out;
  }
  template <class T>
  size_t Count(sb::ServiceBusRequestType kind, const std::string& name) {
    size_t n = 0;
    for (auto& s : rec->Of<T>(kind)) n += s.Name == name;
    return n;
  }
};

TEST_F(PassTest, AForwardOnANewWorldPublishesOneLineAndItsPosition) {
  rec->Clear();
  verire->AddCommand(TURTLE_FD, 30, 0);
  ASSERT_TRUE(w->Render());
  auto syncs = Syncs("verire");
  ASSERT_EQ(syncs.size(), 1u);
  ASSERT_GE(syncs[0].Data.size(), 1u);
  const Vector& line = *syncs[0].Data[0];
  EXPECT_EQ(line.Type, VT_LINE);
  EXPECT_EQ(Ends(line), (std::pair<Vec3, Vec3>{{0, 0, 0}, {0, 30, 0}}));
  auto pos = rec->Of<JSStreamTurtlePositionState>(sb::TurtleStatePosition);
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_EQ(pos[0].Name, "verire");
  EXPECT_EQ(pos[0].Position, (Vec3{0, 30, 0}));
  EXPECT_EQ(pos[0].Space, "home");
  EXPECT_TRUE(Syncs("snappy").empty());
  EXPECT_TRUE(w->HasUpdates());
  EXPECT_EQ(settings::TurtleOrder.Get(), (std::vector<std::string>{"libby", "verire", "snappy"}));
}

// A scratch turtle whose track another thread builds is left to that thread: this thread's
// passes keep it unrendered, and render it once the build lets go.
TEST_F(PassTest, ATurtleBuiltOnAnotherThreadIsLeftToIt) {
  auto ann = Make("ann");
  ASSERT_TRUE(w->Render());
  std::thread::id other;
  std::thread([&] { other = std::this_thread::get_id(); }).join();
  ann->BuiltOn.store(other);
  ann->AddCommand(TURTLE_FD, 10, 0);
  const int64_t before = ann->RenderCount;
  ASSERT_TRUE(w->Render());
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(ann->RenderCount, before);
  EXPECT_FALSE(ann->Rendered);

  ann->BuiltOn.store(std::this_thread::get_id());
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(ann->RenderCount, before + 1);
  ann->BuiltOn.store(std::thread::id{});
  ann->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(ann->RenderCount, before + 2);
}

// The pass keeps its order of turtles between passes: a turtle added, renamed, deleted or made the
// camera after a pass is rendered (or left out) in the right place by the next one.
TEST_F(PassTest, TheOrderOfTurtlesFollowsEveryChangeOfTheTable) {
  ASSERT_TRUE(w->Render());
  using Names = std::vector<std::string>;
  // The order the pass published is the one worked out afresh from the table.
  const auto order = [&] {
    const Names o = settings::TurtleOrder.Get();
    EXPECT_EQ(o, w->GetTurtleIDs());
    return o;
  };
  auto ann = Make("ann");
  ann->AddCommand(TURTLE_FD, 10, 0);
  rec->Clear();
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(Syncs("ann").size(), 1u);
  EXPECT_EQ(order(), (Names{"ann", "libby", "verire", "snappy"}));

  ASSERT_TRUE(w->RenameTurtle("ann", "zed"));
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(order(), (Names{"libby", "verire", "zed", "snappy"}));

  ASSERT_TRUE(w->SetCamTurtle("verire"));
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(order().back(), "verire");
  ASSERT_TRUE(w->SetCamTurtle("snappy"));

  auto zed = *w->GetTurtle("zed");
  w->DeleteTurtle("zed");
  zed->AddCommand(TURTLE_FD, 10, 0);
  rec->Clear();
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(Syncs("zed").empty());
  EXPECT_EQ(order(), (Names{"libby", "verire", "snappy"}));
}

// Turtles added to a kept order take the places a reading of the whole table would give them,
// system keys first, names alike but for their dots included, and are rendered by that pass.
TEST_F(PassTest, AddedTurtlesArePlacedWhereTheTableWouldPutThem) {
  ASSERT_TRUE(w->Render());
  struct Case {
    std::vector<std::string> added;  // in one pass
  };
  const std::vector<Case> cases = {
      {{"mmm"}},
      {{"aaa"}},           // before every other
      {{"zzz"}},           // after every other, before the camera
      {{"systemb"}},       // among the system keys
      {{".mmm", "mmm."}},  // alike but for their dots, in one pass
      {{"ccc", "systema", ".bbb", "yyy"}},
      {{"mma", "mmz", "m"}},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<Turtle>> made;
    for (const auto& name : c.added) {
      made.push_back(Make(name));
      made.back()->AddCommand(TURTLE_FD, 5, 0);
    }
    rec->Clear();
    ASSERT_TRUE(w->Render());
    const auto published = settings::TurtleOrder.Get();
    EXPECT_EQ(published, w->GetTurtleIDs()) << c.added.front();
    EXPECT_EQ(published.back(), "snappy");
    for (const auto& t : made) {
      EXPECT_TRUE(t->Rendered) << t->Name;
      EXPECT_EQ(Syncs(t->Name).size(), 1u) << t->Name;
    }
  }
  // A placed turtle renders again from its own mark.
  auto aaa = *w->GetTurtle("aaa");
  aaa->AddCommand(TURTLE_FD, 5, 0);
  rec->Clear();
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(Syncs("aaa").size(), 1u);
  // A turtle made in a throw-away world leaves the order as it is.
  (void)BuildVectors({}, 1);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(settings::TurtleOrder.Get(), w->GetTurtleIDs());
}

TEST_F(PassTest, OnlyWhatChangedIsPublished) {
  auto bob = Make("bob");
  rec->Clear();
  ASSERT_TRUE(w->Render());
  // The first pass of a turtle always sends its additional record.
  EXPECT_EQ(Count<JSStreamTurtleAdditionalState>(sb::TurtleStateAdditional, "bob"), 1u);
  rec->Clear();
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(rec->Take().empty());  // nothing new, nothing sent

  bob->ForceSync = true;
  bob->Rendered = false;
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(Syncs("bob").size(), 1u);  // forced although nothing was added
  EXPECT_EQ(Count<JSStreamTurtlePositionState>(sb::TurtleStatePosition, "bob"), 0u);
  rec->Clear();

  bob->AddCommand(TURTLE_RT, 90, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(Syncs("bob").empty());  // a turn adds no vector
  EXPECT_EQ(Count<JSStreamTurtleOrientationState>(sb::TurtleStateRotation, "bob"), 1u);
  EXPECT_EQ(Count<JSStreamTurtlePositionState>(sb::TurtleStatePosition, "bob"), 0u);
  rec->Clear();

  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(Syncs("bob").size(), 1u);
  EXPECT_EQ(Count<JSStreamTurtlePositionState>(sb::TurtleStatePosition, "bob"), 1u);
  EXPECT_EQ(Count<JSStreamTurtleOrientationState>(sb::TurtleStateRotation, "bob"), 0u);
}

// Records nobody listens for are not sent; a window that listens later asks for the picture
// again and gets what was drawn meanwhile.
TEST_F(PassTest, WhatIsDrawnUnheardReachesAWindowThatListensLater) {
  rec.reset();
  verire->AddCommand(TURTLE_FD, 30, 0);
  verire->AddCommand(TURTLE_RT, 90, 0);
  ASSERT_TRUE(w->Render());
  rec = BusRecorder::On(fixture::PassKinds());
  ASSERT_TRUE(w->Resync());
  auto syncs = Syncs("verire");
  ASSERT_EQ(syncs.size(), 1u);
  ASSERT_GE(syncs[0].Data.size(), 1u);
  EXPECT_EQ(Ends(*syncs[0].Data[0]), (std::pair<Vec3, Vec3>{{0, 0, 0}, {0, 30, 0}}));
  ASSERT_EQ(Count<JSStreamTurtlePositionState>(sb::TurtleStatePosition, "verire"), 1u);
  for (const auto& p : rec->Of<JSStreamTurtlePositionState>(sb::TurtleStatePosition)) {
    if (p.Name == "verire") EXPECT_EQ(p.Position, (Vec3{0, 30, 0}));
  }
  ASSERT_EQ(Count<JSStreamTurtleOrientationState>(sb::TurtleStateRotation, "verire"), 1u);
  for (const auto& r : rec->Of<JSStreamTurtleOrientationState>(sb::TurtleStateRotation)) {
    if (r.Name == "verire") EXPECT_EQ(r.Fwd, verire->ViewDir);
  }
}

// A window side that starts listening late gets the whole picture again: every turtle's list,
// pose and model, and the camera, without any track being replayed.
TEST_F(PassTest, AResyncPublishesEveryTurtleAndTheCameraWithoutReplaying) {
  auto bob = Make("bob");
  ASSERT_TRUE(bob->LoadModel("invisible"));
  verire->AddCommand(TURTLE_FD, 30, 0);
  bob->AddCommand(TURTLE_RT, 90, 0);
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  const int64_t replayedTo = verire->NextTrackIndex;
  rec->Clear();

  ASSERT_TRUE(w->Resync());
  for (const std::string name : {"verire", "bob"}) {
    auto syncs = Syncs(name);
    ASSERT_EQ(syncs.size(), 1u) << name;
    EXPECT_EQ(syncs[0].Data.size(), 1u) << name;
    EXPECT_EQ(Count<JSStreamTurtlePositionState>(sb::TurtleStatePosition, name), 1u) << name;
    EXPECT_EQ(Count<JSStreamTurtleOrientationState>(sb::TurtleStateRotation, name), 1u) << name;
  }
  EXPECT_EQ(Ends(*Syncs("verire")[0].Data[0]), (std::pair<Vec3, Vec3>{{0, 0, 0}, {0, 30, 0}}));
  std::map<std::string, std::string> models;
  for (const auto& m : rec->Of<JSStreamTurtleModel>(sb::TurtleSetModel)) models[m.Name] = m.Model;
  EXPECT_EQ(models["verire"], "verire");
  EXPECT_EQ(models["bob"], "invisible");
  EXPECT_EQ(rec->Of<settings::CameraDefaults>(sb::UpdateCamera).size(), 1u);
  EXPECT_TRUE(Syncs("snappy").empty());
  EXPECT_EQ(verire->NextTrackIndex, replayedTo);

  // The forcing lasts one pass.
  rec->Clear();
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(rec->Take().empty());
}

TEST_F(PassTest, CameraLibraryAndTemporaryNamesPublishNoVectors) {
  auto snappy = *w->GetTurtle("snappy");
  auto libby = *w->GetTurtle("libby");
  auto tmp = Make("__tmp");
  rec->Clear();
  w->Updated = false;
  snappy->AddCommand(TURTLE_FD, 10, 0);
  snappy->ForceSync = true;
  libby->AddCommand(TURTLE_FD, 10, 0);
  tmp->AddCommand(TURTLE_FD, 10, 0);
  tmp->ForceSync = true;
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(Syncs("snappy").empty());
  EXPECT_TRUE(Syncs("libby").empty());
  EXPECT_TRUE(Syncs("__tmp").empty());
  for (const auto& m : rec->Take()) {
    if (const auto* p = m.Payload.Get<JSStreamTurtlePositionState>()) EXPECT_NE(p->Name, "__tmp");
  }
  EXPECT_EQ(tmp->vb->List.size(), 1u);  // drawn, only not sent
  EXPECT_TRUE(w->HasUpdates());         // "__tmp" counts as a change

  snappy->AddCommand(TURTLE_RT, 10, 0);
  w->Updated = false;  // the append raised it
  ASSERT_TRUE(w->Render());
  EXPECT_FALSE(w->HasUpdates());  // the camera's pass alone is no change
}

TEST_F(PassTest, AFailingTurtleStopsNobodyAndKeepsItsOwnError) {
  auto aaa = Make("aaa");
  auto zzz = Make("zzz");
  ASSERT_TRUE(w->Render());
  aaa->AddCommand(TURTLE_BOUNDS_MODE, 0, FENCE);
  aaa->AddCommand(TURTLE_FD, 500, 0);
  zzz->AddCommand(TURTLE_FD, 10, 0);
  EXPECT_TRUE(w->RenderTurtle(*zzz));  // zzz's own pass is sound
  EXPECT_TRUE(zzz->Rendered);
  EXPECT_EQ(zzz->LastOrientation.Position, (Vec3{0, 10, 0}));
  auto s = w->Render();  // aaa rendered already; nothing left
  EXPECT_TRUE(s);
  aaa->AddCommand(TURTLE_FD, 500, 0);
  zzz->AddCommand(TURTLE_FD, 10, 0);
  auto mine = w->RenderTurtle(*aaa);
  ASSERT_FALSE(mine);
  EXPECT_EQ(mine.error().Message, "TURTLE OUT OF BOUNDS");
  EXPECT_EQ(zzz->LastOrientation.Position, (Vec3{0, 20, 0}));

  // A figure that always fails leaves its turtle unrendered and blocks nobody after it.
  aaa->PreModel = {fixture::RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), fixture::RCmd(TURTLE_FD, 900)};
  aaa->Rendered = false;
  zzz->AddCommand(TURTLE_FD, 10, 0);
  EXPECT_FALSE(w->Render());
  EXPECT_FALSE(aaa->Rendered);
  EXPECT_TRUE(zzz->Rendered);
  EXPECT_EQ(zzz->LastOrientation.Position, (Vec3{0, 30, 0}));
}

TEST_F(PassTest, PassRestoresExactlyTheSavedSubStates) {
  auto bob = Make("bob");
  bob->AddCommand(TURTLE_PENCOL, 0, 3);
  bob->AddCommand(TURTLE_BOUNDS_MODE, 0, FENCE);
  ASSERT_TRUE(w->Render());
  // After the pass the live fields hold the figure's drawing state and an unlimited bound;
  // the turtle's own values are in the snapshots.
  EXPECT_EQ(bob->PenColor, 7u);
  EXPECT_EQ(bob->LastPenState.PenColor & 0xFF, 3u);
  EXPECT_EQ(bob->BoundsMode, WINDOW);
  EXPECT_EQ(bob->LastBoundsState.BoundsMode, FENCE);
  EXPECT_EQ(bob->Reference.Bounds.BoundsMode, FENCE);

  bob->GradualDelta = 5;  // the fluid state is not restored
  bob->Zoom = 2;          // nor the camera values
  bob->AddCommand(TURTLE_FD, 500, 0);
  EXPECT_FALSE(w->RenderTurtle(*bob));  // the fence came back from the saved state
  EXPECT_EQ(bob->GradualDelta, 5);
  EXPECT_EQ(bob->LastZoom, 2);
  EXPECT_EQ(bob->LastPenState.PenColor & 0xFF, 3u);
}

TEST_F(PassTest, FullReplayEmptiesTheSaveStackAndEnclosure) {
  auto bob = Make("bob");
  bob->AddCommand(TURTLE_SAVE, 0, 0);
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(bob->SaveState.size(), 1u);
  w->MarkAllRenders(false);
  ASSERT_TRUE(w->Render());
  w->MarkAllRenders(false);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(bob->SaveState.size(), 1u);
  bob->AddCommand(TURTLE_RESTORE, 0, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(bob->LastOrientation.Position, (Vec3{0, 0, 0}));
}

TEST_F(PassTest, ReleasingAHeldTurtleReplaysNothingTwice) {
  auto bob = Make("bob");
  ASSERT_TRUE(w->Render());
  bob->SetHoldRender(true);
  rec->Clear();
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(rec->Take().empty());
  EXPECT_FALSE(bob->Rendered);
  bob->SetHoldRender(false);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(bob->LastOrientation.Position, (Vec3{0, 10, 0}));
  EXPECT_EQ(bob->vb->List.size(), 1u);
  EXPECT_EQ(Syncs("bob").size(), 1u);
}

TEST_F(PassTest, HiddenTrackPublishesAnEmptyListAndKeepsItsVectors) {
  auto bob = Make("bob");
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  bob->SetHideTrack(true);
  bob->ForceSync = true;
  rec->Clear();
  ASSERT_TRUE(w->Render());
  auto syncs = Syncs("bob");
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(syncs[0].Data.empty());
  EXPECT_EQ(bob->vb->List.size(), 1u);
}

TEST_F(PassTest, PublishedListsNeverChangeAndShareTheTrack) {
  auto bob = Make("bob");
  rec->Clear();
  for (int i = 0; i < 300; ++i) {
    bob->AddCommand(TURTLE_FD, 1, 0);
    ASSERT_TRUE(w->Render());
  }
  auto syncs = Syncs("bob");
  ASSERT_EQ(syncs.size(), 300u);
  for (size_t i = 0; i < syncs.size(); ++i) {
    ASSERT_EQ(syncs[i].Data.size(), i + 1);
    // Each list still shows exactly its own entries, the same records as the last one.
    EXPECT_EQ(syncs[i].Data.back(), syncs.back().Data[i]);
  }
  EXPECT_TRUE(bob->syncTrack->List.Shares(syncs.back().Data));
}

TEST_F(PassTest, LightsAtMostSevenAndTheCameraLightAtTheEye) {
  std::vector<std::shared_ptr<Turtle>> lights;
  for (int i = 0; i < 8; ++i) {
    auto t = Make("light" + std::to_string(i));
    t->IsLight = true;
    t->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
    t->AddCommand(TURTLE_FD, float(i), 0);
    lights.push_back(t);
  }
  ASSERT_TRUE(w->Render());
  auto list = settings::LogoLightPos[0].Get();
  ASSERT_EQ(list.size(), 7u);
  // Render order: light0 ... light6 (the camera light comes last and is left out).
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list[i]->Position, (Vec3{0, double(i), 0}));

  for (auto& t : lights) t->IsLight = false;
  ASSERT_TRUE(w->Render());
  list = settings::LogoLightPos[0].Get();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->CameraAttached);
  EXPECT_EQ(list[0]->Position, (Vec3{0, 0, 0}));
}

// A pass republishes the lights only when one changed: every change of a light must still reach
// the published list, and a pass that changes nothing keeps it.
TEST_F(PassTest, LightsArePublishedAgainWhenAnyOfTheirValuesChanges) {
  struct Case {
    const char* what;
    std::function<void(Turtle&)> change;
    std::function<bool(const settings::LogoLightConfig&)> seen;
  };
  const std::vector<Case> cases = {
      {"moved", [](Turtle& t) { t.AddCommand(TURTLE_FD, 5, 0); },
       [](const settings::LogoLightConfig& l) {
         return l.Position == Vec3{0, 5, 0};
       }},
      {"diffuse",
       [](Turtle& t) {
         t.Lighting->Diffuse = {0.25, 0.5, 0.75, 1};
       },
       [](const settings::LogoLightConfig& l) {
         return l.Diffuse == settings::Vec4{0.25, 0.5, 0.75, 1};
       }},
      {"spot along the heading",
       [](Turtle& t) {
         t.Lighting->IsSpot = true;
         t.Lighting->SpotUseForward = true;
         t.AddCommand(TURTLE_RT, 90, 0);
       },
       [](const settings::LogoLightConfig& l) {
         return l.IsSpot && std::fabs(l.SpotDirection[0] - 1) < 1e-9 &&
                std::fabs(l.SpotDirection[1]) < 1e-9;
       }},
      {"disabled", [](Turtle& t) { t.Lighting->Disabled = true; },
       [](const settings::LogoLightConfig& l) { return l.Disabled; }},
      {"space", [](Turtle& t) { t.Lighting->Space = "attic"; },
       [](const settings::LogoLightConfig& l) { return l.Space == "attic"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto lamp = Make(std::string("lamp") + std::to_string(&c - cases.data()));
    lamp->IsLight = true;
    lamp->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
    ASSERT_TRUE(w->Render());
    const auto before = settings::LogoLightPos[0].Get();
    ASSERT_TRUE(w->Render());
    EXPECT_EQ(settings::LogoLightPos[0].Get(), before);  // nothing changed: the same records

    c.change(*lamp);
    lamp->Rendered = false;
    ASSERT_TRUE(w->Render());
    const auto after = settings::LogoLightPos[0].Get();
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(c.seen(*after.front())) << "the published light missed the change";
    lamp->IsLight = false;
    ASSERT_TRUE(w->Render());
  }
}

// A pass takes a light unchanged since the last one as it was: a lighting put on the turtle, its
// view or its role changed without a render must still reach the published list.
TEST_F(PassTest, ALightChangedWithoutARenderIsPublishedAgain) {
  auto lamp = Make("lamp");
  lamp->IsLight = true;
  lamp->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  ASSERT_TRUE(w->Render());
  const auto first = settings::LogoLightPos[0].Get();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(lamp->Rendered);

  auto dimmer = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  dimmer->Diffuse = {0.125, 0.25, 0.5, 1};
  lamp->Lighting = dimmer;
  ASSERT_TRUE(w->Render());
  auto list = settings::LogoLightPos[0].Get();
  ASSERT_EQ(list.size(), first.size());
  EXPECT_EQ(list.front()->Diffuse, (settings::Vec4{0.125, 0.25, 0.5, 1}));

  lamp->ViewVectors =
      std::make_shared<TurtleViewVectors>(TurtleViewVectors{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
  dimmer->IsSpot = true;
  dimmer->SpotUseForward = true;
  ASSERT_TRUE(w->Render());
  list = settings::LogoLightPos[0].Get();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front()->SpotDirection, (Vec3{1, 0, 0}));

  // Published lights put back by someone else are published again, though none changed.
  settings::LogoLightPos[0].Set({});
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(settings::LogoLightPos[0].Get().size(), first.size());

  lamp->IsLight = false;
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(settings::LogoLightPos[0].Get().size(), first.size() - 1);
}

TEST_F(PassTest, CameraRecordLooksAlongTheViewVectors) {
  auto snappy = *w->GetTurtle("snappy");
  auto view = std::make_shared<TurtleViewVectors>();
  view->ViewDir = {0, 1, 0};
  view->UpDir = {0, 0, 1};
  view->RightDir = {1, 0, 0};
  snappy->ViewVectors = view;
  snappy->ForceCamera = true;
  snappy->Rendered = false;
  rec->Clear();
  ASSERT_TRUE(w->Render());
  auto cams = rec->Of<settings::CameraDefaults>(sb::UpdateCamera);
  ASSERT_EQ(cams.size(), 1u);
  EXPECT_EQ(cams[0].Fwd, (Vec3{0, -1, 0}));
  EXPECT_EQ(cams[0].Target, (Vec3{0, 170.8, 170.8}));
  EXPECT_EQ(cams[0].ID, "snappy");
  EXPECT_EQ(cams[0].Eye, (Vec3{0, -30, 170.8}));  // 30 behind along the view
  auto [stored, found] = settings::GetCameraState("snappy");
  ASSERT_TRUE(found);
  EXPECT_EQ(stored->Target, cams[0].Target);
  EXPECT_EQ(settings::LogoMainCamera.Get(), "snappy");
  // On the desktop build a light sends no light record.
  snappy->AddCommand(TURTLE_FD, 5, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(rec->Of<settings::LogoLightConfig>(sb::UpdateLight).empty());
}

TEST_F(PassTest, StatePacketsComeInOrderWithBothAttachments) {
  auto bob = Make("bob");
  ASSERT_TRUE(w->Render());
  rec->Clear();
  TurtleOrientationState o = bob->LastOrientation;
  o.AnchorPoint = {1, 2, 3};
  bob->ForceStatePacket(o, 2);
  auto got = rec->Take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Type, sb::TurtleStatePosition);
  EXPECT_EQ(got[1].Type, sb::TurtleStateRotation);
  EXPECT_EQ(got[2].Type, sb::TurtleStateAdditional);
  EXPECT_EQ(got[1].Payload.Get<JSStreamTurtleOrientationState>()->Scale, 2);
  const auto* add = got[2].Payload.Get<JSStreamTurtleAdditionalState>();
  ASSERT_EQ(add->Boltons.size(), 2u);
  EXPECT_EQ(add->Boltons[0]->ID, "arrow");
  EXPECT_FALSE(add->Boltons[0]->Enabled);
  EXPECT_EQ(add->Boltons[0]->Offset, (Vec3{0, 30, 0}));
  EXPECT_EQ(add->Boltons[0]->Color, 13);
  EXPECT_EQ(add->Boltons[1]->ID, "anchor");
  EXPECT_FALSE(add->Boltons[1]->Enabled);
  EXPECT_EQ(add->Boltons[1]->AbsolutePos, (Vec3{1, 2, 3}));

  auto tmp = Make("__quiet");
  tmp->ForceStatePacket(o, 1);
  EXPECT_TRUE(rec->Take().empty());
  // The list of the camera and the library turtle is kept but not sent.
  auto snappy = *w->GetTurtle("snappy");
  snappy->SendSyncTrack();
  EXPECT_TRUE(rec->Take().empty());
}

TEST_F(PassTest, BookkeepingMarksTicksAndUpdates) {
  auto sys = Make("systemx");
  auto bob = Make("bob");
  ASSERT_TRUE(w->Render());
  w->MarkAllRenders(false);
  EXPECT_TRUE(sys->Rendered);
  EXPECT_FALSE(bob->Rendered);
  EXPECT_TRUE(bob->FullRender && bob->ForceSync);
  ASSERT_TRUE(w->Render());
  w->MarkAllRendersSys(false);
  EXPECT_FALSE(sys->Rendered);
  EXPECT_TRUE(bob->Rendered);
  auto pending = w->TurtlesWithUpdates();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0], sys);

  Clock::time_point now{};
  w->Now = [&] { return now; };
  (void)w->AccumulateDt();
  now += std::chrono::milliseconds(250);
  EXPECT_EQ(w->AccumulateDt(), (std::pair<bool, int64_t>{true, 2}));
  now += std::chrono::milliseconds(50);
  EXPECT_EQ(w->AccumulateDt(), (std::pair<bool, int64_t>{false, 0}));
  now += std::chrono::milliseconds(60);
  EXPECT_EQ(w->AccumulateDt(), (std::pair<bool, int64_t>{false, 0}));  // the 50 ms were not kept

  EXPECT_TRUE(w->RenderRequest());
  EXPECT_TRUE(w->NeedRender);
  ASSERT_TRUE(w->Render());
  EXPECT_FALSE(w->NeedRender);
  EXPECT_EQ(randomString(0), "");
  EXPECT_EQ(randomString(16).size(), 16u);
}

TEST_F(PassTest, SuspendedRenderingDoesNothing) {
  auto bob = Make("bob");
  settings::LogoSuspendRender[0] = true;
  bob->AddCommand(TURTLE_FD, 10, 0);
  EXPECT_TRUE(w->Render());
  settings::LogoSuspendRender[0] = false;
  EXPECT_FALSE(bob->Rendered);
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(bob->Rendered);
}

// Two program threads record and render while a frame reader reads under the render lock.
TEST_F(PassTest, ProgramsAndTheFrameReaderShareTheWorld) {
  auto a = Make("a");
  auto b = Make("b");
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      std::shared_lock lock(VBLock());
      for (auto& t : {a, b}) (void)(t->Rendered && t->ForceSync && t->FullRender);
      (void)w->HasUpdates();
      w->SetUpdated(false);
    }
  });
  auto program = [&](std::shared_ptr<Turtle> t) {
    for (int i = 0; i < 200; ++i) {
      t->AddCommand(i % 2 ? TURTLE_RT : TURTLE_FD, 1, 0);
      (void)t->Publish();
    }
  };
  std::thread one(program, a), two(program, b);
  one.join();
  two.join();
  stop = true;
  reader.join();
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(a->NextTrackIndex, static_cast<int64_t>(a->Track.size()));
  EXPECT_EQ(a->vb->List.size(), 100u);
  EXPECT_EQ(b->vb->List.size(), 100u);
}

}  // namespace
}  // namespace gq::types

namespace gq::types {
namespace {

TEST_F(PassTest, ACleaningTurtleWhoseFigureFailsDoesNotWaitOnItsOwnPass) {
  auto nd = Make("nd");
  nd->NoDraw = true;
  nd->PreModel = {fixture::RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), fixture::RCmd(TURTLE_FD, 900)};
  nd->AddCommand(TURTLE_FD, 10, 0);
  EXPECT_FALSE(w->RenderTurtle(*nd));  // returns: the clean after the pass starts no second pass
  EXPECT_FALSE(nd->Rendered);
  ASSERT_EQ(nd->Track.size(), 1u);
  EXPECT_EQ(nd->Track[0]->Type, TURTLE_SET_STATE);
}

}  // namespace
}  // namespace gq::types

namespace gq::types {
namespace {

// A pass between changes of the table visits only the turtles marked since the last one, and
// still renders them in the order of the table, not in the order they were marked.
TEST_F(PassTest, MarkedTurtlesRenderInTheOrderOfTheTable) {
  auto ann = Make("ann");
  auto bob = Make("bob");
  auto cat = Make("cat");
  ASSERT_TRUE(w->Render());
  const int64_t bobPasses = bob->RenderCount;
  rec->Clear();
  cat->AddCommand(TURTLE_FD, 10, 0);
  ann->AddCommand(TURTLE_FD, 20, 0);
  ASSERT_TRUE(w->Render());
  std::vector<std::string> order;
  for (auto& p : rec->Of<JSStreamTurtlePositionState>(sb::TurtleStatePosition))
    order.push_back(p.Name);
  EXPECT_EQ(order, (std::vector<std::string>{"ann", "cat"}));
  EXPECT_EQ(bob->RenderCount, bobPasses);
  EXPECT_EQ(cat->LastOrientation.Position, (Vec3{0, 10, 0}));
}

// A turtle a pass had to leave unrendered is looked at by every later pass until it renders,
// although nothing marks it again.
TEST_F(PassTest, ATurtleLeftUnrenderedIsRenderedByALaterPass) {
  struct Case {
    const char* what;
    std::function<void(Turtle&)> block, release;
  };
  const std::vector<Case> cases = {
      {"not rendering", [](Turtle& t) { t.NoRender = true; },
       [](Turtle& t) { t.NoRender = false; }},
      {"held", [](Turtle& t) { t.HoldRender = true; }, [](Turtle& t) { t.HoldRender = false; }},
      {"failing figure",
       [](Turtle& t) {
         t.PreModel = {fixture::RCmd(TURTLE_BOUNDS_MODE, 0, FENCE), fixture::RCmd(TURTLE_FD, 900)};
       },
       [](Turtle& t) { t.PreModel.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = Make(std::string("late") + std::to_string(&c - cases.data()));
    ASSERT_TRUE(w->Render());
    c.block(*t);
    t->AddCommand(TURTLE_FD, 10, 0);
    (void)w->Render();
    EXPECT_FALSE(t->Rendered);
    (void)w->Render();  // a pass with nothing marked
    c.release(*t);
    EXPECT_TRUE(w->Render());
    EXPECT_TRUE(t->Rendered);
    EXPECT_EQ(t->LastOrientation.Position, (Vec3{0, 10, 0}));
  }
}

// Changes the table does not see still reach the next pass: a new light told to the world, a
// turtle deleted in place, and more marks than the world keeps.
TEST_F(PassTest, ChangesBesideTheTableReachTheNextPass) {
  auto lamp = Make("lamp");
  auto gone = Make("gone");
  auto bob = Make("bob");
  ASSERT_TRUE(w->Render());
  const size_t lightsBefore = settings::LogoLightPos[0].Get().size();

  {
    std::lock_guard lock(lamp->tm);
    lamp->IsLight = true;
    lamp->Lighting = std::make_shared<settings::LogoLightConfig>(DefaultLightConfig());
  }
  w->RolesChanged();
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(settings::LogoLightPos[0].Get().size(), lightsBefore + 1);

  gone->Delete = true;
  BumpWorldVersion();
  ASSERT_TRUE(w->Render());
  const auto order = settings::TurtleOrder.Get();
  EXPECT_EQ(std::find(order.begin(), order.end(), "gone"), order.end());
  gone->Delete = false;
  w->DeleteTurtle("gone");

  // Marks beyond what the world keeps are dropped for one pass over every turtle.
  for (int i = 0; i < 70000; ++i) {
    verire->Rendered = true;
    verire->Rendered = false;
  }
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_TRUE(bob->Rendered);
  EXPECT_EQ(bob->LastOrientation.Position, (Vec3{0, 10, 0}));
  bob->AddCommand(TURTLE_FD, 10, 0);
  ASSERT_TRUE(w->Render());
  EXPECT_EQ(bob->LastOrientation.Position, (Vec3{0, 20, 0}));
}

// Threads that publish at once are rendered by whichever pass runs, yet each gets its own
// turtle's answer: the one whose forward leaves the fence gets the error, the others none,
// whether its own pass or another thread's rendered it.
TEST_F(PassTest, ThreadsPublishingAtOnceEachGetTheirOwnTurtlesAnswer) {
  constexpr int kThreads = 6;
  std::vector<std::shared_ptr<Turtle>> ts;
  for (int i = 0; i < kThreads; ++i) {
    auto t = Make("crowd" + std::to_string(i));
    if (i % 2) t->AddCommand(TURTLE_BOUNDS_MODE, 0, FENCE);
    ts.push_back(t);
  }
  ASSERT_TRUE(w->Render());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> answers(kThreads, -1);
    std::vector<std::thread> threads;
    {
      // The pass the first thread starts waits here while the others record and ask.
      std::unique_lock hold(VBLock());
      for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
          ts[i]->AddCommand(TURTLE_FD, i % 2 ? 500 : 10, 0);
          answers[i] = ts[i]->Publish() ? 1 : 0;
          if (answers[i] == 0) {
            ts[i]->RemoveLastCommand();
            ts[i]->FullRender = true;
            (void)ts[i]->Publish();
          }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(answers[i], i % 2 ? 0 : 1) << ts[i]->Name;
      EXPECT_TRUE(ts[i]->Rendered) << ts[i]->Name;
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    const double y = i % 2 ? 0 : 10.0 * 20;
    EXPECT_EQ(ts[i]->LastOrientation.Position, (Vec3{0, y, 0})) << ts[i]->Name;
  }
}

}  // namespace
}  // namespace gq::types
