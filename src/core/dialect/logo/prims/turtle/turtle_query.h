#pragma once
// The base of the turtle reporters: no inputs, the current turtle found in the world, one output.

#include <string>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/types/token.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class TurtleQueryFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  explicit TurtleQueryFunction(std::string name);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return Name; }

 protected:
  virtual Result<types::TokenPtr> Query(LogoDriver& d, types::Turtle& t) = 0;
};

LegacyFunctionPtr NewStandardFunctionPOS();
LegacyFunctionPtr NewStandardFunctionPOS3();
LegacyFunctionPtr NewStandardFunctionXPOS();
LegacyFunctionPtr NewStandardFunctionYPOS();
LegacyFunctionPtr NewStandardFunctionZPOS();
LegacyFunctionPtr NewStandardFunctionHEADING();
LegacyFunctionPtr NewStandardFunctionPITCH();
LegacyFunctionPtr NewStandardFunctionROLL();
LegacyFunctionPtr NewStandardFunctionORI(int64_t mode);
LegacyFunctionPtr NewStandardFunctionANCHOR();
LegacyFunctionPtr NewStandardFunctionJAILAXIS();
LegacyFunctionPtr NewStandardFunctionSHOWNP();
LegacyFunctionPtr NewStandardFunctionPEN();
LegacyFunctionPtr NewStandardFunctionPENCOLOR(int64_t mode);

}  // namespace gq::logo
