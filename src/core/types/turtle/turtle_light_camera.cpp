// Light and camera turtles: the eye point of a pose, the camera record sent to the window side,
// the light record of the web build, and holding back a turtle's publication.

#include <cmath>

#include "core/hardware/servicebus/request_type.h"
#include "core/settings/camera_state.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

// Equals the height of the "snappy" camera's home position, so a target set straight down from
// there lies at the origin.
constexpr double kCameraLookDistance = 170.8;

// Compares relative to size: 10 and 11 with t = 0.1 give 1 / 21, about 0.048, and count as equal.
// When either value is zero a ratio says nothing, so the difference must be below t * t: 0 and
// 0.05 differ, as 0.05 is not below 0.01.
bool NearlyEqual(double x, double y, double t) {
  if (x == y) return true;
  const double d = std::fabs(x - y);
  if (x * y == 0 || d < 1.1754943508222875e-38) return d < t * t;
  return d / (std::fabs(x) + std::fabs(y)) < t;
}

bool NearlySamePoint(const Vec3& a, const Vec3& b, double t) {
  return NearlyEqual(a[0], b[0], t) && NearlyEqual(a[1], b[1], t) && NearlyEqual(a[2], b[2], t);
}

// The adjustment is measured along the pose's own axes: a[2] along the view, a[1] up, a[0] right.
// With length 10 and {1, 2, 3} the eye lies 15 + 3 = 18 ahead of the position, 2 up and 1 to the
// right.
Vec3 EyeOf(const TurtleOrientationState& o, const Vec3& a, double length) {
  Vec3 eye = AddScaled(o.Position, o.ViewDir, 1.5 * length);
  if (Len(a) == 0) return eye;
  eye = AddScaled(eye, o.ViewDir, a[2]);
  eye = AddScaled(eye, o.UpDir, a[1]);
  return AddScaled(eye, o.RightDir, a[0]);
}

}  // namespace

Vec3 Turtle::GetBackprojectedPos() const {
  return EyeOf(LastOrientation, BackProjectAdjust, BackProjectLength);
}

// Uses the live pose in the turtle's own base, where GetBackprojectedPos uses the one left by the
// last pass.
Vec3 Turtle::GetBackprojectedPosRealTime() const {
  return EyeOf(static_cast<const TurtleOrientationState&>(*this), BackProjectAdjust,
               BackProjectLength);
}

Vec3 Turtle::GetBackprojectedPosRel(const TurtleOrientationState& ref, const Vec3& adjust,
                                    double length) const {
  if (!IsCamera) return ref.Position;
  return EyeOf(ref, adjust, length);
}

void Turtle::lightUpdate(const TurtleOrientationState& pose, bool force) {
  if (!settings::WASM.load() || !IsLight || !Batch) return;
  if (Lighting) {
    // Works on a copy, so the pose written below never alters the turtle's own settings.
    settings::LogoLightConfig l = *Lighting;
    l.Space = Space;
    l.Enabled = true;
    l.Turtle = Name;
    l.Position = GetBackprojectedPosRel(pose, BackProjectAdjust, BackProjectLength);
    if (!l.IsSpot) {
      // An anchor that practically coincides with the position gives no direction, so the light
      // then aims ahead along the view.
      l.Target = NearlySamePoint(pose.AnchorPoint, pose.Position, 0.1)
                     ? AddScaled(pose.Position, pose.ViewDir, kCameraLookDistance)
                     : pose.AnchorPoint;
    } else if (l.SpotUseForward) {
      l.SpotDirection = pose.ViewDir;
      l.Target = AddScaled(pose.Position, pose.ViewDir, kCameraLookDistance);
    }
    Batch->SendServiceBusMessage(0, servicebus::UpdateLight, l);
    return;
  }
  // With no settings left, a forced update sends a disabled record under the turtle's name.
  if (force) {
    settings::LogoLightConfig l = DefaultLightConfig();
    l.Space = Space;
    l.Enabled = false;
    l.Turtle = Name;
    Batch->SendServiceBusMessage(0, servicebus::UpdateLight, l);
  }
}

// The pose is taken by value because ViewVectors may replace its axes here without touching the
// caller's.
void Turtle::cameraUpdate(TurtleOrientationState pose) {
  if (!IsCamera) return;
  if (ViewVectors) {
    pose.ViewDir = ViewVectors->ViewDir;
    pose.UpDir = ViewVectors->UpDir;
    pose.RightDir = ViewVectors->RightDir;
  }
  settings::CameraDefaults c;
  c.Eye = GetBackprojectedPosRel(pose, BackProjectAdjust, BackProjectLength);
  c.Target = AddScaled(pose.Position, pose.ViewDir, kCameraLookDistance);
  c.Up = pose.UpDir;
  // Fwd points backwards, against the view direction.
  c.Fwd = Scale(pose.ViewDir, -1);
  c.Right = pose.RightDir;
  c.Zoom = Zoom;
  c.FOV = FOV;
  c.Near = Near;
  c.Far = Far;
  c.ID = Name;
  c.Space = Space;
  c.W = settings::TimePoint::clock::now();
  CameraState = c;
  if (Batch) Batch->SendServiceBusMessage(0, servicebus::UpdateCamera, c);
  // Stored even when there is no Batch to send through.
  settings::SetCameraState(Name, std::make_shared<const settings::CameraDefaults>(c));
}

void Turtle::SetHoldRender(bool b) {
  std::lock_guard lock(tm);
  HoldRender = b;
  if (b) {
    HoldRenderState = static_cast<const TurtleRenderState&>(*this);
    return;
  }
  NextTrackIndex = HoldRenderState.NextTrackIndex;
  NextVectorIndex = HoldRenderState.NextVectorIndex;
  PostTurtleIndex = HoldRenderState.PostTurtleIndex;
  // Reference already holds the state after the held commands: replaying them from the saved
  // index would apply them twice, so the release replays the whole track.
  FullRender = true;
  ForceSync = true;
  Rendered = false;
}

}  // namespace gq::types
