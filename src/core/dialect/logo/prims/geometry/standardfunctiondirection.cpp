// location: on which side of the current turtle's rendered pose a point lies, axis by axis.

#include <cmath>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

GeoVec Offset(const GeoVec& p, const GeoVec& axis, double s) {
  return {p[0] + s * axis[0], p[1] + s * axis[1], p[2] + s * axis[2]};
}

// 1, -1, or 0 for an offset below half a unit (the determinants are 10000 times the offset).
types::TokenPtr Side(double d) {
  if (std::fabs(d) < 5000 || std::isnan(d)) return types::NewToken(types::TokenType::NUMBER, "0");
  return types::NewToken(types::TokenType::NUMBER, d > 0 ? "1" : "-1");
}

class StandardFunctionDIRECTION final : public GeometryFunction {
 public:
  StandardFunctionDIRECTION() : GeometryFunction("location", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const std::vector<types::TokenPtr>& in) override {
    const Vec3Read x = Vec3FromList(in[0], false);
    if (!x) return std::unexpected(*x.Err);
    const std::string name = GetTurtle(d);
    if (!ServicesOf(d).World || !ServicesOf(d).World->Exists(name)) return Fail("TURTLE NOT FOUND");
    auto t = WorldTurtle(d, name);
    if (!t) return std::unexpected(t.error());
    // One rendered pose: its position and its axes together.
    const types::TurtleOrientationState pose = types::motion::LastPose(**t);
    const GeoVec& p = pose.Position;
    const GeoVec& r = pose.RightDir;
    const GeoVec& f = pose.ViewDir;
    const GeoVec& u = pose.UpDir;
    const double d1 = calculateDeterminateForPlane(p, Offset(p, u, -100), Offset(p, f, 100), x.V);
    const double d2 = calculateDeterminateForPlane(p, Offset(p, r, 100), Offset(p, f, 100), x.V);
    const double d3 = calculateDeterminateForPlane(p, Offset(p, r, 100), Offset(p, u, -100), x.V);
    return ListOfTokens({Side(d1), Side(d2), Side(d3)});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionDIRECTION() {
  return std::make_shared<StandardFunctionDIRECTION>();
}

}  // namespace gq::logo
