/*
 * Answers a query whether the turtle is visible. The turtle stores the opposite, a hide flag, so
 * the value is inverted here: hidden gives the boolean token "0", shown gives "1".
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionSHOWNP final : public TurtleQueryFunction {
 public:
  StandardFunctionSHOWNP() : TurtleQueryFunction("SHOWNP") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return types::NewToken(types::TokenType::BOOLEAN, types::motion::LastHide(t) ? "0" : "1");
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionSHOWNP() { return std::make_shared<StandardFunctionSHOWNP>(); }

}  // namespace gq::logo
