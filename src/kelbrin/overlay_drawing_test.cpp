#include "kelbrin/overlay_drawing.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/inert_accessors.h"
#include "core/settings/camera_state.h"
#include "core/settings/overlays.h"
#include "core/settings/scene.h"
#include "kelbrin/layer_views.h"
#include "vantor/camera3.h"
#include "vantor/framebuffer.h"
#include "vantor/orbit_camera.h"
#include "vantor/recording_gl_test_util.h"
#include "vantor/texture.h"

namespace gq::kelbrin {
namespace {

std::shared_ptr<vantor::Texture> Tex() {
  return std::make_shared<vantor::Texture>(vantor::Texture::View("virtual", 5, 10, 10));
}

memory::BackdropState Set(std::string path, float opacity, float zoom = 16) {
  memory::BackdropState s;
  s.Set = true;
  s.Path = std::move(path);
  s.Opacity = opacity;
  s.Zoom = zoom;
  s.CameraTrack = true;
  return s;
}

TEST(BackdropCheck, FollowsTheMemoryMapsBackdrop) {
  Backdrop bg;
  std::vector<std::string> loads;
  int resets = 0;
  Result<std::shared_ptr<vantor::Texture>> answer = Tex();
  auto load = [&](const std::string& p) {
    loads.push_back(p);
    return answer;
  };
  auto reset = [&] { ++resets; };

  CheckBackdrop(bg, Set("/a.png", 0.5f), 1.5, load, reset);
  ASSERT_TRUE(bg.Texture);
  EXPECT_EQ(bg.Path, "/a.png:0.500000");
  EXPECT_EQ(bg.CameraIndex, 7);
  EXPECT_EQ(bg.Aspect, 1.5);
  EXPECT_EQ(bg.Zoom, 16);
  EXPECT_TRUE(bg.CameraTrack);

  // The same picture is not loaded again; an opacity change alone takes only the opacity.
  CheckBackdrop(bg, Set("/a.png", 0.5f, 8), 1.5, load, reset);
  CheckBackdrop(bg, Set("/a.png", 0.25f), 1.5, load, reset);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_FLOAT_EQ(bg.Opacity, 0.25f);
  EXPECT_EQ(bg.Zoom, 8);  // the opacity change returns before the zoom is taken
  ASSERT_TRUE(bg.Texture);

  // A picture that does not decode stays unloaded and is tried again.
  answer = std::shared_ptr<vantor::Texture>();
  CheckBackdrop(bg, Set("/b.png", 1), 1.5, load, reset);
  CheckBackdrop(bg, Set("/b.png", 1), 1.5, load, reset);
  EXPECT_EQ(loads.size(), 3u);
  EXPECT_FALSE(bg.Texture);
  EXPECT_EQ(resets, 0);

  // One that cannot be read clears the backdrop and resets the memory map's.
  answer = std::unexpected(Error{"no file"});
  CheckBackdrop(bg, Set("/c.png", 1), 1.5, load, reset);
  EXPECT_FALSE(bg.Texture);
  EXPECT_EQ(bg.Path, "");
  EXPECT_FALSE(bg.CameraTrack);
  EXPECT_EQ(resets, 1);

  // No backdrop (the inert memory map's answer) empties the state without loading.
  answer = Tex();
  CheckBackdrop(bg, Set("/a.png", 1), 1.5, load, reset);
  ASSERT_TRUE(bg.Texture);
  for (const auto& none : {memory::BackdropState{}, Set("", 1)}) {
    CheckBackdrop(bg, none, 1.5, load, reset);
    EXPECT_FALSE(bg.Texture);
    EXPECT_EQ(bg.Path, "");
    EXPECT_EQ(bg.Aspect, 0);
    EXPECT_EQ(bg.Zoom, 0);
  }
  EXPECT_EQ(loads.size(), 5u);
  // Without a loader a set backdrop stays unloaded.
  CheckBackdrop(bg, Set("/a.png", 1), 1.5, nullptr, reset);
  EXPECT_FALSE(bg.Texture);
  EXPECT_EQ(resets, 1);
}

TEST(IndicatorLights, ListAndStatesFollowTheirInputs) {
  uint64_t drive0 = 0, drive1 = 0;
  bool back = false, fwd = false, wait = false, rec = false;
  IndicatorInputs in;
  in.Drive0 = [&] { return drive0; };
  in.Drive1 = [&] { return drive1; };
  in.PlaysBackwards = [&] { return back; };
  in.PlaysForwards = [&] { return fwd; };
  in.WaitsForWorld = [&] { return wait; };
  in.Records = [&] { return rec; };
  const auto lights = IndicatorLights(in);
  struct Row {
    const char* image;
    float x, w;
  } rows[] = {{"images/ledalt.png", 0, 24},      {"images/ledalt.png", 32, 24},
              {"images/ledgreen.png", 0, 24},    {"images/ledgreen.png", 32, 24},
              {"images/rewindicon.png", 96, 48}, {"images/playicon.png", 128, 48},
              {"images/pauseicon.png", 160, 48}, {"images/recordicon.png", 64, 48}};
  ASSERT_EQ(lights.size(), std::size(rows));
  for (size_t i = 0; i < lights.size(); ++i) {
    EXPECT_EQ(lights[i].OnImage, rows[i].image) << i;
    EXPECT_EQ(lights[i].X, rows[i].x) << i;
    EXPECT_EQ(lights[i].Y, 7) << i;
    EXPECT_EQ(lights[i].W, rows[i].w) << i;
    EXPECT_EQ(lights[i].H, rows[i].w) << i;
  }
  auto lit = [&] {
    std::string s;
    for (const auto& l : lights) s += l.Lit() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(lit(), "00000000");
  drive1 = 1;
  EXPECT_EQ(lit(), "10000000");
  drive1 = 2;
  drive0 = 1;
  EXPECT_EQ(lit(), "01100000");
  drive0 = 2;
  drive1 = 3;
  EXPECT_EQ(lit(), "00010000");
  drive0 = 0;
  back = fwd = wait = rec = true;
  EXPECT_EQ(lit(), "00001111");

  // Inputs not given (the recorder's, in this program) keep their lights dark.
  for (const auto& l : IndicatorLights({})) EXPECT_FALSE(l.Lit());
}

std::shared_ptr<const settings::PositionableOverlay> Placed(std::string path, double x = 1200) {
  auto o = std::make_shared<settings::PositionableOverlay>();
  o->Width = 640;
  o->Height = 384;
  o->X = x;
  o->Y = 740;
  o->Path = std::move(path);
  return o;
}

// The catalogue replaces the setting with an equal record after every redraw; the picture is
// read once per change of path or place, and drawn even while the meta mode is off.
TEST(PositionedPicture, FollowsTheSettingAndIsDrawnAtItsPlace) {
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  OverlayDrawing views;
  std::vector<std::string> loads;
  Result<std::shared_ptr<vantor::Texture>> answer = Tex();
  auto load = [&](const std::string& p) {
    loads.push_back(p);
    return answer;
  };
  auto inputs = [&] {
    std::vector<uint64_t> in;
    views.PutInputs(in);
    return in;
  };
  settings::PositionOverlay.Set(nullptr);
  views.CheckPositioned(load);
  EXPECT_FALSE(views.Positioned());
  const auto before = inputs();

  settings::PositionOverlay.Set(Placed("/local/garden.gqp/cover.png"));
  views.CheckPositioned(load);
  settings::PositionOverlay.Set(Placed("/local/garden.gqp/cover.png"));
  views.CheckPositioned(load);
  ASSERT_TRUE(views.Positioned());
  EXPECT_EQ(loads, std::vector<std::string>{"/local/garden.gqp/cover.png"});
  EXPECT_NE(inputs(), before) << "a new picture must redraw a kept frame";

  auto cam = std::make_shared<vantor::PerspCamera>(vantor::NewOrbitCamera(
      nullptr, 0, 0, 60, 16.0 / 9, 12, 30000, {0, 0, 500}, {0, 0, 0}, {0, 0, 0}));
  Playfield play;
  play.Aspect = 16.0 / 9;
  play.Field = {0, 0, 1024, 576};
  play.FOV = 60;
  play.Space = {0, 1706.6666, 960, 0};
  settings::DisableMetaMode[0] = true;
  gl.Clear();
  views.DrawPositioned(*cam, play);
  settings::DisableMetaMode[0] = false;
  EXPECT_EQ(gl.Count("BindTexture(0xde1,5)"), 1);
  ASSERT_FALSE(gl.all_drawn_vertices.empty());
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (size_t i = 0; i + 2 < gl.all_drawn_vertices.size(); i += 3) {
    x0 = std::min(x0, gl.all_drawn_vertices[i]);
    x1 = std::max(x1, gl.all_drawn_vertices[i]);
    y0 = std::min(y0, gl.all_drawn_vertices[i + 1]);
    y1 = std::max(y1, gl.all_drawn_vertices[i + 1]);
  }
  EXPECT_FLOAT_EQ(x0, 880);
  EXPECT_FLOAT_EQ(x1, 1520);
  EXPECT_FLOAT_EQ(y0, 548);
  EXPECT_FLOAT_EQ(y1, 932);

  // Moved, it is loaded again (from the cache, by the real loader).
  settings::PositionOverlay.Set(Placed("/local/garden.gqp/cover.png", 1000));
  views.CheckPositioned(load);
  EXPECT_EQ(loads.size(), 2u);

  // A picture that does not decode shows nothing and is not read again every frame.
  answer = std::shared_ptr<vantor::Texture>();
  settings::PositionOverlay.Set(Placed("/local/bad.gqp/cover.png"));
  views.CheckPositioned(load);
  views.CheckPositioned(load);
  EXPECT_FALSE(views.Positioned());
  EXPECT_EQ(loads.size(), 3u);
  EXPECT_TRUE(settings::PositionOverlay.Get());

  // One that cannot be read clears the setting.
  answer = std::unexpected(Error{"no file"});
  settings::PositionOverlay.Set(Placed("/local/none.gqp/snapshots/snapshot.png"));
  views.CheckPositioned(load);
  EXPECT_FALSE(views.Positioned());
  EXPECT_FALSE(settings::PositionOverlay.Get());

  // No setting, no picture.
  answer = Tex();
  settings::PositionOverlay.Set(Placed("/local/garden.gqp/cover.png"));
  views.CheckPositioned(load);
  ASSERT_TRUE(views.Positioned());
  settings::PositionOverlay.Set(nullptr);
  views.CheckPositioned(load);
  EXPECT_FALSE(views.Positioned());
  gl.Clear();
  views.DrawPositioned(*cam, play);
  EXPECT_EQ(gl.Count("BindTexture(0xde1,5)"), 0);
}

class OverlayViews : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ClearOverlays();
    auto eye = std::make_shared<settings::CameraDefaults>();
    eye->Eye = {0, -300, 0};
    eye->Target = {0, 0, 0};
    eye->Up = {0, 0, 1};
    eye->Right = {1, 0, 0};
    eye->Fwd = {0, -1, 0};
    eye->Zoom = 1;
    eye->FOV = 60;
    eye->Near = 12;
    eye->Far = 30000;
    settings::SetCameraState("eye", eye);
  }
  void TearDown() override {
    views.Release();
    settings::ClearOverlays();
    settings::SetCameraState("eye", nullptr);
  }
  // Runs one frame's views, giving the sizes of the fields the scene was drawn over.
  std::vector<std::pair<double, double>> Frame(bool draw = true) {
    std::vector<std::pair<double, double>> fields;
    views.RenderViews(
        nullptr,
        [&](vantor::PerspCamera&, const Playfield& f) {
          fields.emplace_back(f.Field.X1 - f.Field.X0, f.Field.Y1 - f.Field.Y0);
        },
        {1024, 576}, draw);
    return fields;
  }
  // Whether a frame's views, drawn or kept, leave an overlay waiting for its scene.
  bool Waits(bool draw) {
    return views.RenderViews(
        nullptr, [](vantor::PerspCamera&, const Playfield&) {}, {1024, 576}, draw);
  }
  std::shared_ptr<vantor::FrameBuffer> Buffer(const std::string& name) {
    auto [o, found] = settings::GetOverlay(name);
    if (!found || !o) return nullptr;
    auto* fb = std::any_cast<std::shared_ptr<vantor::FrameBuffer>>(&o->Object);
    return fb ? *fb : nullptr;
  }
  vantor::RecordingGL gl;
  vantor::ScopedGL scoped{&gl};
  OverlayDrawing views;
};

TEST_F(OverlayViews, PlacedOverlaysGetAFrameBufferWithTheSceneFromTheirTurtle) {
  ASSERT_TRUE(settings::AddOverlay("o", "eye", {}));
  ASSERT_TRUE(settings::AddOverlay("far", "nobody", {}));
  EXPECT_TRUE(Frame().empty()) << "nothing is placed";
  EXPECT_EQ(views.ViewCount(), 0u);

  ASSERT_TRUE(settings::PlaceOverlay("o", 0.6f, 0.1f, 0.9f, 0.4f));
  ASSERT_TRUE(settings::PlaceOverlay("far", 0.1f, 0.1f, 0.2f, 0.2f));
  // Only the overlay whose turtle has a view draws; both get their frame buffer.
  const auto fields = Frame();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0], (std::pair<double, double>{384, 384}));
  EXPECT_EQ(views.ViewCount(), 2u);
  auto fb = Buffer("o");
  ASSERT_TRUE(fb);
  EXPECT_TRUE(fb->Ok);
  EXPECT_EQ(fb->Width, 384);
  EXPECT_EQ(fb->Height, 384);
  ASSERT_TRUE(Buffer("far"));
  EXPECT_FALSE(Buffer("far")->Ok);
  EXPECT_EQ(gl.Count("GenFramebuffer"), 1);  // the other never drew

  // A new resolution draws at the new size; a hidden overlay and a frame that keeps its scene
  // draw nothing.
  ASSERT_TRUE(settings::SetOverlayHeight("o", 19));
  EXPECT_EQ(Frame(), (std::vector<std::pair<double, double>>{{19, 19}}));
  EXPECT_TRUE(Frame(false).empty());
  ASSERT_TRUE(settings::SetOverlayVisibility("o", false));
  EXPECT_TRUE(Frame().empty());
  ASSERT_TRUE(settings::SetOverlayVisibility("o", true));
  settings::DisableMetaMode[0] = true;
  EXPECT_TRUE(Frame().empty());
  settings::DisableMetaMode[0] = false;

  // Removing an overlay frees its GL objects at the next frame.
  gl.Clear();
  ASSERT_TRUE(settings::RemoveOverlay("o"));
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(views.ViewCount(), 1u);
  EXPECT_EQ(gl.Count("DeleteFramebuffer"), 1);
  EXPECT_EQ(gl.Count("DeleteTexture"), 1);
  EXPECT_EQ(gl.Count("DeleteRenderbuffer"), 1);
  EXPECT_FALSE(fb->Ok);
  EXPECT_EQ(fb->FboId(), 0u);
}

// An overlay that first shows in a frame that keeps the scene's picture (placed while that frame
// was being drawn) has no picture: the frame says so, until a drawn frame gives it its view. An
// overlay that was drawn, even without a picture (its turtle has no view), does not ask again.
TEST_F(OverlayViews, AnOverlayShownInAKeptFrameWaitsForTheNextDrawnOne) {
  ASSERT_TRUE(settings::AddOverlay("o", "eye", {}));
  ASSERT_TRUE(settings::PlaceOverlay("o", 0.6f, 0.1f, 0.9f, 0.4f));
  EXPECT_TRUE(Waits(false));
  EXPECT_TRUE(Waits(false)) << "still no picture";
  ASSERT_TRUE(Buffer("o"));
  EXPECT_FALSE(Buffer("o")->Ok);
  EXPECT_FALSE(Waits(true));
  EXPECT_TRUE(Buffer("o")->Ok);
  EXPECT_FALSE(Waits(false)) << "the kept frame keeps its picture too";

  // A new size loses the picture.
  ASSERT_TRUE(settings::SetOverlayHeight("o", 19));
  EXPECT_TRUE(Waits(false));
  EXPECT_FALSE(Waits(true));
  EXPECT_FALSE(Waits(false));

  // Shown again after it was hidden, it waits for a view of the turtle as it now stands.
  ASSERT_TRUE(settings::SetOverlayVisibility("o", false));
  EXPECT_FALSE(Waits(false));
  ASSERT_TRUE(settings::SetOverlayVisibility("o", true));
  EXPECT_TRUE(Waits(false));
  EXPECT_FALSE(Waits(true));

  // Hidden, without the meta mode, or drawn without a view from its turtle: nothing to wait for.
  ASSERT_TRUE(settings::AddOverlay("far", "nobody", {}));
  ASSERT_TRUE(settings::PlaceOverlay("far", 0.1f, 0.1f, 0.2f, 0.2f));
  ASSERT_TRUE(settings::SetOverlayVisibility("far", false));
  EXPECT_FALSE(Waits(false));
  ASSERT_TRUE(settings::SetOverlayVisibility("far", true));
  settings::DisableMetaMode[0] = true;
  EXPECT_FALSE(Waits(false));
  settings::DisableMetaMode[0] = false;
  EXPECT_TRUE(Waits(false));
  EXPECT_FALSE(Waits(true));
  EXPECT_FALSE(Buffer("far")->Ok);
  EXPECT_FALSE(Waits(false));
}

TEST_F(OverlayViews, AnOverlayReplacedUnderItsNameStartsAFreshPicture) {
  ASSERT_TRUE(settings::AddOverlay("o", "eye", {}));
  ASSERT_TRUE(settings::PlaceOverlay("o", 0, 0, 0.5f, 0.5f));
  (void)Frame();
  auto first = Buffer("o");
  ASSERT_TRUE(first && first->Ok);
  ASSERT_TRUE(settings::AddOverlay("o", "eye", {}));
  ASSERT_TRUE(settings::PlaceOverlay("o", 0, 0, 0.5f, 0.5f));
  gl.Clear();
  EXPECT_EQ(Frame().size(), 1u);
  EXPECT_EQ(gl.Count("DeleteFramebuffer"), 1);
  auto second = Buffer("o");
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->Ok);
  EXPECT_EQ(views.ViewCount(), 1u);
}

}  // namespace
}  // namespace gq::kelbrin
