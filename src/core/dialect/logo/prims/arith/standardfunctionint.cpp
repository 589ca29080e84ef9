#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The floor of the last input, as a whole number.
class StandardFunctionINT final : public NumberFunction {
 public:
  StandardFunctionINT() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    return IntegerToken(FloorToInt(types::AsExtended(in.back())));
  }
};

LegacyFunctionPtr NewStandardFunctionINT() { return std::make_shared<StandardFunctionINT>(); }

}  // namespace gq::logo
