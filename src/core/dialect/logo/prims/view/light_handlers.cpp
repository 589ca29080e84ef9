// The light reporters (light, lightp, spotp, the colours in percent, spotexp, spotcutoff), the
// sound fading switch and factor, and the lit-lines switch.

#include <cmath>
#include <memory>
#include <vector>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/light_config.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// A colour component in whole percent. The small lift keeps a component set from a whole
// percentage (0.29 from 29) from reading back one lower.
int64_t Percent(double c) { return static_cast<int64_t>(std::floor(c * 100 + 1e-9)); }

// A diffuse colour of {0.8, 0.8, 0.8, 1} reads back as the list 80 80 80 100.
types::TokenPtr PercentList(const std::array<double, 4>& c) {
  return ListOfInts({Percent(c[0]), Percent(c[1]), Percent(c[2]), Percent(c[3])});
}

}  // namespace

// Serves all the light reporters, chosen by name. The first three questions about the light have
// an answer without one; the colours and spot values after them need a light and fail otherwise.
Result<types::TokenPtr> LightQueryHandler(LogoDriver& d, types::Turtle* handed,
                                          const std::string& name, const types::TokenList&,
                                          const types::TokenList&) {
  // A program-wide setting, so it is answered before a turtle is looked for.
  if (name == "attenuation") return Float64Token(settings::SoundDistanceAttenuation.load());
  auto t = CallTurtle(d, handed);
  // A missing turtle and a turtle that is no light both end as null here, so the lookup error is
  // not passed on: light gives 0 and lightp FALSE.
  const auto light = t ? LightOf(**t) : nullptr;
  // 0 is no light, 1 a plain light and 2 a spot light.
  if (name == "light") return IntToken(!light ? 0 : light->IsSpot ? 2 : 1);
  if (name == "lightp") return types::NewBoolToken(light != nullptr);
  if (name == "spotp") return types::NewBoolToken(light && light->IsSpot);
  if (!light) return Fail("not a light");
  if (name == "ambient") return PercentList(light->Ambient);
  if (name == "diffuse") return PercentList(light->Diffuse);
  if (name == "specular") return PercentList(light->Specular);
  if (name == "spotexp") return Float64Token(light->SpotExponent);
  return Float64Token(light->SpotCutoff);
}

Result<types::TokenPtr> AttenuateHandler(LogoDriver& d, types::Turtle* handed,
                                         const std::string& name, const types::TokenList&,
                                         const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (name == "attenuatep") return types::NewBoolToken(t && types::view::Attenuate(**t));
  // Without a turtle the switch does nothing and is no error. Names other than "attenuate" turn
  // fading off.
  if (t) types::view::SetAttenuate(**t, name == "attenuate");
  return types::TokenPtr{};
}

Result<types::TokenPtr> LightLinesHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                          const types::TokenList&, const types::TokenList&) {
  if (name == "lightlinesp") return types::NewBoolToken(settings::LightLines.load());
  settings::LightLines = name == "lightlines";
  // Set after LightLines, so that whoever sees the flag finds the new value of the switch.
  settings::InvalidateSceneCache = true;
  return types::TokenPtr{};
}

}  // namespace gq::logo
