/*
 * Tells whether a procedure exists, first through the driver's normal lookup and then among those
 * of the turtle libby.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionPROCP::Compute(LogoDriver& d,
                                                       const types::TokenPtr& input) {
  if (!input) return Fail("I NEED AN OBJECT");
  const bool found = GetProc(d, input->Content) || GetProcTurtle(d, "libby", input->Content);
  // The truth words of this function are "1" and "0".
  auto t = types::NewToken(types::TokenType::BOOLEAN, "");
  // The token keeps its BOOLEAN type but carries a digit, unlike the TRUE or FALSE of PRIMITIVEP.
  t->Content = found ? "1" : "0";
  return t;
}

}  // namespace gq::logo
