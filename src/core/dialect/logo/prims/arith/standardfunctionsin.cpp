#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Sine and arcsine of the last input, in degrees or radians.
class StandardFunctionSIN final : public NumberFunction {
 public:
  StandardFunctionSIN(bool arc, bool radians) : NumberFunction(-1, 1), Arc(arc), Radians(radians) {}

  bool Arc;
  bool Radians;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsExtended(in.back());
    if (!Arc) return GeneralToken(std::sin(Radians ? x : x * kDegreeFactor));
    const double r = std::asin(x);
    return GeneralToken(Radians ? r : r / kDegreeFactor);
  }
};

LegacyFunctionPtr NewStandardFunctionSIN(bool arc, bool radians) {
  return std::make_shared<StandardFunctionSIN>(arc, radians);
}

}  // namespace gq::logo
