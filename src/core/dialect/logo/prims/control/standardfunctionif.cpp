#include <string>
#include <string_view>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// The keys are made once: every if writes its test.
const types::VarKey kLastIfTest("__last_if_test__");
const types::VarKey kLastTest("__last_test__");
const types::VarKey& LastIfTest() { return kLastIfTest; }
const types::VarKey& LastTest() { return kLastTest; }

// The if family outputs the list to run (an empty list for none); the run loop runs it.
class StandardFunctionIF : public ControlFunction {
 public:
  enum class Mode { kIf, kUnless, kElsif, kElse, kTest, kIfTrue, kIfFalse };

  explicit StandardFunctionIF(Mode mode)
      : ControlFunction(mode == Mode::kTest ? 1 : 3), mode_(mode) {}

  // The mode named in the primitive table; an unknown name reads as iffalse.
  static Mode ModeNamed(std::string_view name) {
    if (name == "if") return Mode::kIf;
    if (name == "unless") return Mode::kUnless;
    if (name == "elsif") return Mode::kElsif;
    if (name == "else") return Mode::kElse;
    if (name == "test") return Mode::kTest;
    if (name == "iftrue") return Mode::kIfTrue;
    return Mode::kIfFalse;
  }

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    if (mode_ == Mode::kIf || mode_ == Mode::kUnless || mode_ == Mode::kElsif) {
      // A list is never a condition: say so, rather than take it as false.
      if (const TokenPtr& c = At(in, 0); c && (c->List || c->Type == types::TokenType::LIST))
        return Fail("a condition is needed here, not the list " +
                    ServicesOf(d).Host->DumpObjectStruct(d, c, false));
    }
    switch (mode_) {
      case Mode::kIf:
        return If(d, in);
      case Mode::kUnless: {
        const bool truth = CtlTruth(CtlTake(in));
        auto then = CtlTake(in);
        auto other = CtlTake(in);
        return Chosen(truth ? other : then);
      }
      case Mode::kElsif: {
        if (LastIf(d) == 0) return If(d, in);
        return CtlEmptyList();
      }
      case Mode::kElse: {
        auto list = CtlTake(in);
        return Chosen(LastIf(d) == 0 ? list : nullptr);
      }
      case Mode::kTest: {
        auto value = CtlTake(in);
        if (value) SetVarScope(d, LastTest(), value);
        return TokenPtr{};
      }
      case Mode::kIfTrue:
      case Mode::kIfFalse:
        break;
    }
    auto last = GetVarScope(d, LastTest());
    auto list = CtlTake(in);
    if (mode_ == Mode::kIfTrue) return Chosen(last && CtlTruth(last) ? list : nullptr);
    return Chosen(last && !CtlTruth(last) ? list : nullptr);
  }

 private:
  // The list to run; none is an empty list, the same one every time (see kTrue below).
  static TokenPtr Chosen(const TokenPtr& list) {
    static const TokenPtr kNone = CtlEmptyList();
    return list && list->List ? list : kNone;
  }

  // The input at the position, read in place: the list is the call's own and is dropped after.
  static const TokenPtr& At(const types::TokenList& in, size_t i) {
    static const TokenPtr kNone;
    return i < in.Content.size() ? in.Content[i] : kNone;
  }

  // The last if test where else reads it: -1 none, 0 false, 1 true.
  static int LastIf(LogoDriver& d) {
    if (const int8_t* slot = IfTestSlot(d)) return *slot;
    auto last = GetVarScope(d, LastIfTest());
    return last ? static_cast<int>(CtlTruth(last)) : -1;
  }

  static Result<TokenPtr> If(LogoDriver& d, types::TokenList& in) {
    const bool truth = CtlTruth(At(in, 0));
    if (int8_t* slot = IfTestSlot(d)) {
      *slot = truth ? 1 : 0;
    } else {
      // Tokens are not changed in place once shared, so every test may keep the same two.
      static const TokenPtr kTrue = CtlBool(true);
      static const TokenPtr kFalse = CtlBool(false);
      SetVarScope(d, LastIfTest(), truth ? kTrue : kFalse);
    }
    return Chosen(At(in, truth ? 1 : 2));
  }

  Mode mode_;
};

}  // namespace

LegacyFunctionPtr MakeStandardFunctionIF(const PrimitiveRow& row) {
  return std::make_shared<StandardFunctionIF>(StandardFunctionIF::ModeNamed(row.Mode));
}

}  // namespace gq::logo
