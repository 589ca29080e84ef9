/*
 * Evaluates a stored function by putting argument values in place of the parameter names in its
 * body, then letting the interpreter parse the result. Evaluate brackets that parse with Call and
 * Return and afterwards puts the position back.
 */
#include "core/interfaces/multi_arg_func.h"

#include <fmt/format.h>

#include "core/interfaces/interpretable.h"
#include "core/types/code_ref.h"
#include "core/types/entity_state.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::interfaces {
namespace {

// An absent argument gives empty text, and a variable that cannot be read gives 0.
std::string ArgumentText(Interpretable& ent, const TokenPtr& arg, const ScalarReader& read) {
  if (!arg) return {};
  if (arg->Type != types::TokenType::VARIABLE) return arg->Content;
  const VarManagerPtr store = ent.GetLocal();
  if (!store || !read) return "0";
  return read(*store, arg->Content).value_or("0");
}

}  // namespace

// An unknown name yields a default-constructed function and adds no entry to the map.
MultiArgumentFunction MafMap::Get(const std::string& name) const {
  const auto it = Content.find(name);
  return it == Content.end() ? MultiArgumentFunction{} : it->second;
}

Result<TokenPtr> MultiArgumentFunction::Evaluate(Interpretable& ent, const types::TokenList& args,
                                                 const ScalarReader& read) const {
  if (args.Size() != Arguments.Size()) {
    return Fail(fmt::format("Function expected {} but got {}", Arguments.Size(), args.Size()));
  }

  const types::EntityState state = ent.GetState();
  const bool running = state == types::EntityState::RUNNING;
  const types::CodeRef& position = running ? ent.GetPC() : ent.GetLPC();
  const AlgorithmPtr program = running ? ent.GetCode() : ent.GetDirectAlgorithm();
  // Copied by value before Call, since position refers to the interpreter's own counter, which
  // Call moves.
  const types::CodeRef kept{position.Line, position.Statement, position.Token, 0};

  const TokenListPtr stack = ent.GetTokenStack();
  const types::TokenList stackCopy = stack ? *stack : types::TokenList{};
  ent.Call(kept, program, state, false, "", stackCopy, ent.GetDialect());

  types::TokenList body;
  body.Content = Expression.Content;
  for (int64_t i = 0; i < args.Size(); ++i) {
    const TokenPtr param = Arguments.Get(i);
    const std::string name = types::LowerCase(param ? param->Content : "");
    const TokenPtr arg = args.Get(i);
    for (size_t at = 0; at < body.Content.size(); ++at) {
      const TokenPtr& token = body.Content[at];
      // A replaced token is a NUMBER, so later parameters skip it, and with duplicate names the
      // first argument wins. Only the parameter name is lower-cased here, so body names match only
      // if already lower case.
      if (token && token->Type == types::TokenType::VARIABLE && token->Content == name) {
        body.Content.MutableAt(at) =
            types::NewToken(types::TokenType::NUMBER, ArgumentText(ent, arg, read));
      }
    }
  }

  Result<TokenPtr> result = ent.ParseTokensForResult(body);
  // The call is left whatever the evaluation gave, so the stack stays balanced.
  (void)ent.Return(true);

  // The state is read afresh after Return to choose which counter gets the position back.
  if (ent.GetState() != types::EntityState::RUNNING) {
    ent.SetLPC(kept);
  } else {
    ent.SetPC(kept);
  }
  return result;
}

}  // namespace gq::interfaces
