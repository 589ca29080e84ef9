/*
 * Clears the history of the console attached to the driver; without a console it does nothing and
 * still succeeds.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/interfaces/interpretable.h"

namespace gq::logo {

Result<int64_t> StandardCommandCLEARHISTORY::Execute(LogoDriver& d, types::Turtle*,
                                                     const types::TokenList&, const std::string&) {
  if (EntOf(d)) EntOf(d)->ClearHistory();
  return 0;
}

}  // namespace gq::logo
