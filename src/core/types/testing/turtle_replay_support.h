#pragma once
// Commands for replay tests, a turtle driven by them, and a terrain with set heights.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types::fixture {

inline TurtleCommandPtr RCmd(TurtleCommandType k, float f = 0, int32_t i = 0) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = k;
  c->FValue = f;
  c->IValue = i;
  return c;
}

inline TurtleCommandPtr RCmdV(TurtleCommandType k, const Vec3& v) {
  auto c = RCmd(k);
  c->MutVValue() = v;
  return c;
}

inline TurtleCommandPtr RCmdP(TurtleCommandType k, std::vector<Vec3> p) {
  auto c = RCmd(k);
  c->MutPValue() = std::move(p);
  return c;
}

// Appends the commands to the track and renders: the way primitives drive a turtle.
inline Status Play(Turtle& t, const TurtleTrack& cmds) {
  for (const auto& c : cmds) t.Track.push_back(c);
  return t.render();
}

// Appends the commands and replays only them from the turtle's live state, without the render
// pass's restore from the saved state: the way the shape tests look at one command's vectors.
inline Status PlayLive(Turtle& t, const TurtleTrack& cmds) {
  for (const auto& c : cmds) t.Track.push_back(c);
  return t.RenderCommands(cmds, false, 1);
}

// The start and end of a line vector.
inline std::pair<Vec3, Vec3> Ends(const Vector& v) {
  return {Vec3{v.X[0], v.Y[0], v.Z[0]}, Vec3{v.X.back(), v.Y.back(), v.Z.back()}};
}

// A terrain whose height is given by a function of x and y.
class FakeTerrain : public TurtleTerrain {
 public:
  explicit FakeTerrain(std::function<double(double, double)> height, bool generated = true)
      : height_(std::move(height)), generated_(generated) {}
  bool HasSegments() const override { return generated_; }
  Elevation ElevationAt(double x, double y) const override { return {x, y, height_(x, y), true}; }
  Elevation ElevationAtVec3(double x, double y, bool snap,
                            const ElevationAtVec3Params&) const override {
    if (snap) x = std::round(x), y = std::round(y);
    return {x, y, height_(x, y), true};
  }

 private:
  std::function<double(double, double)> height_;
  bool generated_;
};

// Installs a terrain for a space for the length of a test.
class TerrainInstall {
 public:
  TerrainInstall(std::string space, std::shared_ptr<TurtleTerrain> t) : space_(std::move(space)) {
    SetTerrain(space_, std::move(t));
  }
  ~TerrainInstall() { SetTerrain(space_, nullptr); }

 private:
  std::string space_;
};

}  // namespace gq::types::fixture
