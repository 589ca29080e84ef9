// The motion commands: moves along the turtle's axes (with the jump, line, mark and rope
// variants), turns about them and the two right triangles. Each checks its input, brings up the
// display, dry-runs a move, records one command (or grows it gradually) and renders the world,
// or, for a plain move or turn, may leave the render waiting for the next motion.

#include <cmath>
#include <cstdio>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/switches.h"
#include "core/types/turtle/render_wait.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::Turtle;
using types::TurtleCommandType;

// The amount of a call: one value read as a number that stays finite in single precision.
Result<double> MotionAmount(const types::TokenList& in) {
  double a = 0;
  // A lone number is read in place: the copy that OneInput makes reads the same.
  if (const types::TokenPtr* one = in.Size() == 1 ? &in.Content[0] : nullptr;
      one && *one &&
      ((*one)->Type == types::TokenType::NUMBER || (*one)->Type == types::TokenType::INTEGER) &&
      !(*one)->Content.empty()) {
    a = (*one)->AsFloat();
  } else {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    a = (*value)->AsFloat();
  }
  if (!std::isfinite(a) || !std::isfinite(static_cast<float>(a)))
    return Fail(std::string(kNeedFinite));
  return a;
}

Result<int64_t> MotionReport(const Status& s) {
  if (s) return 0;
  if (settings::Verbose.load()) std::printf("ERROR: %s\n", s.error().Message.c_str());
  return std::unexpected(s.error());
}

std::vector<std::string> MotionFrames(Turtle& t, const std::string& movement) {
  if (!types::life::Animation(t)) return {};
  return types::life::Animation(t)->FluidCommandAnimations(movement).value_or(
      std::vector<std::string>{});
}

bool MotionGradual(const Turtle& t) {
  return types::motion::GradualDraw(t) && !types::motion::NoRender(t) &&
         !types::motion::HideTrack(t);
}

// How a move runs: what it records, how it dry-runs, its movement name and its variant.
struct MoveSpec {
  TurtleCommandType Kind;     // what is recorded
  TurtleCommandType DryKind;  // what the dry run tries
  const char* Movement;       // the name its animation frames are registered under
  bool LateDisplay = false;   // the display comes up only after recording
  bool LookUpAgain = false;   // the turtle is found again by name in the world
  bool NeverGradual = false;
};

Result<int64_t> RunMove(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                        const MoveSpec& m) {
  auto a = MotionAmount(in);
  if (!a) return std::unexpected(a.error());
  if (!m.LateDisplay) BringUpDisplay(d);
  auto held = CallTurtle(d, handed);
  if (m.LookUpAgain && held) held = WorldTurtle(d, types::id::Name(*(*held)));
  if (!held) return std::unexpected(held.error());
  Turtle& t = **held;
  // A plain move may leave its render waiting for the next one (render_wait.h).
  const bool mayWait = (m.Kind == types::TURTLE_FD || m.Kind == types::TURTLE_BK) &&
                       m.Kind == m.DryKind && !m.LateDisplay && !m.LookUpAgain;
  types::PrepareWaitingRender(t, mayWait);

  types::TurtleCommand dry;
  dry.Type = m.DryKind;
  dry.FValue = static_cast<float>(*a);
  const types::SimulationResult sim = types::motion::SimulateCommandEval(t, dry);
  if (sim.Refused) return 0;
  if (sim.Err) return MotionReport(std::unexpected(*sim.Err));

  Status result;
  if (m.NeverGradual || !MotionGradual(t)) {
    auto cmd = types::motion::RecordCommand(t, m.Kind, static_cast<float>(*a), 0);
    if (!mayWait || !types::LetRenderWait(t)) result = RenderOrWithdraw(t, cmd);
  } else {
    result = fluid(d, t, m.Kind, *a, false, MotionFrames(t, m.Movement));
  }
  if (m.LateDisplay) BringUpDisplay(d);
  return MotionReport(result);
}

class StandardCommandFD : public TurtleCommand {
 public:
  StandardCommandFD(bool useRope, bool useMark, bool jump, bool noMove)
      : UseRope(useRope), UseMark(useMark), Jump(jump), NoMove(noMove) {}
  const bool UseRope, UseMark, Jump, NoMove;

  Result<int64_t> Execute(LogoDriver& d, Turtle* t, const types::TokenList& in,
                          const std::string&) override {
    MoveSpec m{types::TURTLE_FD, types::TURTLE_FD, "fd"};
    if (NoMove) {
      m.Kind = types::TURTLE_LINE;
    } else if (Jump) {
      m.Kind = types::TURTLE_JUMP;
    } else if (UseMark) {
      m.Kind = types::TURTLE_MARK;
    } else if (UseRope) {
      m.Kind = types::TURTLE_ROPE;
    }
    m.NeverGradual = NoMove || Jump;
    return RunMove(d, t, in, m);
  }
};

class StandardCommandMove : public TurtleCommand {
 public:
  explicit StandardCommandMove(MoveSpec spec) : spec_(spec) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* t, const types::TokenList& in,
                          const std::string&) override {
    return RunMove(d, t, in, spec_);
  }

 private:
  MoveSpec spec_;
};

// A turn never fails once its input is read.
class StandardCommandTurn : public TurtleCommand {
 public:
  StandardCommandTurn(TurtleCommandType kind, const char* movement)
      : kind_(kind), movement_(movement) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto a = MotionAmount(in);
    if (!a) return std::unexpected(a.error());
    BringUpDisplay(d);
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    types::PrepareWaitingRender(t);
    if (!MotionGradual(t)) {
      types::motion::RecordCommand(t, kind_, static_cast<float>(*a), 0);
      if (types::LetRenderWait(t)) return 0;
    } else {
      (void)fluid(d, t, kind_, *a, true, MotionFrames(t, movement_));
    }
    (void)RenderFor(t);
    return 0;
  }

 private:
  TurtleCommandType kind_;
  const char* movement_;
};

class StandardCommandFT : public TurtleCommand {
 public:
  explicit StandardCommandFT(bool left) : Left(left) {}
  const bool Left;
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto a = MotionAmount(in);
    if (!a) return std::unexpected(a.error());
    auto held = CallTurtle(d, handed);
    if (held) held = WorldTurtle(d, types::id::Name(*(*held)));
    if (!held) return std::unexpected(held.error());
    Turtle& t = **held;
    const auto side = static_cast<float>(*a);
    types::shapes::Triangle(t, Left ? -side : side, side, true);
    BringUpDisplay(d);
    return MotionReport(RenderFor(t));
  }
};

LegacyCommandPtr MotionCommand(MoveSpec spec) {
  return std::make_shared<StandardCommandMove>(spec);
}

}  // namespace

void BindMotionPrimitives(PrimitiveBindings& b) {
  using namespace types;
  b.CommandClass("StandardCommandFD",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandFD>(
                       row.HasFlag("UseRope"), row.HasFlag("UseMark"), row.HasFlag("Jump"),
                       row.HasFlag("NoMove"));
                 })
      .CommandClass("StandardCommandBK",
                    [](PrimitiveBuild&, const PrimitiveRow&) {
                      return MotionCommand({TURTLE_BK, TURTLE_BK, "bk"});
                    })
      .CommandClass("StandardCommandRAISE",
                    [](PrimitiveBuild&, const PrimitiveRow&) {
                      return MotionCommand({TURTLE_RAISE, TURTLE_RAISE, "ra", true});
                    })
      .CommandClass("StandardCommandLOWER",
                    [](PrimitiveBuild&, const PrimitiveRow&) {
                      return MotionCommand({TURTLE_LOWER, TURTLE_LOWER, "lo", true});
                    })
      .CommandClass(
          "StandardCommandSHUFL",
          [](PrimitiveBuild&, const PrimitiveRow&) {
            return MotionCommand({TURTLE_SHUFFLE_LEFT, TURTLE_SHUFFLE_LEFT, "sl", true, true});
          })
      .CommandClass(
          "StandardCommandSHUFR",
          [](PrimitiveBuild&, const PrimitiveRow&) {
            return MotionCommand({TURTLE_SHUFFLE_RIGHT, TURTLE_SHUFFLE_RIGHT, "sr", true, true});
          })
      .CommandClass("StandardCommandFT",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandFT>(row.HasFlag("Left"));
                    });
  struct TurnRow {
    const char* cls;
    TurtleCommandType kind;
    const char* movement;
  };
  static constexpr TurnRow kTurns[] = {
      {"StandardCommandLT", TURTLE_LT, "lt"}, {"StandardCommandRT", TURTLE_RT, "rt"},
      {"StandardCommandUP", TURTLE_UP, "up"}, {"StandardCommandDN", TURTLE_DN, "dn"},
      {"StandardCommandRL", TURTLE_RL, "rl"}, {"StandardCommandRR", TURTLE_RR, "rr"},
  };
  for (const TurnRow& r : kTurns) {
    b.CommandClass(r.cls, [r](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandTurn>(r.kind, r.movement);
    });
  }
}

}  // namespace gq::logo
