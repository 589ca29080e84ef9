/*
 * Sets up a turtle as a camera and checks its view maths: where the eye stands, how world points
 * map to window pixels and back, and which points count as visible. It also checks what the arrow,
 * billboard and camera calls record. The view tests rest on the window settings the fixture fixes
 * and on the pose Eye() builds by hand. The visibility cases are placed with GetWorldPosition, so
 * they hold only while it inverts GetScreenPosition.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/settings/settings.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/texture_info.h"

namespace gq::types {
namespace {

using fixture::MakeTurtle;

// Compares component by component; an eps of 0 demands equal values, which the fallback and
// unchanged-view checks rely on.
void Near3(const Vec3& got, const Vec3& want, double eps = 1e-6) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], eps) << "component " << i;
}

// A window of 1000 by 500 pixels with a 60 degree field of view, restored afterwards.
class TurtleCameraView : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so the old values are kept for TearDown. The
  // aspect is a setting of its own and must match the size: 1000 / 500 = 2.
  void SetUp() override {
    saved_ = {settings::WindowWidth.load(), settings::WindowHeight.load()};
    savedFOV_ = settings::WindowFOV.load();
    savedAspect_ = settings::WindowAspect.load();
    settings::WindowWidth = 1000;
    settings::WindowHeight = 500;
    settings::WindowFOV = 60;
    settings::WindowAspect = 2;
  }
  void TearDown() override {
    settings::WindowWidth = saved_[0];
    settings::WindowHeight = saved_[1];
    settings::WindowFOV = savedFOV_;
    settings::WindowAspect = savedAspect_;
  }

  // At the origin facing +y with up +z, its anchor 100 ahead: the eye is 30 behind it.
  static std::shared_ptr<Turtle> Eye() {
    auto t = MakeTurtle("eye");
    t->AnchorPoint = {0, 100, 0};
    t->Zoom = 1;
    // Copies just the pose part of the turtle, so that LastOrientation matches the current pose
    // without a replay.
    t->LastOrientation = static_cast<const TurtleOrientationState&>(*t);
    return t;
  }

  std::array<int64_t, 2> saved_{};
  double savedFOV_ = 0, savedAspect_ = 0;
};

TEST_F(TurtleCameraView, EyePointFromAdjustmentAndLength) {
  struct Case {
    std::string name;
    Vec3 adjust;
    double length;
    Vec3 eye;
  };
  // The adjustment's components run right, up and forward: with this pose {2, 3, 0} lands on x =
  // 2, z = 3, and {0, 0, -30} on y = -30.
  const Case cases[] = {
      {"reset", {0, 0, -30}, 0, {0, -30, 0}},
      {"length only", {0, 0, 0}, 20, {0, 30, 0}},
      {"right and up", {2, 3, 0}, 0, {2, 0, 3}},
  };
  for (const auto& c : cases) {
    auto t = Eye();
    t->SetBackProjectAdjust(c.adjust[0], c.adjust[1], c.adjust[2]);
    t->SetBackProjectLength(c.length);
    EXPECT_TRUE(t->ForceCamera.load()) << c.name;
    Near3(t->GetBackprojectedPos(), c.eye);
    Near3(t->GetBackprojectedPosRealTime(), c.eye);
    // With IsCamera off, the same adjustment and length must leave the result at the origin, where
    // the turtle stands.
    t->IsCamera = false;
    Near3(t->GetBackprojectedPosRel(t->LastOrientation, c.adjust, c.length), {0, 0, 0});
  }
}

TEST_F(TurtleCameraView, ScreenAndWorldPositionsInvertEachOther) {
  auto t = Eye();
  // The anchor lies on the view axis: the middle of the window.
  const Vec3 mid = t->GetScreenPosition({0, 100, 0});
  EXPECT_NEAR(mid[0], 500, 1e-9);
  EXPECT_NEAR(mid[1], 250, 1e-9);
  // Up the world's z is up the window.
  EXPECT_GT(t->GetScreenPosition({0, 100, 10})[1], 250);
  // Off the axis in all three directions, so a swapped or mirrored axis would show. The screen
  // position's third number carries the depth that the way back needs.
  const Vec3 p{12, 80, -7};
  Near3(t->GetWorldPosition(t->GetScreenPosition(p)), p, 1e-6);
}

TEST_F(TurtleCameraView, WorldPositionFallsBackToTheOrigin) {
  auto t = Eye();
  t->Zoom = 0;  // the projection has no inverse
  Near3(t->GetWorldPosition({500, 250, 0.5}), {0, 0, 0}, 0);
  // Zoom is made valid again first, so that the second fallback can come only from the window
  // without width.
  t->Zoom = 1;
  settings::WindowWidth = 0;
  Near3(t->GetWorldPosition({500, 250, 0.5}), {0, 0, 0}, 0);
}

TEST_F(TurtleCameraView, ZoomChangesTheProjectionButTheTurtlesFrustumDoesNot) {
  auto t = Eye();
  const Vec3 p{20, 80, 5};
  const Vec3 before = t->GetScreenPosition(p);
  t->SetFOV(10);
  t->SetNear(1);
  t->SetFar(50);
  EXPECT_FALSE(t->Rendered.load());
  // The turtle's own field of view and clipping distances must not move the point at all, hence
  // the eps of 0.
  Near3(t->GetScreenPosition(p), before, 0);
  t->Zoom = 2;
  const Vec3 zoomed = t->GetScreenPosition(p);
  // Zoom scales distances from the window's middle: a point 100 pixels right of it at zoom 1 is
  // 200 right at zoom 2.
  EXPECT_NEAR(zoomed[0] - 500, 2 * (before[0] - 500), 1e-9);
}

TEST_F(TurtleCameraView, VisibilityMarginsAndDepth) {
  struct Case {
    std::string name;
    double x, y;
    bool visible;
  };
  // mx = 100 and my = 50 in a window of 1000 by 500, all comparisons strict.
  const Case cases[] = {
      {"middle", 500, 250, true},
      {"left margin", 99.99, 250, false},
      {"just inside left", 101, 250, true},
      {"right margin", 900.01, 250, false},
      {"just inside right", 899, 250, true},
      {"bottom margin", 500, 49.99, false},
      {"just inside bottom", 500, 51, true},
      {"top margin", 500, 450.01, false},
  };
  auto t = Eye();
  for (const auto& c : cases) {
    // CameraCanSeePoint takes a world point, so each pixel is first carried back into the world at
    // depth 0.5. That trip rounds, so no case sits exactly on a margin.
    const Vec3 world = t->GetWorldPosition({c.x, c.y, 0.5});
    EXPECT_EQ(t->CameraCanSeePoint(world), c.visible) << c.name;
  }
  // Behind the eye, on the view axis: it projects to the middle, but cannot be seen.
  const Vec3 behind{0.5, -80, 0.25};
  // The eye is at y = -30 and the point 50 behind it. Its x pixel lies between the side margins,
  // so those cannot be what rejects it.
  const Vec3 s = t->GetScreenPosition(behind);
  EXPECT_GT(s[0], 100);
  EXPECT_LT(s[0], 900);
  EXPECT_FALSE(t->CameraCanSeePoint(behind));
}

TEST_F(TurtleCameraView, ArrowAndFlags) {
  auto t = Eye();
  // Length 40, width 7 and colour 3 come back below as the FD distance, the tent's first two sizes
  // and the fill colour.
  t->UpdateArrow(40, 7, 3, true);
  EXPECT_TRUE(t->ArrowEnabled);
  EXPECT_TRUE(t->ArrowStateChanged.load());
  EXPECT_TRUE(t->ForceSync.load());
  ASSERT_EQ(t->ArrowModel.size(), 4u);
  EXPECT_EQ(t->ArrowModel[0]->Type, TURTLE_PENUP);
  EXPECT_EQ(t->ArrowModel[1]->Type, TURTLE_FD);
  EXPECT_EQ(t->ArrowModel[1]->FValue, 40);
  EXPECT_EQ(t->ArrowModel[2]->Type, TURTLE_FILLCOL);
  EXPECT_EQ(t->ArrowModel[2]->IValue, 3);
  EXPECT_EQ(t->ArrowModel[3]->Type, TURTLE_TENT);
  EXPECT_EQ(*t->ArrowModel[3]->VValue(), (Vec3{7, 7, 1}));
  t->SetStealth(true);
  EXPECT_TRUE(t->IsStealth());
  t->SetAttenuate(true);
  EXPECT_TRUE(t->Attenuate);
}

TEST_F(TurtleCameraView, BillboardsRecordATexturedCommand) {
  auto t = Eye();
  const size_t before = t->Track.size();
  // Set by hand so that the false at the end must come from the billboard calls.
  t->Rendered = true;
  t->Billboard(9, nullptr, 30, 20);
  t->BillboardWGL("Sky.PNG", nullptr, 5, 6);
  ASSERT_EQ(t->Track.size(), before + 2);
  const auto& a = t->Track[before];
  EXPECT_EQ(a->Type, TURTLE_BILLBOARD);
  EXPECT_EQ(*a->VValue(), (Vec3{30, 20, 0}));
  ASSERT_TRUE(a->Ex().TexInfo);
  EXPECT_EQ(a->Ex().TexInfo->TextureID, 9u);
  EXPECT_TRUE(a->Ex().TexInfo->Publish);
  EXPECT_EQ(a->Ex().TexInfo->TexCoords.at(TCIFront), (std::array<float, 2>{1, 1}));
  // The texture name is stored in lower case.
  EXPECT_EQ(t->Track[before + 1]->Ex().TexInfo->WGLTex, "sky.png");
  EXPECT_FALSE(t->Rendered.load());
}

TEST_F(TurtleCameraView, CameraStepsAreRecordedAndReplayAsNothing) {
  auto t = Eye();
  // Replays once before the step is added, so that the position compared below is one a replay
  // produced.
  ASSERT_TRUE(t->render());
  const Vec3 pos = t->LastOrientation.Position;
  const size_t before = t->Track.size();
  t->AddCamCommand(19, 2.5f);
  ASSERT_EQ(t->Track.size(), before + 1);
  const auto& c = t->Track[before];
  EXPECT_EQ(c->Type, TURTLE_CAMERA);
  // Stored commands carry the kind as a number, so this value has to stay as it is.
  EXPECT_EQ(static_cast<int>(c->Type), 53);
  EXPECT_EQ(c->IValue, 19);
  EXPECT_EQ(c->FValue, 2.5f);
  ASSERT_TRUE(t->render());
  EXPECT_EQ(t->LastOrientation.Position, pos);
}

}  // namespace
}  // namespace gq::types
