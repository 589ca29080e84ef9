#include <algorithm>

#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

// The overlays come with the display overlays of the settings store; until then none.
Result<types::TokenPtr> StandardFunctionVARS::Compute(LogoDriver& d, const types::TokenPtr&) {
  std::vector<std::string> names;
  if (Mode == "tables") {
    names = GetTableNames(d);
  } else if (Mode == "shares") {
    names = SharedVars()->GetNames();
  } else if (Mode == "vars") {
    names = GetVarNames(d);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return wsprims::WordList(names);
}

}  // namespace gq::logo
