/*
 * Outputs the opposite of its one input, once CtlBoolInput has read that as a truth value.
 */
#include "core/dialect/logo/prims/control/control_bool.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

class StandardFunctionNOT : public ControlFunction {
 public:
  StandardFunctionNOT() : ControlFunction(1) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    auto b = CtlBoolInput(d, CtlTake(in));
    // An input that cannot be read as one fails the call; it is not taken as false.
    if (!b) return std::unexpected(b.error());
    return CtlSharedBool(!*b);
  }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionNOT(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionNOT>();
}

}  // namespace gq::logo
