#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Sine and arcsine of the last input, in degrees or radians.
class StandardFunctionSIN final : public FloatFunction {
 public:
  StandardFunctionSIN(bool arc, bool radians) : Arc(arc), Radians(radians) {}

  bool Arc;
  bool Radians;

 protected:
  double Apply(double x) const override {
    if (!Arc) return std::sin(Radians ? x : x * kDegreeFactor);
    const double r = std::asin(x);
    return Radians ? r : r / kDegreeFactor;
  }
};

LegacyFunctionPtr NewStandardFunctionSIN(bool arc, bool radians) {
  return std::make_shared<StandardFunctionSIN>(arc, radians);
}

}  // namespace gq::logo
