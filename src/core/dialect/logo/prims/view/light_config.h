#pragma once
// The light record a turtle holds, read and changed under the turtle's lock: the render pass
// copies it on its own thread.

#include <functional>
#include <memory>

#include "core/settings/records.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

// The configuration a spot light starts from.
const settings::LogoLightConfig& DefaultSpotLightConfig();

// A copy of the turtle's light, or none when it is no light or holds no configuration.
std::shared_ptr<const settings::LogoLightConfig> LightOf(types::Turtle& t);

// Replaces the turtle's light with a changed copy; false, and nothing changed, when it is no
// light or holds no configuration.
bool ChangeLight(types::Turtle& t, const std::function<void(settings::LogoLightConfig&)>& change);

}  // namespace gq::logo
