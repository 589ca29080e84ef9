// settypefilled: whether letters are solid; true is 1, false 0, a number floored, and anything
// but 0 fills.

#include <memory>

#include "core/dialect/logo/prims/view/type_setting_command.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

class StandardCommandTYPEFILLED final : public TypeSettingCommand {
 protected:
  void Record(types::Turtle& t, const types::TokenPtr& v) const override {
    const std::string word = types::LowerCase(types::AsString(v));
    if (word == "true") return t.GlyphFilled(1);
    if (word == "false") return t.GlyphFilled(0);
    t.GlyphFilled(FlooredInt32(types::AsExtended(v)));
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPEFILLED() {
  return std::make_shared<StandardCommandTYPEFILLED>();
}

}  // namespace gq::logo
