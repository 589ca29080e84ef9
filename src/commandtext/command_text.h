#pragma once
// Safe command-line text for file names handed to an interpreter. A name is spliced into a
// command line only in a form that the interpreter reads as one literal; a name that no such form
// can hold is refused, so it can never run as commands of its own.

#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::commandtext {

// A Logo word literal: "\"" + text for plain text (ASCII letters, digits and . _ - + / ~ :),
// otherwise the bar form "|" + text + "|". Refuses text holding "|" or a control character.
Result<std::string> LogoWordLiteral(std::string_view text);

// A BASIC string literal: "\"" + text + "\"". Refuses text holding "\"" or a control character.
Result<std::string> BasicStringLiteral(std::string_view text);

// The template with every "%f" replaced by the name. Templates put the name in any kind of
// context, so only names of ASCII letters, digits and . _ - + / ~ are accepted; a "%f" written
// between bars ("|%f|") also takes any name without "|" or a control character.
Result<std::string> FillLauncher(std::string_view templ, std::string_view name);

// A pack entry name used as a start file: refuses a name that is empty, holds "/" or a control
// character, or is "." or "..".
Status CheckEntryName(std::string_view name);

}  // namespace gq::commandtext
