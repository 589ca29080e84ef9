#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

// Raises an error with the tag as its text; "toplevel" halts the driver instead.
class StandardCommandTHROW : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    types::TokenPtr tag = in.Size() > 0 ? in.Content[0] : nullptr;
    if (tag && tag->List) tag = types::Size(tag->List) > 0 ? tag->List->Content[0] : nullptr;
    // An empty list names no tag: it throws the empty tag.
    const std::string text = tag ? tag->Content : std::string();
    if (types::LowerCase(text) == "toplevel") {
      ThrowTopLevel(d);
      return 0;
    }
    return Fail(text);
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandTHROW(const PrimitiveRow&) {
  return std::make_shared<StandardCommandTHROW>();
}

}  // namespace gq::logo
