#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Arctangent of the first input, in degrees or radians.
class StandardFunctionATAN final : public NumberFunction {
 public:
  explicit StandardFunctionATAN(bool radians) : NumberFunction(1, 1), Radians(radians) {}

  bool Radians;

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    const double r = std::atan(types::AsExtended(in[0]));
    return GeneralToken(Radians ? r : r / kDegreeFactor);
  }
};

LegacyFunctionPtr NewStandardFunctionATAN(bool radians) {
  return std::make_shared<StandardFunctionATAN>(radians);
}

}  // namespace gq::logo
