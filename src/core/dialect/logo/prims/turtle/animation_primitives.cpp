// Fluid drawing and its settings, moves and spins relative to the turtle's axes, drift, the model
// frames played while moving or on a timer, and the wait for the next drawn frame.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/pacing_clock.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;
using types::Turtle;

// A gradual step must move the command on: zero or less would never reach the full amount.
constexpr std::string_view kNeedPositiveStep = "EXPECT POSITIVE NUMBER";
// How long nextframe waits for a frame that no window draws.
constexpr auto kNextFrameTimeout = std::chrono::seconds(1);
// Longest timer interval in milliseconds: its nanoseconds stay within range.
constexpr int64_t kMaxAnimIntervalMs = std::numeric_limits<int64_t>::max() / 1'000'000;

// One class serves both words, with the flag fixed when the command is bound. The render result is
// dropped, so the only failure is not finding the turtle.
class StandardCommandFLUID : public TurtleCommand {
 public:
  explicit StandardCommandFLUID(bool on) : on_(on) {}
  std::string Syntax() override { return "RETURN"; }
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::SetFluid(**t, on_);
    (void)RenderFor(**t);
    return 0;
  }

 private:
  bool on_;
};

// setfluidstep, setfluidangle.
class StandardCommandSETFLUID : public TurtleCommand {
 public:
  explicit StandardCommandSETFLUID(bool angle) : angle_(angle) {}
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    auto t = CallTurtle(d, handed);
    // The caller's turtle is looked up again by name, so the setting lands on the one the driver's
    // world holds under that name.
    if (t) t = WorldTurtle(d, types::id::Name(*(*t)));
    if (!t) return std::unexpected(t.error());
    const auto f = static_cast<float>((*value)->AsFloat());
    // Tested after narrowing to float, so a positive number too small for single precision, such
    // as 1e-60, becomes 0 and is refused. Writing the test as a negated comparison refuses NaN
    // too.
    if (!(f > 0)) return Fail(std::string(kNeedPositiveStep));
    (angle_ ? types::motion::GradualAngleDelta(*(*t)) : types::motion::GradualDelta(*(*t))) = f;
    return 0;
  }

 private:
  bool angle_;
};

// Takes one list holding a distance and a direction, as in [5 [0 0 1]]. Everything is checked
// before the turtle is touched. Unlike the fluid switch, a failed render is returned to the
// caller, by which time the drift has already been set.
class StandardCommandDRIFT : public TurtleCommand {
 public:
  std::string Syntax() override { return "RETURN"; }
  Result<int64_t> Execute(LogoDriver& d, Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = ParseTokensForResult(in);
    if (!value) return std::unexpected(value.error());
    const TokenPtr& v = *value;
    // Both raw pointers borrow from value, which must stay alive until the numbers have been read.
    const types::TokenList* items = v && v->Type == TokenType::LIST ? v->List.get() : nullptr;
    const types::TokenList* dir = nullptr;
    // dir is set only when the whole shape matches, so the single null test below covers each
    // mismatch: [5 [0 1]] and [[5] [0 0 1]] both end there.
    if (items && items->Size() == 2 && items->Get(0)->Type != TokenType::LIST &&
        items->Get(1)->Type == TokenType::LIST && items->Get(1)->List &&
        items->Get(1)->List->Size() == 3) {
      dir = items->Get(1)->List.get();
    }
    if (!dir) return Fail("EXPECT NUMBER LIST");
    const double distance = items->Get(0)->AsExtended();
    const types::Vec3 vec{dir->Get(0)->AsExtended(), dir->Get(1)->AsExtended(),
                          dir->Get(2)->AsExtended()};
    // The products are tested because finite inputs can still overflow: 1e200 times 1e200 is
    // infinite. An infinite component with distance 0 gives NaN and is refused as well.
    if (!std::isfinite(distance) || !std::isfinite(vec[0] * distance) ||
        !std::isfinite(vec[1] * distance) || !std::isfinite(vec[2] * distance)) {
      return Fail(std::string(kNeedFinite));
    }
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    types::motion::Drift(**t, distance, vec);
    auto s = RenderFor(**t);
    if (!s) return std::unexpected(s.error());
    return 0;
  }
};

// A missing or zero interval becomes 1 ms, while a negative one keeps its sign, so -250 is passed
// on as -250. The clamp is symmetric at 9223372036854 ms, which keeps the value in range once it
// is turned into nanoseconds.
Result<TokenPtr> FluidIntervalHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                      const types::TokenList&, const types::TokenList& in) {
  int64_t ms = in.Size() > 0 && in.Get(0) ? in.Get(0)->AsInteger() : 0;
  if (ms == 0) ms = 1;
  ms = std::clamp(ms, -kMaxAnimIntervalMs, kMaxAnimIntervalMs);
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::motion::SetFluidInterval(**t, ms);
  return TokenPtr{};
}

// Serves two words and tells them apart by the name it is called with; a name other than
// "fluidangle" reports the step.
Result<TokenPtr> FluidReportHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  return Float64Token(static_cast<double>(name == "fluidangle"
                                              ? types::motion::GradualAngleDelta(*(*t))
                                              : types::motion::GradualDelta(*(*t))));
}

// The direction may be a number or a list. A plain 30 gives a = 30, b = 0; [30 45] gives a = 30, b
// = 45; a list of one, [45], fills b and leaves a at 0. An empty list leaves both at 0, and items
// past the second are ignored.
Result<TokenPtr> MoveHandler(LogoDriver& d, Turtle* handed, const std::string&,
                             const types::TokenList&, const types::TokenList& in) {
  const double dist = in.Size() > 0 ? types::AsExtended(in.Get(0)) : 0;
  double a = 0, b = 0;
  if (const TokenPtr& dir = in.Get(1); dir && dir->Type == TokenType::LIST) {
    const int64_t n = dir->List ? dir->List->Size() : 0;
    if (n >= 2) {
      a = dir->List->Get(0)->AsExtended();
      b = dir->List->Get(1)->AsExtended();
    } else if (n == 1) {
      b = dir->List->Get(0)->AsExtended();
    }
  } else if (dir) {
    a = dir->AsExtended();
  }
  // Checked before the turtle is looked up, so a refused move records nothing.
  if (!std::isfinite(dist) || !std::isfinite(a) || !std::isfinite(b))
    return Fail(std::string(kNeedFinite));
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  Turtle& turtle = **t;
  // The pair of angles comes first and the distance second, in the x place. Both branches below
  // pass the points in this order.
  std::vector<types::Vec3> points{{a, b, 0}, {dist, 0, 0}};
  // A gradual move plays the frames that animate registered under "move", or none if there are
  // none. Otherwise the whole move is recorded as one command.
  if (types::motion::GradualDraw(turtle)) {
    std::vector<std::string> frames;
    if (types::life::Animation(turtle))
      frames = types::life::Animation(turtle)->FluidCommandAnimations("move").value_or(frames);
    (void)fluidP(d, turtle, types::TURTLE_MOVE_REL, points, 1, 0, frames);
  } else {
    types::track::AddCommandP(turtle, types::TURTLE_MOVE_REL, points);
  }
  (void)types::track::Publish(turtle);
  return TokenPtr{};
}

// The axis is read before the angle, so its error wins when both are bad. Spin can still refuse an
// axis whose parts were readable, and then nothing is published.
Result<TokenPtr> SpinHandler(LogoDriver& d, Turtle* handed, const std::string&,
                             const types::TokenList&, const types::TokenList& in) {
  const Vec3Read axis = Vec3FromList(in.Get(0), true);
  if (!axis) return std::unexpected(*axis.Err);
  const double angle = types::AsExtended(in.Get(1));
  if (!std::isfinite(angle)) return Fail(std::string(kNeedFinite));
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // An axis too long to normalise turns nothing.
  if (!types::motion::Spin(**t, axis.V, angle)) return Fail(std::string(kNeedFinite));
  (void)types::track::Publish(**t);
  return TokenPtr{};
}

// A boolean counts as a number here, so it selects the timer in AnimateHandler instead of being
// read as a movement name. A null token does not count.
bool AnimateNumberToken(const TokenPtr& p) {
  return p && (p->Type == TokenType::NUMBER || p->Type == TokenType::INTEGER ||
               p->Type == TokenType::BOOLEAN);
}

// The first input picks the form. A number plays the listed frames on a timer, as in animate 100
// [a b]; a word ties them to a movement, where MoveHandler and the motion commands find them. An
// empty list undoes the matching form only.
Result<TokenPtr> AnimateHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                const types::TokenList&, const types::TokenList& in) {
  const TokenPtr& p = in.Get(0);
  const TokenPtr& list = in.Get(1);
  if (!list || list->Type != TokenType::LIST) return Fail("EXPECT milliseconds or command | LIST");
  std::vector<std::string> frames = StringsFromToken(list);
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  Turtle& turtle = **t;
  // A turtle without animation state accepts the call and does nothing, even with an interval that
  // would be refused below.
  if (!types::life::Animation(turtle)) return TokenPtr{};
  if (AnimateNumberToken(p)) {
    // Tested before the interval, so a 0 with an empty list stops the timer instead of failing.
    if (frames.empty()) {
      types::life::Animation(turtle)->StopTimedAnim();
      return TokenPtr{};
    }
    const int64_t ms = p->AsInteger();
    if (ms < 1) return Fail("EXPECT POSITIVE INTERVAL");
    // Longer intervals are cut to the limit, not refused. The frames are moved away here and must
    // not be used afterwards.
    types::life::StartTimedAnimation(
        turtle, std::chrono::milliseconds(std::min(ms, kMaxAnimIntervalMs)), std::move(frames));
    return TokenPtr{};
  }
  // Lower-cased because the motion commands ask by lower-case names: frames given for "FD" are
  // found under "fd".
  const std::string movement = types::LowerCase(p ? p->Content : std::string());
  if (frames.empty()) {
    types::life::Animation(turtle)->DeregisterFluidAnim(movement);
  } else {
    types::life::Animation(turtle)->RegisterFluidAnim(movement, std::move(frames));
  }
  return TokenPtr{};
}

// Undoes both forms of animate at once: the timer and the frames of every movement.
Result<TokenPtr> NoAnimateHandler(LogoDriver& d, Turtle* handed, const std::string&,
                                  const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  if (types::life::Animation(*(*t))) {
    types::life::Animation(*(*t))->StopTimedAnim();
    types::life::Animation(*(*t))->ClearFluidAnimations();
  }
  return TokenPtr{};
}

// Waits until the window has drawn another frame; a halt or a window that draws nothing for
// kNextFrameTimeout ends the wait early.
Result<TokenPtr> NextFrameHandler(LogoDriver& d, Turtle*, const std::string&,
                                  const types::TokenList&, const types::TokenList&) {
  // The limit is measured and the pauses are slept on the same clock, so the two cannot disagree
  // about how much time has passed.
  types::PacingClock& clock = *SleepAccumulatorOf(d).clock;
  // Any change from this count ends the loop, so several frames drawn during one pause count as
  // one.
  const int64_t seen = settings::FrameCount.load();
  const auto end = clock.Now() + kNextFrameTimeout;
  while (settings::FrameCount.load() == seen && !WaitInterrupted(d) && clock.Now() < end) {
    // The short pause keeps the loop from spinning, and the frame count, a halt and the limit are
    // looked at again after each one.
    clock.SleepFor(std::chrono::milliseconds(1), {});
  }
  return TokenPtr{};
}

}  // namespace

void BindAnimationPrimitives(PrimitiveBindings& b) {
  // The inner lambda copies the flag, so it stays valid after the outer call has returned. The
  // setter below works the same way.
  const auto fluid = [](bool on) {
    return [on](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandFLUID>(on);
    };
  };
  const auto setter = [](bool angle) {
    return [angle](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
      return std::make_shared<StandardCommandSETFLUID>(angle);
    };
  };
  b.CommandClass("StandardCommandFLUID", fluid(true))
      .CommandClass("StandardCommandNOFLUID", fluid(false))
      .CommandClass("StandardCommandSETFLUIDSTEP", setter(false))
      .CommandClass("StandardCommandSETFLUIDANGLE", setter(true))
      .CommandClass("StandardCommandDRIFT",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandDRIFT>();
                    });
  // fluidstep and fluidangle share a handler that compares the word itself, so renaming fluidangle
  // here means changing the comparison there.
  b.Plain("setfluidinterval", FluidIntervalHandler)
      .Plain("fluidstep", FluidReportHandler)
      .Plain("fluidangle", FluidReportHandler)
      .Plain("move", MoveHandler)
      .Plain("spin", SpinHandler)
      .Plain("animate", AnimateHandler)
      .Plain("noanimate", NoAnimateHandler)
      .Plain("nextframe", NextFrameHandler);
}

}  // namespace gq::logo
