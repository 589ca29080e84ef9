/*
 * Drops the sign of the last input in floating point and wraps the result in a new token.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// |x| of the last input.
class StandardFunctionABS final : public NumberFunction {
 public:
  StandardFunctionABS() : NumberFunction(-1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // in.back() needs at least one input, since it is undefined on an empty vector.
    return GeneralToken(std::fabs(types::AsExtended(in.back())));
  }
};

LegacyFunctionPtr NewStandardFunctionABS() { return std::make_shared<StandardFunctionABS>(); }

}  // namespace gq::logo
