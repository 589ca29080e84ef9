// settypedepth: how deep the letters are, recorded for the letters typed after it.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

class StandardCommandTYPEDEPTH final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    types::shapes::GlyphDepth(t, WithinFloat(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPEDEPTH() {
  return std::make_shared<StandardCommandTYPEDEPTH>();
}

}  // namespace gq::logo
