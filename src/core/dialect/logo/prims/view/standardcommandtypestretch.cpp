// settypestretch: how far the letters are stretched, recorded for the letters typed after it.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

class StandardCommandTYPESTRETCH final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    types::shapes::GlyphStretch(t, WithinFloat(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPESTRETCH() {
  return std::make_shared<StandardCommandTYPESTRETCH>();
}

}  // namespace gq::logo
