#include "core/dialect/logo/prims/procs/standardcommanderall.h"

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<int64_t> StandardCommandERALL::Execute(LogoDriver& d, types::Turtle*,
                                              const types::TokenList&, const std::string&) {
  if (Mode == 0) {
    ServicesOf(d).Host->EraseAllTurtles(d);
    // The reserved turtles were purged with the others; the eraser builds them anew, so the
    // console's turtle, the camera and the library are there again.
    auto& world = *ServicesOf(d).World;
    for (const char* id : {"verire", "snappy", "libby"}) {
      if (world.GetTurtleOrCreate(id)) world.ResetModel(id);
    }
    world.CamInit();
    SetTurtle(d, "verire");
  } else {
    EraseProcs(d, types::LowerCase(GetTurtle(d)));
  }
  settings::LastEditLine = 0;
  ServicesOf(d).Host->PublishWorkspace(d, false);
  ServicesOf(d).Host->SaveSpace(d);
  return 0;
}

}  // namespace gq::logo
