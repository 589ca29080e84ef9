#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// The square root of the last input.
class StandardFunctionSQR final : public FloatFunction {
 protected:
  double Apply(double x) const override { return std::sqrt(x); }
};

LegacyFunctionPtr NewStandardFunctionSQR() { return std::make_shared<StandardFunctionSQR>(); }

}  // namespace gq::logo
