// The comparison handlers and the binding of every control primitive to its rows.

#include <cmath>
#include <string>
#include <string_view>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/switches.h"
#include "core/types/token.h"
#include "core/types/word_texts.h"

namespace gq::logo {
namespace {

using types::TokenPtr;

// What == finds for two unquoted words told by their texts alone, or kAsk.
types::WordTexts CtlSameWords(const TokenPtr& a, const TokenPtr& b) {
  if (!a || !b || a->List || b->List || a->Type != b->Type ||
      a->Type != types::TokenType::IDENTIFIER) {
    return types::WordTexts::kAsk;
  }
  return types::CompareWordTexts(a->Content, b->Content,
                                 settings::CaseInsensitiveCompare.load(std::memory_order_relaxed));
}

// equalp and kin: the executor's comparison operator on the two inputs, so equalp and == agree.
// The operator's token is made once: the comparison only reads it.
CommandContextFunc CtlComparison(std::string_view op) {
  return [op = types::NewToken(types::TokenType::COMPARITOR, op), same = op == "=="](
             LogoDriver& d, types::Turtle*, const std::string&, const types::TokenList&,
             const types::TokenList& in) -> Result<TokenPtr> {
    if (in.Size() < 2) return Fail("not enough arguments");
    if (same) {
      if (const types::WordTexts s = CtlSameWords(in.Content[0], in.Content[1]);
          s != types::WordTexts::kAsk)
        return CtlSharedBool(s == types::WordTexts::kSame);
    }
    ScratchList values(d);
    values.list.Push(in.Content[1]);
    values.list.Push(in.Content[0]);  // the top of the stack is the left operand
    if (auto s = resolveOp(d, op, values.list); !s) return std::unexpected(s.error());
    return values.list.Pop();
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
