/*
 * Turns the first input, a word or a list, into lower-case names and passes each to SetBuryVar
 * with the command's Bury setting. Procedures are left alone.
 */
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/types/lower_case.h"

namespace gq::logo {

// Variables only; a list's items are taken as they stand, nested lists not flattened.
Result<int64_t> StandardCommandBURYNAME::Execute(LogoDriver& d, types::Turtle*,
                                                 const types::TokenList& in, const std::string&) {
  // No input, or a null one, counts as success with nothing to mark.
  if (in.Content.empty() || !in.Content.front()) return 0;
  const auto& input = in.Content.front();
  std::vector<std::string> names;
  if (input->List) {
    for (const auto& item : input->List->Content) {
      // Null and empty items are skipped, so [Size COLOR] marks size and color.
      if (item && !item->Content.empty()) names.push_back(types::LowerCase(item->Content));
    }
  } else {
    names.push_back(types::LowerCase(input->Content));
  }
  for (const auto& name : names) SetBuryVar(d, name, Bury);
  return 0;
}

}  // namespace gq::logo
