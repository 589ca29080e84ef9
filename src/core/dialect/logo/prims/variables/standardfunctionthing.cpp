// thing and namep: reading a variable by name, and testing for one.

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// The procedure's privates and locals (only for a call that runs for the driver's own current
// turtle), then the turtle's globals; neither a loop block's own table nor the shared table.
class StandardFunctionTHING : public ControlFunction {
 public:
  StandardFunctionTHING() : ControlFunction(1) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    TokenPtr input = CtlTake(in);
    TokenPtr value = input ? ThingValue(d, KeyOfName(d, *input)) : ThingValue(d, types::VarKey(""));
    if (!value) return Fail("no such container " + (input ? std::string(input->Content) : ""));
    // A plain number is shared as a variable's read shares it: its copy would be the same.
    if (types::CopiesAsItself(*value)) return value;
    return types::Copy(value);
  }
};

class StandardFunctionNAMEP : public ControlFunction {
 public:
  StandardFunctionNAMEP() : ControlFunction(1) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    TokenPtr input = CtlTake(in);
    if (!input) return Fail("I NEED AN OBJECT");
    return types::NewToken(TokenType::BOOLEAN, GetVar(d, input->Content).Value ? "1" : "0");
  }
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionTHING(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionTHING>();
}
LegacyFunctionPtr MakeStandardFunctionNAMEP(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionNAMEP>();
}

}  // namespace gq::logo
