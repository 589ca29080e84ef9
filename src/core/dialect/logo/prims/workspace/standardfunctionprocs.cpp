/*
 * Returns the procedure names as a list of words in the order GetSortedProcs gives; the input is
 * ignored.
 */
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionPROCS::Compute(LogoDriver& d, const types::TokenPtr&) {
  return wsprims::WordList(GetSortedProcs(d));
}

}  // namespace gq::logo
