/*
 * Answers a query with the turtle's position in the plane: the first two components of the last
 * position become a two-item list and the third is dropped, so (40, 30, 5) reads as 40 30.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionPOS final : public TurtleQueryFunction {
 public:
  StandardFunctionPOS() : TurtleQueryFunction("POS") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    const auto& p = types::motion::LastOrientation(t).Position;
    return ListOfFloat64s({p[0], p[1]});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionPOS() { return std::make_shared<StandardFunctionPOS>(); }

}  // namespace gq::logo
