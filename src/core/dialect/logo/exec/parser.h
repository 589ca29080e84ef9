#pragma once
// The words of a line as the line parser reads them, without making its tokens.

#include <string>
#include <vector>

#include "core/dialect/logo/exec/proc_builder.h"
#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

// Appends the words of the line that ParseBuffered(text, &open) gives, as AddLexedWord keeps
// each token, and leaves open as ParseBuffered leaves it; an error is the one ParseBuffered gives.
Status LexLineWords(LogoDriver& d, const std::string& text, std::vector<bool>& open,
                    LexedWords& words);

}  // namespace gq::logo
