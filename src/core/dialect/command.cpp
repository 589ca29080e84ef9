/*
 * Prepares a function object for one call and checks its arguments. FunctionExecute stores the
 * list in Stack, then takes one of two paths: a raw function has its values bound to names in
 * ValueMap, while any other goes through ValidateParams. InitNamedParams selects the raw path, so
 * it has to run before the call.
 */
#include "core/dialect/command.h"

#include <string>
#include <utility>

#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::dialect {

CoreFunction::CoreFunction(interfaces::TokenListPtr params)
    : Stack(types::Size(params) > 0 ? std::move(params) : types::NewTokenList()) {}

Status CoreFunction::FunctionExecute(interfaces::TokenListPtr params) {
  // Replaced before any check, so a rejected list can still be read through GetStack.
  Stack = std::move(params);
  if (Raw) {
    // Raw functions skip the count and kind checks; surplus values are ignored.
    if (Stack) SetNamedParamsValues(*Stack);
  } else if (auto valid = ValidateParams(); !valid) {
    return std::unexpected(valid.error());
  }
  // Copying a weak reference touches its shared count; skip it when nothing changed.
  if (Origin.owner_before(Interpreter) || Interpreter.owner_before(Origin)) Origin = Interpreter;
  // Reached only on success: a failed validation leaves Origin at its earlier value.
  return {};
}

Result<bool> CoreFunction::ValidateParams() {
  if (!paramKindsKnown_) {
    paramKinds_ = FunctionParams();
    paramKindsKnown_ = true;
  }
  const std::vector<types::TokenType>& kinds = paramKinds_;
  // The -1 is overwritten here, so later calls keep these bounds.
  if (MinParams == -1) MinParams = static_cast<int64_t>(kinds.size());
  if (MaxParams == -1) MaxParams = static_cast<int64_t>(kinds.size());
  const int64_t n = types::Size(Stack);
  if (n < MinParams) {
    return Fail("Function " + Name + " expects at least " + std::to_string(MinParams) +
                " parameter(s).");
  }
  if (n > MaxParams && !AllowMoreParams) {
    return Fail("Function " + Name + " expects at most " + std::to_string(MaxParams) +
                " parameter(s).");
  }
  // Read through a const view: the inputs often share storage with the caller's list, and
  // writable access would copy them.
  const types::TokenVector& inputs = std::as_const(Stack->Content);
  for (int64_t i = 0; i < n; ++i) {
    const auto& token = inputs[static_cast<size_t>(i)];
    if (!token) throw Abort("Token was nil");
    // Inputs past the end of the list are held to its last kind: with NUMBER, IDENTIFIER, the
    // input at index 3 uses min(3, 1) = 1, IDENTIFIER.
    const types::TokenType want = kinds[std::min<size_t>(static_cast<size_t>(i), kinds.size() - 1)];
    // An INTEGER is accepted where a NUMBER is wanted, but not the reverse.
    const bool passes =
        want == types::TokenType::NOP || token->Type == want ||
        (want == types::TokenType::NUMBER && token->Type == types::TokenType::INTEGER);
    if (!passes) return Fail("Function " + Name + " parameter type mismatch.");
  }
  return true;
}

std::vector<types::Token> CoreFunction::GetNamedDefaults() {
  std::vector<types::Token> out;
  // A null default becomes an empty token, which keeps positions in step with NamedParams.
  for (const auto& token : NamedDefaults) out.push_back(token ? *token : types::Token{});
  return out;
}

void CoreFunction::InitNamedParams(const std::vector<FunctionParamDef>& defs) {
  NamedParams.clear();
  NamedDefaults.clear();
  for (const auto& def : defs) {
    NamedParams.push_back(def.Name);
    NamedDefaults.push_back(def.Default);
  }
  Raw = true;
}

// Values are taken in order for the named parameters; missing ones keep their defaults.
void CoreFunction::SetNamedParamsValues(const types::TokenList& values) {
  ValueMap.clear();
  for (size_t i = 0; i < NamedParams.size(); ++i) {
    const auto value = i < values.Content.size() ? values.Content[i] : nullptr;
    // A null value counts as missing. With names a, b and one value 5, a gets 5 and b its default.
    ValueMap[NamedParams[i]] =
        value ? value : (i < NamedDefaults.size() ? NamedDefaults[i] : nullptr);
  }
}

}  // namespace gq::dialect
