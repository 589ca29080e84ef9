/*
 * Collects the names that Mode selects, sorts them and prints one per line. A Mode that no branch
 * recognises lists the variables.
 */
#include <algorithm>

#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

// Plots and tags come with the world's grids and command tracks; until then they list nothing.
Result<int64_t> StandardCommandLISTVARS::Execute(LogoDriver& d, types::Turtle*,
                                                 const types::TokenList&, const std::string&) {
  // The turtle is checked before Mode, so even the shared names are refused for one that does not
  // exist.
  if (!LookupTurtle(d, GetTurtle(d)).Exists) return Fail("no such turtle");
  std::vector<std::string> names;
  if (Mode == "activities") {
    for (const auto& [key, spec] : CommandTableOf(d)) names.push_back(key);
  } else if (Mode == "shares") {
    names = SharedVars()->GetNames();
  } else if (Mode == "tables") {
    names = GetTableNames(d);
  } else if (Mode == "grids" || Mode == "tags") {
    names.clear();
  } else {
    names = GetVarNames(d);
  }
  // Sorting compares bytes, which puts "Zed" before "apple".
  std::sort(names.begin(), names.end());
  for (const auto& n : names) wsprims::PutLine(d, n);
  return 0;
}

}  // namespace gq::logo
