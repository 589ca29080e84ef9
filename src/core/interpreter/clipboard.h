#pragma once
// The system clipboard as the console's paste key reads it. The window side installs a reader;
// until then every read fails and a paste key changes nothing.

#include <functional>
#include <string>

#include "core/errors/error.h"

namespace gq::interpreter {

using ClipboardReader = std::function<Result<std::string>()>;

void SetClipboardReader(ClipboardReader reader);
Result<std::string> ReadClipboard();

}  // namespace gq::interpreter
