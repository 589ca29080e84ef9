/*
 * Outputs true if at least one input is true, reading each through CtlBoolInput.
 */
#include "core/dialect/logo/prims/control/control_bool.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

// Every input is examined, even after the result is settled.
class StandardFunctionOR : public ControlFunction {
 public:
  StandardFunctionOR() : ControlFunction(2) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    bool result = false;
    // Goes over the whole list, so more than two inputs work and none at all gives false.
    for (const auto& t : in.Content) {
      auto b = CtlBoolInput(d, t);
      // A bad input fails the call even when a true one came before it.
      if (!b) return std::unexpected(b.error());
      result = result || *b;
    }
    return CtlSharedBool(result);
  }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionOR(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionOR>();
}

}  // namespace gq::logo
