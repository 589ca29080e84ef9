#pragma once
// The boolean inputs of and, or and not.

#include <string>
#include <string_view>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"

namespace gq::logo {

// The input's truth, or "%s is not boolean" with its show form.
inline Result<bool> CtlBoolInput(LogoDriver& d, const types::TokenPtr& t) {
  if (t && !t->List && t->Type != types::TokenType::LIST) {
    // A word that spells a boolean is one, whoever made it (a comparison, a file, a procedure).
    // Compared case-blind in place: no lower-case copy is made.
    std::string_view text = t->Content;
    if (text.starts_with('"')) text.remove_prefix(1);
    if (types::EqualsFolded(text, "true")) return true;
    if (types::EqualsFolded(text, "false")) return false;
  }
  std::string shown = t ? ServicesOf(d).Host->DumpObjectStruct(d, t, false) : std::string();
  return Fail(shown + " is not boolean");
}

}  // namespace gq::logo
