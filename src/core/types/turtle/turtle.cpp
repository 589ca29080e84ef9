/*
 * Supplies the starting values that turtles are built from, and passes a dropped render mark on to
 * the turtle's world. The pristine record and the default light are each built once, on first use,
 * and then shared as constants, so a caller copies them before changing anything.
 */
#include "core/types/turtle/turtle.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/settings/settings.h"

namespace gq::types {

// Corners may come in any order; each axis is sorted so that the first three values are the
// minima. For x, 5 and -5 are stored as -5 and 5.
std::shared_ptr<BoundingCube> NewBoundingCube(double x1, double y1, double z1, double x2, double y2,
                                              double z2) {
  return std::make_shared<BoundingCube>(BoundingCube{std::min(x1, x2), std::min(y1, y2),
                                                     std::min(z1, z2), std::max(x1, x2),
                                                     std::max(y1, y2), std::max(z1, z2)});
}

TurtleOrientationState GetHomeOrientation(const std::string& name) {
  TurtleOrientationState o;
  if (name == "snappy") {
    o.Position = {0, 0, 170.8};
    o.ViewDir = {0, 0, -1};
    o.UpDir = {0, 1, 0};
    o.RightDir = {1, 0, 0};
    // Agrees with the vectors above: pitching the other home's frame 90 degrees down takes its
    // view (0,1,0) to (0,0,-1) and its up (0,0,1) to (0,1,0), and -90 is 270 within 0 to 360.
    o.Pitch = 270;
  } else {
    o.ViewDir = {0, 1, 0};
    o.UpDir = {0, 0, 1};
    o.RightDir = {1, 0, 0};
    o.AnchorPoint = {0, 50, 0};
  }
  o.BaseViewDir = o.ViewDir;
  o.BaseUpDir = o.UpDir;
  o.BaseRightDir = o.RightDir;
  o.OrientationOrder = "phr";
  return o;
}

void RenderMarkDropped(Turtle& t) {
  // The turtle holds its world weakly, so once the world is gone the drop goes unreported.
  if (auto w = t.buffer.lock()) w->TurtleUnrendered(t);
}

const TurtleFields& PristineState() {
  static const TurtleFields pristine = [] {
    // Fields not set here keep their member initialisers.
    TurtleFields p;
    p.BoundsMode = WINDOW;
    p.Bx1 = -212, p.By1 = -119, p.Bz1 = -100;
    p.Bx2 = 212, p.By2 = 119, p.Bz2 = 100;
    p.GradualDelta = 1;
    p.GradualAngleDelta = 1;
    p.GradualWait = std::chrono::microseconds(2500);
    p.BackProjectAdjust = {0, 0, -30};
    p.Zoom = 1;
    p.FOV = 60;
    p.Near = 12;
    p.Far = 30000;
    p.ModelScale = 1;
    p.LastModelScale = 1;
    p.Space = "home";
    p.Volume = 1;
    p.ArrowSize = 5;
    p.ArrowDistance = 30;
    p.ArrowColor = 13;
    p.SpaceChanged = true;
    // Read when the template is first built, so it holds the setting's value at that moment.
    p.MaxHatchlings = settings::MaxHatchlings.load();
    return p;
  }();
  return pristine;
}

const settings::LogoLightConfig& DefaultLightConfig() {
  static const settings::LogoLightConfig light = [] {
    settings::LogoLightConfig l;
    l.Ambient = {0.2, 0.2, 0.2, 1};
    l.Diffuse = {0.8, 0.8, 0.8, 1};
    l.Specular = {1, 1, 1, 1};
    l.SpotCutoff = 180;
    return l;
  }();
  return light;
}

// Reads the working pose without taking tm.
std::string Turtle::String() const {
  return fmt::format(
      "Pos: {:.1f},{:.1f},{:.1f}, facing {:.1f},{:.1f},{:.1f}, right is {:.1f},{:.1f},{:.1f}, up "
      "is "
      "{:.1f},{:.1f},{:.1f}\n",
      Position[0], Position[1], Position[2], ViewDir[0], ViewDir[1], ViewDir[2], RightDir[0],
      RightDir[1], RightDir[2], UpDir[0], UpDir[1], UpDir[2]);
}

}  // namespace gq::types
