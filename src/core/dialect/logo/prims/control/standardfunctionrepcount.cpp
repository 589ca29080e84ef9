#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

// The pass of the innermost repeat anywhere on the stack; 0 outside every repeat. A taking
// function of its own rather than a ControlFunction: the loops read it every pass, and its call
// then costs one virtual step and one new number token.
class StandardFunctionREPCOUNT final : public TakingFunction {
 public:
  Status FunctionExecute(LogoDriver& driver, types::Turtle*, types::TokenListPtr,
                         const std::string&) override {
    // A stack that a caller still holds keeps the output it was given.
    if (stack_.use_count() == 1) {
      stack_->Clear();
    } else {
      stack_ = types::NewTokenList();
    }
    allowMore_ = false;
    stack_->Push(Pass(driver));
    return {};
  }
  int64_t GetMaxParams() override { return allowMore_ ? INT64_MAX : 0; }
  types::TokenListPtr GetStack() override { return stack_; }
  void SetAllowMoreParams(bool on) override { allowMore_ = on; }
  Result<types::TokenPtr> Call(LogoDriver& driver, types::TokenList&) override {
    allowMore_ = false;
    return Pass(driver);
  }

 private:
  static types::TokenPtr Pass(const LogoDriver& d) {
    const int64_t done = IterCountN(d, 0);
    return types::NewWholeNumberToken(types::TokenType::NUMBER, done < 0 ? 0 : done + 1);
  }

  types::TokenListPtr stack_ = types::NewTokenList();
  bool allowMore_ = false;
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionREPCOUNT(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionREPCOUNT>();
}

}  // namespace gq::logo
