// midpoint: the point halfway between two points.

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"

namespace gq::logo {
namespace {

class StandardFunctionMIDPOINT final : public GeometryFunction {
 public:
  StandardFunctionMIDPOINT() : GeometryFunction("midpoint", 2) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>& in) override {
    // The inputs are checked in order, and both have to be points before any item is read.
    const auto a = GeoPoint(in[0]);
    if (!a) return Fail("EXPECT LIST OF SIZE 3");
    const auto b = GeoPoint(in[1]);
    if (!b) return Fail("EXPECT LIST OF SIZE 3");
    std::vector<types::TokenPtr> mid;
    // Each coordinate is the mean of its pair, so [0 0 0] and [2 4 6] give [1 2 3]. The items are
    // added first and then halved, in floating point, so odd sums keep their half.
    for (size_t i = 0; i < 3; ++i) mid.push_back(Float64Token(((*a)[i] + (*b)[i]) / 2));
    return ListOfTokens(mid);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionMIDPOINT() {
  return std::make_shared<StandardFunctionMIDPOINT>();
}

}  // namespace gq::logo
