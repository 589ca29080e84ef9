#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/workspace/workspace_primitives.h"
#include "core/interfaces/interpretable.h"

namespace gq::logo {

Result<int64_t> StandardCommandCLEARHISTORY::Execute(LogoDriver& d, types::Turtle*,
                                                     const types::TokenList&, const std::string&) {
  if (d.ent) d.ent->ClearHistory();
  return 0;
}

}  // namespace gq::logo
