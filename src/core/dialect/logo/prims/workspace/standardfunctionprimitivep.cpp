/*
 * Tells whether a word is in the driver's command table, answering TRUE or FALSE. The word is
 * lower-cased first, so PRINT and print get the same answer.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionPRIMITIVEP::Compute(LogoDriver& d,
                                                            const types::TokenPtr& input) {
  if (!input) return Fail("EXPECT VALUE");
  const bool known = CommandTableOf(d).contains(types::LowerCase(input->Content));
  return types::NewToken(types::TokenType::BOOLEAN, known ? "TRUE" : "FALSE");
}

}  // namespace gq::logo
