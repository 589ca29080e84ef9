// The capture layer over a real turtle world: grouping, the order of the recorded meshes, the
// terrain of the rendered space, what a capture leaves untouched, and the retro operations.
#include "kelbrin/video/fauxglrender/flatlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/terrain.h"
#include "core/types/world/texture_info.h"
#include "core/types/world/vector_buffer.h"
#include "kelbrin/video/fauxglrender/points.h"
#include "log/log.h"

namespace gq::fauxglrender {
namespace {

using namespace types;

// A terrain of one flat "voxel" quadrant whose compact form names the space its renderer
// turtle stands in ("home"), as the terrain store's does.
class FakeTerrain : public TurtleTerrain {
 public:
  bool HasSegments() const override { return true; }
  bool Hidden() const override { return hidden; }
  // The compact form says "home" even when a test registers this terrain for "moon", so a test can
  // tell whether nodes are filed by the rendered space or by the name in the data.
  std::shared_ptr<const PalettizedTerrain> PalettizedCopy() const override {
    auto pt = std::make_shared<PalettizedTerrain>();
    pt->S = "home";
    pt->R = 10;
    auto seg = std::make_shared<TerrainSegment>();
    seg->Values.assign(1, std::vector<TerrainQuadrant>(1));
    seg->Type = "voxel";
    pt->T["0"] = seg;
    return pt;
  }
  std::vector<std::shared_ptr<Vector>> TerrainVectors() const override { return vectors; }
  // Only counts the calls, so a test can check how often a capture asked for a build.
  void BuildTerrain() override { ++builds; }

  bool hidden = false;
  std::vector<std::shared_ptr<Vector>> vectors;
  int builds = 0;
};

// A vertical segment at x from y = 0 to y = 10. No vertex has y = 50, the height the grouping test
// uses to recognise sue's line.
std::shared_ptr<Vector> Line(float x, bool twosided = false) {
  auto v = std::make_shared<Vector>();
  v->Type = VT_LINE;
  v->TwoSided = twosided;
  v->RGBA = {1, 1, 1, 1};
  v->SetColorAlt({1, 1, 1, 1});
  v->X = {x, x};
  v->Y = {0, 10};
  v->Z = {0, 0};
  return v;
}

class CaptureLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    InitFauxGLRender();
    settings::LogoSuspendRender[0] = false;
    settings::FauxGLCaptureInProgress = false;
    settings::InvalidateSceneCache = false;
    world_ = NewVectorBufferMapped(0, false);
    layer_ = NewGraphicsLayer(64, 48, 64, 48, kLFVector, nullptr);
  }
  void TearDown() override {
    // Terrains, the current vector buffer and the node table outlive the fixture, so whatever
    // stayed here would show up in the next test's capture. Clearing the nodes changes the table,
    // hence the exclusive lock.
    SetTerrain("home", nullptr);
    SetTerrain("moon", nullptr);
    SetVBuffer(nullptr);
    std::unique_lock lock(TerrainNodes().Mutex);
    TerrainNodes().Nodes.clear();
  }

  // Queues one forward move and replays it at once, so the line exists before any capture. A
  // second call for the same turtle adds another line to the first.
  std::shared_ptr<Turtle> Drawn(const std::string& name, float distance) {
    auto t = world_->GetTurtleOrCreate(name);
    t->AddCommand(TURTLE_FD, distance, 0);
    EXPECT_TRUE(world_->Render());
    return t;
  }

  // One capture as the capture commands drive it.
  const std::vector<std::shared_ptr<OrderCacheEntry>>& Capture(const std::string& space) {
    // The order matters: the rebuild request has to stand before Update regroups, and Render
    // replays the map that Update left. The result refers to the layer's own cache, so read it
    // before the next capture.
    layer_->Invalidate();
    layer_->Update();
    layer_->Render(space);
    return layer_->meshCache->Data;
  }

  std::shared_ptr<VectorBuffer> world_;
  std::shared_ptr<GraphicsLayer> layer_;
};

TEST_F(CaptureLayer, GroupsByTurtleSpaceAndRecordsOneSidedBeforeTwoSidedThenTerrain) {
  auto bob = Drawn("bob", 100);
  auto sue = Drawn("sue", 50);
  {
    // The space changes after the line was drawn, so the line can only land under "moon" if
    // grouping goes by where the turtle stands now.
    std::lock_guard lock(sue->tm);
    sue->Space = "moon";
  }
  auto terrain = std::make_shared<FakeTerrain>();
  // The two-sided line comes first in the list but has to be recorded after the one-sided ones,
  // and the null between them has to be skipped.
  terrain->vectors = {Line(5, true), nullptr, Line(6)};
  SetTerrain("home", terrain);
  const auto& data = Capture("home");
  ASSERT_TRUE(layer_->LastVectorMap.contains("moon"));
  // Nothing two-sided was drawn in "moon", yet the key for that side must exist: a space that is
  // present has both of its sides.
  EXPECT_TRUE(layer_->LastVectorMap["moon"].contains(true));
  EXPECT_TRUE(layer_->LastVectorMap["moon"].contains(false));
  EXPECT_FALSE(layer_->LastVectorMap["moon"][false].empty());
  EXPECT_EQ(terrain->builds, 1);
  // Home's one-sided lines (bob's and the terrain's second), its two-sided one, the terrain.
  ASSERT_GE(data.size(), 4u);
  std::vector<int64_t> prims;
  std::vector<bool> sides;
  for (const auto& e : data) {
    prims.push_back(e->Prim);
    sides.push_back(e->M->GLTwoSided);
  }
  const size_t n = data.size();
  EXPECT_EQ(prims[n - 1], static_cast<int64_t>(TRIANGLES));  // the terrain node
  EXPECT_FALSE(data[n - 1]->M->GLLightingEnabled);
  EXPECT_FALSE(sides[n - 1]);
  EXPECT_TRUE(sides[n - 2]);  // the two-sided terrain line, after every one-sided entry
  // With n = 4, entries 0 and 1 are checked here, 2 is the two-sided line and 3 the terrain.
  // Writing i + 2 < n avoids an unsigned subtraction.
  for (size_t i = 0; i + 2 < n; ++i) EXPECT_FALSE(sides[i]) << i;
  // Sue's line is not in the picture of home.
  for (const auto& e : data) {
    if (e->Prim != VT_LINE) continue;
    // Positions are packed as x, y, z, so k + 1 is the height. Sue went 50 forward and bob 100, so
    // a y of 50 would give her line away.
    for (size_t k = 0; k < e->M->vertices.size(); k += 3) {
      EXPECT_NE(e->M->vertices[k + 1], 50.0f) << "a line of another space";
    }
  }
  (void)bob;
}

TEST_F(CaptureLayer, ACaptureLeavesTheWorldAsItFoundIt) {
  Drawn("bob", 10);
  // "ghost" has no turtle. Walking the order must look names up without creating them.
  settings::TurtleOrder.Set({"bob", "ghost"});
  // Both flags are raised before the capture; had it cleared either one, the checks below would
  // see it.
  world_->SetUpdated(true);
  settings::InvalidateSceneCache = true;
  Capture("moon");
  // A stale name makes no turtle; no terrain is registered for a space without one.
  EXPECT_FALSE(world_->Get("ghost").second);
  EXPECT_EQ(GetTerrainNoCreate("moon"), nullptr);
  // The window's own one-shot flags are not consumed.
  EXPECT_TRUE(world_->HasUpdates());
  EXPECT_TRUE(settings::InvalidateSceneCache.load());
  // The layer's own request, by contrast, is used up by the capture.
  EXPECT_FALSE(layer_->RebuildPending());
}

TEST_F(CaptureLayer, TerrainIsFiledUnderTheRenderedSpace) {
  auto terrain = std::make_shared<FakeTerrain>();
  SetTerrain("moon", terrain);
  const auto& data = Capture("moon");
  ASSERT_EQ(data.size(), 1u);
  // 800 triangles of three vertices each, 2400 in all.
  EXPECT_EQ(data[0]->M->VertexCount(), 800 * 3);  // flat at 0: tops and bottoms, no walls
  {
    auto& table = TerrainNodes();
    // A shared lock is enough although operator[] can insert: the assertion has already found
    // "moon". The block ends before the next capture, which works on the same table.
    std::shared_lock lock(table.Mutex);
    ASSERT_TRUE(table.Nodes.contains("moon"));
    EXPECT_TRUE(table.Nodes["moon"].contains("__terr_moon_0_0_0"));
  }
  // A hidden terrain is not drawn.
  terrain->hidden = true;
  EXPECT_TRUE(Capture("moon").empty());
}

TEST_F(CaptureLayer, SuspendedOrUnchangedWorldsKeepTheOldGrouping) {
  Drawn("bob", 10);
  Capture("home");
  const size_t before = layer_->LastVectorMap["home"][false][VT_LINE].size();
  ASSERT_GT(before, 0u);
  Drawn("bob", 10);  // one more line
  // The world now holds one line more than the map, so a regrouping that ignored the suspension
  // would change the count.
  settings::LogoSuspendRender[0] = true;
  layer_->MakeUpdatesVECTOR();
  settings::LogoSuspendRender[0] = false;
  EXPECT_EQ(layer_->LastVectorMap["home"][false][VT_LINE].size(), before);
  // Nothing changed since and no rebuild asked: the map and the order cache stay.
  world_->SetUpdated(false);
  layer_->MakeUpdatesVECTOR();
  EXPECT_TRUE(layer_->UseCache);
  // This copies the pointers and keeps the entries alive, so the comparison below is by identity:
  // entries rebuilt with equal contents would fail it.
  const auto entries = layer_->meshCache->Data;
  layer_->RenderVectors("home");
  EXPECT_EQ(layer_->meshCache->Data, entries);
  // Without a world: an empty map.
  SetVBuffer(nullptr);
  layer_->MakeUpdatesVECTOR();
  EXPECT_FALSE(layer_->UseCache);
  EXPECT_TRUE(layer_->LastVectorMap.empty());
}

TEST_F(CaptureLayer, PendingTracksAreReplayedBeforeGrouping) {
  auto bob = world_->GetTurtleOrCreate("bob");
  // Rendering before the move is queued leaves the move pending, so the line found below can only
  // come from the regrouping itself.
  ASSERT_TRUE(world_->Render());
  bob->AddCommand(TURTLE_FD, 25, 0);  // not rendered yet
  layer_->Invalidate();
  layer_->MakeUpdatesVECTOR();
  EXPECT_FALSE(layer_->LastVectorMap["home"][false][VT_LINE].empty());
}

TEST_F(CaptureLayer, TexturesAreTheLayersOwnAndLoggedOncePerRecord) {
  auto bob = Drawn("bob", 10);
  auto quad = std::make_shared<Vector>();
  quad->Type = VT_QUAD;
  quad->RGBA = {1, 1, 1, 1};
  quad->SetColorAlt({1, 1, 1, 1});
  quad->X = {0, 1, 0, 1};
  quad->Y = {0, 0, 1, 1};
  quad->Z = {0, 0, 0, 0};
  quad->SetInfo(std::make_shared<TextureInfo>());
  quad->Info()->TextureData = accelimage::NewRGBA(accelimage::MakeRect(0, 0, 4, 4));
  bob->AddV(quad);
  std::vector<std::string> logged;
  // The sink writes to a local vector by reference, so it has to be removed before that vector
  // goes out of scope.
  log::SetLogSink([&](std::string_view s) {
    if (s.find("texture") != std::string_view::npos) logged.emplace_back(s);
  });
  Capture("home");
  // The second capture rebuilds everything but must find the record's texture in the layer's
  // table, without loading or logging it again.
  Capture("home");
  log::SetLogSink(nullptr);
  EXPECT_EQ(logged.size(), 1u);
  // The texture stays in the layer's table; the shared record is not written to.
  EXPECT_EQ(quad->Info()->FauxTexture, nullptr);
  ASSERT_NE(layer_->TextureOf(*quad->Info()), nullptr);
  const auto built = layer_->GetMeshes(false);
  EXPECT_EQ(built.Textures.size(), 1u);
}

TEST_F(CaptureLayer, RetroOperationsAnswerAsTheWindowsLayer) {
  auto l = NewGraphicsLayer(10, 5, 10, 5, kLFVector, nullptr);
  // With 10 columns and 5 rows, the key is 3 + 2 * 10 + 1 * 50 = 73. Going back, 73 mod 10 gives x
  // = 3 and 7 mod 5 gives y = 2, while z comes back as 0.
  EXPECT_EQ(l->GetHashKey(3, 2, 1), 73);
  EXPECT_EQ(l->GetPointFromHashKey(73), (std::array<int64_t, 3>{3, 2, 0}));
  l->SetVoxelDepth(1);
  EXPECT_EQ(l->BoxDepth, 0);
  EXPECT_EQ(l->stdVoxelDepth, 20);
  EXPECT_TRUE(l->DepthChanged);
  // A column is 1024 / 10 = 102.4 wide and a row 576 / 5 = 115.2 high, so column 2 runs from 204.8
  // to 307.2 and row 1 from 115.2 to 230.4. The scan line box keeps the row and spans the full
  // width whatever x is.
  EXPECT_EQ(l->GetPixelBox(2, 1), (PixelRect{204.8f, 115.2f, 307.2f, 230.4f}));
  EXPECT_EQ(l->GetScanLineBox(9, 1), (PixelRect{0, 115.2f, 1024, 230.4f}));
  l->Clear();
  EXPECT_EQ(l->PixelData.size(), 50u);
  EXPECT_EQ(l->GetWidth(), 10);
  EXPECT_EQ(l->GetUnitDepth(), 0);
  auto single = NewGraphicsLayer(10, 5, 10, 5, kLFVector, nullptr);
  single->SetSubFormat(kLSFSingleLayer, false);
  ASSERT_EQ(single->BitmapLayers.size(), 1u);
  EXPECT_EQ(single->BitmapLayers[0]->Bounds().Dx(), 1026);
  // The flag array has kScanRows entries, but this layer has five rows, so 4 is the last index
  // set.
  EXPECT_TRUE(single->scanchanged[4]);
  EXPECT_FALSE(single->scanchanged[5]);  // only the rows the layer has
  single->PlotScanLine(0, 7);

  VideoPalette p = NewVideoPalette();
  p.Add(std::make_shared<VideoColor>(10, 20, 30, 255));
  p.Add(std::make_shared<VideoColor>(0, 0, 0, 0));
  // Entry 0 is opaque and entry 1 has alpha 0. The vector format goes by alpha, with index 3, past
  // the end, transparent and -1 not; super hires treats index 0 as transparent and 1 as opaque,
  // against their alphas.
  struct Case {
    uint8_t format;
    int64_t c;
    bool want;
  } cases[] = {{kLFVector, 0, false},  {kLFVector, 1, true},     {kLFVector, 3, true},
               {kLFVector, -1, false}, {kLFSuperHires, 0, true}, {kLFSuperHires, 1, false}};
  for (const auto& c : cases) {
    auto layer = NewGraphicsLayer(10, 5, 10, 5, c.format, nullptr);
    EXPECT_EQ(layer->IsTransparent(c.c, p), c.want) << int(c.format) << " " << c.c;
  }
}

}  // namespace
}  // namespace gq::fauxglrender
