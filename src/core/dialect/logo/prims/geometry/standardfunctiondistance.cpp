// distance: the straight-line distance between two points.

#include <cmath>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"

namespace gq::logo {
namespace {

class StandardFunctionDISTANCE final : public GeometryFunction {
 public:
  // Compute indexes two inputs without testing the size, relying on the 2 given here.
  StandardFunctionDISTANCE() : GeometryFunction("distance", 2) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>& in) override {
    const auto a = GeoPoint(in[0]);
    if (!a) return Fail("EXPECT LIST OF SIZE 3");
    const auto b = GeoPoint(in[1]);
    if (!b) return Fail("EXPECT LIST OF SIZE 3");
    // [1 1 1] and [4 5 1] give differences 3, 4 and 0, hence 5; swapping the points changes
    // nothing.
    const double dx = (*b)[0] - (*a)[0], dy = (*b)[1] - (*a)[1], dz = (*b)[2] - (*a)[2];
    return Float64Token(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
};

}  // namespace

// The class is local to this file, so code elsewhere obtains it through this function.
LegacyFunctionPtr NewStandardFunctionDISTANCE() {
  return std::make_shared<StandardFunctionDISTANCE>();
}

}  // namespace gq::logo
