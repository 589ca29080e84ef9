/*
 * Prints each named variable as a line starting with PPROP for a property list or MAKE for other
 * values, followed by its name and dumped value.
 */
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"

namespace gq::logo {

Result<int64_t> StandardCommandPON::Execute(LogoDriver& d, types::Turtle*,
                                            const types::TokenList& in, const std::string&) {
  for (const auto& name : wsprims::Names(in)) {
    auto found = GetVar(d, name);
    // A missing name ends the command, but the names before it have already been printed.
    if (!found.Value) return Fail("no such container");
    const char* head = found.Value->IsPropList ? "PPROP \"" : "MAKE \"";
    wsprims::PutLine(d, head + name + " " + DumpObjectStruct(found.Value, false));
  }
  return 0;
}

}  // namespace gq::logo
