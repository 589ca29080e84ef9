/*
 * Stores the value that later case branches compare with, along with a cleared flag saying no
 * branch has run yet. Both live in scope variables.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

class StandardCommandSWITCH : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0 || !in.Content[0]) return Fail("I NEED A VALUE");
    const auto& input = in.Content[0];
    types::TokenPtr value;
    // Only the first item of a non-empty list is used; other input is taken as a variable name.
    if (input->List && types::Size(input->List) > 0) {
      value = ResolveType(d, input->List->Content[0]);
    } else {
      value = GetVar(d, input->Content).Value;
      if (!value) return Fail("no such var " + input->Content);
    }
    SetVarScope(d, "__switch_var__", value);
    // Clearing the flag each time lets a second switch in the same scope run a branch after the
    // first took one.
    SetVarScope(d, "__switch_var_resolved__", IntToken(0));
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandSWITCH(const PrimitiveRow&) {
  return std::make_shared<StandardCommandSWITCH>();
}

}  // namespace gq::logo
