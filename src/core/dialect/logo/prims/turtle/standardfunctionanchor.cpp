/*
 * Answers a query with the turtle's anchor point as a flat list of three numbers, taken from its
 * last orientation; the turtle is only read, so asking twice without a motion between gives the
 * same list.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionANCHOR final : public TurtleQueryFunction {
 public:
  StandardFunctionANCHOR() : TurtleQueryFunction("ANCHOR") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    const auto& p = types::motion::LastOrientation(t).AnchorPoint;
    return ListOfFloat64s({p[0], p[1], p[2]});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionANCHOR() { return std::make_shared<StandardFunctionANCHOR>(); }

}  // namespace gq::logo
