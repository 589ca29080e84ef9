#pragma once
// MultiArgumentFunction: a user-defined expression with named arguments, kept in the
// interpreter's MafMap and evaluated by a temporary call.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"
#include "core/types/token_list.h"

namespace gq::interfaces {

// Reads the scalar text of a variable from a variable store; none when there is no such
// variable.
using ScalarReader =
    std::function<std::optional<std::string>(types::VarManager& store, const std::string& name)>;

struct MultiArgumentFunction {
  types::TokenList Arguments;   // the parameter names as tokens
  types::TokenList Expression;  // the body

  // Substitutes the arguments for the parameters in a copy of the body and evaluates it inside a
  // call entered at the interpreter's current position, which is put back afterwards. A VARIABLE
  // argument stands for its value, read from the interpreter's variable store through read;
  // "0" when there is no store, no reader or no such variable. Fails with "Function expected P
  // but got A" when the counts differ, and with the evaluation's error when it fails. The body is
  // never changed.
  Result<TokenPtr> Evaluate(Interpretable& ent, const types::TokenList& args,
                            const ScalarReader& read = {}) const;
};

class MafMap {
 public:
  std::unordered_map<std::string, MultiArgumentFunction> Content;

  bool ContainsKey(const std::string& name) const { return Content.contains(name); }
  // A copy of the function; an empty record when the name is absent.
  MultiArgumentFunction Get(const std::string& name) const;
};

}  // namespace gq::interfaces
