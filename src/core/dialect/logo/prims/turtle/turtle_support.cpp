#include "core/dialect/logo/prims/turtle/turtle_support.h"

#include <cmath>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/turtle/render_wait.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {

Result<std::shared_ptr<types::Turtle>> WorldTurtle(LogoDriver& d, const std::string& name) {
  if (ServicesOf(d).World) {
    TurtleLookup found = ServicesOf(d).World->Lookup(name);
    if (found.Live && found.Turtle && !types::id::Deleted(*found.Turtle)) return found.Turtle;
  }
  return Fail(std::string(kNoSuchTurtle));
}

Result<std::shared_ptr<types::Turtle>> CurrentTurtle(LogoDriver& d) {
  return WorldTurtle(d, GetTurtle(d));
}

Result<std::shared_ptr<types::Turtle>> CallTurtle(LogoDriver& d, types::Turtle* handed) {
  if (handed) {
    // The record handed over is the one used, listed by the world or not (a test's, or one on its
    // way out): it is held through its own owners, without a search of the world.
    if (auto held = types::id::Held(*handed)) return held;
    return std::shared_ptr<types::Turtle>(std::shared_ptr<types::Turtle>{}, handed);
  }
  return CurrentTurtle(d);
}

std::vector<std::string> WorldTurtleNames(LogoDriver& d) {
  return ServicesOf(d).World ? ServicesOf(d).World->TurtleNames() : std::vector<std::string>{};
}

void BringUpDisplay(LogoDriver& d) {
  // A render waits only after a motion that brought the display up, and every statement that could
  // take it down renders what waits first.
  if (types::RenderWaiting()) return;
  if (!EntOf(d)) return;
  interfaces::Interpretable& ent = *EntOf(d);
  const auto vctr = apple2helpers::GETGFX(ent, "VCTR");
  if (vctr && vctr->GetActive()) return;
  apple2helpers::HTab(ent, 1);
  apple2helpers::VTab(ent, 21);
  apple2helpers::ClearToBottom(ent);
  apple2helpers::VectorLayerEnable(ent, true, true);
}

Status RenderFor(types::Turtle& t) { return types::track::Publish(t); }

Status RenderOrWithdraw(types::Turtle& t, const types::TurtleCommandPtr& recorded) {
  auto s = RenderFor(t);
  if (s) return s;
  if (recorded) types::motion::WithdrawCommand(t, recorded);
  (void)RenderFor(t);
  return s;
}

Result<types::TokenPtr> OneInput(const types::TokenList& in) {
  if (in.Size() == 0) return Fail(std::string(kNeedValue));
  return ParseTokensForResult(in);
}

Result<double> FiniteNumber(double v) {
  if (!std::isfinite(v)) return Fail(std::string(kNeedFinite));
  return v;
}

}  // namespace gq::logo
