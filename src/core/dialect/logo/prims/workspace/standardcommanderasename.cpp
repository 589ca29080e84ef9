/*
 * Erases variables by name, or whole tables when All is set. Shared limits the work to the shared
 * table; otherwise the globals and each scope on the stack are cleared.
 */
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<int64_t> StandardCommandERASENAME::Execute(LogoDriver& d, types::Turtle*,
                                                  const types::TokenList& in, const std::string&) {
  const std::vector<std::string> names = All ? std::vector<std::string>{} : wsprims::Names(in);
  const auto clear = [&](const types::LogoVarTablePtr& table) {
    if (!table) return;
    if (All) {
      table->Empty();
    } else {
      for (const auto& n : names) table->Erase(n);
    }
  };
  if (Shared) {
    clear(SharedVars());
    return 0;
  }
  (void)WithGlobals(d, "", [&](const types::LogoVarTablePtr& table) -> Status {
    clear(table);
    return {};
  });
  // The scopes of calls still in progress lose their variables too; null scopes and tables are
  // skipped.
  for (int64_t i = 0; StackOf(d) && i < StackOf(d)->Size(); ++i) {
    if (const auto& scope = StackOf(d)->Get(i)) clear(scope->Vars());
  }
  return 0;
}

}  // namespace gq::logo
