/*
 * Pushes a branch's list as a block if its value matches the one held in the scope variable
 * __switch_var__. The second scope variable, __switch_var_resolved__, turns true once a branch is
 * taken, so later branches return before comparing anything. A switch must therefore have stored
 * its value in this scope first, or the command fails.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

// Runs its list when the print forms of its value and the switch value are the same text;
// case is never folded here.
class StandardCommandCASE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() != 2 || !in.Content[0] || !in.Content[1] || !in.Content[1]->List) {
      Error e{"EXPECT EXPRESSION THEN LIST"};
      CtlReportJoinError(e, false);
      return std::unexpected(e);
    }
    auto resolved = GetVarScope(d, "__switch_var_resolved__");
    if (resolved && CtlTruth(resolved)) return 0;
    auto value = GetVarScope(d, "__switch_var__");
    if (!value) return Fail("THERE IS NO SWITCH");
    if (CtlPrintForm(d, types::Copy(in.Content[0])) != CtlPrintForm(d, value)) return 0;
    SetVarScope(d, "__switch_var_resolved__", IntToken(1));
    if (auto s = CtlPushBlock(d, "case", in.Content[1]); !s) {
      // A failed push must not count as a taken branch. A flag that was missing comes back as 0,
      // which lets a following otherwise run.
      SetVarScope(d, "__switch_var_resolved__", resolved ? resolved : IntToken(0));
      return std::unexpected(s.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandCASE(const PrimitiveRow&) {
  return std::make_shared<StandardCommandCASE>();
}

}  // namespace gq::logo
