#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

// A name of neither a procedure nor a variable is accepted; a variable's mark waits for it.
Result<int64_t> StandardCommandBURY::Execute(LogoDriver& d, types::Turtle*,
                                             const types::TokenList& in, const std::string&) {
  for (const auto& name : wsprims::Names(in)) {
    SetBuryProc(d, name, Bury);
    SetBuryVar(d, name, Bury);
  }
  // A buried procedure leaves the saved text, an unburied one comes back to it.
  ServicesOf(d).Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
