/*
 * Answers a query with the roll stored in the turtle's last orientation, handed back as a single
 * number just as it is kept, without converting or wrapping it on the way.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionROLL final : public TurtleQueryFunction {
 public:
  StandardFunctionROLL() : TurtleQueryFunction("ROLL") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return Float64Token(types::motion::LastOrientation(t).Roll);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionROLL() { return std::make_shared<StandardFunctionROLL>(); }

}  // namespace gq::logo
