/*
 * Reports the third component of the turtle's position as a float token, taken from the state the
 * locked accessor returns at each query; the function at the end makes the instances.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionZPOS final : public TurtleQueryFunction {
 public:
  StandardFunctionZPOS() : TurtleQueryFunction("ZPOS") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return Float64Token(types::motion::GetLockedState(t).Orientation.Position[2]);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionZPOS() { return std::make_shared<StandardFunctionZPOS>(); }

}  // namespace gq::logo
