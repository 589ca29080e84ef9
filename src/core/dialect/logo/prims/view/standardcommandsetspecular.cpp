// setspecular: the specular colour of the running turtle's light.

#include <memory>

#include "core/dialect/logo/prims/view/light_colour_command.h"

namespace gq::logo {
namespace {

class StandardCommandSETSPECULAR final : public LightColourCommand {
 protected:
  std::array<double, 4>& Colour(settings::LogoLightConfig& l) const override { return l.Specular; }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETSPECULAR() {
  return std::make_shared<StandardCommandSETSPECULAR>();
}

}  // namespace gq::logo
