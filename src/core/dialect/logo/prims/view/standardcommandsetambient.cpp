// setambient: the ambient colour of the running turtle's light.

#include <memory>

#include "core/dialect/logo/prims/view/light_colour_command.h"

namespace gq::logo {
namespace {

class StandardCommandSETAMBIENT final : public LightColourCommand {
 protected:
  std::array<double, 4>& Colour(settings::LogoLightConfig& l) const override { return l.Ambient; }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSETAMBIENT() {
  return std::make_shared<StandardCommandSETAMBIENT>();
}

}  // namespace gq::logo
