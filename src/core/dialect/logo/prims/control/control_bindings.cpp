// The comparison handlers and the binding of every control primitive to its rows.

#include <cmath>
#include <string>

#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// equalp and kin: the executor's comparison operator on the two inputs, so equalp and == agree.
CommandContextFunc CtlComparison(std::string op) {
  return [op = std::move(op)](LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
                              const types::TokenList& in) -> Result<TokenPtr> {
    if (in.Size() < 2) return Fail("not enough arguments");
    types::TokenList values;
    values.Push(in.Content[1]);
    values.Push(in.Content[0]);  // the top of the stack is the left operand
    if (auto s = d.resolveOp(types::NewToken(types::TokenType::COMPARITOR, op), values); !s) {
      return std::unexpected(s.error());
    }
    return values.Pop();
  };
}

Result<TokenPtr> CtlApproximateP(LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                                 const types::TokenList& in) {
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
  b.CommandClass("StandardCommandREPEAT", CtlCmd<MakeStandardCommandREPEAT>())
      .CommandClass("StandardCommandFOREVER", CtlCmd<MakeStandardCommandFOREVER>())
      .CommandClass("StandardCommandWHILE", CtlCmd<MakeStandardCommandWHILE>())
      .CommandClass("StandardCommandFOR", CtlCmd<MakeStandardCommandFOR>())
      .CommandClass("StandardCommandFOREACH", CtlCmd<MakeStandardCommandFOREACH>())
      .FunctionClass("StandardFunctionREPCOUNT", CtlFn<MakeStandardFunctionREPCOUNT>())
      .FunctionClass("StandardFunctionIF", CtlFn<MakeStandardFunctionIF>())
      .CommandClass("StandardCommandSWITCH", CtlCmd<MakeStandardCommandSWITCH>())
      .CommandClass("StandardCommandCASE", CtlCmd<MakeStandardCommandCASE>())
      .CommandClass("StandardCommandNOCASE", CtlCmd<MakeStandardCommandNOCASE>())
      .CommandClass("StandardCommandLABEL", CtlCmd<MakeStandardCommandLABEL>())
      .CommandClass("StandardCommandOUTPUT", CtlCmd<MakeStandardCommandOUTPUT>())
      .CommandClass("StandardCommandSTOP", CtlCmd<MakeStandardCommandSTOP>())
      .CommandClass("StandardCommandCATCH", CtlCmd<MakeStandardCommandCATCH>())
      .CommandClass("StandardCommandTHROW", CtlCmd<MakeStandardCommandTHROW>())
      .CommandClass("StandardCommandTRY", CtlCmd<MakeStandardCommandTRY>())
      .CommandClass("StandardCommandONERROR", CtlCmd<MakeStandardCommandONERROR>())
      .CommandClass("StandardCommandSTACK", CtlCmd<MakeStandardCommandSTACK>())
      .FunctionClass("StandardFunctionERROR", CtlFn<MakeStandardFunctionERROR>())
      .FunctionClass("StandardFunctionTRUE", CtlFn<MakeStandardFunctionTRUE>())
      .FunctionClass("StandardFunctionFALSE", CtlFn<MakeStandardFunctionFALSE>())
      .FunctionClass("StandardFunctionAND", CtlFn<MakeStandardFunctionAND>())
      .FunctionClass("StandardFunctionOR", CtlFn<MakeStandardFunctionOR>())
      .FunctionClass("StandardFunctionNOT", CtlFn<MakeStandardFunctionNOT>())
      .FunctionClass("StandardFunctionEQUALP", CtlFn<MakeStandardFunctionEQUALP>())
      .CommandClass("StandardCommandCASEINS", CtlCmd<MakeStandardCommandCASEINS>())
      .Plain("equalp", CtlComparison("=="))
      .Plain("lessp", CtlComparison("<"))
      .Plain("greaterp", CtlComparison(">"))
      .Plain("lessequalp", CtlComparison("<="))
      .Plain("greaterequalp", CtlComparison(">="))
      .Plain("approximatep", CtlApproximateP)
      .Plain("ignore", CtlIgnore);
}

}  // namespace gq::logo
