/*
 * Answers a query with the heading stored in the turtle's last orientation, passed on as one
 * number with no rounding or wrapping here; after a lone "rt 90" from the start it is 90.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionHEADING final : public TurtleQueryFunction {
 public:
  StandardFunctionHEADING() : TurtleQueryFunction("HEADING") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return Float64Token(types::motion::LastOrientation(t).Heading);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionHEADING() {
  return std::make_shared<StandardFunctionHEADING>();
}

}  // namespace gq::logo
