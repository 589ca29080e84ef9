/*
 * Runs a workspace function in steps: the base class leaves the inputs on Stack, Compute turns the
 * first into a result, and a fresh Stack takes that result alone. When Compute fails, Stack stays
 * empty and the error passes on.
 */
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/types/token_list.h"

namespace gq::logo {

WorkspaceFunction::WorkspaceFunction(std::string name, int64_t params) {
  Name = std::move(name);
  // A missing input is the class's own error, not the count check's.
  MinParams = 0;
  MaxParams = params;
}

Status WorkspaceFunction::FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                                          const std::string&) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  const auto input = types::Size(Stack) > 0 ? Stack->Content.front() : nullptr;
  auto out = Compute(d, input);
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

}  // namespace gq::logo
