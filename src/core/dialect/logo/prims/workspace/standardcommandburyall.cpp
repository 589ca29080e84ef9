/*
 * Applies the command's Bury setting to the procedures and then to the variables, and saves only
 * after both have been marked.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"

namespace gq::logo {

Result<int64_t> StandardCommandBURYALL::Execute(LogoDriver& d, types::Turtle*,
                                                const types::TokenList&, const std::string&) {
  SetBuryAllProcs(d, Bury);
  SetBuryAllVars(d, Bury);
  ServicesOf(d).Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
