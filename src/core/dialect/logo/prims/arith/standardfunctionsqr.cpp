#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The square root of the last input.
class StandardFunctionSQR final : public NumberFunction {
 public:
  StandardFunctionSQR() : NumberFunction(-1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    return GeneralToken(std::sqrt(types::AsExtended(in.back())));
  }
};

LegacyFunctionPtr NewStandardFunctionSQR() { return std::make_shared<StandardFunctionSQR>(); }

}  // namespace gq::logo
