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
// The same two tokens every time: a truth value handed on is never changed in place, so the
// reporters that give one often share them, as the comparisons do.
const types::TokenPtr& CtlSharedBool(bool on);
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

// The classes, as X(CLASS) for the maker MakeStandardCommandCLASS or MakeStandardFunctionCLASS
// of one row; the declarations below and the binding table are made from these lists.
#define GQ_CONTROL_COMMAND_CLASSES(X) \
  X(REPEAT)                           \
  X(FOREVER)                          \
  X(WHILE)                            \
  X(FOR)                              \
  X(FOREACH)                          \
  X(SWITCH)                           \
  X(CASE)                             \
  X(NOCASE)                           \
  X(LABEL)                            \
  X(OUTPUT)                           \
  X(STOP)                             \
  X(CATCH)                            \
  X(THROW)                            \
  X(TRY)                              \
  X(ONERROR)                          \
  X(STACK)                            \
  X(CASEINS)

#define GQ_CONTROL_FUNCTION_CLASSES(X) \
  X(REPCOUNT)                          \
  X(IF)                                \
  X(ERROR)                             \
  X(TRUE)                              \
  X(FALSE)                             \
  X(AND)                               \
  X(OR)                                \
  X(NOT)                               \
  X(EQUALP)

#define GQ_CONTROL_DECLARE_COMMAND(CLASS) \
  LegacyCommandPtr MakeStandardCommand##CLASS(const PrimitiveRow& row);
#define GQ_CONTROL_DECLARE_FUNCTION(CLASS) \
  LegacyFunctionPtr MakeStandardFunction##CLASS(const PrimitiveRow& row);
GQ_CONTROL_COMMAND_CLASSES(GQ_CONTROL_DECLARE_COMMAND)
GQ_CONTROL_FUNCTION_CLASSES(GQ_CONTROL_DECLARE_FUNCTION)
#undef GQ_CONTROL_DECLARE_COMMAND
#undef GQ_CONTROL_DECLARE_FUNCTION

}  // namespace gq::logo
