#include "kelbrin/scene_layers.h"

#include <gtest/gtest.h>

#include "core/memory/layout.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/scene_world.h"
#include "kelbrin/video/terrain_nodes.h"
#include "vantor/gl_api.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::kelbrin {
namespace {

// A scene GL that records nothing and draws nothing.
class QuietSceneGL final : public video::SceneGL {};

std::shared_ptr<types::LayerSpecMapped> Spec(types::LayerFormat format) {
  types::LayerSpec s;
  s.ID = "VCTR";
  s.Type = types::LayerKindGraphics;
  s.Format = format;
  s.Active = 1;
  s.Width = 280;
  s.Height = 192;
  return types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
}

class SceneLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::GraphicsNewFrame = false;
    settings::InvalidateSceneCache = false;
    settings::LogoSuspendRender[0] = false;
    // Terrain kept by an earlier test in this process holds buffers of another GL.
    video::ResetTerrainNodes();
  }
  void TearDown() override { types::SetVBuffer(nullptr); }

  vantor::RecordingGL gl_;
  vantor::ScopedGL scopedGL_{&gl_};
  QuietSceneGL sceneGL_;
  video::ScopedSceneGL scopedSceneGL_{&sceneGL_};
  video::ScopedSceneWorld world_{&SlotSceneWorld()};
};

TEST_F(SceneLayers, OnlyVectorLayersAreBuilt) {
  auto factory = SceneLayerFactory();
  EXPECT_EQ(factory(Spec(types::LF_LOWRES_LINEAR), nullptr), nullptr);
  EXPECT_EQ(factory(nullptr, nullptr), nullptr);
  EXPECT_NE(factory(Spec(types::LF_VECTOR), nullptr), nullptr);
}

// The world drew before the window built its layer (the layer comes up when the display is
// switched on, after the first move was already published): the new layer still draws it, and a
// frame that brings nothing new reports an unchanged picture.
TEST_F(SceneLayers, ALayerBuiltLateDrawsWhatTheWorldDrewBefore) {
  auto world = types::NewVectorBufferMapped(0, false);
  auto verire = *world->GetTurtle("verire");
  verire->AddCommand(types::TURTLE_FD, 100, 0);
  ASSERT_TRUE(world->Render());

  auto view = SceneLayerFactory()(Spec(types::LF_VECTOR), nullptr);
  ASSERT_NE(view, nullptr);
  view->Update();
  EXPECT_TRUE(view->TakePictureChanged());
  gl_.Clear();
  view->Render("home");
  EXPECT_GT(gl_.Count("DrawArrays"), 0) << "the line drawn before the layer existed is missing";
  EXPECT_FALSE(world->HasUpdates());  // the frame cleared the world's change flag

  view->Update();
  EXPECT_FALSE(view->TakePictureChanged());

  verire->AddCommand(types::TURTLE_FD, 10, 0);
  ASSERT_TRUE(world->Render());
  view->Update();
  EXPECT_TRUE(view->TakePictureChanged());
  view->Release();
}

}  // namespace
}  // namespace gq::kelbrin
