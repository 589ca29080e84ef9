// orbitleft, orbitright, orbitup, orbitdown, pullin and pullout: one guarded step of the
// turtle about or towards its anchor point. A step the turtle's jail or elevation lock refuses
// records nothing and is no error.

#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// Execute tries the step as a simulation first and records it on the turtle only when that was
// neither refused nor failed. The three subclasses differ just in the command kind they pass; the
// sign comes from their maker's argument.
class GuardedCameraStep : public TurtleCommand {
 public:
  GuardedCameraStep(types::TurtleCommandType kind, float dir) : kind_(kind), dir(dir) {}

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    // The amount is checked before the display or the turtle is touched, so a bad input has no
    // effect on either.
    auto a = CameraAmount(in);
    if (!a) return std::unexpected(a.error());
    BringUpDisplay(d);
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::Turtle& t = **held;
    // dir gives the amount its sign: orbitleft 10 becomes -10 and orbitright 10 stays 10, both
    // recorded as the one kind TURTLE_OLR.
    const float f = static_cast<float>(*a) * dir;

    types::TurtleCommand dry;
    dry.Type = kind_;
    dry.FValue = f;
    const types::SimulationResult sim = types::motion::SimulateCommandEval(t, dry);
    // Tested before Err, so that a refusal answers 0 here and does not reach the error report
    // below.
    if (sim.Refused) return 0;
    if (sim.Err) return CameraReport(std::unexpected(*sim.Err), false);

    auto recorded = types::motion::RecordCommand(t, kind_, f, 0);
    return CameraReport(RenderOrWithdraw(t, recorded), false);
  }

 private:
  types::TurtleCommandType kind_;

 public:
  const float dir;
};

class StandardCommandOrbitLR final : public GuardedCameraStep {
 public:
  explicit StandardCommandOrbitLR(float dir) : GuardedCameraStep(types::TURTLE_OLR, dir) {}
};

class StandardCommandOrbitUD final : public GuardedCameraStep {
 public:
  explicit StandardCommandOrbitUD(float dir) : GuardedCameraStep(types::TURTLE_OUD, dir) {}
};

// A positive amount moves towards the anchor point, so pullin keeps the sign of its input and
// pullout turns it round.
class StandardCommandPULLIO final : public GuardedCameraStep {
 public:
  explicit StandardCommandPULLIO(float dir) : GuardedCameraStep(types::TURTLE_PULL_IO, dir) {}
};

}  // namespace

LegacyCommandPtr NewStandardCommandOrbitLR(float dir) {
  return std::make_shared<StandardCommandOrbitLR>(dir);
}
LegacyCommandPtr NewStandardCommandOrbitUD(float dir) {
  return std::make_shared<StandardCommandOrbitUD>(dir);
}
LegacyCommandPtr NewStandardCommandPULLIO(float dir) {
  return std::make_shared<StandardCommandPULLIO>(dir);
}

}  // namespace gq::logo
