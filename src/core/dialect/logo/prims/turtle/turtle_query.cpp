/*
 * Runs a reporter that takes no inputs: a call looks up the current turtle, asks the subclass's
 * Query for one token and leaves it on Stack.
 */
#include "core/dialect/logo/prims/turtle/turtle_query.h"

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/types/token_list.h"

namespace gq::logo {

TurtleQueryFunction::TurtleQueryFunction(std::string name) {
  Name = std::move(name);
  MinParams = 0;
  MaxParams = 0;
}

Status TurtleQueryFunction::FunctionExecute(LogoDriver& d, types::Turtle*,
                                            types::TokenListPtr inputs, const std::string&) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  // A fresh list before the lookup means a failed lookup or Query leaves Stack empty, not holding
  // an earlier result.
  Stack = types::NewTokenList();
  auto t = CurrentTurtle(d);
  if (!t) return std::unexpected(t.error());
  auto out = Query(d, **t);
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

}  // namespace gq::logo
