// The dry run: one command replayed on the pose of the last render, judged against the jail, the
// elevation lock and the fence, and then taken back.

#include <cctype>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_bounds.h"

namespace gq::types {

namespace {

// Puts back everything a replayed command may change, whichever way the dry run ends.
class DryRunGuard {
 public:
  explicit DryRunGuard(Turtle& t)
      : t_(t),
        pose_(t),
        bounds_(t),
        pen_(t),
        home_(t.HomeOrientation),
        lastPoints_(t.LastPoints),
        pinPoints_(t.PinPoints),
        points_(t.TurtlePoints),
        enclosure_(t.Enclosure),
        outDim_(t.OutDim),
        zoom_(t.Zoom) {}
  ~DryRunGuard() {
    static_cast<TurtleOrientationState&>(t_) = pose_;
    static_cast<TurtleBoundsState&>(t_) = bounds_;
    static_cast<TurtlePenState&>(t_) = pen_;
    t_.HomeOrientation = home_;
    t_.LastPoints = lastPoints_;
    t_.PinPoints = pinPoints_;
    t_.TurtlePoints = points_;
    t_.Enclosure = enclosure_;
    t_.OutDim = outDim_;
    t_.Zoom = zoom_;
  }
  DryRunGuard(const DryRunGuard&) = delete;
  DryRunGuard& operator=(const DryRunGuard&) = delete;

 private:
  Turtle& t_;
  TurtleOrientationState pose_;
  TurtleBoundsState bounds_;
  TurtlePenState pen_;
  TurtleOrientationState home_;
  std::array<Vec3, 3> lastPoints_, pinPoints_;
  std::vector<Vec3> points_;
  std::shared_ptr<BoundingCube> enclosure_;
  int64_t outDim_;
  double zoom_;
};

bool MentionsBounds(const std::string& text) {
  std::string up = text;
  for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return up.find("BOUNDS") != std::string::npos;
}

}  // namespace

SimulationResult Turtle::SimulateCommandEval(const TurtleCommand& cmd) {
  std::lock_guard lock(tm);
  const bool lockJudged = UseElevationLock && ElevationLockMax != 0;
  if (!Jail && !lockJudged && LastBoundsState.BoundsMode != FENCE) return {Position, false, {}};

  const Vec3 saved = Position;
  // A refusal keeps the side code the replay set, so `caught` can report it; everything else
  // the replay changed is put back.
  int64_t sideCode = OutDim;
  SimulationResult out = ReplayDry(cmd, saved, lockJudged, sideCode);
  if (out.Refused || out.Err) OutDim = sideCode;
  return out;
}

SimulationResult Turtle::ReplayDry(const TurtleCommand& cmd, const Vec3& saved, bool lockJudged,
                                   int64_t& sideCode) {
  DryRunGuard guard(*this);
  static_cast<TurtleOrientationState&>(*this) = LastOrientation;
  static_cast<TurtleBoundsState&>(*this) = LastBoundsState;
  Simulate = true;
  const bool before = Jail && Contains(*Jail, Position).first;

  const auto s = Replay({std::make_shared<TurtleCommand>(cmd)}, false, 1, false);
  SimulationResult out{Position, false, {}};
  sideCode = OutDim;
  if (!s) out.Err = s.error();
  if (BoundsMode == FENCE && out.Err && MentionsBounds(out.Err->Message)) return out;
  const bool after = Jail && Contains(*Jail, Position).first;
  out.Refused = before != after;
  if (lockJudged && !CanMoveWithElevationLock(saved, Position).first) out.Refused = true;
  return out;
}

SimulationResult Turtle::SimulateAddCommand(TurtleCommandType kind, float f, int32_t i) {
  TurtleCommand c;
  c.Type = kind;
  c.FValue = f;
  c.IValue = i;
  return SimulateCommandEval(c);
}

SimulationResult Turtle::SimulateAddCommandV(TurtleCommandType kind, const Vec3& v) {
  TurtleCommand c;
  c.Type = kind;
  c.MutVValue() = v;
  return SimulateCommandEval(c);
}

}  // namespace gq::types
