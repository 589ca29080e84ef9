// Gradual moves: a command recorded small and grown step by step, re-rendered from the state
// before the move at every step, so that the growing command is drawn once and not stacked.

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::Turtle;
using types::TurtleCommandPtr;

// Runs the action when it goes out of scope.
template <class F>
class FluidOnExit {
 public:
  explicit FluidOnExit(F f) : f_(std::move(f)) {}
  ~FluidOnExit() { f_(); }
  FluidOnExit(const FluidOnExit&) = delete;
  FluidOnExit& operator=(const FluidOnExit&) = delete;

 private:
  F f_;
};

void FluidLoadModel(Turtle& t, const std::string& name) {
  auto model = types::GetModelByName(name);
  if (!model) return;
  std::lock_guard lock(t.tm);
  t.TurtleDefinition = *model;
}

// How one kind of move records and grows its command.
struct FluidGrower {
  std::function<TurtleCommandPtr(double)> Record;
  std::function<bool(const TurtleCommandPtr&, double)> Adjust;
};

Status FluidGrow(LogoDriver& d, Turtle& t, const FluidGrower& g, double amount, float stepLimit,
                 bool scalar, const std::vector<std::string>& frames) {
  std::unique_lock moving(t.Btmx);
  double target = amount;
  // A step of 0 or below (or not a number) would never reach the target: record it whole.
  if (!(stepLimit > 0)) {
    (void)g.Record(target);
    return t.Publish();
  }
  double length = target < 1 ? target : 1;

  bool savedNoDraw = false;
  int64_t savedTrack = 0, savedVector = 0;
  types::TurtleBackupState savedReference;
  std::array<types::Vec3, 3> savedLastLast{};
  {
    std::lock_guard lock(t.tm);
    savedNoDraw = t.NoDraw;
    t.NoDraw = false;
    savedTrack = t.NextTrackIndex;
    savedVector = t.NextVectorIndex;
    savedReference = t.Reference;
    savedLastLast = t.LastLastPoints;
  }
  // The draw state comes back on every way out, a failed render included.
  FluidOnExit restoreNoDraw([&] {
    std::lock_guard lock(t.tm);
    t.NoDraw = savedNoDraw;
  });

  std::optional<std::string> modelName;
  if (!frames.empty() && t.Animation) {
    {
      std::unique_lock lock(t.Animation->RWMutex);  // the animation thread reads it
      t.Animation->FluidInProgress = true;
    }
    if (t.TurtleDefinition) modelName = t.TurtleDefinition->Name;
  }
  FluidOnExit restoreModel([&] {
    if (frames.empty() || !t.Animation) return;
    if (modelName) FluidLoadModel(t, *modelName);
    {
      std::unique_lock lock(t.Animation->RWMutex);
      t.Animation->FluidInProgress = false;
    }
    if (scalar) {
      t.ForceSync = true;
      t.Rendered = false;
    }
    (void)t.Publish();
  });

  TurtleCommandPtr cmd = g.Record(length);
  (void)t.Publish();

  double lastLength = 0;
  size_t frame = 0;
  const auto wait = t.GradualWait;
  while (length < target && !d.HaltImmediate.load()) {
    if (!frames.empty()) FluidLoadModel(t, frames[frame++ % frames.size()]);
    WaitOnDriver(d, std::chrono::duration_cast<std::chrono::nanoseconds>(wait));
    const double delta = std::min<double>(target - length, stepLimit);
    length += delta;
    if (!g.Adjust(cmd, length)) {
      // Something else was recorded meanwhile: what remains goes on as a new command.
      cmd = g.Record(delta);
      target -= lastLength;
      length = delta;
    }
    {
      std::lock_guard lock(t.tm);
      t.NextTrackIndex = savedTrack;
      t.NextVectorIndex = savedVector;
      t.Reference = savedReference;
      t.LastPoints = savedLastLast;
      t.LastLastPoints = savedLastLast;
      t.FullRender = false;
      t.Rendered = false;
    }
    if (auto s = t.Publish(); !s) {
      // Only the command this move recorded is withdrawn, never another thread's.
      t.WithdrawCommand(cmd);
      (void)t.Publish();
      return s;
    }
    lastLength = length;
  }

  if (d.HaltImmediate.load() && length < target) {
    t.WithdrawCommand(cmd);
    g.Record(target);
    (void)t.Publish();
  }
  return {};
}

}  // namespace

Status LogoDriver::fluid(Turtle& turtle, types::TurtleCommandType command, double amount, bool turn,
                         const std::vector<std::string>& frames) {
  FluidGrower g{[&](double a) { return turtle.RecordCommand(command, static_cast<float>(a), 0); },
                [&](const TurtleCommandPtr& c, double a) {
                  return turtle.AdjustCommandF(c, static_cast<float>(a));
                }};
  const float step = turn ? turtle.GradualAngleDelta : turtle.GradualDelta;
  return FluidGrow(*this, turtle, g, amount, step, true, frames);
}

Status LogoDriver::fluidP(Turtle& turtle, types::TurtleCommandType command,
                          std::vector<std::array<double, 3>>& points, size_t index, size_t coord,
                          const std::vector<std::string>& frames) {
  if (index >= points.size() || coord >= 3) return Fail("bad point index");
  FluidGrower g{[&](double a) {
                  points[index][coord] = a;
                  return turtle.RecordCommandP(command, points);
                },
                [&](const TurtleCommandPtr& c, double a) {
                  points[index][coord] = a;
                  return turtle.AdjustCommandP(c, points);
                }};
  return FluidGrow(*this, turtle, g, points[index][coord], turtle.GradualDelta, false, frames);
}

}  // namespace gq::logo
