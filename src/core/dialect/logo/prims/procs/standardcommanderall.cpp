#include "core/dialect/logo/prims/procs/standardcommanderall.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<int64_t> StandardCommandERALL::Execute(LogoDriver& d, types::Turtle*,
                                              const types::TokenList&, const std::string&) {
  if (Mode == 0) {
    d.services.Host->EraseAllTurtles(d);
    // The reserved turtles were purged with the others; the eraser builds them anew, so the
    // console's turtle, the camera and the library are there again.
    auto& world = *d.services.World;
    for (const char* id : {"verire", "snappy", "libby"}) {
      if (world.GetTurtleOrCreate(id)) world.ResetModel(id);
    }
    world.CamInit();
    d.SetTurtle("verire");
  } else {
    EraseProcs(d, types::LowerCase(d.GetTurtle()));
  }
  settings::LastEditLine = 0;
  d.services.Host->PublishWorkspace(d, false);
  d.services.Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
