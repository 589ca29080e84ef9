// Moving a turtle while its track is replayed: relative moves, absolute moves and home, with the
// enclosure, the bounds mode, fences and barriers, and the drawing of the path.

#include <cmath>
#include <optional>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

// The fence: the first failing box test sets the side code.
Status FenceTest(Turtle& t, const Vec3& p) {
  if (t.UseRadius) {
    if (!WithinRadialBounds(p, {0, 0, 0}, t.Radius, t.RadiusConstrainZ)) {
      t.OutDim = SideSphere;
      return std::unexpected(ErrOutOfBoundsRadius);
    }
    return {};
  }
  const auto [inside, side] = Contains(BoundingCube{t.Bx1, t.By1, t.Bz1, t.Bx2, t.By2, t.Bz2}, p);
  if (inside) return {};
  t.OutDim = side;
  return std::unexpected(ErrOutOfBounds);
}

bool InBarrier(const Turtle& t, const Vec3& p) {
  if (!t.HasBarriers) return false;
  for (const auto& b : t.Barriers) {
    if (b && Contains(*b, p).first) return true;
  }
  return false;
}

}  // namespace

bool Turtle::Draws() const { return !PenUp && !Simulate && !NoDraw; }

void Turtle::DrawAll(const std::vector<VectorPtr>& vectors) {
  if (!Draws()) return;
  for (const auto& v : vectors) AddV(v);
}

void Turtle::DrawSegment(const Vec3& a, const Vec3& b) {
  if (!Draws()) return;
  if (PenWidth > 1 || NoLines || STLMode || PenMulti) {
    AddV(NewCylinder(a, b));
  } else {
    AddLine(a, b);
  }
}

Status Turtle::Move(double amount, int axis) {
  if (amount == 0) return {};
  // A distance that is not finite has no end to move to.
  if (!std::isfinite(amount)) return std::unexpected(ErrMoveTooLong);
  Vec3 m{0, amount, 0};
  Vec3 d = ViewDir;
  if (axis == 0) m = {amount, 0, 0}, d = RightDir;
  if (axis == 2) m = {0, 0, amount}, d = Scale(UpDir, -1);
  if (amount < 0) d = Scale(d, -1);
  const double len = std::fabs(amount);

  // Only the bent walks move the turtle before they can fail: a straight move needs no copy of
  // the state to go back to.
  const bool straight = !Enclosure && BoundsMode != BOUNCE && BoundsMode != WRAP;
  std::optional<TurtleBackupState> snapshot;
  if (!straight) snapshot = GetState();
  WalkResult walk;
  Vec3 target{};
  if (Enclosure) {
    walk = GetRelativePointWithWrap3D(m);
  } else if (BoundsMode == BOUNCE) {
    walk = GetRelativePointWithBounce(d, len);
  } else if (BoundsMode == WRAP) {
    walk = GetRelativePointWithWrap(d, len, PenWidth > 1 || NoLines || STLMode ? 1 : 0);
  } else {
    target = vclamp(GetRelativePointCustom(Position, m), 10);
    if (BoundsMode == FENCE) {
      if (auto s = FenceTest(*this, target); !s) return s;
    }
  }
  if (walk.TooLong) {
    SetStateNoModel(*snapshot);
    return std::unexpected(ErrMoveTooLong);
  }
  if (!straight) Position = walk.End;
  if (InBarrier(*this, straight ? target : Position)) {
    if (snapshot) SetStateNoModel(*snapshot);
    return std::unexpected(ErrCantGoThere);
  }
  if (straight) {
    DrawSegment(Position, target);
    Position = target;
  } else {
    DrawAll(walk.Vectors);
  }
  return {};
}

Status Turtle::SetPos(double x, double y, double z, int /*axis*/) {
  const Vec3 target{x, y, z};
  const bool outside = !InsideLimits(target);
  // Barriers hold on every move, also an undrawn one in WINDOW mode.
  if (InBarrier(*this, target)) return std::unexpected(ErrCantGoThere);
  if (BoundsMode == WINDOW && (PenUp || NoDraw)) {
    Position = target;
    return {};
  }
  if (BoundsMode == FENCE) {
    if (auto s = FenceTest(*this, target); !s) return s;
    DrawSegment(Position, target);
    Position = target;
    return {};
  }
  if (BoundsMode == WRAP && outside) {
    const Vec3 delta = Sub(target, Position);
    const double len = Len(delta);
    if (len == 0 || !std::isfinite(len)) {
      if (!std::isfinite(len)) return std::unexpected(ErrMoveTooLong);
      return {};
    }
    const TurtleBackupState snapshot = GetState();
    WalkResult walk =
        GetRelativePointWithWrap(Scale(delta, 1 / len), len, PenWidth > 1 || PenMulti ? 1 : 0);
    if (walk.TooLong) {
      SetStateNoModel(snapshot);
      return std::unexpected(ErrMoveTooLong);
    }
    DrawAll(walk.Vectors);
    Position = walk.End;
    return {};
  }
  DrawSegment(Position, target);
  Position = target;
  return {};
}

void Turtle::Home() {
  const Vec3 home = HomeOrientation.Position;
  (void)SetPos(home[0], home[1], home[2], 0);
  const std::string order = OrientationOrder;
  const bool tether = Tether;
  const Vec3 anchor = AnchorPoint;
  const bool simulate = Simulate;  // a dry run stays one
  static_cast<TurtleOrientationState&>(*this) = HomeOrientation;
  Simulate = simulate;
  OrientationOrder = order;
  Tether = tether;
  AnchorPoint = anchor;
}

bool Turtle::BoundsOk() const {
  if (BoundsMode == WINDOW) return true;
  if (UseRadius) return WithinRadialBounds(Position, {0, 0, 0}, Radius, RadiusConstrainZ);
  const Vec3& p = Position;
  return Bx1 < p[0] && p[0] < Bx2 && By1 < p[1] && p[1] < By2 && Bz1 < p[2] && p[2] < Bz2;
}

}  // namespace gq::types
