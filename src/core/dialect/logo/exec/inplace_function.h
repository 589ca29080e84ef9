#pragma once
// The call of a function object on inputs that lie on the evaluator's value stack: no list of
// inputs is built, and the output may take the record of an input that nothing else holds.

#include <cstddef>
#include <memory>
#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::logo {

// A function object that can be called on its inputs where they lie.
class InPlaceFunction {
 public:
  virtual ~InPlaceFunction() = default;
  // The output or error that CallDirect gives for the same inputs (count of them, in input order).
  // An input the call takes for its output's record is left empty; the caller drops the others.
  virtual Result<types::TokenPtr> CallInPlace(types::TokenPtr* inputs, size_t count,
                                              const std::string& name) = 0;
};

// The handler FunctionAdapter gives a function object that is a DirectFunction: called as a
// handler it runs the object's CallDirect between halt checks. When the object is an
// InPlaceFunction as well, `inplace` is set and the evaluator, finding the handler by its type,
// calls that on the value stack instead, with the same halt checks around the call.
struct InPlaceCallHandler {
  std::shared_ptr<LegacyFunction> function;
  DirectFunction* direct = nullptr;
  InPlaceFunction* inplace = nullptr;
  Result<types::TokenPtr> operator()(LogoDriver& d, types::Turtle* turtle, const std::string& name,
                                     const types::TokenList& left,
                                     const types::TokenList& right) const;
};

}  // namespace gq::logo
