#include "kelbrin/camera_view.h"

#include <gtest/gtest.h>

#include "core/types/world/orbit_camera.h"
#include "vantor/camera3.h"

namespace gq::kelbrin {
namespace {

// The presentation state's reset puts the whole camera back, its view matrix included.
TEST(OrbitCameraView, ResetToDefaultsRebuildsTheView) {
  auto cam = types::NewOrbitCamera(nullptr, 0, 0x7a5400, 60, 1.5, 1, 100, {0, 0, 10}, {0, 0, 0},
                                   {0, 0, 0});
  auto view = NewOrbitCameraView(cam);
  ASSERT_TRUE(view);
  view->SetPos({5, 5, 5});
  view->SetZoom(3);
  view->SetPanX(2);
  view->ResetToDefaults();
  // No defaults are stored for this camera: the fallback view.
  EXPECT_EQ(view->GetPos(), (presentation::Vec3{853.33333344, 480, 854}));
  EXPECT_EQ(view->GetZoom(), 1);
  EXPECT_EQ(view->GetPanX(), 0);
  EXPECT_EQ(view->GetAspect(), vantor::kReferenceAspect);
  const auto m = cam->GetMatrix();
  EXPECT_NEAR(m[12], -853.33333344, 1e-9);
  EXPECT_NEAR(m[14], -854, 1e-9);
  EXPECT_EQ(NewOrbitCameraView(nullptr), nullptr);
}

}  // namespace
}  // namespace gq::kelbrin
