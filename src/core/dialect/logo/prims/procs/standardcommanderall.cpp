#include "core/dialect/logo/prims/procs/standardcommanderall.h"

#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<int64_t> StandardCommandERALL::Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                                              const std::string&) {
  if (Mode == 0) {
    d.services.Host->EraseAllTurtles(d);
  } else {
    EraseProcs(d, types::LowerCase(d.GetTurtle()));
  }
  settings::LastEditLine = 0;
  d.services.Host->PublishWorkspace(d, false);
  d.services.Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
