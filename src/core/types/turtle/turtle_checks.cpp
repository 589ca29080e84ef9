// Movement checks of the replay: the window of last positions, point capture, pins, and the
// elevation lock that keeps a turtle on its space's terrain.

#include <cmath>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {

// LastPoints holds the last three differing positions, newest at index 2: after A, B, C a move to
// D leaves B, C, D. Standing still shifts nothing. TurtlePoints skips only a repeat of its last
// entry, so a place visited again later is listed again.
void Turtle::CheckMovement() {
  if (Position != LastPoints[2]) {
    LastPoints[0] = LastPoints[1];
    LastPoints[1] = LastPoints[2];
    LastPoints[2] = Position;
  }
  if (TurtlePointMode && (TurtlePoints.empty() || TurtlePoints.back() != Position)) {
    TurtlePoints.push_back(Position);
  }
}

// Unlike CheckMovement it shifts on each call, so two pins on one spot fill two slots.
void Turtle::LogPinMovement() {
  PinPoints[0] = PinPoints[1];
  PinPoints[1] = PinPoints[2];
  PinPoints[2] = Position;
}

void Turtle::Pin() {
  AddCommand(TURTLE_PIN, 0, 0);
  Rendered = false;
  (void)Publish();
}

// Only answers, changing nothing: whether the move may happen and where it ends. With a limit of
// 5, ground at 3 under a target at z = 0 lifts it to 3; ground at 8 refuses it. A limit of 0 means
// none.
std::pair<bool, Vec3> Turtle::CanMoveWithElevationLock(const Vec3& oldPos, const Vec3& newPos) {
  if (!UseElevationLock) return {true, newPos};
  const auto terrain = GetTerrain(Space);
  if (!terrain || !terrain->HasSegments()) return {true, newPos};
  const Elevation h = terrain->ElevationAt(newPos[0], newPos[1]);
  const double diff = std::fabs(h.Z - newPos[2]);
  if (!h.Found || diff <= 0.001) return {true, newPos};
  if (ElevationLockMax != 0 && diff > ElevationLockMax) return {false, oldPos};
  return {true, {newPos[0], newPos[1], h.Z}};
}

namespace {

// The tolerance is relative: around 1000 it is 1e-7.
bool WithinTolerance(const Vec3& a, const Vec3& b) {
  for (int i = 0; i < 3; ++i) {
    if (a[i] == b[i]) continue;
    if (std::fabs(a[i] - b[i]) > 1e-10 * std::max(std::fabs(a[i]), std::fabs(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Runs the action first and corrects the height afterwards. With the lock off the bool is true
// even beside an error, so callers must read both.
std::pair<bool, std::optional<Error>> Turtle::DoWithElevationConstraint(
    const std::function<Status()>& action) {
  if (!UseElevationLock) {
    auto s = action();
    if (!s) return {true, s.error()};
    return {true, std::nullopt};
  }
  const Vec3 before = Position;
  if (auto s = action(); !s) return {false, s.error()};
  if (WithinTolerance(Position, before)) return {true, std::nullopt};
  const auto terrain = GetTerrain(Space);
  if (!terrain || !terrain->HasSegments()) return {true, std::nullopt};
  const Elevation h = terrain->ElevationAt(Position[0], Position[1]);
  const double diff = std::fabs(h.Z - Position[2]);
  if (!h.Found || diff <= 0.001) return {true, std::nullopt};
  // A refusal carries no error, and Position stays where the action left it.
  if (ElevationLockMax != 0 && diff > ElevationLockMax) return {false, std::nullopt};
  const Vec3 landed{Position[0], Position[1], h.Z};
  {
    std::lock_guard lock(tm);
    auto c = std::make_shared<TurtleCommand>();
    // The landing is recorded as well as applied, so that a replay of the track reaches the same
    // height.
    c->Type = TURTLE_SILENT_REPOS;
    c->MutVValue() = landed;
    Track.push_back(std::move(c));
  }
  Position = landed;
  return {true, std::nullopt};
}

void Turtle::PlaceOnTerrain() {
  const auto terrain = GetTerrain(Space);
  if (!terrain) return;
  // The X and Y found are taken over along with the height, so the turtle may shift sideways too.
  const Elevation e = terrain->ElevationAtVec3(Position[0], Position[1], SnapToGrid,
                                               {LockMode, LockDiameter, LockBox});
  if (e.Found) Position = {e.X, e.Y, e.Z};
}

}  // namespace gq::types
