// setdiffuse: the diffuse colour of the running turtle's light.

#include <memory>

#include "core/dialect/logo/prims/view/light_colour_command.h"

namespace gq::logo {
namespace {

class StandardCommandSETDIFFUSE final : public LightColourCommand {
 protected:
  std::array<double, 4>& Colour(settings::LogoLightConfig& l) const override { return l.Diffuse; }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETDIFFUSE() {
  return std::make_shared<StandardCommandSETDIFFUSE>();
}

}  // namespace gq::logo
