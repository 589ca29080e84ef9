#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionPOS3 final : public TurtleQueryFunction {
 public:
  StandardFunctionPOS3() : TurtleQueryFunction("POSITION") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    // The locked copy: never a state the render pass is half-way through.
    const auto p = types::motion::GetLockedState(t).Orientation.Position;
    return ListOfFloat64s({p[0], p[1], p[2]});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionPOS3() { return std::make_shared<StandardFunctionPOS3>(); }

}  // namespace gq::logo
