#pragma once
// Shared pieces of the control primitives: the function base that keeps its output on a stack,
// truth and boolean tokens, and the makers of every class.

#include <cstdint>
#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

struct PrimitiveRow;

// A function object: takes its inputs from the front of the list it is given and leaves its one
// result on its stack.
class ControlFunction : public TakingFunction {
 public:
  explicit ControlFunction(int64_t maxParams) : maxParams_(maxParams) {}
  Status FunctionExecute(LogoDriver& driver, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) final;
  int64_t GetMaxParams() override { return allowMore_ ? INT64_MAX : maxParams_; }
  types::TokenListPtr GetStack() override { return stack_; }
  void SetAllowMoreParams(bool on) override { allowMore_ = on; }
  // Runs the function on inputs taken from the front of the list and gives its result (none for
  // no output) straight back, leaving the stack alone.
  Result<types::TokenPtr> Call(LogoDriver& driver, types::TokenList& inputs) final;

 protected:
  // The result, or none for no output.
  virtual Result<types::TokenPtr> Run(LogoDriver& driver, types::TokenList& inputs) = 0;

 private:
  types::TokenListPtr stack_ = types::NewTokenList();
  int64_t maxParams_;
  bool allowMore_ = false;
};

// A condition's truth: its integer value is not 0; a list is false.
bool CtlTruth(const types::TokenPtr& t);
types::TokenPtr CtlBool(bool on);
types::TokenPtr CtlEmptyList();
// A copy of a list token's items, or an empty list.
types::TokenListPtr CtlBody(const types::TokenPtr& t);
// The first input, taken off the front; none when there is none.
types::TokenPtr CtlTake(types::TokenList& inputs);
// The print form that case compares: a number as its value with up to 6 decimals, a list as its
// items' print forms joined by blanks, anything else as the host prints it.
std::string CtlPrintForm(LogoDriver& d, const types::TokenPtr& t);
// Runs a copy of the list as a block of the kind on top of the stack.
Status CtlPushBlock(LogoDriver& d, const std::string& kind, const types::TokenPtr& list);
// Verbose diagnostics to standard output.
void CtlReportJoinError(const Error& e, bool always);

LegacyCommandPtr MakeStandardCommandREPEAT(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandFOREVER(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandWHILE(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandFOR(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandFOREACH(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionREPCOUNT(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionIF(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandSWITCH(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandCASE(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandNOCASE(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandLABEL(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandOUTPUT(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandSTOP(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandCATCH(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandTHROW(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandTRY(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandONERROR(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandSTACK(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionERROR(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionTRUE(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionFALSE(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionAND(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionOR(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionNOT(const PrimitiveRow& row);
LegacyFunctionPtr MakeStandardFunctionEQUALP(const PrimitiveRow& row);
LegacyCommandPtr MakeStandardCommandCASEINS(const PrimitiveRow& row);

}  // namespace gq::logo
