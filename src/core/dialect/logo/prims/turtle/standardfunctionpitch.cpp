/*
 * Answers a query with the pitch stored in the turtle's last orientation, handed back as a single
 * number exactly as the motion code keeps it, with no conversion, rounding or wrapping added here.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionPITCH final : public TurtleQueryFunction {
 public:
  StandardFunctionPITCH() : TurtleQueryFunction("PITCH") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return Float64Token(types::motion::LastOrientation(t).Pitch);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionPITCH() { return std::make_shared<StandardFunctionPITCH>(); }

}  // namespace gq::logo
