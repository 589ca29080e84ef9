#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Cosine and arccosine of the last input, in degrees or radians.
class StandardFunctionCOS final : public FloatFunction {
 public:
  StandardFunctionCOS(bool arc, bool radians) : Arc(arc), Radians(radians) {}

  bool Arc;
  bool Radians;

 protected:
  double Apply(double x) const override {
    if (!Arc) return std::cos(Radians ? x : x * kDegreeFactor);
    const double r = std::acos(x);
    return Radians ? r : r / kDegreeFactor;
  }
};

LegacyFunctionPtr NewStandardFunctionCOS(bool arc, bool radians) {
  return std::make_shared<StandardFunctionCOS>(arc, radians);
}

}  // namespace gq::logo
