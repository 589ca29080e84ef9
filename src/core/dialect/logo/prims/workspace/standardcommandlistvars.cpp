#include <algorithm>

#include "core/dialect/logo/workspace/workspace_primitives.h"
#include "core/dialect/logo/workspace/workspace_prims_internal.h"

namespace gq::logo {

// Plots and tags come with the world's grids and command tracks; until then they list nothing.
Result<int64_t> StandardCommandLISTVARS::Execute(LogoDriver& d, types::Turtle*,
                                                 const types::TokenList&, const std::string&) {
  if (!d.LookupTurtle(d.GetTurtle()).Exists) return Fail("no such turtle");
  std::vector<std::string> names;
  if (Mode == "activities") {
    for (const auto& [key, spec] : d.CommandTable) names.push_back(key);
  } else if (Mode == "shares") {
    names = SharedVars()->GetNames();
  } else if (Mode == "tables") {
    names = d.GetTableNames();
  } else if (Mode == "grids" || Mode == "tags") {
    names.clear();
  } else {
    names = d.GetVarNames();
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) wsprims::PutLine(d, n);
  return 0;
}

}  // namespace gq::logo
