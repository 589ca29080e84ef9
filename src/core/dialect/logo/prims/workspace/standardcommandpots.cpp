/*
 * Prints the first code line of procedures: of those named in the arguments when needproc is set,
 * otherwise of those GetProcList returns.
 */
#include <algorithm>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<int64_t> StandardCommandPOTS::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& in, const std::string&) {
  std::vector<std::string> names = needproc ? wsprims::Names(in) : GetProcList(d);
  // Output follows byte order, not argument order: b then a prints a first, and a name given twice
  // prints twice.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto p = GetProc(d, name);
    if (!p) return Fail("NO SUCH PROC " + name);
    // Relies on GetCode returning at least one line, as front() needs a non-empty vector.
    wsprims::PutLine(d, p->GetCode().front());
  }
  return 0;
}

}  // namespace gq::logo
