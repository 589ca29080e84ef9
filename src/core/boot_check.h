#pragma once
// The program-file name check of slot 0's boot check: the program keeps its file named after
// the product. The boot check calls CheckFilename, which runs the check the program installed;
// none is installed by default, so test binaries are never renamed.

#include <functional>
#include <string>

#include "core/errors/error.h"

namespace gq::core {

// Installs the check CheckFilename runs (an empty function removes it). Thread-safe.
void SetFilenameCheck(std::function<void()> check);

// Runs the installed check, if any.
void CheckFilename();

// When the file name of the program at path does not begin with "gyroquill" (letter case
// ignored), renames the file within its folder to "gyroquill" and gives it mode 0755. Returns the
// path the program has afterwards (path itself when nothing had to change), or the error of the
// rename or the mode change.
Result<std::string> RenameToProductName(const std::string& path);

}  // namespace gq::core
