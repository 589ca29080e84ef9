/*
 * Prints the code of each named procedure with an empty line between two of them. An unknown name
 * ends the command with an error, after the procedures before it have already been printed.
 */
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<int64_t> StandardCommandPO::Execute(LogoDriver& d, types::Turtle*,
                                           const types::TokenList& in, const std::string&) {
  bool first = true;
  for (const auto& name : wsprims::Names(in)) {
    auto p = GetProc(d, name);  // the current turtle's own table only
    if (!p) return Fail("NO SUCH PROCEDURE");
    if (!first) wsprims::PutLine(d, "");
    first = false;
    for (const auto& line : p->GetCode()) wsprims::PutLine(d, line);
  }
  return 0;
}

}  // namespace gq::logo
