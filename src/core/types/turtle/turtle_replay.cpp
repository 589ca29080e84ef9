// The command-track replay: one table row per command kind (what it does, how its error is
// handled), the loop around it, and the render pass as far as the turtle record goes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_orientation.h"
#include "core/types/turtle/turtle_replay_rows.h"
#include "core/types/turtle/turtle_replay_shapes.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;
using namespace replay;

namespace {

// Runs the movement check whether or not the move succeeded and passes the status through
// unchanged, so a handler can end in one return. The argument s is evaluated before the call, so
// the check sees the turtle as the move left it.
Status Check(Turtle& t, Status s) {
  t.CheckMovement();
  return s;
}

// Axis 0 is sideways with positive to the right, 1 is along the view, and 2 is vertical with
// positive going down, which is why TURTLE_RAISE passes a negated amount. With FValue 10 and scale
// 2, TURTLE_BK moves by -20 on axis 1.
Status MoveBy(Step& st, double amount, int axis) { return Check(st.t, st.t.Move(amount, axis)); }

Status Jump(Step& st) {
  Turtle& t = st.t;
  const bool up = t.PenUp;
  // The pen is up only during the move. The caller's pen state comes back before the status is
  // looked at, so a refused jump cannot leave the pen lifted.
  t.PenUp = true;
  auto s = t.Move(st.v() * st.s, 1);
  t.PenUp = up;
  return Check(t, s);
}

// Draws a stroke ahead and returns to the start: the pen is forced down for the move, then the
// saved position is written back directly, which draws nothing. A failed move leaves early with
// the pen restored but without the movement check.
Status Line(Step& st) {
  Turtle& t = st.t;
  const bool up = t.PenUp;
  const Vec3 at = t.Position;
  t.PenUp = false;
  auto s = t.Move(st.v() * st.s, 1);
  t.PenUp = up;
  if (!s) return s;
  t.Position = at;
  return Check(t, {});
}

// Moves in a direction given relative to the view without changing the orientation. P(0) holds the
// turn and the pitch, P(1)[0] the distance, which is not multiplied by the replay's scale.
Status MoveRel(Step& st) {
  Turtle& t = st.t;
  const double a = st.P(0)[0], b = st.P(0)[1], d = st.P(1)[0];
  t.RotateLR(-a);
  t.RotateUD(b);
  // The target must be computed while the turtle is still turned, because ViewDir is what carries
  // the relative direction.
  const Vec3 to = AddScaled(t.Position, t.ViewDir, d);
  auto s = t.SetPos(to[0], to[1], to[2], 3);
  // The turns are undone in reverse order, pitch before heading, because rotations do not commute.
  // This happens after a failed SetPos too.
  t.RotateUD(-b);
  t.RotateLR(a);
  return Check(t, s);
}

// Shifts the position by an unscaled world vector without drawing a line or running the movement
// check. An enclosure takes precedence over the bounds mode; otherwise the mode decides between
// wrapping, refusing and moving freely.
Status Drift(Step& st) {
  Turtle& t = st.t;
  const Vec3 v = st.V();
  if (t.Enclosure) {
    auto w = t.GetRelativePointWithWrap3D(v);
    // A walk without segments leaves the turtle where it was.
    if (!w.Vectors.empty()) t.Position = w.End;
    return {};
  }
  switch (t.BoundsMode) {
    case WRAP: {
      const double d = Len(v);
      // The vector is split into a unit direction and a length, so a zero or non-finite length
      // must be kept away from the division. For (3, 4, 0), d is 5 and the direction is (0.6, 0.8,
      // 0).
      if (d > 0 && std::isfinite(d)) {
        auto w = t.GetRelativePointWithWrap(Scale(v, 1 / d), d, 0);
        if (!w.Vectors.empty()) t.Position = w.End;
      }
      return {};
    }
    case FENCE: {
      const Vec3 q = Add(t.Position, v);
      const auto [inside, side] =
          Contains(BoundingCube{t.Bx1, t.By1, t.Bz1, t.Bx2, t.By2, t.Bz2}, q);
      // A refusal leaves Position untouched and records in OutDim the side that was crossed.
      if (!inside) {
        t.OutDim = side;
        return std::unexpected(ErrOutOfBounds);
      }
      if (t.HasBarriers) {
        for (const auto& b : t.Barriers) {
          // Empty barrier slots are skipped. It is the end point q that is tested, and the
          // position is written only after it has passed.
          if (b && Contains(*b, q).first) return std::unexpected(ErrCantGoThere);
        }
      }
      t.Position = q;
      return {};
    }
    default:
      t.Position = Add(t.Position, v);
      return {};
  }
}

// Replaces one coordinate and keeps the other two. The value is an absolute, unscaled coordinate:
// with axis 2 and FValue 7, (1, 2, 3) becomes (1, 2, 7).
Status PosAxis(Step& st, int axis) {
  Vec3 p = st.t.Position;
  p[axis] = st.v();
  return Check(st.t, st.t.SetPos(p[0], p[1], p[2], 3));
}

Status Orient(Step& st, bool target) {
  st.t.SetOrientation(st.P(0), st.P(1), st.P(2));
  // This writes through to the flag of the whole replay, so the latest of these commands decides:
  // a TURTLE_SORI after a TURTLE_SORI_TARGET clears it again.
  st.skipFaceTgt = target;
  st.skip = true;
  return {};
}

Status SetWholeOrientation(Step& st) {
  if (st.c.Ex().OValue) {
    // The cast to the base limits the assignment to the orientation part, so the other members of
    // the turtle keep their values.
    static_cast<TurtleOrientationState&>(st.t) = *st.c.Ex().OValue;
    st.t.CheckMovement();
  }
  st.skip = true;
  return {};
}

// Moves along the line to the anchor. The step is cut to the distance, so the turtle cannot
// overshoot: at distance 5, a value of 8 moves it 5 and a value of 3 moves it 3. A negative value
// moves it away.
Status PullInOut(Step& st) {
  Turtle& t = st.t;
  // The anchor is the fixed point of this move. Without skip the replay loop would set it again at
  // the old distance ahead of the new position.
  st.skip = true;
  const double d = Dist(t.Position, t.AnchorPoint);
  const double f = st.v() > d ? d : st.v();
  const Vec3 u = CalcVectorsTowardsPos(t, t.AnchorPoint, Quat{}).Forward;
  const Vec3 to = AddScaled(t.Position, u, f);
  return Check(t, t.SetPos(to[0], to[1], to[2], 3));
}

// The orbits' counters change only when the orbit happened.
Status OrbitStep(Step& st, bool lr) {
  Turtle& t = st.t;
  st.skip = true;
  // With FValue 30, a successful left/right orbit takes 30 from Heading, and a successful up/down
  // orbit adds 30 to Pitch.
  if (lr ? t.OrbitLR(st.v()) : t.OrbitUD(st.v())) {
    (lr ? t.Heading : t.Pitch) += lr ? -st.v() : st.v();
    t.Clamp();
  }
  t.CheckMovement();
  return {};
}

// Changes the zoom factor by the ratio of distances a move of v would give, without moving the
// turtle. At distance 100, v = 20 multiplies Zoom by 100/80 = 1.25, and v = -20 multiplies it by
// 100/120, about 0.83.
Status Zoom(Step& st) {
  Turtle& t = st.t;
  const double e = Dist(t.Position, t.AnchorPoint);
  const double v = st.v();
  t.Zoom = v > 0 ? t.Zoom * e / (e - std::fabs(v)) : t.Zoom * e / (e + std::fabs(v));
  return {};
}

Status Bounds(Step& st) {
  st.t.ApplyBoundsCommand(st.c);
  return {};
}

// Wraps statements in a lambda without captures, which converts to the plain function pointer a
// Row stores. The macro has one parameter, so a comma in the body must stand inside parentheses;
// braces do not protect it.
#define ACT(body) [](Step& st) -> Status { body; }

// Builds the table from empty rows. A kind that gets no handler is either a shape, which the
// replay sends to ReplayShapeCommand, or is passed over.
std::array<Row, kTurtleCommandKinds> MakeTable() {
  std::array<Row, kTurtleCommandKinds> r{};
  using R = ErrorRule;
  // The rule defaults to Always, so a handler whose error may be survived has to name another one.
  // Handlers that only return success are unaffected by it.
  const auto set = [&r](TurtleCommandType k, Handler h, ErrorRule rule = R::Always) {
    r[k] = {h, rule};
  };

  // Moving.
  set(TURTLE_FD, ACT(return MoveBy(st, st.v() * st.s, 1)), R::Last);
  set(TURTLE_BK, ACT(return MoveBy(st, -st.v() * st.s, 1)), R::LastOrSimulate);
  set(TURTLE_JUMP, Jump, R::Last);
  set(TURTLE_LINE, Line, R::Last);
  set(TURTLE_RAISE, ACT(return MoveBy(st, -st.v() * st.s, 2)), R::Last);
  set(TURTLE_LOWER, ACT(return MoveBy(st, st.v() * st.s, 2)), R::Last);
  set(TURTLE_SHUFFLE_LEFT, ACT(return MoveBy(st, -st.v() * st.s, 0)), R::Last);
  set(TURTLE_SHUFFLE_RIGHT, ACT(return MoveBy(st, st.v() * st.s, 0)), R::Last);
  set(TURTLE_MOVE_REL, MoveRel, R::Dropped);
  // The kinds below may stay on the track after a refusal (drift, followers, missiles): an old
  // refusal must not cut off what was drawn after it, so only the newest command fails.
  set(TURTLE_DRIFT, Drift, R::Last);
  set(TURTLE_POSX, ACT(return PosAxis(st, 0)), R::Last);
  set(TURTLE_POSY, ACT(return PosAxis(st, 1)), R::Last);
  set(TURTLE_POSZ, ACT(return PosAxis(st, 2)), R::Last);
  set(TURTLE_SPOS, ACT(const Vec3 v = st.V(); return Check(st.t, st.t.SetPos(v[0], v[1], v[2], 3))),
      R::Last);
  set(TURTLE_SILENT_REPOS, ACT(st.t.Position = st.V(); return {}));
  set(TURTLE_GPOS_ADJUST, ACT(st.t.Position = Add(st.t.Position, st.P(0)); return {}));
  set(TURTLE_HOME, ACT(st.t.Home(); st.t.CheckMovement(); st.t.CheckFollow(); return {}));
  set(TURTLE_SETHOME, ACT(st.t.HomeOrientation.Position = st.V(); return {}));
  set(TURTLE_SETHOMEORIENTATION, ACT(auto& h = st.t.HomeOrientation; h.ViewDir = st.P(0);
                                     h.UpDir = st.P(1); h.RightDir = st.P(2); return {}));
  set(TURTLE_SETMODELORIGIN,
      ACT(Turtle& t = st.t; t.ModelOrigin = t.Position; t.ModelBaseViewDir = t.ViewDir;
          t.ModelBaseUpDir = t.UpDir; t.ModelBaseRightDir = t.RightDir; return {}));
  set(TURTLE_MODELORIGIN,
      ACT(Turtle& t = st.t; t.Position = t.ModelOrigin; t.ViewDir = t.ModelBaseViewDir;
          t.UpDir = t.ModelBaseUpDir; t.RightDir = t.ModelBaseRightDir; return {}));

  // Turning and orientation.
  set(TURTLE_UP, ACT(st.t.RotateUD(st.v()); return {}));
  set(TURTLE_DN, ACT(st.t.RotateUD(-st.v()); return {}));
  set(TURTLE_LT, ACT(st.t.RotateLR(st.v()); return {}));
  set(TURTLE_RT, ACT(st.t.RotateLR(-st.v()); return {}));
  set(TURTLE_RL, ACT(st.t.RotateRoll(-st.v()); return {}));
  set(TURTLE_RR, ACT(st.t.RotateRoll(st.v()); return {}));
  set(TURTLE_HEADING, ACT(st.t.InternalSetHeading(st.c.FValue); return {}));
  set(TURTLE_PITCH, ACT(st.t.InternalSetPitch(st.c.FValue); return {}));
  set(TURTLE_ROLL, ACT(st.t.InternalSetRoll(st.c.FValue); return {}));
  set(TURTLE_SPHR,
      ACT(const Vec3 v = st.V(); st.t.SetPitchHeadingRoll(v[0], v[1], v[2]); return {}));
  set(TURTLE_HEADING_WORLD, ACT(st.t.RotateLRC(st.v() - st.t.GetWorldHeadingC()); return {}));
  set(TURTLE_PITCH_WORLD, ACT(st.t.RotateUDC(st.v() - st.t.GetWorldPitchC()); return {}));
  set(TURTLE_ROLL_WORLD, ACT(st.t.RotateRollC(st.v() - st.t.GetWorldRollC()); return {}));
  set(TURTLE_ZERO_PITCH, ACT(st.t.Pitch = 0; return {}));
  set(TURTLE_ZERO_HEADING, ACT(st.t.Heading = 0; return {}));
  set(TURTLE_ZERO_ROLL, ACT(st.t.Roll = 0; return {}));
  set(TURTLE_SORI, ACT(return Orient(st, false)));
  set(TURTLE_SORI_TARGET, ACT(return Orient(st, true)));
  set(TURTLE_SET_ORIENTATION, SetWholeOrientation);
  set(TURTLE_SET_BASEORIENTATION,
      ACT(Turtle& t = st.t; t.SetBaseOrientation(st.P(0), st.P(1), st.P(2));
          t.Heading = t.Pitch = t.Roll = 0; st.skip = true; return {}));
  set(TURTLE_ORIENTATION_ORDER,
      ACT(if (st.c.Ex().SValue) st.t.OrientationOrder = *st.c.Ex().SValue; return {}));
  set(TURTLE_SPEC_ORIENTATION, ACT(st.t.InternalSetSpecOrientation(st.V()); return {}));
  // An axis without a direction (from a file) turns nothing.
  set(TURTLE_SPIN,
      ACT(const double l = Len(st.P(0));
          if (l > 0 && std::isfinite(l)) st.t.RotateAxis(st.P(1)[0], Scale(st.P(0), 1 / l));
          return {}));
  set(TURTLE_QUAT_ROTATION,
      ACT(st.t.rotateAroundOriginByQuat(st.P(0), Quat{st.P(2)[0], st.P(1)}); return {}));

  // Anchor point, orbit and zoom.
  set(TURTLE_SETANCHORPOINT, ACT(st.t.AnchorPoint = st.V(); st.skip = true; return {}));
  set(TURTLE_ANCHOR, ACT(st.t.AnchorPoint = st.t.Position; st.skip = true; return {}));
  set(TURTLE_MOVE_ANCHOR,
      ACT(st.t.AnchorPoint = Add(st.t.AnchorPoint, st.V()); st.skip = true; return {}));
  set(TURTLE_OLR, ACT(return OrbitStep(st, true)));
  set(TURTLE_OUD, ACT(return OrbitStep(st, false)));
  set(TURTLE_ORBIT_CUSTOM, ACT(st.t.OrbitCustom(st.v(), st.V()); st.skip = true; return {}));
  set(TURTLE_PULL_IO, PullInOut);
  set(TURTLE_ZOOM_IO, Zoom);
  set(TURTLE_SET_ZOOM, ACT(st.t.Zoom = st.v(); return {}));

  // Bounds, barriers and enclosure.
  for (auto k : {TURTLE_BOUNDS, TURTLE_BOUNDS_MODE, TURTLE_BOUNDS_RADIAL, TURTLE_BARRIERS,
                 TURTLE_ENCLOSE, TURTLE_NOENCLOSE}) {
    set(k, Bounds);
  }

  // Terrain elevation lock.
  set(TURTLE_SET_ELEVATIONLOCK, ACT(st.t.UseElevationLock = st.c.IValue != 0;
                                    if (st.t.UseElevationLock) st.t.PlaceOnTerrain(); return {}));
  set(TURTLE_SET_ELEVATIONLOCK_MAX, ACT(st.t.ElevationLockMax = st.v(); return {}));
  set(TURTLE_SET_ELEVATIONSNAP, ACT(st.t.SnapToGrid = st.c.IValue != 0;
                                    if (st.t.UseElevationLock) st.t.PlaceOnTerrain(); return {}));
  set(TURTLE_SET_ELEVATIONLOCK_MODE,
      ACT(if (st.c.IValue >= ELMPoint && st.c.IValue <= ELMVoxel) st.t.LockMode =
              static_cast<ElevationLockMode>(st.c.IValue);
          return {}));
  set(TURTLE_SET_ELEVATIONLOCK_DIA, ACT(st.t.LockDiameter = st.v(); return {}));
  set(TURTLE_SET_ELEVATIONLOCK_BOX,
      ACT(st.t.LockBox = *NewBoundingCube(st.P(0)[0], st.P(0)[1], st.P(0)[2], st.P(1)[0],
                                          st.P(1)[1], st.P(1)[2]);
          return {}));

  // Tether; pins.
  set(TURTLE_SET_TETHER, ACT(st.t.Tether = st.c.IValue != 0; return {}));
  set(TURTLE_PIN, ACT(st.t.LogPinMovement(); return {}));

  // This comes after the rows above, so a kind set in both places would keep the row written here.
  AddStyleRows(r);
  return r;
}

#undef ACT

const std::array<Row, kTurtleCommandKinds>& Table() {
  // A local static is built once, on first use, and its initialisation is thread-safe. Later
  // replays only read it.
  static const auto table = MakeTable();
  return table;
}

bool SamePosition(const Vec3& a, const Vec3& b) {
  for (int i = 0; i < 3; ++i) {
    // Exact equality comes first because two equal infinities would give NaN in the subtraction
    // below.
    if (a[i] == b[i]) continue;
    // The tolerance is relative: 1000 and 1000.00000001 count as equal, since 1e-8 is below 1e-7,
    // while 0 and 1e-12 do not. The negated comparison makes NaN count as different.
    if (!(std::fabs(a[i] - b[i]) <= 1e-10 * std::max(std::fabs(a[i]), std::fabs(b[i]))))
      return false;
  }
  return true;
}

}  // namespace

Status Turtle::RenderCommands(const TurtleTrack& commands, bool isTurtle, double modelScale) {
  // Clearing and cleaning replace the track while it is replayed: never walk the track itself.
  if (&commands == &Track) {
    // The copy holds the same shared commands in a list of its own, so the loop survives changes
    // to Track, while what Replay writes into a command still reaches the original.
    const TurtleTrack copy = Track;
    return Replay(copy, isTurtle, modelScale, true);
  }
  return Replay(commands, isTurtle, modelScale, true);
}

namespace {
// Replays running on this thread; a nested one (a model reference) takes no relation step.
thread_local int replayDepth = 0;
}  // namespace

Status Turtle::Replay(const TurtleTrack& commands, bool isTurtle, double modelScale, bool relate) {
  // The destructor lowers the counter on every way out, including the early error returns in the
  // loop.
  struct Depth {
    Depth() { ++replayDepth; }
    ~Depth() { --replayDepth; }
  } depth;
  const bool snappyTrack = Name == "snappy" && !isTurtle;
  std::shared_ptr<TurtleBackupState> prevState;
  // The state is taken before the first command, so what is later stored in CameraTrack is where
  // the turtle stood before this replay.
  if (snappyTrack) prevState = std::make_shared<TurtleBackupState>(Reference);
  bool snappySaveState = false;
  bool skipFaceTgt = false;
  // A local copy that each Step refers to: a command that changes the scale affects those after
  // it, but not the caller.
  double scale = modelScale;
  const auto& table = Table();

  for (size_t i = 0; i < commands.size(); ++i) {
    const auto& cmd = commands[i];
    if (!cmd) continue;
    // The names are made again only when they change, so that the vectors share them.
    if (isTurtle) {
      // Compares with "@" + Name without building that string. The cheap length test comes first:
      // for the name bob the source must have 4 characters.
      if (VectorSource[0].size() != Name.size() + 1 || !VectorSource[0].str().starts_with('@') ||
          VectorSource[0].str().compare(1, std::string::npos, Name) != 0) {
        VectorSource[0] = "@" + Name;
      }
      VectorSource[1] = SharedText();
    } else {
      // The size of the vector list before the command runs tells where its own vectors will
      // start. It is capped to fit 32 bits, is 0 without a list, and is set for hidden commands as
      // well.
      cmd->topIndex = vb ? static_cast<int32_t>(std::min<size_t>(vb->List.size(), INT32_MAX)) : 0;
      VectorSource[0] = Name;
      VectorSource[1] = cmd->Tag;
    }
    // A track made only of TURTLE_SET_STATE commands adds nothing to CameraTrack.
    if (snappyTrack && cmd->Type != TURTLE_SET_STATE) snappySaveState = true;
    const Vec3 before = Position;
    // Measured before the command runs, because the anchor is put back at this distance
    // afterwards.
    const double dist = Dist(Position, AnchorPoint);
    if (cmd->Hidden) continue;
    if (cmd->Type < 0 || cmd->Type >= kTurtleCommandKinds) continue;
    // The range test above must come first, since the type is used directly as an index.
    const Row& row = table[cmd->Type];
    const bool shape = !row.act && IsShapeKind(cmd->Type);
    // A command short of the points its kind reads (from a model or track file) is passed over.
    if ((!row.act && !shape) || cmd->PValue().size() < MinPoints(cmd->Type)) continue;

    // A new Step for each command resets skip, while scale and skipFaceTgt are references and
    // carry over to the next one.
    Step st{*this, *cmd, scale, false, skipFaceTgt, isTurtle};
    // A shape has an empty row, whose rule is Always, so an error that ReplayShapeCommand lets
    // through ends the replay.
    if (auto s = shape ? ReplayShapeCommand(*this, *cmd, scale) : row.act(st); !s) {
      // Last means the final slot of the list. With three commands, a failure at index 1 under the
      // rule Last is dropped and the loop goes on, still updating the anchor below.
      const bool last = i + 1 == commands.size();
      switch (row.rule) {
        case ErrorRule::Always:
          return s;
        case ErrorRule::Last:
          if (last) return s;
          break;
        case ErrorRule::LastOrSimulate:
          if (last || Simulate) return s;
          break;
        case ErrorRule::Dropped:
          break;
      }
    }

    // The ground is looked up only when the command really moved the turtle, and not for figures
    // or in dry runs.
    if (!isTurtle && UseElevationLock && !Simulate && !DryRun && !SamePosition(Position, before)) {
      if (const auto terrain = GetTerrain(Space); terrain && terrain->HasSegments()) {
        const Elevation e = terrain->ElevationAtVec3(Position[0], Position[1], SnapToGrid,
                                                     {LockMode, LockDiameter, LockBox});
        // Differences of up to 0.001 are left alone: at height 5, ground at 5.0005 does not move
        // the turtle. Otherwise x and y are taken from the result too.
        if (e.Found && std::fabs(e.Z - Position[2]) > 0.001) Position = {e.X, e.Y, e.Z};
      }
    }
    // Keeps the anchor straight ahead at its former distance: if it was 10 ahead and the turtle
    // moved 5 forward, it is again 10 ahead of the new position. Commands that set skip and a
    // tethered turtle keep the anchor as it is.
    if (!st.skip && !Tether) AnchorPoint = AddScaled(Position, ViewDir, dist);
  }

  // A figure's replay ends here, without the relation step and without a CameraTrack entry.
  if (isTurtle) return {};
  // A dry run never takes the relation step.
  if (relate && replayDepth == 1 && !Simulate && !DryRun) RelationStep(skipFaceTgt);
  if (snappySaveState) {
    // The oldest state makes room, so the new one can be added without passing the limit.
    if (CameraTrack.size() >= kMaxCameraTrack) CameraTrack.erase(CameraTrack.begin());
    CameraTrack.push_back(prevState);
  }
  return {};
}

}  // namespace gq::types
