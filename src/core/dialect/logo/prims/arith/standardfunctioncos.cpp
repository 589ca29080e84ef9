#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Cosine and arccosine of the last input, in degrees or radians.
class StandardFunctionCOS final : public NumberFunction {
 public:
  StandardFunctionCOS(bool arc, bool radians) : NumberFunction(-1, 1), Arc(arc), Radians(radians) {}

  bool Arc;
  bool Radians;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double x = types::AsExtended(in.back());
    if (!Arc) return GeneralToken(std::cos(Radians ? x : x * kDegreeFactor));
    const double r = std::acos(x);
    return GeneralToken(Radians ? r : r / kDegreeFactor);
  }
};

LegacyFunctionPtr NewStandardFunctionCOS(bool arc, bool radians) {
  return std::make_shared<StandardFunctionCOS>(arc, radians);
}

}  // namespace gq::logo
