#pragma once
// What the console's screen and input primitives share: their inputs reduced to one value, the
// driver's text screen, and the base of their function classes.

#include <cstdint>
#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class WideTextBuffer;
}  // namespace gq::types

namespace gq::logo {

// The inputs as one value: none, the one token unchanged, or a list of them all.
types::TokenPtr OneValue(const types::TokenList& in);
bool IsListToken(const types::TokenPtr& t);

// The wide text screen of the slot's selected text layer; "no console" without a slot.
Result<types::WideTextBuffer*> ConsoleText(LogoDriver& d);
// The screen of the "TEXT" layer itself, whichever layer is selected.
Result<types::WideTextBuffer*> TextLayerScreen(LogoDriver& d);

// The visible rows of the selected text layer (its bounds' bottom row minus its top row plus
// one), and the top one.
int64_t VisibleTextRows(LogoDriver& d);
int64_t VisibleTextTop(LogoDriver& d);

// A one-character word of the code point; the empty word for 0.
types::TokenPtr CharWordOf(char32_t code);
types::TokenPtr EmptyWord();

// The base of the function classes here: a fixed number of inputs, one output or none.
class ConsoleFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  ConsoleFunction(std::string name, int64_t params, std::string syntax);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return syntax_; }

 protected:
  // The output (none for no output) or the error, from the inputs taken.
  virtual Result<types::TokenPtr> Compute(LogoDriver& d, types::Turtle* turtle,
                                          const types::TokenList& inputs,
                                          const std::string& name) = 0;

 private:
  std::string syntax_;
};

}  // namespace gq::logo
