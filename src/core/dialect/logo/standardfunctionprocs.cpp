/*
 * Returns the procedures that GetSortedProcs gives for the driver, as a word list; the input token
 * is ignored.
 */
#include "core/dialect/logo/procedure_store.h"
#include "core/dialect/logo/workspace_primitives.h"
#include "core/dialect/logo/workspace_prims_internal.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionPROCS::Compute(LogoDriver& d, const types::TokenPtr&) {
  return wsprims::WordList(GetSortedProcs(d));
}

}  // namespace gq::logo
