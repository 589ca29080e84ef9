#pragma once
// The boolean inputs of and, or and not.

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::logo {

// The input's truth, or "%s is not boolean" with its show form.
inline Result<bool> CtlBoolInput(LogoDriver& d, const types::TokenPtr& t) {
  if (t && !t->List && t->Type != types::TokenType::LIST) {
    // A word that spells a boolean is one, whoever made it (a comparison, a file, a procedure).
    const std::string word = types::LowerCase(t->Content);
    const std::string_view text = std::string_view(word).substr(word.starts_with('"') ? 1 : 0);
    if (text == "true") return true;
    if (text == "false") return false;
  }
  std::string shown = t ? ServicesOf(d).Host->DumpObjectStruct(d, t, false) : std::string();
  return Fail(shown + " is not boolean");
}

}  // namespace gq::logo
