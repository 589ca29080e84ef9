#include "core/dialect/logo/prims/console/standardcommandcursor.h"

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"

namespace gq::logo {

Result<int64_t> StandardCommandCURSOR::Execute(LogoDriver& d, types::Turtle*,
                                               const types::TokenList&, const std::string& name) {
  if (!ServicesOf(d).World->Globals(GetTurtle(d))) return Fail(std::string(kNoSuchTurtle));
  if (Mode == "leftjustify")
    SetWrapMode("left");
  else if (Mode == "rightjustify")
    SetWrapMode("right");
  else if (Mode == "centerjustify")
    SetWrapMode("center");
  else if (Mode == "nojustify")
    SetWrapMode("none");
  else
    return Fail("unimplemented call: " + name);
  return 0;
}

}  // namespace gq::logo
