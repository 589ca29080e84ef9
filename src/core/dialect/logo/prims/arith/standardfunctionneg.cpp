/*
 * Flips the sign of the last input in floating point, not in exact decimals.
 */
#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// -x of the last input.
class StandardFunctionNEG final : public NumberFunction {
 public:
  StandardFunctionNEG() : NumberFunction(1, 1) {}

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    // A zero input becomes floating-point negative zero before GeneralToken sees it.
    return GeneralToken(-types::AsExtended(in.back()));
  }
};

LegacyFunctionPtr NewStandardFunctionNEG() { return std::make_shared<StandardFunctionNEG>(); }

}  // namespace gq::logo
