#include <gtest/gtest.h>

#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector_model.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/terrain_nodes.h"
#include "kelbrin/video/testing/scene_fixture.h"

namespace gq::video::turtle_models_test {
namespace {

using namespace gq::video;
using scenetest::MakeVector;

std::shared_ptr<types::VectorModel> Model(const std::string& name, float size) {
  auto m = std::make_shared<types::VectorModel>();
  m->Name = name;
  m->Data.push_back(MakeVector(types::VT_TRIANGLE, {{0, 0, 0}, {size, 0, 0}, {0, size, 0}}));
  return m;
}

class TurtlePass : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    types::ModelStore().Put("turtle", Model("turtle", 1));
    types::ModelStore().Put("Ship", Model("Ship", 2));
    batch_ = NewFrameBatch(nullptr);
    layer().lastBatch = batch_;
  }
  void TearDown() override {
    types::ModelStore().Remove("turtle");
    types::ModelStore().Remove("ship");
    SceneTest::TearDown();
  }

  void Place(const std::string& name, std::array<double, 3> pos, const std::string& space,
             double scale, bool hidden = false, bool oriented = true) {
    auto p = std::make_shared<types::JSStreamTurtlePositionState>();
    p->Name = name;
    p->Position = pos;
    p->Space = space;
    batch_->TurtleStatePosition[name] = p;
    if (oriented) {
      auto o = std::make_shared<types::JSStreamTurtleOrientationState>();
      o->Name = name;
      o->Fwd = {0, 1, 0};
      o->Up = {0, 0, 1};
      o->Right = {1, 0, 0};
      o->Scale = scale;
      batch_->TurtleStateRotation[name] = o;
    }
    auto a = std::make_shared<types::JSStreamTurtleAdditionalState>();
    a->Hidden = hidden;
    batch_->TurtleStateAdditional[name] = a;
  }

  std::shared_ptr<FrameBatch> batch_;
};

TEST_F(TurtlePass, OrderSpaceVisibilityAndScale) {
  Place("verire", {3, 0, 0}, "main", 1);
  Place("b2", {2, 0, 0}, "main", 0);
  Place("a1", {1, 0, 0}, "main", -4);
  Place("snappy", {9, 9, 9}, "main", 1);
  Place("away", {8, 8, 8}, "elsewhere", 1);
  Place("ghost", {7, 7, 7}, "main", 1, true);
  Place("home", {5, 0, 0}, "main", 2, false, false);
  batch_->TurtleModels["verire"] = "SHIP";
  batch_->TurtleModels["b2"] = "";
  batch_->TurtleModels["a1"] = "nosuchmodel";
  gl_.Clear();
  layer().DrawTurtles("main");
  // a1's model is unknown; b2 and home fall back to "turtle"; scale 0 or below draws at 1; a
  // turtle without an orientation record stands in the home frame at scale 1. The two turtles
  // of one model in a row are drawn in one call, each moved to its place.
  const auto drawn = gl_.all_drawn_vertices;
  EXPECT_EQ(gl_.Count("DrawArrays"), 2);
  EXPECT_EQ(gl_.Count("MultMatrixf"), 0);
  auto at = [](std::vector<float> v, std::array<float, 3> by) {
    for (size_t i = 0; i < v.size(); ++i) v[i] += by[i % 3];
    return v;
  };
  auto unmoved = [this](const std::string& model) {
    gl_.Clear();
    layer().turtleModelData[model]->Replay();
    return gl_.all_drawn_vertices;
  };
  const auto turtle = unmoved("turtle"), ship = unmoved("ship");
  ASSERT_FALSE(turtle.empty());
  std::vector<float> want = at(turtle, {2, 0, 0});
  for (const auto& more : {at(turtle, {5, 0, 0}), at(ship, {3, 0, 0})}) {
    want.insert(want.end(), more.begin(), more.end());
  }
  EXPECT_EQ(drawn, want);
  // One cache per model, keyed without letter case; the layer's own cache is back in place.
  EXPECT_EQ(layer().turtleModelData.size(), 2u);
  EXPECT_TRUE(layer().turtleModelData.contains("ship"));
  EXPECT_TRUE(layer().turtleModelData.contains("turtle"));
  EXPECT_TRUE(layer().meshCache->Data.empty());
  ASSERT_EQ(layer().turtleModelData["ship"]->Data.size(), 1u);
}

TEST_F(TurtlePass, TransformAndPurge) {
  EXPECT_EQ(GraphicsLayer::GetWorldToLocalTransform(2, {1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}),
            (std::array<float, 16>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));
  // Columns right, forward, up: a turtle facing +x with up +z has right −y.
  EXPECT_EQ(GraphicsLayer::GetWorldToLocalTransform(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}),
            (std::array<float, 16>{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

  Place("a", {0, 0, 0}, "main", 1);
  Place("b", {0, 0, 0}, "main", 1);
  batch_->TurtleModels["b"] = "ship";
  layer().DrawTurtles("main");
  auto turtle = layer().turtleModelData["turtle"];
  auto ship = layer().turtleModelData["ship"];
  ASSERT_TRUE(turtle && ship);
  // A republished model under other letters rebuilds only its own cache.
  types::ModelStore().Put("SHIP", Model("SHIP", 5));
  batch_->PurgeModels = {"Ship"};
  layer().DrawTurtles("main");
  EXPECT_EQ(layer().turtleModelData["turtle"], turtle);
  EXPECT_NE(layer().turtleModelData["ship"], ship);
  EXPECT_EQ(layer().GetModel("SHIP"), layer().turtleModelData["ship"]);
  EXPECT_EQ(layer().GetModel("nothing"), nullptr);
  EXPECT_FALSE(layer().turtleModelData.contains("nothing"));
}

TEST_F(TurtlePass, SceneRenderingDrawsTurtlesThenBuildsAndDrawsTerrain) {
  ResetTerrainNodes();
  Place("t1", {0, 0, 0}, "main", 1);
  auto pt = std::make_shared<types::PalettizedTerrain>();
  pt->S = "main";
  pt->R = 1;
  auto seg = std::make_shared<types::TerrainSegment>();
  seg->Type = "voxel";
  seg->Values.assign(1, std::vector<types::TerrainQuadrant>(2));
  pt->T["0"] = seg;
  batch_->Terrain["main"] = pt;
  batch_->FullTerrainUpdated = {"main"};
  gl_.calls.clear();
  layer().RenderVectors("main");
  auto nodes = TerrainNodesOf("main");
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodes->size(), 2u);
  // The turtle's triangle, then the terrain nodes in one triangle batch.
  EXPECT_GE(gl_.Count("DrawArrays(4,"), 2);
  // A frame without a full copy draws the kept nodes and builds none.
  batch_->FullTerrainUpdated.clear();
  const auto kept = (*nodes)["__terr_main_0_0_1"];
  layer().RenderVectors("main");
  EXPECT_EQ(TerrainNodesOf("main")->at("__terr_main_0_0_1"), kept);
  ResetTerrainNodes();
}

}  // namespace
}  // namespace gq::video::turtle_models_test
