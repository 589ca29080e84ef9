// settypesize: the letter size, recorded for the letters typed after it.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

class StandardCommandTYPESIZE final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    types::shapes::GlyphSize(t, WithinFloat(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPESIZE() {
  return std::make_shared<StandardCommandTYPESIZE>();
}

}  // namespace gq::logo
