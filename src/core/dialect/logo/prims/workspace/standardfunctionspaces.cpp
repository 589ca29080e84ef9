/*
 * Returns the names of the world's spaces as a list of words. The set sorts them and drops
 * repeats, whatever order ListSpaces gives.
 */
#include <algorithm>
#include <set>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionSPACES::Compute(LogoDriver& d, const types::TokenPtr&) {
  std::set<std::string> names;  // byte order
  for (const auto& space : ServicesOf(d).World->ListSpaces()) names.insert(space.Name);
  return wsprims::WordList({names.begin(), names.end()});
}

}  // namespace gq::logo
