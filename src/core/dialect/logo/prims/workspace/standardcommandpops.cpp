/*
 * Prints the current turtle's workspace body as GetWorkspaceBodyTurtle renders it. The members
 * procs and vars go straight to that writer, so one Execute serves more than one setting.
 */
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/dialect/logo/workspace/workspace_writer.h"

namespace gq::logo {

Result<int64_t> StandardCommandPOPS::Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                                             const std::string&) {
  for (const auto& line : GetWorkspaceBodyTurtle(d, GetTurtle(d), procs, vars, false))
    wsprims::PutLine(d, line);
  return 0;
}

}  // namespace gq::logo
