// autoorbit and noautoorbit: one system logoroutine that keeps the caller's current turtle
// orbiting, a step and a pause at a time; its id lives in AutoOrbitWorkerID.

#include <cmath>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

// Stops the running auto-orbit, if any; its error is of no interest.
void StopAutoOrbit(LogoDriver& d) {
  const std::string id = settings::AutoOrbitWorkerID.Exchange({});
  if (!id.empty()) (void)ServicesOf(d).Host->KillCoroutineSystem(d, id);
}

}  // namespace

Result<types::TokenPtr> AutoOrbitHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                         const types::TokenList&, const types::TokenList& in) {
  const std::string direction = types::LowerCase(types::AsString(in.Get(0)));
  const double angle = types::AsExtended(in.Get(1));
  const double interval = std::floor(types::AsExtended(in.Get(2)));
  if (direction != "left" && direction != "right" && direction != "up" && direction != "down")
    return Fail("autoorbit expects one of left|right|up|down");
  if (!(angle > 0)) return Fail("autoorbit expects non-zero angle");
  if (!(interval > 0)) return Fail("autoorbit expects non-zero interval");
  StopAutoOrbit(d);
  // Pauses longer than the largest whole number are that long.
  const auto pause = static_cast<int64_t>(std::fmin(interval, 9.2e18));
  const std::string text = "forever [orbit" + direction + " " + FormatFloat(angle) + " wait " +
                           std::to_string(pause) + "]";
  auto commands = Parse(d, text);
  if (!commands) return std::unexpected(commands.error());
  auto id = ServicesOf(d).Host->SpawnCoroutine(d, *commands, true);
  if (!id) return std::unexpected(id.error());
  settings::AutoOrbitWorkerID.Set(*id);
  return types::TokenPtr{};
}

Result<types::TokenPtr> NoAutoOrbitHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                           const types::TokenList&, const types::TokenList&) {
  StopAutoOrbit(d);
  return types::TokenPtr{};
}

}  // namespace gq::logo
