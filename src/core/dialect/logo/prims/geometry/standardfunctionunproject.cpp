// unproject: where the camera turtle shows a point, in percent of the window's width and height.

#include <mutex>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// A window of no known size shows nothing anywhere: 0 percent.
double Percent(double pixels, int64_t size) {
  // With 320 pixels of a 1280 wide window this gives 25. The result is not clamped, so a position
  // off the window comes out below 0 or above 100.
  return size > 0 ? 100 * pixels / static_cast<double>(size) : 0;
}

class StandardFunctionUNPROJECT final : public GeometryFunction {
 public:
  StandardFunctionUNPROJECT() : GeometryFunction("unproject", 1) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver& d, const std::vector<types::TokenPtr>& in) override {
    const auto p = GeoPoint(in[0]);
    if (!p) return Fail("EXPECT LIST OF SIZE 3");
    // World has to be checked first, because the next line calls through it to find the camera
    // turtle.
    if (!ServicesOf(d).World) return Fail(std::string(kNoSuchTurtle));
    auto cam = WorldTurtle(d, ServicesOf(d).World->CameraTurtle());
    if (!cam) return std::unexpected(cam.error());
    types::Vec3 s;
    {
      // The camera turtle's lock is held for the projection only; the percentages are worked out
      // after it is released.
      std::lock_guard lock(types::id::Lock(*(*cam)));
      // The y coordinate changes sign on its way to the projection: [1 2 3] is passed as 1, -2, 3.
      s = types::view::GetScreenPosition(**cam, {(*p)[0], -(*p)[1], (*p)[2]});
    }
    // The window size is read at each call, so the same point can give other percentages after a
    // resize. The third component of the screen position is not used.
    return ListOfFloat64s({Percent(s[0], settings::WindowWidth.load()),
                           Percent(s[1], settings::WindowHeight.load())});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionUNPROJECT() {
  return std::make_shared<StandardFunctionUNPROJECT>();
}

}  // namespace gq::logo
