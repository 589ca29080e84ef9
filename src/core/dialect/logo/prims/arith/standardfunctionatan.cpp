#include <cmath>

#include "core/dialect/logo/prims/arith/arith_internal.h"

namespace gq::logo {

// Arctangent of the first input, in degrees or radians.
class StandardFunctionATAN final : public NumberFunction, public InPlaceFunction {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  explicit StandardFunctionATAN(bool radians) : NumberFunction(1, 1), Radians(radians) {}

  bool Radians;

  // The output takes the record of the first input when nothing else holds it.
  Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                      const std::string& name) override {
    if (count != 1) {
      if (auto counted = CheckCount(count, name); !counted) return std::unexpected(counted.error());
    }
    const double x = Apply(InputDouble(inputs[0]));
    return GeneralTokenIn(std::move(inputs[0]), x);
  }

 protected:
  Result<types::TokenPtr> Compute(const types::TokenVector& in, const std::string&) override {
    return GeneralToken(Apply(types::AsExtended(in[0])));
  }

 private:
  double Apply(double x) const {
    const double r = std::atan(x);
    return Radians ? r : r / kDegreeFactor;
  }
};

LegacyFunctionPtr NewStandardFunctionATAN(bool radians) {
  return std::make_shared<StandardFunctionATAN>(radians);
}

}  // namespace gq::logo
