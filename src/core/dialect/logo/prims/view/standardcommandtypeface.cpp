// settypefont: the font, a number into the list of type fonts, recorded for the letters typed after
// it.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

class StandardCommandTYPEFACE final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    types::shapes::GlyphFace(t, FlooredInt32(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPEFACE() {
  return std::make_shared<StandardCommandTYPEFACE>();
}

}  // namespace gq::logo
