// The edge and interval reporters for polling loops: oncetrue and oncefalse hand their action
// back when their condition has just turned, every when a counter is a whole multiple of an
// interval. They take their inputs unevaluated and cut them into expressions themselves.

#include <string>

#include "core/dialect/logo/exec/driver_records.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/logo_var_table.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenListPtr;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// The right-hand expressions; fewer than wanted fails with "expect N arguments".
Result<std::vector<TokenListPtr>> EdCut(LogoDriver& d, const TokenList& in, size_t wanted) {
  auto stream = types::NewTokenList();
  for (const auto& t : in.Content) stream->Push(t);
  // Every expression the words hold: a stream that ends early is the count error below, and an
  // unknown name among the wanted expressions is the collector's own.
  auto collected = StreamCollectRight(d, stream, 0, -1);
  if (collected.Err && collected.Statements.size() < wanted) return std::unexpected(*collected.Err);
  auto parts = std::move(collected.Statements);
  size_t usable = 0;
  while (usable < parts.size() && parts[usable] && parts[usable]->Size() > 0) ++usable;
  if (usable < wanted)
    return std::unexpected(Error{"expect " + std::to_string(wanted) + " arguments"});
  parts.resize(wanted);
  return parts;
}

Result<TokenPtr> EdValue(LogoDriver& d, const TokenListPtr& expr) {
  auto values = SolveStreamExpr(d, types::Copy(expr), false);
  if (!values) return std::unexpected(values.error());
  if (!*values || (*values)->Size() == 0 || !(*values)->Get(0))
    return std::unexpected(Error{"I NEED A VALUE"});
  return (*values)->Get(0);
}

// The state's name: the calling name and the condition's list form, blanks as "_".
std::string EdStateName(const std::string& name, const TokenListPtr& condition) {
  std::string text = DisplayForm(condition);
  std::string out = "__" + name + "_";
  for (char c : "[" + text + "]") out += c == ' ' ? std::string("_") : std::string(1, c);
  return out + "__";
}

R EdOnceTrue(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
             const TokenList& in) {
  auto parts = EdCut(d, in, 2);
  if (!parts) return std::unexpected(parts.error());
  const TokenListPtr& condition = (*parts)[0];
  const std::string state = EdStateName(name, condition);
  auto now = EdValue(d, condition);
  if (!now) return std::unexpected(now.error());
  const bool rising = name != "oncefalse";
  const LogoScopePtr& home = GetProcScope(d);
  if (!home) return TokenPtr{};
  const types::LogoVarTablePtr& vars = home->VarsMade();
  bool old = !rising;
  if (auto was = vars->Get(state); was && *was) old = (*was)->AsBool();
  (void)vars->Set(state, *now);
  const bool fresh = (*now)->AsBool();
  const bool fires = rising ? (!old && fresh) : (old && !fresh);
  if (!fires) return TokenPtr{};
  return (*parts)[1]->Get(0);
}

R EdEvery(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
          const TokenList& in) {
  auto parts = EdCut(d, in, 3);
  if (!parts) return std::unexpected(parts.error());
  auto counter = EdValue(d, (*parts)[0]);
  if (!counter) return std::unexpected(counter.error());
  auto interval = EdValue(d, (*parts)[1]);
  if (!interval) return std::unexpected(interval.error());
  const int64_t step = (*interval)->AsInteger();
  if (step == 0) return std::unexpected(Error{"divide by zero"});
  // -1 divides everything; the remainder of INT64_MIN by it would overflow.
  if (step == -1 || (*counter)->AsInteger() % step == 0) return (*parts)[2]->Get(0);
  return TokenPtr{};
}

}  // namespace

void BindEdgePrimitives(PrimitiveBindings& b) {
  b.Plain("oncetrue", EdOnceTrue).Plain("every", EdEvery);
}

}  // namespace gq::logo
