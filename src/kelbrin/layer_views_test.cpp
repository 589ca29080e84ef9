// The play field and field of view for several window shapes, and the text views built, shown
// and dropped as the slot's layer descriptions change.

#include "kelbrin/layer_views.h"

#include <gtest/gtest.h>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/settings/layers/layers.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "kelbrin/video/hud_view.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::kelbrin {
namespace {

TEST(Playfield, CentredSixteenByNineFieldAndItsFieldOfView) {
  struct Case {
    double w, h;
    vantor::PRect field;
    double fov;
  };
  const std::vector<Case> cases = {
      {1024, 576, {0, 0.5, 1024, 575.5}, 58.7155},
      {1600, 900, {0, 0.5, 1600, 899.5}, 58.7155},
      {1024, 1024, {0, 224.5, 1024, 799.5}, 90},
      {2000, 900, {200, 0, 1800, 900}, 58.7155},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Playfield p = CalcPlayfield(c.w, c.h, nullptr);
    EXPECT_DOUBLE_EQ(p.Aspect, c.w / c.h);
    EXPECT_DOUBLE_EQ(p.Field.X0, c.field.X0);
    EXPECT_DOUBLE_EQ(p.Field.Y0, c.field.Y0);
    EXPECT_DOUBLE_EQ(p.Field.X1, c.field.X1);
    EXPECT_DOUBLE_EQ(p.Field.Y1, c.field.Y1);
    EXPECT_NEAR(p.FOV, c.fov, 1e-4);
  }
  // A window without area keeps what it had.
  const Playfield before = CalcPlayfield(1024, 576, nullptr);
  const Playfield after = CalcPlayfield(1024, 0, nullptr, before);
  EXPECT_EQ(after.Field, before.Field);
  EXPECT_EQ(after.FOV, before.FOV);
}

TEST(Playfield, VerticalFieldOfViewFromHorizontal) {
  EXPECT_NEAR(VFOVFromHFOV(90, 1600, 900), 58.7155, 1e-3);
  EXPECT_NEAR(VFOVFromHFOV(90, 800, 800), 90, 1e-9);
}

TEST(Playfield, CornersBecomeWorldUnitsThroughTheTextCamera) {
  auto cam = vantor::NewPerspCameraWithConfig(
      memory::NewMemoryMap(), 0, memory::KELBRIN_MAPPED_CAM_BASE, settings::CameraTextDefaults);
  const Playfield p = CalcPlayfield(1024, 576, cam.get());
  // The 16:9 world plane is centred on the camera's view.
  EXPECT_NEAR((p.Space.L + p.Space.R) / 2, 853.333, 0.01);
  EXPECT_NEAR((p.Space.T + p.Space.B) / 2, 480, 0.01);
  EXPECT_LT(p.Space.L, p.Space.R);
}

class LayerViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ActiveState = 1;
    settings::LayerForceState = 0;
    views.InitLayerPointers();
  }
  void TearDown() override {
    settings::ActiveState = 0;
    layers::HUDSpecs.Update([](layers::LayerTable& t) { t.erase(0); });
    layers::GFXSpecs.Update([](layers::LayerTable& t) { t.erase(0); });
  }
  // Puts a description at text index i, marked dirty.
  std::shared_ptr<types::LayerSpecMapped> PutText(int i, uint8_t kind, uint16_t width,
                                                  bool active) {
    types::LayerSpec s;
    s.ID = "TST" + std::to_string(i);
    s.Type = kind;
    s.Format = types::LF_TEXT_LINEAR;
    s.Width = width;
    s.Height = 48;
    s.Active = active ? 1 : 0;
    s.Bounds = {0, 0, static_cast<uint16_t>(width ? width - 1 : 0), 47};
    auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::HudLayerBase(i));
    spec->SetDirty(true);
    layers::HUDSpecs.Update([&](layers::LayerTable& t) { t[0][static_cast<size_t>(i)] = spec; });
    return spec;
  }

  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  LayerViews views{memory::NewMemoryMap()};
};

TEST_F(LayerViewsTest, DirtyDescriptionsBuildViewsThatShowWhenActive) {
  auto wide = PutText(0, 2, 100, true);
  auto idle = PutText(3, 2, 100, false);
  auto other = PutText(5, 7, 100, true);
  views.CheckLayersForDirtyAllocs();
  EXPECT_TRUE(views.Active());
  EXPECT_NE(views.HUD(0), nullptr);
  EXPECT_NE(views.HUD(3), nullptr);
  EXPECT_EQ(views.HUD(5), nullptr) << "a kind other than text or wide text builds nothing";
  EXPECT_FALSE(wide->GetDirty());
  EXPECT_FALSE(other->GetDirty());

  views.UpdateTextLayers();
  EXPECT_TRUE(views.TextVisible(0));
  EXPECT_FALSE(views.TextVisible(3));

  // A width of 0 drops the view on the next frame.
  wide->SetWidth(0);
  wide->SetDirty(true);
  views.CheckLayersForDirtyAllocs();
  views.UpdateTextLayers();
  EXPECT_EQ(views.HUD(0), nullptr);
  EXPECT_FALSE(views.TextVisible(0));
}

TEST_F(LayerViewsTest, InactiveDisplayBuildsAndShowsNothing) {
  settings::ActiveState = 0;
  auto wide = PutText(1, 2, 100, true);
  views.CheckLayersForDirtyAllocs();
  views.UpdateTextLayers();
  EXPECT_FALSE(views.Active());
  EXPECT_EQ(views.HUD(1), nullptr);
  EXPECT_TRUE(wide->GetDirty()) << "rebuilt once the display is active again";
  settings::LayerForceState = 1;
  views.CheckLayersForDirtyAllocs();
  EXPECT_NE(views.HUD(1), nullptr);
  settings::LayerForceState = 0;
}

TEST_F(LayerViewsTest, GraphicsLayersComeFromTheFactory) {
  struct CountingLayer final : GraphicsLayerView {
    explicit CountingLayer(int& released) : released_(released) {}
    void Update() override { ++updates; }
    void Render(const std::string&) override {}
    void Release() override { ++released_; }
    int updates = 0;
    int& released_;
  };
  int released = 0;
  LayerViews withScene(memory::NewMemoryMap(), [&](const auto&, const auto&) {
    return std::make_unique<CountingLayer>(released);
  });
  types::LayerSpec s;
  s.ID = "HGR1";
  s.Type = 1;
  s.Width = 280;
  s.Height = 192;
  s.Active = 1;
  auto spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::GfxLayerBase(2));
  settings::LastRenderModeHGR[0] = settings::VM_FLAT;
  withScene.ReconfigureGFX(2, spec);
  EXPECT_TRUE(withScene.HasGraphics(2));
  EXPECT_EQ(settings::LastRenderModeHGR[0].load(), settings::VideoMode{});
  withScene.CheckLayersForDirtyAllocs();
  withScene.UpdateGraphicsLayers();
  EXPECT_TRUE(withScene.GraphicsVisible(2));
  // A rebuild releases the layer it replaces.
  withScene.ReconfigureGFX(2, spec);
  EXPECT_EQ(released, 1);
  // Without a factory nothing is built.
  views.ReconfigureGFX(2, spec);
  EXPECT_FALSE(views.HasGraphics(2));
}

}  // namespace
}  // namespace gq::kelbrin
