/*
 * Outputs the driver's last error message in lower case, as an identifier token, or an empty one
 * when no error is recorded.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

class StandardFunctionERROR : public ControlFunction {
 public:
  StandardFunctionERROR() : ControlFunction(0) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver& d, types::TokenList&) override {
    // The record may be absent, so it is tested before its message is read.
    return types::NewToken(types::TokenType::IDENTIFIER,
                           LastErrOf(d) ? types::LowerCase(LastErrOf(d)->Message) : "");
  }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionERROR(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionERROR>();
}

}  // namespace gq::logo
