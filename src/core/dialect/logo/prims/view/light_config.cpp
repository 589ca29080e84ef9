/*
 * Handles a turtle's light as a record that is replaced whole: LightOf hands out a copy, and
 * ChangeLight edits a copy and puts it in place, both under the turtle's lock.
 */
#include "core/dialect/logo/prims/view/light_config.h"

#include <mutex>

#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {

const settings::LogoLightConfig& DefaultSpotLightConfig() {
  static const settings::LogoLightConfig spot = [] {
    settings::LogoLightConfig l;
    l.Ambient = {0, 0, 0, 1};
    l.Diffuse = {0.8, 0.8, 0.8, 1};
    l.Specular = {1, 1, 1, 1};
    l.SpotCutoff = 90;
    l.SpotExponent = 3;
    l.IsSpot = true;
    l.SpotUseForward = true;
    return l;
  }();
  return spot;
}

std::shared_ptr<const settings::LogoLightConfig> LightOf(types::Turtle& t) {
  std::lock_guard lock(types::id::Lock(t));
  if (!types::view::IsLight(t) || !types::view::Lighting(t)) return nullptr;
  return std::make_shared<const settings::LogoLightConfig>(*types::view::Lighting(t));
}

bool ChangeLight(types::Turtle& t, const std::function<void(settings::LogoLightConfig&)>& change) {
  std::lock_guard lock(types::id::Lock(t));
  if (!types::view::IsLight(t) || !types::view::Lighting(t)) return false;
  auto next = std::make_shared<settings::LogoLightConfig>(*types::view::Lighting(t));
  // The change runs with the lock held, so two changes to different colours cannot overwrite each
  // other. It works on the copy, so a holder of the earlier record keeps the old values.
  change(*next);
  types::view::Lighting(t) = std::move(next);
  return true;
}

}  // namespace gq::logo
