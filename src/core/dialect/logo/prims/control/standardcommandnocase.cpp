/*
 * Pushes its list as the fallback block of a switch, reading and setting the same scope flag,
 * __switch_var_resolved__, that case uses. It compares no value, so it has to come after the case
 * branches: placed earlier, it would take the switch and make them all return.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

// otherwise: runs its list when the switch of this scope has not yet run a branch.
class StandardCommandNOCASE : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() < 1 || !in.Content[0] || !in.Content[0]->List) {
      Error e{"EXPECT LIST"};
      CtlReportJoinError(e, true);
      return std::unexpected(e);
    }
    auto resolved = GetVarScope(d, "__switch_var_resolved__");
    // A missing flag means no switch ran in this scope, and the list is skipped without an error.
    if (!resolved || CtlTruth(resolved)) return 0;
    SetVarScope(d, "__switch_var_resolved__", IntToken(1));
    if (auto s = CtlPushBlock(d, "defaultcase", in.Content[0]); !s) {
      SetVarScope(d, "__switch_var_resolved__", resolved);
      return std::unexpected(s.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandNOCASE(const PrimitiveRow&) {
  return std::make_shared<StandardCommandNOCASE>();
}

}  // namespace gq::logo
