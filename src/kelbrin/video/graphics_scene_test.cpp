/*
 * Drives a graphics layer through its two steps and checks what each leaves behind. Messages on
 * the service bus bring tracks, cameras, poses and terrain; Update takes them in and groups the
 * vectors of the camera's space into LastVectorMap, and Render turns that map into meshes and draw
 * calls, or replays the kept ones. UseCache tells whether the grouping was kept, and the recorders
 * gl_ and sgl_ show what was sent to the graphics library. Much of the control is through global
 * settings flags that Update or Render reads and resets, so the order of setting a flag, updating
 * and rendering matters. The last tests cover the STL export that Render performs on request, its
 * file names, and the package's start-up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "accelimage/image.h"
#include "core/types/world/texture_info.h"
#include "kelbrin/video/scene_mesh.h"
#include "kelbrin/video/scene_startup.h"
#include "kelbrin/video/scene_world.h"
#include "kelbrin/video/stl_export.h"
#include "kelbrin/video/testing/mesh_probe.h"
#include "kelbrin/video/testing/scene_fixture.h"
#include "log/log.h"
#include "vantor/mesh.h"
#include "vantor/raster_mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

using scenetest::FrameVector;
using scenetest::MakeVector;
using scenetest::SendCamera;
using scenetest::SyncTrack;
namespace sb = servicebus;

// A red line one unit high at the given x. A call makes a new vector, and the tests compare the
// pointers, so two calls with the same x do not count as the same line.
types::VectorPtr Line(float x, bool twosided = false) {
  return MakeVector(types::VT_LINE, {{x, 0, 0}, {x, 1, 0}}, {1, 0, 0, 1}, {0, 0, 1, 1}, twosided);
}

// The vectors the map holds for space, side and type.
std::vector<types::VectorPtr> Grouped(GraphicsLayer& l, const std::string& space, bool two,
                                      types::VectorType t) {
  // The lookups use find and not the index operator, which would insert empty groups into the map
  // under test and spoil later comparisons with a saved copy.
  auto s = l.LastVectorMap.find(space);
  if (s == l.LastVectorMap.end()) return {};
  auto side = s->second.find(two);
  if (side == s->second.end()) return {};
  auto list = side->second.find(t);
  return list == side->second.end() ? std::vector<types::VectorPtr>{} : list->second;
}

// A world that records what the grouping asks of it.
class RecordingWorld final : public SceneWorld {
 public:
  // Set to false to play a world without a buffer; the grouping then has to leave early.
  bool present = true;
  std::vector<std::string> calls;
  bool HasBuffer() override { return present; }
  void LockRead() override { calls.push_back("lock"); }
  void UnlockRead() override { calls.push_back("unlock"); }
  void AccumulateDt() override { calls.push_back("dt"); }
  void ServiceBusProcessPending() override { calls.push_back("pending"); }
  void ClearUpdated() override { calls.push_back("clear"); }
};

class Grouping : public scenetest::SceneTest {};

TEST_F(Grouping, OnlyTheCameraSpaceAndARegroupWhenItChanges) {
  auto home = Line(1), moon = Line(2);
  SyncTrack("a", "home", {home});
  SyncTrack("b", "moon", {moon});
  layer().Update();
  EXPECT_TRUE(settings::GraphicsNewFrame.load());
  EXPECT_FALSE(layer().UseCache);
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE), std::vector{home});
  EXPECT_FALSE(layer().LastVectorMap.contains("moon"));
  // The index operator would create a missing space, but the check on home above has shown that it
  // is there.
  ASSERT_TRUE(layer().LastVectorMap["home"].contains(true));  // both sides, the other empty

  // A batch with only a camera of another space regroups for that space.
  SendCamera("moon");
  layer().Update();
  ASSERT_TRUE(settings::MainCameraView.Get());
  EXPECT_EQ(settings::MainCameraView.Get()->Space, "moon");
  EXPECT_FALSE(layer().UseCache);
  EXPECT_EQ(Grouped(layer(), "moon", false, types::VT_LINE), std::vector{moon});
  EXPECT_FALSE(layer().LastVectorMap.contains("home"));

  // The same space again keeps the map and the meshes.
  const auto before = layer().LastVectorMap;
  // Naming the space that is already shown counts as a new frame, yet it must not cost a
  // regrouping.
  SendCamera("moon");
  layer().Update();
  EXPECT_TRUE(settings::GraphicsNewFrame.load());
  EXPECT_TRUE(layer().UseCache);
  EXPECT_EQ(layer().LastVectorMap, before);
  // A frame that brought nothing.
  layer().Update();
  EXPECT_FALSE(settings::GraphicsNewFrame.load());
  EXPECT_TRUE(layer().UseCache);
}

// A turtle that moves, turns or changes its look without drawing changes the picture, and
// regroups nothing.
TEST_F(Grouping, APoseAloneChangesThePictureButNotTheGrouping) {
  SyncTrack("t", "home", {Line(1)});
  layer().Update();
  const auto before = layer().LastVectorMap;
  types::JSStreamTurtlePositionState at;
  at.Name = "t";
  at.Position = {0, 150, 0};
  at.Space = "home";
  types::JSStreamTurtleOrientationState turned;
  turned.Name = "t";
  types::JSStreamTurtleAdditionalState hidden;
  hidden.Name = "t";
  hidden.Hidden = true;
  const std::vector<std::pair<sb::ServiceBusRequestType, std::function<void()>>> cases = {
      {sb::TurtleStatePosition, [&] { scenetest::Send(sb::TurtleStatePosition, at); }},
      {sb::TurtleStateRotation, [&] { scenetest::Send(sb::TurtleStateRotation, turned); }},
      {sb::TurtleStateAdditional, [&] { scenetest::Send(sb::TurtleStateAdditional, hidden); }},
  };
  for (const auto& [kind, send] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    // This drains what the previous case sent. Without it the new-frame flag could still be true
    // from that case, and a message that was ignored would pass unnoticed.
    layer().Update();  // a frame that brought nothing
    ASSERT_FALSE(settings::GraphicsNewFrame.load());
    send();
    layer().Update();
    EXPECT_TRUE(settings::GraphicsNewFrame.load());
    EXPECT_TRUE(layer().UseCache);
    EXPECT_EQ(layer().LastVectorMap, before);
  }
}

TEST_F(Grouping, SidesAndFrozenTracks) {
  auto one = Line(1), two = Line(2, true), frozen = Line(3), later = Line(4);
  SyncTrack("t", "home", {one, two});
  // Freezing keeps the vectors under the name f, which the later messages address as t:f. The next
  // sync then replaces the live track without touching them.
  scenetest::Send(sb::FreezeTrack, sb::FreezeTrackRequest{"t", "f"});
  SyncTrack("t", "home", {later});
  layer().Update();
  // Live vectors come before frozen ones, though the frozen line was published first.
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE), (std::vector{later, one}));
  EXPECT_EQ(Grouped(layer(), "home", true, types::VT_LINE), std::vector{two});

  scenetest::Send(sb::HideFrozen, std::string("t:f"));
  layer().Update();
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE), std::vector{later});
  // The two-sided line was frozen and has no live successor, so hiding leaves that side with no
  // lines at all.
  EXPECT_TRUE(Grouped(layer(), "home", true, types::VT_LINE).empty());
  scenetest::Send(sb::ShowFrozen, std::string("t:f"));
  layer().Update();
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE), (std::vector{later, one}));
  (void)frozen;
}

// Publishes the list as a turtle's whole track.
void SyncList(const std::string& turtle, const std::string& space, const types::VectorList& l) {
  scenetest::Send(sb::SyncTurtleTrack, types::TurtleTrackSync{turtle, space, l});
}

// The map's lines hold exactly these vectors, each turtle's in its own order.
::testing::AssertionResult Holds(const std::vector<types::VectorPtr>& got,
                                 const std::vector<std::vector<types::VectorPtr>>& turtles) {
  // Checks order within a turtle and the total count, but not how the turtles are interleaved: for
  // {a, b} and {x}, both a x b and x a b pass, while b a x fails. The final count catches vectors
  // that belong to no listed turtle.
  size_t total = 0;
  for (const auto& t : turtles) {
    total += t.size();
    size_t at = 0;
    for (const auto& v : t) {
      auto it = std::find(got.begin(), got.end(), v);
      if (it == got.end()) return ::testing::AssertionFailure() << "a vector is missing";
      const size_t i = static_cast<size_t>(it - got.begin());
      if (i < at) return ::testing::AssertionFailure() << "a turtle's vectors are out of order";
      at = i;
    }
  }
  if (got.size() != total)
    return ::testing::AssertionFailure() << got.size() << " vectors, not " << total;
  return ::testing::AssertionSuccess();
}

TEST_F(Grouping, GrownTracksGiveWhatAFullGroupingGives) {
  auto a = Line(1), b = Line(2), c = Line(3), d = Line(4), x = Line(5), y = Line(6), m = Line(7);
  types::VectorList t({a}), u({x}), moon({m});
  SyncList("t", "home", t);
  SyncList("u", "home", u);
  SyncList("w", "moon", moon);
  layer().Update();
  auto lines = [this] { return Grouped(layer(), "home", false, types::VT_LINE); };
  EXPECT_TRUE(Holds(lines(), {{a}, {x}}));

  // The same list object is extended and sent again, in contrast to the fresh list further down
  // that replaces the track.
  t.push_back(b);  // grows in place
  SyncList("t", "home", t);
  layer().Update();
  EXPECT_FALSE(layer().UseCache);
  EXPECT_TRUE(Holds(lines(), {{a, b}, {x}}));
  moon.push_back(Line(8));  // another space grows: home is unchanged
  SyncList("w", "moon", moon);
  u.push_back(y);
  SyncList("u", "home", u);
  layer().Update();
  EXPECT_TRUE(Holds(lines(), {{a, b}, {x, y}}));

  // The new list does not begin with the old vectors, so a and b must go. Appending c to the group
  // would leave three lines for this turtle.
  SyncList("t", "home", types::VectorList({c}));  // replaced, not grown
  layer().Update();
  EXPECT_TRUE(Holds(lines(), {{c}, {x, y}}));
  u.push_back(Line(9));
  // The list has grown and changed its space at once. All of its vectors have to leave home,
  // including x and y that were grouped there before.
  SyncList("u", "moon", u);  // moved away
  layer().Update();
  EXPECT_TRUE(Holds(lines(), {{c}}));

  // Frozen vectors follow the live ones, so a turtle with shown frozen vectors regroups.
  scenetest::Send(sb::FreezeTrack, sb::FreezeTrackRequest{"t", "f"});
  layer().Update();
  // Freezing the current track must not show it twice: c still appears once.
  EXPECT_TRUE(Holds(lines(), {{c}}));
  SyncList("t", "home", types::VectorList({d}));
  layer().Update();
  // Passing d and c as one list makes Holds check their order too, live before frozen.
  EXPECT_TRUE(Holds(lines(), {{d, c}}));
  scenetest::Send(sb::HideFrozen, std::string("t:f"));
  layer().Update();
  EXPECT_TRUE(Holds(lines(), {{d}}));
}

TEST_F(Grouping, NoRenderNextFrameStillGroupsThisOne) {
  SyncTrack("t", "home", {Line(1)});
  // The flag is spent by the next Update: that one still groups its frame, then rendering is
  // suspended and the flag is reset.
  settings::NoRenderNextFrame = true;
  layer().Update();
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE).size(), 1u);
  EXPECT_TRUE(settings::LogoSuspendRender[0].load());
  EXPECT_FALSE(settings::NoRenderNextFrame.load());
  const auto batch = layer().Batch;
  SyncTrack("t", "home", {Line(1), Line(2)});
  layer().Update();
  EXPECT_EQ(layer().Batch, batch);  // no swap while suspended
  // The second sync waits while rendering is suspended. The map still holds the single line of the
  // first one, and the first Update after the release brings both new lines.
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE).size(), 1u);
  settings::LogoSuspendRender[0] = false;
  layer().Update();
  EXPECT_EQ(Grouped(layer(), "home", false, types::VT_LINE).size(), 2u);
}

TEST_F(Grouping, TheWorldIsAskedInOrder) {
  RecordingWorld world;
  // Declared after world, so it is destroyed before the object it points to.
  ScopedSceneWorld scoped(&world);
  SyncTrack("t", "home", {Line(1)});
  layer().Update();
  // The updated marks are cleared while the read lock is held, and pending bus work runs after the
  // unlock, so it does not run under the lock.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"dt", "lock", "clear", "unlock", "pending"}));
  world.calls.clear();
  layer().Update();  // nothing new: Updated is not cleared
  EXPECT_EQ(world.calls, (std::vector<std::string>{"dt", "lock", "unlock", "pending"}));
  world.calls.clear();
  world.present = false;
  const auto batch = layer().Batch;
  layer().Update();
  // Whether there is a buffer is decided under the lock, so lock and unlock still come as a pair.
  // The batch stays, but the map is emptied and no cache may be used.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"lock", "unlock"}));
  EXPECT_EQ(layer().Batch, batch);
  EXPECT_FALSE(layer().UseCache);
  EXPECT_TRUE(layer().LastVectorMap.empty());
}

TEST_F(Grouping, AnImageGetsItsTextureOnce) {
  auto quad = MakeVector(types::VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  quad->SetInfo(std::make_shared<types::TextureInfo>());
  quad->Info()->TextureData = accelimage::NewRGBA({{0, 0}, {4, 2}});
  auto bad = MakeVector(types::VT_QUAD, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  bad->SetInfo(std::make_shared<types::TextureInfo>());
  bad->Info()->TextureData = accelimage::NewRGBA({{0, 0}, {4, 2}});
  // A 4 by 2 RGBA image needs 32 bytes. Uploading it from 3 would read past the end, so this quad
  // has to be passed over and keep texture 0.
  bad->Info()->TextureData->Pix.resize(3);  // claims more than it holds
  SyncTrack("t", "home", {quad, bad});
  layer().Update();
  EXPECT_NE(quad->Info()->TextureID, 0u);
  EXPECT_EQ(bad->Info()->TextureID, 0u);
  const auto id = quad->Info()->TextureID;
  const int uploads = gl_.Count("TexImage2D");
  SyncTrack("t", "home", {quad});
  layer().Update();
  EXPECT_EQ(quad->Info()->TextureID, id);
  // The second sync carries the same vector, whose texture name is already set; the unchanged
  // upload count shows that the name was reused and not merely made equal.
  EXPECT_EQ(gl_.Count("TexImage2D"), uploads);

  // A textured quad is white with its own alpha and carries the texture's name.
  quad->RGBA = {0.5f, 0.2f, 0.1f, 0.5f};
  layer().RenderVectors("home");
  ASSERT_FALSE(entries().empty());
  const auto& m = *entries()[0].M;
  // Twelve vertices are two triangles of three for each of the quad's two faces.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(probe::ColorAt(m, i), (vantor::Color4{1, 1, 1, 0.5f}));
  EXPECT_EQ(m.Texture->Handle(), id);
  EXPECT_EQ(m.TexCoords()[1], 0);  // no front extent: (0, 0)
}

class SceneRender : public scenetest::SceneTest {};

TEST_F(SceneRender, AStillSceneIsOneReplay) {
  SyncTrack("t", "home", {Line(1), Line(2)});
  layer().Update();
  layer().Render("home");
  ASSERT_EQ(entries().size(), 2u);
  const auto meshes = entries();
  layer().Update();
  // Clearing both recorders after the first Render leaves just the calls of the replay to count.
  sgl_.calls.clear();
  gl_.Clear();
  layer().Render("home");
  EXPECT_EQ(sgl_.Count("ColorMaterial"), 0);  // no translation
  EXPECT_EQ(sgl_.Count("LineWidth(2.000000)"), 0);
  // Both lines go out in a single draw call, although they are two entries with a mesh each.
  EXPECT_EQ(gl_.Count("DrawArrays"), 1);
  EXPECT_EQ(entries()[0].M, meshes[0].M);
  // A forced rebuild translates again, with the same meshes.
  settings::InvalidateSceneCache = true;
  layer().Render("home");
  EXPECT_FALSE(settings::InvalidateSceneCache.load());
  // One call for the two-sided pass and one for the one-sided pass, so 2 means a single
  // translation of the scene.
  EXPECT_EQ(sgl_.Count("ColorMaterial"), 2);
}

// The kept scene lives in buffer objects: a frame that only moves the camera sends no vertex
// and draws what the first frame sent; a grown track sends its new vertices alone.
TEST_F(SceneRender, ACameraMoveSendsNoVertex) {
  types::VectorList t({Line(1), Line(2)});
  SyncList("t", "home", t);
  layer().Update();
  gl_.Clear();
  layer().Render("home");
  const int64_t sent = gl_.uploaded_bytes;
  EXPECT_GT(sent, 0);
  const auto vertices = gl_.all_drawn_vertices;
  // The camera stays in home, so the grouping is kept and the vertices already in the buffers
  // remain valid.
  SendCamera("home");
  layer().Update();
  gl_.Clear();
  layer().Render("home");
  EXPECT_EQ(gl_.uploaded_bytes, 0);
  EXPECT_EQ(layer().meshCache->LastGatheredVertices(), 0);
  EXPECT_EQ(gl_.all_drawn_vertices, vertices);

  t.push_back(Line(3));
  SyncList("t", "home", t);
  layer().Update();
  gl_.Clear();
  layer().Render("home");
  // A line has two vertices. The first frame sent two lines, so one more of the same kind is
  // exactly half of those bytes.
  EXPECT_EQ(layer().meshCache->LastGatheredVertices(), 2);
  EXPECT_EQ(gl_.uploaded_bytes, sent / 2) << "one line of the same kind as the two before";
}

// Growing tracks: each frame translates and gathers only the new vectors, and what it draws is
// what a whole translation of the same map draws, call for call and vertex for vertex.
TEST_F(SceneRender, GrownTracksAreTranslatedAloneAndDrawAsAWholeTranslation) {
  auto tri = [](float x) {
    return MakeVector(types::VT_TRIANGLE, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {0, 1, 0, 1});
  };
  types::VectorList t({Line(1)}), u({Line(2, true)}), v;
  SyncList("t", "home", t);
  SyncList("u", "home", u);
  // The first frame is translated before the steps begin, so that each step measures growth on top
  // of a kept scene and not a first build.
  layer().Update();
  layer().Render("home");
  struct Step {
    const char* name;
    std::vector<types::VectorPtr> toT, toU, toV;  // v is a turtle that appears on the way
    // A line counts 2 and a triangle 3 for each of its two faces, so two lines and a triangle give
    // 2 + 2 + 6 = 10.
    int64_t gathered;                             // vertices of the new vectors
    bool farAway = false;                         // a new turtle of another space appears
  };
  const Step steps[] = {
      {"a line at the end of its group", {Line(3)}, {}, {}, 2},
      {"a new type between the groups", {tri(4)}, {}, {}, 6},  // a triangle has two faces
      {"both sides at once", {Line(5)}, {Line(6, true)}, {}, 4},
      {"lines after a triangle", {Line(7), Line(8), tri(9)}, {}, {}, 10},
      {"a new turtle", {}, {}, {Line(10), tri(11)}, 8},
      {"the new turtle grows with an old one", {Line(12)}, {}, {Line(13, true)}, 4},
      {"a new turtle elsewhere", {}, {}, {}, 0, true},
      {"nothing new", {}, {}, {}, 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    for (const auto& x : st.toT) t.push_back(x);
    for (const auto& x : st.toU) u.push_back(x);
    for (const auto& x : st.toV) v.push_back(x);
    // Turtles without additions are not sent again. In particular v stays unknown to the layer
    // until the step that is meant to introduce it.
    if (!st.toT.empty()) SyncList("t", "home", t);
    if (!st.toU.empty()) SyncList("u", "home", u);
    if (!st.toV.empty()) SyncList("v", "home", v);
    if (st.farAway) SyncList("w", "moon", types::VectorList({Line(14)}));
    layer().Update();
    sgl_.calls.clear();
    gl_.Clear();
    layer().Render("home");
    EXPECT_EQ(layer().meshCache->LastGatheredVertices(), st.gathered);
    std::vector<std::string> draws;
    for (const auto& c : gl_.calls) {
      // Only the draw calls are compared. Uploads and state calls may differ between the two ways
      // of building the scene, while the picture must not.
      if (c.rfind("DrawArrays", 0) == 0) draws.push_back(c);
    }
    const auto vertices = gl_.all_drawn_vertices;
    // The drawn vertices and the entries are saved now, because the rebuild below replaces both.
    const auto kept = entries();

    // This forces a whole translation of the same map, with no Update between, which gives the
    // reference for the incremental result.
    layer().RebuildPending = true;
    gl_.Clear();
    layer().Render("home");
    std::vector<std::string> whole;
    for (const auto& c : gl_.calls) {
      if (c.rfind("DrawArrays", 0) == 0) whole.push_back(c);
    }
    EXPECT_EQ(draws, whole);
    EXPECT_EQ(vertices, gl_.all_drawn_vertices);
    ASSERT_EQ(kept.size(), entries().size());
    for (size_t i = 0; i < kept.size(); ++i) {
      // Equal pointers show that the rebuild reused the meshes and did not make new ones that
      // merely look alike.
      EXPECT_EQ(kept[i].M, entries()[i].M) << i;
      EXPECT_EQ(kept[i].Prim, entries()[i].Prim) << i;
    }
  }
}

// A batch that no frame drew (the window put the scene off for typed text) hands its one-time
// marks to the next: a terrain update (a partial one as a full one) and a model purge are not lost.
TEST_F(SceneRender, MarksOfABatchNoFrameDrewAreNotLost) {
  types::TerrainPartialUpdate delta;
  delta.Space = "home";
  scenetest::Send(sb::UpdateTerrainDelta, delta);
  types::JSStreamModelData published;
  published.Data["m1"] = types::VectorList({Line(1)});
  scenetest::Send(sb::TurtlePublishModel, published);
  SyncTrack("t", "home", {Line(1)});
  layer().Update();
  ASSERT_TRUE(layer().lastBatch->PartTerrainUpdated.contains("home"));
  SyncTrack("t", "home", {Line(1), Line(2)});
  layer().Update();  // no Render between
  // The update arrived as a partial one and is handed on as a full one. A later batch thus asks
  // for more work than strictly needed, but no part of the terrain stays stale.
  EXPECT_TRUE(layer().lastBatch->FullTerrainUpdated.contains("home"));
  EXPECT_TRUE(layer().lastBatch->PurgeModels.contains("m1"));
  // Drawing the batch settles its marks. The next batch must start without them, or the terrain
  // would be redone and the models purged with every new batch.
  layer().Render("home");
  SyncTrack("t", "home", {Line(1), Line(2), Line(3)});
  layer().Update();  // drawn since: nothing is handed on
  EXPECT_FALSE(layer().lastBatch->FullTerrainUpdated.contains("home"));
  EXPECT_FALSE(layer().lastBatch->PurgeModels.contains("m1"));
}

TEST_F(SceneRender, TwoSidedVectorsBetweenTheTwoSidedSwitches) {
  SyncTrack("t", "home", {Line(1, true)});
  layer().Update();
  layer().Render("home");
  // The two-sided pass comes first and the one-sided pass follows even when it is empty, which is
  // why the second half has no LineWidth. Leaving two-sided mode switched on would affect whatever
  // is drawn next.
  const std::vector<std::string> want = {"TwoSide(1)",          "ColorMaterial", "PolygonFill",
                                         "LineWidth(2.000000)", "TwoSide(0)",    "ColorMaterial",
                                         "PolygonFill"};
  ASSERT_GE(sgl_.calls.size(), want.size());
  EXPECT_EQ(std::vector(sgl_.calls.begin(), sgl_.calls.begin() + 7), want);
  EXPECT_EQ(sgl_.Count("LineWidth(2.000000)"), 1);
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_TRUE(entries()[0].M->GLTwoSided);
  // A space that is not in the map draws nothing.
  layer().RebuildPending = true;
  layer().Render("elsewhere");
  EXPECT_TRUE(entries().empty());
}

TEST_F(SceneRender, AspectChangesRecomputeTheUnitsOnce) {
  layer().Changed = false;
  // The aspect the layer already has must not count as a change, since Changed would cause
  // needless work.
  layer().ApplyAspect(layer().lastAspect);
  EXPECT_FALSE(layer().Changed);
  layer().ApplyAspect(2);
  EXPECT_TRUE(layer().Changed);
  EXPECT_FLOAT_EQ(layer().glWidth, 2 * layer().glHeight);
  layer().Changed = false;
  layer().ApplyAspect(2);
  EXPECT_FALSE(layer().Changed);
  // Aspects that are not positive numbers would collapse the layer: they are passed over.
  for (double bad : {std::nan(""), 0.0, -1.0, HUGE_VAL}) {
    // NaN compares false with everything, so a plain test for zero or less would let it through;
    // infinity passes such a test as well. The last good aspect of 2 stays in force.
    layer().ApplyAspect(bad);
    EXPECT_FALSE(layer().Changed) << bad;
    EXPECT_FLOAT_EQ(layer().glWidth, 2 * layer().glHeight) << bad;
  }
}

TEST_F(SceneRender, PurgeModelCacheEmptiesTheModelTable) {
  layer().turtleModelData["arrow"] = NewOrderCache();
  settings::PurgeModelCache = true;
  // The purge is carried out by Render, here without a track or an Update before it, and the flag
  // is reset so that it happens once.
  layer().Render("home");
  EXPECT_TRUE(layer().turtleModelData.empty());
  EXPECT_FALSE(settings::PurgeModelCache.load());
}

// HOME points into a fresh folder for the export tests.
class STLExport : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    // The process id and the test's name make the folder unique, so tests running side by side do
    // not delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("gq-stl-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The value is copied into a string before HOME is changed, because the pointer from getenv
    // may not survive the setenv below.
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", dir_.c_str(), 1);
    // These settings are global to the process. They are reset before and after a test, so names
    // set by one do not reach the next.
    settings::STLExportBase.Set("model.mdl");
    settings::STLExportNameTemplate.Set("model_color_%s.stl");
  }
  void TearDown() override {
    ::setenv("HOME", oldHome_.c_str(), 1);
    settings::STLExportBase.Set("model.mdl");
    settings::STLExportNameTemplate.Set("model_color_%s.stl");
    std::filesystem::remove_all(dir_);
    scenetest::SceneTest::TearDown();
  }
  // The base name becomes a folder, and the files for the colours lie inside it.
  std::filesystem::path Folder() const { return dir_ / "gyroquill" / "model.mdl"; }

  std::filesystem::path dir_;
  std::string oldHome_;
};

TEST_F(STLExport, OneFilePerColourOfTheExactSize) {
  auto red = MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 0, 0, 1});
  auto blue = MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 1, 1});
  SyncTrack("t", "home", {red, blue});
  layer().Update();
  settings::STLExportRequested = true;
  layer().Render("home");
  EXPECT_FALSE(settings::STLExportRequested.load());
  ASSERT_TRUE(layer().LastSTLExport);
  for (const char* name : {"model_color_ff0000.stl", "model_color_0000ff.stl"}) {
    const auto path = Folder() / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle, so two faces
    // make 184 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 84u + 50u * 2u) << name;  // two faces each
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  std::ifstream in(Folder() / "model_color_ff0000.stl", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(data.size(), 184u);
  // Byte 80 is the low byte of the little-endian triangle count.
  EXPECT_EQ(static_cast<unsigned char>(data[80]), 2);
  float x1;
  // The first record starts at 84; 12 bytes of normal and 12 of the first vertex put the second
  // vertex at 108. memcpy is used because the data need not be aligned for a float.
  std::memcpy(&x1, data.data() + 84 + 12 + 12, 4);  // the second vertex of the first face
  EXPECT_EQ(x1, 1.0f);

  settings::STLExportMono = true;
  settings::STLExportRequested = true;
  layer().Render("home");
  // Mono puts both colours into one file: two triangles with two faces each, or 284 bytes.
  EXPECT_EQ(std::filesystem::file_size(Folder() / "model_color_mono.stl"), 84u + 50u * 4u);
}

TEST_F(STLExport, UnsafeNamesAreRefusedAndTheFailureReported) {
  class Listener final : public sb::ServiceBusSubscriber {
   public:
    std::vector<std::string> texts;
    void HandleServiceBusInjection(const sb::ServiceBusHandler&) override {}
    sb::ServiceBusReply HandleServiceBusRequest(const sb::ServiceBusRequest& r) override {
      // Payloads of another type are passed over, so texts holds just the messages that came as
      // strings.
      if (auto* s = r.Payload.Get<std::string>()) texts.push_back(*s);
      return {};
    }
    void InjectServiceBusRequest(const sb::ServiceBusRequest&) override {}
  };
  auto listener = std::make_shared<Listener>();
  sb::Subscribe(0, sb::GeneralError, listener);
  SyncTrack("t", "home", {MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  layer().Update();
  struct Case {
    std::string base, name;
  };
  // The cases cover a base that climbs, a base with a separator, a name that climbs, a name that
  // ends in a parent step, and an empty base with an otherwise valid name.
  for (const Case& k :
       {Case{"..", "model_color_%s.stl"}, Case{"a/b", "model_color_%s.stl"},
        Case{"model.mdl", "../../x_%s.stl"}, Case{"model.mdl", "%s/.."}, Case{"", "x%s"}}) {
    settings::STLExportBase.Set(k.base);
    settings::STLExportNameTemplate.Set(k.name);
    settings::STLExportRequested = true;
    listener->texts.clear();
    layer().Render("home");
    EXPECT_FALSE(layer().LastSTLExport) << k.base << " " << k.name;
    // A refused export is used up like a successful one. If the request stayed set, each later
    // frame would fail and report again.
    EXPECT_FALSE(settings::STLExportRequested.load());
    ASSERT_EQ(listener->texts.size(), 1u) << k.base << " " << k.name;
    EXPECT_EQ(listener->texts[0].rfind("@STL export failed: ", 0), 0u);
  }
  // Taken from gyroquill/model.mdl, the name ../../x_ff0000.stl would land here, directly in the
  // HOME folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x_ff0000.stl"));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "x_ffffff.stl"));
  // A folder that cannot be made fails too.
  settings::STLExportBase.Set("model.mdl");
  settings::STLExportNameTemplate.Set("model_color_%s.stl");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gyroquill"));  // nothing made before the refusal
  // An ordinary file of that name keeps the folder from being created. The stream is a temporary
  // and closes at the end of the statement, so the file is there before Render runs.
  std::ofstream(dir_ / "gyroquill") << "a file where the folder would be";
  settings::STLExportRequested = true;
  listener->texts.clear();
  layer().Render("home");
  EXPECT_FALSE(layer().LastSTLExport);
  EXPECT_EQ(listener->texts.size(), 1u);
  sb::Unsubscribe(0, listener.get());
}

TEST(STLNames, TemplatesAndFolders) {
  EXPECT_EQ(*STLFileName("model_color_%s.stl", "ff0000"), "model_color_ff0000.stl");
  // The template is not a printf format: the first %s is replaced as text, and the other
  // specifiers stay as they are.
  EXPECT_EQ(*STLFileName("%d_%s_%s.stl", "mono"), "%d_mono_%s.stl");  // one literal replacement
  // Without a placeholder, each colour would produce the same name, so the colour is appended.
  EXPECT_EQ(*STLFileName("plain.stl", "mono"), "plain.stl_mono");     // colours never overwrite
  // The check applies to the finished name, so a separator that comes in through the replacement
  // is refused too.
  EXPECT_FALSE(STLFileName("%s", "/etc"));
  STLTarget t{"/home/u", "model.mdl", "x", true, "bob", "user_bob", ""};
  EXPECT_EQ(*STLFolder(t), "/home/u/gyroquill/user_bob/model.mdl");
  // The leading slash does not make the path absolute; it is still placed below the user's folder.
  t.UserSavePath = "/decks/one";
  EXPECT_EQ(*STLFolder(t), "/home/u/gyroquill/user_bob/decks/one/model.mdl");
  t.UserSavePath = "/../../..";
  EXPECT_FALSE(STLFolder(t));
  t.UserSavePath = "";
  t.UserRoot = "../x";
  EXPECT_FALSE(STLFolder(t));
  // Without an active user the user's root and save path play no part, so the bad root left over
  // from above does no harm.
  t.UserActive = false;
  EXPECT_EQ(*STLFolder(t), "/home/u/gyroquill/model.mdl");
  t.Home = "";
  EXPECT_FALSE(STLFolder(t));

  vantor::RasterMesh mesh;
  // Three triangles of 50 bytes each follow the 84 bytes of header and count.
  mesh.Triangles.resize(3);
  EXPECT_EQ(BinarySTL(mesh).size(), 84u + 150u);
}

TEST(ScenePackage, StartUpWritesTheSegmentVectorLine) {
  std::vector<std::string> logged;
  // Building the turtle models may log the palette's loading the first time; only the segment
  // line is the package's own.
  log::SetLogSink([&logged](std::string_view s) {
    if (s.find("segment vectors") != std::string_view::npos) logged.emplace_back(s);
  });
  StartScenePackage();
  StartScenePackage();
  log::SetLogSink(nullptr);
  EXPECT_TRUE(GFXMBO());
  // The count may also be 0, because the package may have been started earlier in this process,
  // before the sink was in place. The text is therefore checked only when a line was caught.
  ASSERT_LE(logged.size(), 1u);  // once per process
  if (!logged.empty()) {
    EXPECT_NE(logged[0].find("segment vectors fwd = [0 1 0], up = [-1 0 0], right = [0 0 -1]"),
              std::string::npos)
        << logged[0];
  }
}

}  // namespace
}  // namespace gq::video
