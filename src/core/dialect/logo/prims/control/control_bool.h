#pragma once
// The boolean inputs of and, or and not.

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::logo {

// The input's truth, or "%s is not boolean" with its show form.
inline Result<bool> CtlBoolInput(LogoDriver& d, const types::TokenPtr& t) {
  if (!t || t->Type != types::TokenType::BOOLEAN || t->List) {
    std::string shown = t ? ServicesOf(d).Host->DumpObjectStruct(d, t, false) : std::string();
    return Fail(shown + " is not boolean");
  }
  return types::LowerCase(t->Content) == "true";
}

}  // namespace gq::logo
