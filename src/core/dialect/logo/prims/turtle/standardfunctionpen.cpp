/*
 * Answers a query with the state of the turtle's pen as a word, not a boolean: the last pen
 * state's PenUp flag becomes an identifier token reading PENUP when set and PENDOWN otherwise.
 */
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

class StandardFunctionPEN final : public TurtleQueryFunction {
 public:
  StandardFunctionPEN() : TurtleQueryFunction("PEN") {}

 protected:
  Result<types::TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    return types::NewToken(types::TokenType::IDENTIFIER,
                           types::motion::LastPenState(t).PenUp ? "PENUP" : "PENDOWN");
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionPEN() { return std::make_shared<StandardFunctionPEN>(); }

}  // namespace gq::logo
