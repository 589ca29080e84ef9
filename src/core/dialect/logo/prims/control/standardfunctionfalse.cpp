/*
 * Outputs false: takes no inputs, leaves the driver alone and asks CtlBool for the token on every
 * call, keeping none itself.
 */
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

class StandardFunctionFALSE : public ControlFunction {
 public:
  StandardFunctionFALSE() : ControlFunction(0) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver&, types::TokenList&) override { return CtlBool(false); }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionFALSE(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionFALSE>();
}

}  // namespace gq::logo
