// direction: the forward, up and right axes the current turtle would have facing a point. The
// turtle is not changed.

#include <cmath>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/types/turtle/turtle_geometry.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

types::TokenPtr Axis(const GeoVec& v) { return ListOfFloat64s({v[0], v[1], v[2]}); }

// Works out the aim from a pose and hands back the result only, with no call that stores it in the
// turtle.
class StandardFunctionTOWARDS final : public GeometryFunction {
 public:
  StandardFunctionTOWARDS() : GeometryFunction("direction", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const std::vector<types::TokenPtr>& in) override {
    const auto target = GeoPoint(in[0]);
    if (!target) return Fail("EXPECT LIST");
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // The pose is held by value, so the calculation below works on this copy.
    const types::TurtleOrientationState pose = types::motion::LastPose(**t);
    const types::Aim aim = types::CalcVectorsTowardsPos(pose, *target, types::Quat{});
    // The output is three lists of three numbers, and a caller tells the axes apart only by their
    // place: forward, then up, then right.
    return ListOfTokens({Axis(aim.Forward), Axis(aim.Up), Axis(aim.Right)});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionTOWARDS() {
  return std::make_shared<StandardFunctionTOWARDS>();
}

}  // namespace gq::logo
