/*
 * Reads a procedure head from the unevaluated statement, checks the name and makes an empty
 * definition pending on the driver. The prompt then changes to ">" while body lines are collected
 * for end.
 */
#include "core/dialect/logo/prims/procs/standardcommandto.h"

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/interfaces/interpretable.h"
#include "utils/numbers.h"

namespace gq::logo {

Status validatePlanName(const std::string& name) {
  // A name counts as a number when its number part is the whole of it: 1e5 is refused, e2e2x
  // passes.
  if (name.empty() || name.starts_with(':') || name == utils::NumberPart(name)) {
    return std::unexpected(ErrInvalidPlanName);
  }
  return {};
}

Result<int64_t> StandardCommandTO::Execute(LogoDriver& d, types::Turtle*,
                                           const types::TokenList& inputs, const std::string&) {
  // The rest of the statement arrives unevaluated; a single list stands for its items.
  const types::TokenList* tokens = &inputs;
  if (inputs.Size() == 1 && inputs.Content[0] &&
      inputs.Content[0]->Type == types::TokenType::LIST && inputs.Content[0]->List) {
    tokens = inputs.Content[0]->List.get();
  }
  if (tokens->Content.empty() || !tokens->Content.front())
    return Fail("TO EXPECTS A PROCEDURE NAME");
  const std::string name = tokens->Content.front()->Content;
  if (auto ok = validatePlanName(name); !ok) return std::unexpected(ok.error());
  std::vector<std::string> args;
  for (size_t i = 1; i < tokens->Content.size(); ++i) {
    const auto& t = tokens->Content[i];
    // The first token that is not a variable ends the inputs, so "foo :a 5 :b" keeps just :a.
    if (!t || t->Type != types::TokenType::VARIABLE) break;
    args.push_back(t->Content);
  }
  // An open bale is marked by the "bale:" prefix, which end looks for and strips.
  OpenProcDefinition(
      d, {name, BaleOf(d).empty() ? GetTurtle(d) : "bale:" + BaleOf(d), std::move(args), {}});
  if (EntOf(d)) EntOf(d)->SetPrompt(">");
  return 0;
}

}  // namespace gq::logo
