#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"

namespace gq::logo {
namespace {

// The pass of the innermost repeat anywhere on the stack; 0 outside every repeat.
class StandardFunctionREPCOUNT : public ControlFunction {
 public:
  StandardFunctionREPCOUNT() : ControlFunction(0) {}

 protected:
  Result<types::TokenPtr> Run(LogoDriver& d, types::TokenList&) override {
    const int64_t done = IterCountN(d, 0);
    return IntToken(done < 0 ? 0 : done + 1);
  }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionREPCOUNT(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionREPCOUNT>();
}

}  // namespace gq::logo
