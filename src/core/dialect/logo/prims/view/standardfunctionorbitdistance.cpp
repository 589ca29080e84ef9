// orbitdistance: how far the current turtle is from the anchor it orbits.

#include <memory>
#include <mutex>

#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// Reports the turtle's distance from its anchor as a floating-point token, leaving the calculation
// to the motion code.
class StandardFunctionORBITDISTANCE final : public TurtleQueryFunction {
 public:
  StandardFunctionORBITDISTANCE() : TurtleQueryFunction("ORBITDISTANCE") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    // Taken before the distance is asked for and kept until the token is built, so turtle changes
    // made under this lock cannot fall in between.
    std::lock_guard lock(types::id::Lock(t));
    return Float64Token(types::motion::GetAnchorDist(t));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionORBITDISTANCE() {
  return std::make_shared<StandardFunctionORBITDISTANCE>();
}

}  // namespace gq::logo
