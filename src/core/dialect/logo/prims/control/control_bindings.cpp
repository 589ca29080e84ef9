// The comparison handlers and the binding of every control primitive to its rows.

#include <cmath>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// equalp and kin: the executor's comparison operator on the two inputs, so equalp and == agree.
CommandContextFunc CtlComparison(std::string op) {
  return [op = std::move(op)](LogoDriver& d, types::Turtle*, const std::string&,
                              const types::TokenList&,
                              const types::TokenList& in) -> Result<TokenPtr> {
    if (in.Size() < 2) return Fail("not enough arguments");
    types::TokenList values;
    values.Push(in.Content[1]);
    values.Push(in.Content[0]);  // the top of the stack is the left operand
    if (auto s = resolveOp(d, types::NewToken(types::TokenType::COMPARITOR, op), values); !s) {
      return std::unexpected(s.error());
    }
    return values.Pop();
  };
}

Result<TokenPtr> CtlApproximateP(LogoDriver&, types::Turtle*, const std::string&,
                                 const types::TokenList&, const types::TokenList& in) {
  if (in.Size() < 2) return Fail("not enough arguments");
  return CtlBool(std::round(in.Content[0]->AsFloat()) == std::round(in.Content[1]->AsFloat()));
}

// A loop body that is one procedure call gets the statement "ignore 0" appended, so the loops
// need it: it takes its input and does nothing.
Result<TokenPtr> CtlIgnore(LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                           const types::TokenList&) {
  return TokenPtr{};
}

template <auto Make>
auto CtlCmd() {
  return [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr { return Make(row); };
}

template <auto Make>
auto CtlFn() {
  return [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr { return Make(row); };
}

}  // namespace

void BindControlPrimitives(PrimitiveBindings& b) {
#define GQ_CONTROL_BIND_COMMAND(CLASS) \
  b.CommandClass("StandardCommand" #CLASS, CtlCmd<MakeStandardCommand##CLASS>());
#define GQ_CONTROL_BIND_FUNCTION(CLASS) \
  b.FunctionClass("StandardFunction" #CLASS, CtlFn<MakeStandardFunction##CLASS>());
  GQ_CONTROL_COMMAND_CLASSES(GQ_CONTROL_BIND_COMMAND)
  GQ_CONTROL_FUNCTION_CLASSES(GQ_CONTROL_BIND_FUNCTION)
#undef GQ_CONTROL_BIND_COMMAND
#undef GQ_CONTROL_BIND_FUNCTION
  b.Plain("equalp", CtlComparison("=="))
      .Plain("lessp", CtlComparison("<"))
      .Plain("greaterp", CtlComparison(">"))
      .Plain("lessequalp", CtlComparison("<="))
      .Plain("greaterequalp", CtlComparison(">="))
      .Plain("approximatep", CtlApproximateP)
      .Plain("ignore", CtlIgnore);
}

}  // namespace gq::logo
