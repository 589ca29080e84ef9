// settypefilled: whether letters are solid; true is 1, false 0, a number floored, and anything
// but 0 fills.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

class StandardCommandTYPEFILLED final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    const std::string word = types::LowerCase(types::AsString(v));
    if (word == "true") return types::shapes::GlyphFilled(t, 1);
    if (word == "false") return types::shapes::GlyphFilled(t, 0);
    types::shapes::GlyphFilled(t, FlooredInt32(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPEFILLED() {
  return std::make_shared<StandardCommandTYPEFILLED>();
}

}  // namespace gq::logo
