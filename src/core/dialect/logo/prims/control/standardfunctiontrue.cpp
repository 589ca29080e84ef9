/*
 * Outputs true: takes no inputs, leaves the driver alone and asks CtlBool for the token on every
 * call, keeping none itself.
 */
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

class StandardFunctionTRUE : public ControlFunction {
 public:
  StandardFunctionTRUE() : ControlFunction(0) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver&, types::TokenList&) override { return CtlBool(true); }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionTRUE(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionTRUE>();
}

}  // namespace gq::logo
